#pragma once

// A supplier's balance as a screen shows it above its form or its lines: read through
// supplierBalanceProvider, and read again each time that is invalidated (a payment made here, the
// live balance event). Only the newest reading shows: an older one that answers late would put
// back a figure that no longer holds. The panel is the screen's own, made for a balance still
// being read (none) or read; a reading that fails, or no supplier, hides the box.
//
//     _balance = new SupplierBalanceBox(&supplierBalancePanel, QMargins(16, 4, 16, 8), content);
//     _balance->follow(supplierId);

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QFuture>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace velmora {

class SupplierBalanceBox : public QWidget {
    Q_OBJECT
public:
    using Panel = std::function<QWidget *(std::optional<double> balance, QWidget *parent)>;

    SupplierBalanceBox(Panel panel, QMargins margins, QWidget *parent = nullptr);
    ~SupplierBalanceBox() override;

    // From now on shows the balance of `supplierId`; an empty id hides the box.
    void follow(QString supplierId);
    // Makes the panel again with what is known, as after a change of language.
    void rebuild();

    // The panel shown now; null while the box is hidden.
    QWidget *panel() const { return _panel; }
    // The balance once read, until the next reading starts.
    std::optional<double> balance() const { return _state == State::read ? std::optional<double>(_balance) : std::nullopt; }

private:
    enum class State { reading, read, failed };

    QCoro::Task<void> _await(QFuture<double> reading, int generation);

    Panel _makePanel;
    QVBoxLayout *_column;
    ProviderScope *_scope;
    QString _supplierId;
    ProviderSubscription _watch;
    int _generation = 0;
    State _state = State::reading;
    double _balance = 0.0;
    QWidget *_panel = nullptr;
};

} // namespace velmora
