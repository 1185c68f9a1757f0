#pragma once

// Completes a sale: the order summary, how and for whom it is paid, a coupon, the amounts paid and
// received (or a tender in several currencies when the business keeps more than one), and Place
// Order, which hands the sale to the checkout controller and shows how it went.

#include <QCoroTask>
#include "core/utils/money.h"

#include <QWidget>

#include <memory>

class QBoxLayout;
class QCheckBox;
class QLineEdit;

namespace velmora {

class CheckoutController;
class CustomerPicker;
class McTenderSection;
class PaymentMethodSelector;
class ProviderScope;
class VButton;
class VText;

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
    bool showsPaidField() const;
    // The switch to the tender in several currencies; hidden while every active currency is the base.
    QCheckBox *mcSwitch() const { return _mcSwitch; }
    bool showsMcSwitch() const;
    bool isMcEnabled() const { return _mcEnabled; }
    McTenderSection *mcSection() const { return _mc; }

    // Place Order: the controller runs the sale to its end, also when the sheet closes on the way.
    void _onPlaceOrder();

    // A field's text as money at the scale: commas and blanks removed, 0 when it is not a number
    // or not one a shop can hold.
    static Money readAmount(const QString &text, int scale);

    // From this width on the sale and its tender stand side by side.
    static constexpr int kTwoColumnWidth = 760;
    // The widest the sheet grows, in a desktop window.
    static constexpr int kMaxWidth = 960;
    bool showsTwoColumns() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

    // Why a typed tender is not taken as an amount (empty while every tender is); the order is
    // not placed meanwhile.
    QString tenderError() const;

private:
    void _showRefusal(VText *label, const QString &text, bool groupingAllowed = true);
    QCoro::Task<void> _onOpened();
    void _refreshAmounts();
    void _applyCoupon();
    void _setMcEnabled(bool on);
    void _showMcSwitch();
    void _showOutcome();
    ProviderScope *_scope;
    QBoxLayout *_columns = nullptr;
    std::shared_ptr<CheckoutController> _controller;
    bool _awaitingOutcome = false;
    QLineEdit *_couponController;
    QLineEdit *_receivedController;
    QLineEdit *_paidController;
    VText *_paidError = nullptr;
    VText *_receivedError = nullptr;
    QWidget *_receivedBlock;
    QWidget *_singleBlock;
    QWidget *_mcSwitchRow;
    QCheckBox *_mcSwitch;
    bool _mcEnabled = false;
    McTenderSection *_mc;
    VText *_remaining;
    QWidget *_remainingBox;
    VText *_change;
    QWidget *_changeBox;
    VButton *_apply;
    VButton *_placeOrder;
    PaymentMethodSelector *_payment;
    CustomerPicker *_customer;
};

} // namespace velmora
