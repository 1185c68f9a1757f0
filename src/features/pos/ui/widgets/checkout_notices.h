#pragma once

// What the cashier is told about a sale once the checkout sheet has closed: the order's number,
// the warnings of a sale that was stored but not wholly (its voucher, its receipt), and how the
// automatic print went. Lives as long as the sale screen, since the sheet closes before the print
// ends; a print dialog that covered the screen is followed by the confirmation again.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace velmora {

class CheckoutController;
struct CheckoutState;

class CheckoutNotices : public QObject {
    Q_OBJECT
public:
    // Shows its messages over `screen`'s window.
    CheckoutNotices(std::shared_ptr<CheckoutController> controller, QWidget *screen);

private:
    void _update();
    void _confirm(const CheckoutState &state);

    std::shared_ptr<CheckoutController> _controller;
    QPointer<QWidget> _screen;
    bool _placing = false;
    bool _printing = false;
};

} // namespace velmora
