// The checkout controller without a screen: the sync engine held back from the click to the reset
// of the checkout values and let go however the sale ends (stored, refused, failed, stopped by a
// sign-out), the warnings of a stored sale kept in its state, and the automatic print owned by
// the controller, so a sign-out while the print dialog waits leaves nothing running. The device is
// offline: every sale is queued, and no reply of the tenant decides a case.
#include "../../../core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/db/ledger_values.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/pos/data/print_service.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_controller.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/settings/providers/settings_providers.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QCoroSignal>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

Q_DECLARE_METATYPE(CheckoutPhase)
Q_DECLARE_METATYPE(ReceiptPrintPhase)

namespace {

class CheckoutGate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// A print dialog that stays open until the test closes it or the print's token fires, and then
// reports what the real dialog reports: printed, or closed without printing.
class CheckoutHeldDialog : public SystemPrintDialog {
public:
    int opened = 0;
    bool closedByCancel = false;
    bool printWhenReleased = true; // false: the cashier closes the dialog without printing
    CheckoutGate gate;

    QCoro::Task<bool> open(QString, QPageSize, PaintPage, std::shared_ptr<CancelToken> cancel) override
    {
        ++opened;
        QMetaObject::Connection closing;
        if (cancel)
            closing = QObject::connect(cancel.get(), &CancelToken::cancelled, &gate, &CheckoutGate::release);
        auto released = qCoro(&gate, &CheckoutGate::released);
        co_await released;
        QObject::disconnect(closing);
        closedByCancel = cancel && cancel->isCancelled();
        co_return !closedByCancel && printWhenReleased;
    }
};

} // namespace

class CheckoutControllerTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    FakeTenant *_tenant = nullptr;
    ConnectivityMonitor *_monitor = nullptr;
    std::shared_ptr<CheckoutHeldDialog> _dialog;
    ProviderScope *_scope = nullptr;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<CheckoutController> controller() { return _scope->read(checkoutControllerProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    qint64 count(const QString &table)
    {
        // The table names come from the test itself.
        return result(db()->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).getSingle()).read<qint64>(u"n");
    }

    // Two teas for 25.00.
    void fillCart(double teaInStock)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p-tea', 'Green Tea', 12.5, ?)"),
             {teaInStock});
        auto cart = _scope->notifier(cartProvider);
        for (const Product &p : result(db()->select(db()->products()).get())) {
            cart->addProduct(p);
            cart->updateQuantity(cart->state().items.back().cartKey(), 2);
        }
        _scope->notifier(paidAmountProvider)->set(Money::fromDouble(25.0));
    }
    void addLedger(bool receivable)
    {
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, synced) VALUES "
                            "('a-cash', '1111', 'Main Cash', 'asset', 'debit', 'main_cash', 1), "
                            "('a-sales', '4100', 'Sales', 'revenue', 'credit', 'sales_revenue', 1)"));
        if (receivable)
            exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, synced) VALUES "
                                "('a-ar', '1200', 'Receivables', 'asset', 'debit', 'accounts_receivable', 1)"));
    }
    bool waitUntilIdle()
    {
        return QTest::qWaitFor([this] { return controller()->tasks().isIdle(); });
    }

