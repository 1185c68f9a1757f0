#pragma once

// A contact's balance on the detail screen: a full-width rounded box on a light tint of the
// balance's colour, with the amount, what it means for this contact and how fresh it is (up to date
// while online, else when it was last updated), and, while some of the contact's work waits to be
// sent, a note that says so (the figure is then the device's own). A ring while the balance is read.

#include "features/contacts/data/statement_entry.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmora {

class ContactBalanceBox : public QWidget {
public:
    explicit ContactBalanceBox(QWidget *parent);

    struct Figures {
        bool loading = true;
        std::optional<ContactBalanceSummary> balance;
        bool isSupplier = false;
        bool online = false;
        std::optional<QDateTime> updated; // the balance's last update, while offline
        QDateTime now;
    };
    // What the box shows now, for the screen's tests.
    struct Shown {
        QString amount;
        QString label;
        QString freshness;
        QString waiting; // the note that some of the contact's work waits to be sent
        std::optional<QColor> color;
    };
    Shown render(const Figures &figures);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> _tint;
    QVBoxLayout *_column;
};

} // namespace velmora
