#pragma once

// One contact in the contact list: its avatar letter, name, phone and type badges, and its
// balance in the colour of its sign. The balance is the device's own summary, computed once for
// the card (only cards in view are built, so only they ask), with the stored figure standing in
// while it loads or when it fails. A tap opens the contact; a swipe from the trailing edge towards
// the leading edge, or the Delete entry of the right-click menu, runs the delete action, and the
// card stays until the live list drops it.

#include "core/db/tables/contacts_table.h"
#include "features/contacts/data/statement_entry.h"
#include "shared/widgets/label_pill.h"

#include <QFuture>

#include <QCoroTask>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class VCard;
class VText;

// A round avatar holding one letter.
class ContactAvatar : public QWidget {
    Q_OBJECT
public:
    ContactAvatar(QString letter, int radius, QColor fill, QColor ink, QWidget *parent = nullptr);
    QString letter() const { return _letter; }
    QSize sizeHint() const override;

    // The name's first character in upper case, or "?" for an empty name.
    static QString letterOf(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _letter;
    int _radius;
    QColor _fill, _ink;
};

// A type label in its colour on a light tint of it.
class ContactTypeBadge : public LabelPill {
    Q_OBJECT
public:
    ContactTypeBadge(QString label, QColor color, QWidget *parent = nullptr);
    QColor color() const { return look().text.color; }
};

// The badges of the contact's flags, in the order customer, supplier, employee.
QList<ContactTypeBadge *> contactTypeBadges(const Contact &contact, bool arabic, QWidget *parent);

class ContactCard : public QWidget {
    Q_OBJECT
public:
    // How far (a share of the width) a swipe must go before it asks to delete.
    static constexpr qreal deleteShare = 0.4;

    ContactCard(Contact contact, std::function<void()> onOpen, std::function<QCoro::Task<void>()> onDelete,
                QWidget *parent = nullptr);

    const Contact &contact() const { return _contact; }
    QString avatarText() const;
    QStringList badgeTexts() const;
    // The figure shown now: the computed summary's balance once it has come, else the stored one.
    double shownBalance() const { return _computed.value_or(_contact.balance); }
    bool hasComputedBalance() const { return _computed.has_value(); }
    QString balanceText() const;
    QColor balanceColor() const;
    // What a finished swipe does: runs the delete action unless it is already running.
    QCoro::Task<void> swipeToDelete();
    bool isDeleting() const { return _deleting; }
    void open();
    qreal pull() const { return _pull; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QCoro::Task<void> _awaitBalance(QFuture<ContactBalanceSummary> future);
    void _showBalance();
    void _setPull(qreal pull);
    // The end of a drag: a swipe past the delete share runs the delete action.
    void _release();

    Contact _contact;
    std::function<void()> _onOpen;
    std::function<QCoro::Task<void>()> _onDelete;
    std::optional<double> _computed;
    bool _deleting = false;
    VCard *_card = nullptr;
    VText *_balance = nullptr;
    QStringList _badges;
    qreal _pull = 0;
};

} // namespace velmora
