/*
 * Runs a counter sale from the click to the printed receipt, as coroutines owned by one task
 * group. placeOrder starts _place, which takes a snapshot of the sale's inputs, pauses sync,
 * rechecks the stock, records the order with its receipt, resets the checkout values and, when
 * automatic printing is on, starts _print as a second task. Progress goes out through _setState,
 * so listeners see placing, then the outcome, then the print result. Both coroutines hold the
 * controller through a QPointer and test it again after waits, since it may be destroyed in
 * between.
 */
#include "features/pos/providers/checkout_controller.h"

#include "core/auth/session_end.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/sync/engine/sync_engine.h"
#include "features/pos/data/cart_stock_check.h"
#include "features/pos/data/print_service.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/providers/receipt_settings.h"
#include "features/settings/providers/settings_providers.h"

#include <QCoroFuture>

namespace velmora {

SyncPauseGuard::SyncPauseGuard(std::shared_ptr<SyncEngine> engine) : _engine(std::move(engine))
{
    if (_engine)
        _engine->pause();
}

SyncPauseGuard::~SyncPauseGuard()
{
    release();
}

// Emptying the source leaves one owner of the pause, so the engine is not resumed twice when both
// guards are destroyed.
SyncPauseGuard::SyncPauseGuard(SyncPauseGuard &&other) noexcept : _engine(std::exchange(other._engine, {})) {}

void SyncPauseGuard::release()
{
    // The pointer is cleared before resuming, so an explicit release followed by the destructor
    // resumes once.
    if (auto engine = std::exchange(_engine, {}))
        engine->resume();
}

namespace {

// Turns a failed lookup into no customer: it is awaited after the order is stored, where an
// exception would skip the closing steps of _place.
QCoro::Task<std::optional<Contact>> defaultCustomerOrNone(QFuture<std::optional<Contact>> lookup)
{
    try {
        co_return co_await lookup;
    } catch (...) {
        // The next sale starts without a customer.
        co_return std::nullopt;
    }
}

} // namespace

CheckoutController::CheckoutController(ProviderScope *scope, QObject *parent) : QObject(parent), _scope(scope) {}

CheckoutController::~CheckoutController() = default;

bool CheckoutController::placeOrder(CheckoutRequest request)
{
    // A second click during a sale, or a call while the group is cancelled, is refused with false
    // and starts nothing.
    if (_state.isPlacing() || _tasks.isCancelled())
        return false;
    QPointer<CheckoutController> self(this);
    return _tasks.start(QStringLiteral("place order"),
                        [self, request = std::move(request)](std::shared_ptr<CancelToken> token) -> QCoro::Task<void> {
                            return _place(self, request, std::move(token));
                        });
}

void CheckoutController::cancel(QString reason)
{
    _tasks.cancel(std::move(reason));
}

void CheckoutController::reset()
{
    _tasks.reset();
}

void CheckoutController::_setState(CheckoutState next)
{
    // Stored before the signal, so a slot that reads the state sees the new one.
    _state = std::move(next);
    Q_EMIT stateChanged();
}

QCoro::Task<void> CheckoutController::_place(QPointer<CheckoutController> self, CheckoutRequest request,
                                             std::shared_ptr<CancelToken> token)
{
    if (!self)
        co_return;
    // What the sale is made of, as it stands at the click; everything else below is read again
    // after each wait, when the controller may have gone.
    ProviderScope &start = *self->_scope;
    const auto l10n = start.read(appLocalizationsProvider);
    const CartState cart = start.read(cartProvider);
    const PaymentMethod method = start.read(selectedPaymentProvider);
    const std::optional<QString> customerName = start.read(selectedCustomerNameProvider);
    const QString coupon = start.read(couponCodeProvider);
    const Money received = start.read(receivedAmountProvider);
    const Money paid = start.read(paidAmountProvider);
    auto db = start.read(appDatabaseProvider);
    auto service = start.read(orderServiceProvider);

    self->_setState({.phase = CheckoutPhase::placing});
    start.notifier(isPlacingOrderProvider)->set(true);
    // As a local, the guard also resumes the engine when the coroutine returns early because the
    // controller is gone.
    SyncPauseGuard pause(start.read(syncEngineProvider));

    CheckoutState outcome;
    std::optional<ReceiptData> receipt;
    try {
        // Runs before anything is recorded; an exception here goes to the handlers below and
        // leaves the cart and the checkout values as they were.
        auto checking = recheckCartStock(db, cart);
        co_await checking;
        // Nothing is stored yet: a sign-out meanwhile ends the sale here.
        token->throwIfCancelled();
        if (!self)
            throw CancelledError(QStringLiteral("the checkout went away"));
        const ReceiptPrintSettings settings = readReceiptPrintSettings(*self->_scope);
        // A multi-currency sale is recorded from the request's tenders and change, any other from
        // the single paid amount read at the click.
        auto recording = request.multiCurrency
                             ? service->placeOrderMultiCurrency(cart, request.change, request.tenders)
                             : service->placeOrder(cart, paid);
        const bool rtl = request.screenIsRtl;
        // The inputs are captured by value: the receipt needs the order's id, so it is built after
        // the recording, when the providers may hold other values.
        auto placing = placeOrderWithReceipt(
            std::move(recording), [cart, method, received, paid, l10n, customerName, coupon, settings, rtl](const PlacedOrder &order) {
                SaleReceiptInput input;
                input.cart = cart;
                input.orderId = order.id;
                input.paymentMethod = method;
                input.receivedAmount = received;
                input.paidAmount = paid;
                input.labels = ReceiptLabels::fromL10n(*l10n);
                input.customerName = customerName;
                input.couponCode = coupon;
                settings.applyTo(input, rtl);
                return ReceiptBuilder::fromCart(input);
            });
        const CompletedSale sale = co_await placing;
        receipt = sale.receipt;
        outcome.phase = CheckoutPhase::placed;
        outcome.orderId = sale.order.id;
        outcome.warnings = sale.order.warnings;
        // A receipt that could not be made leaves the sale placed and is reported as a warning,
        // since the order itself is recorded.
        if (!sale.receiptError.isEmpty())
            outcome.warnings.append(l10n->choose(QStringLiteral("The receipt could not be made: "),
                                                 QStringLiteral("تعذر إنشاء الإيصال: "))
                                    + sale.receiptError);
    } catch (const CancelledError &) {
        outcome.phase = CheckoutPhase::cancelled;
    } catch (...) {
        outcome.phase = CheckoutPhase::failed;
        outcome.error = exceptionText(std::current_exception());
    }

    // The sale is stored from here on, whatever happens to the controller: the checkout values
    // are reset for the next sale as long as the scope is there to hold them.
    if (outcome.phase == CheckoutPhase::placed && self) {
        ProviderScope &scope = *self->_scope;
        scope.notifier(cartProvider)->clear();
        scope.notifier(selectedPaymentProvider)->set(PaymentMethod::cash);
        scope.notifier(couponCodeProvider)->set(QString());
        scope.notifier(receivedAmountProvider)->set(Money());
        scope.notifier(paidAmountProvider)->set(Money());
        auto looking = defaultCustomerOrNone(scope.read(defaultCashCustomerProvider));
        // The state is still placing during this wait, so placeOrder refuses another sale until
        // the next customer is set.
        const std::optional<Contact> contact = co_await looking;
        if (self) {
            ProviderScope &after = *self->_scope;
            // Without a default contact both values are cleared, so the last buyer does not carry
            // over to the next sale.
            after.notifier(selectedCustomerIdProvider)->set(contact ? std::optional<QString>(contact->id) : std::nullopt);
            after.notifier(selectedCustomerNameProvider)->set(contact ? std::optional<QString>(contact->name) : std::nullopt);
        }
    }
    if (!self)
        co_return;
    ProviderScope &scope = *self->_scope;
    scope.notifier(isPlacingOrderProvider)->set(false);
    // Left to its destructor, the guard would keep the engine paused through the stateChanged
    // slots and the start of the print.
    pause.release();

    // A sign-out during the recording keeps the sale but suppresses its print.
    const bool print = outcome.phase == CheckoutPhase::placed && receipt && !token->isCancelled()
                       && scope.read(autoPrintProvider);
    if (print) {
        outcome.print = ReceiptPrintPhase::printing;
        outcome.printCoversScreen = scope.read(printerTypeProvider) != PrinterType::bluetooth;
    }
    // Directly connected slots run inside this call and may delete the controller, which is why
    // self is tested again before the print starts.
    self->_setState(outcome);
    // The print runs with the engine going again, owned by the group like the sale.
    if (print && self) {
        self->_tasks.start(QStringLiteral("print receipt"),
                           [self, receipt = *receipt](std::shared_ptr<CancelToken> printToken) -> QCoro::Task<void> {
                               return _print(self, receipt, std::move(printToken));
                           });
    }
}

QCoro::Task<void> CheckoutController::_print(QPointer<CheckoutController> self, ReceiptData receipt,
                                             std::shared_ptr<CancelToken> token)
{
    if (!self)
        co_return;
    auto service = self->_scope->read(printServiceProvider);
    const bool thermal = self->_scope->read(printerTypeProvider) == PrinterType::bluetooth;
    ReceiptPrintPhase printed = ReceiptPrintPhase::printed;
    QString error;
    try {
        if (thermal) {
            auto printing = service->printThermal();
            co_await printing;
        } else {
            // The token is copied, not moved, because it is read again after the wait. An answer
            // of false becomes notPrinted; failed is kept for exceptions and carries their text.
            auto printing = service->printA4(std::move(receipt), token);
            if (!co_await printing)
                printed = ReceiptPrintPhase::notPrinted;
        }
    } catch (...) {
        printed = ReceiptPrintPhase::failed;
        error = exceptionText(std::current_exception());
    }
    // A print closed by a sign-out says nothing to the next user.
    if (!self || token->isCancelled())
        co_return;
    CheckoutState next = self->_state;
    next.print = printed;
    next.printError = error;
    self->_setState(std::move(next));
}

std::shared_ptr<CheckoutController> makeCheckoutController(Ref &ref)
{
    // The controller keeps a bare pointer to the scope, so the scope must outlive every use made
    // of it.
    auto controller = std::make_shared<CheckoutController>(&ref.scope());
    cancelWithSession(ref, controller);
    return controller;
}

} // namespace velmora