private Q_SLOTS:
    void init()
    {
        _dialog = std::make_shared<CheckoutHeldDialog>();
        // A queued sale is not pushed behind the test's back.
        QVERIFY(_f.start({.realPull = false,
                          .systemClock = true,
                          .online = false,
                          .overrides = {systemPrintDialogProvider.overrideWithValue(std::shared_ptr<SystemPrintDialog>(_dialog))}}));
        _tenant = &_f.tenant();
        _monitor = &_f.monitor();
        _scope = &_f.scope();
    }

    void cleanup()
    {
        _f.stop();
        _scope = nullptr;
        _monitor = nullptr;
        _tenant = nullptr;
    }

    // However the sale ends, the engine is held from the click on and runs again afterwards, the
    // busy flag falls, and only a stored sale empties the cart.
    void engineHeldAndLetGoOnEveryPath_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<CheckoutPhase>("phase");
        QTest::addColumn<QString>("error");
        QTest::newRow("stored") << "" << CheckoutPhase::placed << "";
        QTest::newRow("refused: the tea sold meanwhile")
            << "stock" << CheckoutPhase::failed << "Exception: Insufficient stock for Green Tea (available: 1.0, in cart: 2.0)";
        QTest::newRow("failed: the queue refuses the entry") << "queue" << CheckoutPhase::failed << "queue refused";
        QTest::newRow("cancelled before it was stored") << "cancel" << CheckoutPhase::cancelled << "";
    }
    void engineHeldAndLetGoOnEveryPath()
    {
        QFETCH(QString, fault);
        QFETCH(CheckoutPhase, phase);
        QFETCH(QString, error);
        addLedger(true);
        fillCart(20.0);
        if (fault == u"stock")
            exec(QStringLiteral("UPDATE products SET quantity = 1 WHERE id = 'p-tea'"));
        if (fault == u"queue")
            exec(QStringLiteral("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue "
                                "refused'); END"));
        auto engine = _scope->read(syncEngineProvider);
        std::optional<bool> pausedWhenCleared;
        auto watch = _scope->listen(cartProvider, [&](const std::optional<CartState> &, const CartState &next) {
            if (next.isEmpty() && !pausedWhenCleared)
                pausedWhenCleared = engine->paused();
        });

        QVERIFY(controller()->placeOrder({}));
        QVERIFY(engine->paused());
        QVERIFY(_scope->read(isPlacingOrderProvider));
        QVERIFY(controller()->state().isPlacing());
        // A second click while the first runs starts nothing.
        QVERIFY(!controller()->placeOrder({}));
        // Cancelled while the stock is read again, before anything is written.
        if (fault == u"cancel")
            controller()->cancel(QStringLiteral("signed out"));
        QVERIFY(waitUntilIdle());

        const CheckoutState &state = controller()->state();
        QCOMPARE(state.phase, phase);
        QVERIFY2(state.error.contains(error), qPrintable(state.error));
        QVERIFY(!engine->paused());
        QVERIFY(!_scope->read(isPlacingOrderProvider));
        const bool stored = phase == CheckoutPhase::placed;
        QCOMPARE(count(QStringLiteral("orders")), qint64(stored ? 1 : 0));
        QCOMPARE(_scope->read(cartProvider).isEmpty(), stored);
        if (stored) {
            QCOMPARE(pausedWhenCleared, std::optional<bool>(true));
            QCOMPARE(state.orderId, result(db()->customSelect(QStringLiteral("SELECT id FROM orders")).getSingle()).read<QString>(u"id"));
            QVERIFY2(state.warnings.isEmpty(), qPrintable(state.warnings.join(u'\n')));
            QCOMPARE(_scope->read(paidAmountProvider), Money::fromDouble(0.0));
        }
    }

    // A sale stored with a voucher that could not be booked says so in its state; the sale itself
    // is not a failed one.
    void warningsOfAStoredSaleAreKept()
    {
        // Paid 5 of 25 with no receivable account: the voucher cannot balance.
        addLedger(false);
        fillCart(20.0);
        _scope->notifier(paidAmountProvider)->set(Money::fromDouble(5.0));
        QVERIFY(controller()->placeOrder({}));
        QVERIFY(waitUntilIdle());
        const CheckoutState &state = controller()->state();
        QCOMPARE(state.phase, CheckoutPhase::placed);
        QCOMPARE(state.warnings.size(), 1);
        QVERIFY2(state.warnings.first().contains(QStringLiteral("voucher was not booked")), qPrintable(state.warnings.first()));
        QCOMPARE(count(QStringLiteral("orders")), qint64(1));
    }

    // The print starts once the engine runs again and belongs to the controller: a sign-out while
    // its dialog waits closes the dialog, and nothing of the checkout is left running.
    void signOutWhileThePrintWaitsLeavesNothingRunning()
    {
        addLedger(true);
        fillCart(20.0);
        finish(_scope->notifier(printerTypeProvider)->setType(PrinterType::usb));
        if (!_scope->read(autoPrintProvider))
            finish(_scope->notifier(autoPrintProvider)->toggle());
        auto engine = _scope->read(syncEngineProvider);

        QVERIFY(controller()->placeOrder({}));
        QVERIFY(QTest::qWaitFor([this] { return _dialog->opened == 1; }));
        QCOMPARE(controller()->state().phase, CheckoutPhase::placed);
        QCOMPARE(controller()->state().print, ReceiptPrintPhase::printing);
        QVERIFY(controller()->state().printCoversScreen);
        QVERIFY(!engine->paused());
        QCOMPARE(controller()->tasks().runningCount(), 1);

        finish(_scope->notifier(authStateProvider)->logout());
        QVERIFY(waitUntilIdle());
        QVERIFY(_dialog->closedByCancel);
        QVERIFY(!engine->paused());
        // The next user's sale is taken again.
        QVERIFY(!controller()->tasks().isCancelled());
    }

    // The print's outcome reaches the state once its dialog closes; a dialog closed without
    // printing is no printed receipt.
    void printOutcomeFollowsTheDialog_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::newRow("printed") << true;
        QTest::newRow("closed without printing") << false;
    }
    void printOutcomeFollowsTheDialog()
    {
        QFETCH(bool, printed);
        _dialog->printWhenReleased = printed;
        addLedger(true);
        fillCart(20.0);
        finish(_scope->notifier(printerTypeProvider)->setType(PrinterType::network));
        if (!_scope->read(autoPrintProvider))
            finish(_scope->notifier(autoPrintProvider)->toggle());
        QVERIFY(controller()->placeOrder({}));
        QVERIFY(QTest::qWaitFor([this] { return _dialog->opened == 1; }));
        _dialog->gate.release();
        QVERIFY(waitUntilIdle());
        QCOMPARE(controller()->state().print, printed ? ReceiptPrintPhase::printed : ReceiptPrintPhase::notPrinted);
    }
};

VELMORA_TEST_MAIN(CheckoutControllerTest)
#include "tst_checkout_controller.moc"
