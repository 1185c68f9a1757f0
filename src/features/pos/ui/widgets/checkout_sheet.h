#pragma once

// Completes a sale: the order summary, how and for whom it is paid, a coupon, the amounts paid and
// received, and Place Order, which holds the sync engine back while the sale is checked, recorded
// and receipted.

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace velmora {

class CustomerPicker;
class PaymentMethodSelector;
class ProviderScope;
class VButton;

class CheckoutSheet : public QWidget {
    Q_OBJECT
public:
    explicit CheckoutSheet(QWidget *parent = nullptr);
    ~CheckoutSheet() override;

    QLineEdit *paidField() const { return _paidController; }
    QLineEdit *receivedField() const { return _receivedController; }
    QLineEdit *couponField() const { return _couponController; }
    VButton *applyCouponButton() const { return _apply; }
    VButton *placeOrderButton() const { return _placeOrder; }
    PaymentMethodSelector *paymentSelector() const { return _payment; }
    CustomerPicker *customerPicker() const { return _customer; }
    QString remainingText() const;
    QString changeText() const;
    bool showsReceivedField() const;

    // Place Order: runs to its end, also when the sheet closes on the way.
    QCoro::Task<void> _onPlaceOrder();

    // A field's text as a number: commas and blanks removed, 0 when it is not a number.
    static double readAmount(const QString &text);

private:
    QCoro::Task<void> _onOpened();
    void _refreshAmounts();
    void _applyCoupon();
    ProviderScope *_scope;
    QLineEdit *_couponController;
    QLineEdit *_receivedController;
    QLineEdit *_paidController;
    QWidget *_receivedBlock;
    QLabel *_remaining;
    QWidget *_remainingBox;
    QLabel *_change;
    QWidget *_changeBox;
    VButton *_apply;
    VButton *_placeOrder;
    PaymentMethodSelector *_payment;
    CustomerPicker *_customer;
};

} // namespace velmora
