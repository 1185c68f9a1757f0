#pragma once

// Places the sale the checkout sheet shows: holds the sync engine back while the stock is checked
// again, the sale recorded and its receipt built, resets the checkout values for the next sale and
// prints the receipt when automatic printing is on. The work belongs to the controller's task
// group, so it runs to its end when the sheet closes on the way, and a sign-out (or a change of
// tenant) stops what is still running, a print waiting for its dialog included. The sheet only
// shows the state and forwards Place Order.

#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "features/pos/data/order_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncEngine;

// Holds the sync engine back for as long as it lives, however the work that holds it ends: no
// push and no cycle starts meanwhile (one already running is not stopped). Moving it hands the
// hold over; release() lets the engine go before the end of the scope.
class SyncPauseGuard {
public:
    explicit SyncPauseGuard(std::shared_ptr<SyncEngine> engine);
    ~SyncPauseGuard();
    SyncPauseGuard(SyncPauseGuard &&other) noexcept;
    SyncPauseGuard &operator=(SyncPauseGuard &&) = delete;
    SyncPauseGuard(const SyncPauseGuard &) = delete;
    SyncPauseGuard &operator=(const SyncPauseGuard &) = delete;

    void release();
    bool holds() const { return static_cast<bool>(_engine); }

private:
    std::shared_ptr<SyncEngine> _engine;
};

// What the sheet hands over besides the checkout values the controller reads itself.
struct CheckoutRequest {
    bool multiCurrency = false;
    std::vector<McTenderLine> tenders;
    std::optional<McChangeLine> change;
    // The direction a receipt that follows the application is printed in.
    bool screenIsRtl = false;
};

enum class CheckoutPhase {
    idle,      // nothing placed since the controller was made
    placing,   // from the engine's pause to the reset after the sale
    placed,    // the sale is stored; the cart and the checkout values are reset
    failed,    // refused or failed before it was stored: nothing changed
    cancelled, // stopped by a sign-out before it was stored
};

enum class ReceiptPrintPhase {
    none,       // no automatic print for the last sale
    printing,   // waiting for the printer or the print dialog
    printed,
    notPrinted, // the print dialog was closed without printing
    failed,     // printError says why
};

struct CheckoutState {
    CheckoutPhase phase = CheckoutPhase::idle;
    QString orderId; // the stored sale's local id
    // What went wrong once the sale was stored (the sale's own warnings, a receipt that could not
    // be built); none of them means the sale failed.
    QStringList warnings;
    QString error; // failed: the failure's text as the cashier reads it after "Error: "
    ReceiptPrintPhase print = ReceiptPrintPhase::none;
    QString printError;
    // True when the receipt goes through the print dialog, which covers the screen while it is
    // open: the confirmation is worth repeating once it is closed.
    bool printCoversScreen = false;

    bool isPlacing() const { return phase == CheckoutPhase::placing; }
};

class CheckoutController : public QObject {
    Q_OBJECT
public:
    explicit CheckoutController(ProviderScope *scope, QObject *parent = nullptr);
    ~CheckoutController() override;

    const CheckoutState &state() const { return _state; }

    // Starts placing the sale of the cart as the checkout values stand now. Does nothing and
    // returns false while a sale is being placed, or once cancelled until reset().
    bool placeOrder(CheckoutRequest request);

    // Stops the running work: a sale not stored yet is not stored, a waiting print dialog is
    // closed. The engine runs again once the work has ended.
    void cancel(QString reason = {});
    // Takes new work again after a cancel (the next sign-in).
    void reset();

    TaskGroup &tasks() { return _tasks; }

Q_SIGNALS:
    void stateChanged();

private:
    static QCoro::Task<void> _place(QPointer<CheckoutController> self, CheckoutRequest request,
                                    std::shared_ptr<CancelToken> token);
    static QCoro::Task<void> _print(QPointer<CheckoutController> self, ReceiptData receipt,
                                    std::shared_ptr<CancelToken> token);
    void _setState(CheckoutState next);

    ProviderScope *_scope;
    CheckoutState _state;
    TaskGroup _tasks{QStringLiteral("CheckoutController")};
};

std::shared_ptr<CheckoutController> makeCheckoutController(Ref &ref);

// One for the scope; cancelled at every sign-out and change of tenant, and when the scope ends.
inline const Provider<std::shared_ptr<CheckoutController>> checkoutControllerProvider{"checkoutControllerProvider",
                                                                                      &makeCheckoutController};

} // namespace velmora
