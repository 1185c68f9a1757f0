#pragma once

// One supplier payment as the payment list shows it, and the surface that lets a card be swiped
// away towards the reading start to delete it (the list asks first, and the card comes back when
// the answer is no). A card answers a tap and a long press (or a right click, the desktop's long
// press).

#include "core/db/tables/supplier_payments_table.h"
#include "shared/widgets/card_swipe_frame.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace velmora {

class VCard;
class VText;

class SupplierPaymentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    SupplierPaymentCard(SupplierPayment payment, std::optional<QString> supplierName, std::optional<QString> invoiceNumber,
                        std::function<void(const SupplierPayment &)> onTap, std::function<void(const SupplierPayment &)> onLongPress,
                        QWidget *parent = nullptr);

    const SupplierPayment &payment() const { return _payment; }
    QString nameText() const;
    QString numberText() const;
    QString amountText() const;
    QString dateText() const;
    // The pills, in order.
    QStringList badgeTexts() const { return _badges; }
    // Empty when the notes are not shown.
    QString notesText() const;
    // The widget the presses land on.
    QWidget *pressTarget() const;
    // Forgets a press in progress, so it ends in neither a tap nor a long press.
    void cancelPress();
    void longPress();
    void tap();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SupplierPayment _payment;
    std::function<void(const SupplierPayment &)> _onTap;
    std::function<void(const SupplierPayment &)> _onLongPress;
    VCard *_card;
    VText *_name;
    VText *_number;
    VText *_amount;
    VText *_date;
    VText *_notes = nullptr;
    QStringList _badges;
    QTimer *_hold;
    bool _held = false;
    QPoint _pressAt;
};

// Holds one card; a drag towards the reading start past two fifths of its width asks whether to
// dismiss it. Only that direction moves the card.
class SwipeToDeleteSurface : public CardSwipeFrame {
    Q_OBJECT
public:
    static constexpr qreal dismissShare = 0.4;
    static constexpr int slideMs = 200;

    SwipeToDeleteSurface(QString key, SupplierPaymentCard *card, std::function<QCoro::Task<bool>()> confirmDismiss,
                         QWidget *parent = nullptr);

    SupplierPaymentCard *card() const { return static_cast<SupplierPaymentCard *>(cardWidget()); }
    bool isDismissed() const { return _dismissed; }
    // The end of a drag that went far enough: slides the card out and asks; a no brings it back.
    QCoro::Task<void> settle();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool _held() const override { return _busy; }
    void _dragStarted() override;
    void _released(bool far) override;

private:
    QCoro::Task<void> _slideTo(qreal pull);

    std::function<QCoro::Task<bool>()> _confirm;
    bool _busy = false;
    bool _dismissed = false;
    QVariantAnimation *_slide;
};

} // namespace velmora
