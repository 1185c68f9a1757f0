// A shop whose base currency has three places, run through the program's own services against the
// fake tenant on 127.0.0.1: a sale of a fractional quantity, a sale paid in two currencies with
// change, a journal voucher of 1.005 against 3 × 0.335, a quick expense, a refund, a purchase
// invoice, a supplier payment and its reversal, and a payroll; then every report. Every account's
// balance must equal its opening plus the effect of its approved lines to the last minor unit, the
// trial balance must balance exactly, and every report's totals must be the exact sums of its rows.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/currency/data/currency_repository.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/hr/data/payroll_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/pos/providers/cart_provider.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/fake_purchase_endpoints.h"
#include "support/fake_supplier_payment_endpoints.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Decimal places of the shop's base currency. The kwd and stored helpers use it, so expected and
// stored amounts are compared at the same scale.
constexpr int kPlaces = 3;

// Takes whole thousandths, so expected figures never pass through a double: kwd(2773) is 2.773.
Money kwd(qint64 thousandths)
{
    return Money::fromMinor(thousandths, kPlaces);
}

// The database columns are read as doubles. Rounding them to three places drops the binary noise,
// after which Money values can be compared for exact equality.
Money stored(double value)
{
    return Money::fromDouble(value, kPlaces);
}

// The one moment of the whole run: the clock starts here, and the vouchers and the supplier
// payment carry it as their date. It has to stay inside the report range of 2026 used further
// down.
QDateTime shopTime()
{
    return QDateTime(QDate(2026, 3, 10), QTime(10, 0));
}

} // namespace

// Each test gets its own database copy, fake tenant and provider scope from init(), and cleanup()
// takes them down again. The helpers reach the database through the scope, so they work only
// between the two.
class ThreePlaceShopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Answers the program's requests; the scope is given its address through apiSettingsProvider,
    // so it must be started before the scope is built.
    std::unique_ptr<FakeTenant> _tenant;
    // Never advanced in this test, which keeps every sale on the same day; the dashboard checks at
    // the end depend on that.
    std::shared_ptr<ManualClock> _clock;
    // Kept here so that the test can go offline halfway: online while the bookings are made,
    // offline for the reports.
    std::shared_ptr<ConnectivityMonitor> _monitor;
    std::shared_ptr<RecordingPull> _pull;
    // Owns the program's providers with the overrides from init(). Released before the objects
    // those overrides point to.
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // Adds up the first column of every row. Each value is rounded to three places before it is
    // added, a null counts as zero, and no rows give 0.000.
    Money storedSum(const QString &sql, SqlArgs args = {})
    {
        Money sum = kwd(0);
        for (const QueryRow &r : rows(sql, std::move(args)))
            sum += stored(r.at(0).isNull() ? 0.0 : r.at(0).real());
        return sum;
    }
    // Reads the balance kept on the account row and does not derive it from voucher lines, so
    // comparing it with ledgerEffect tests two separate records. An unknown id makes at(0) throw.
    Money balanceOf(const QString &account)
    {
        return stored(rows(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {account}).at(0).read<double>(u"current_balance"));
    }

    // A shop on the Kuwaiti dinar, with a dollar at 0.307 dinars; a chart of accounts whose cash
    // box and capital open at 100.005; a customer, a supplier and two employees; cheese sold by the
    // kilogram at 2.245 with 5 % tax, and salt at 0.335 a pack.
    void openShop()
    {
        // Only the dinar is marked as base and has three places; the dollar has two. At this rate
        // five dollars are 5 × 0.307 = 1.535 dinars.
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, is_base, "
                            "decimal_places, active, synced) VALUES ('kwd', '1', 'KWD', 'KD', 'Dinar', 1, 1, 3, 1, 1), "
                            "('usd', '2', 'USD', '$', 'Dollar', 0.307, 0, 2, 1, 1)"));
        // The role goes into default_for, and rent has none. Cash on the debit side and capital on
        // the credit side open with the same 100.005, so the ledger is balanced before the first
        // booking; changing one opening means changing the other.
        const struct {
            const char *id, *code, *type, *nature, *role;
            double opening;
        } chart[] = {
            {"cash", "1110", "asset", "debit", "main_cash", 100.005},
            {"ar", "1200", "asset", "debit", "accounts_receivable", 0},
            {"inv", "1300", "asset", "debit", "inventory", 0},
            {"ap", "2100", "liability", "credit", "accounts_payable", 0},
            {"vat", "2300", "liability", "credit", "vat_output", 0},
            {"capital", "3100", "equity", "credit", "capital", 100.005},
            {"sales", "4100", "revenue", "credit", "sales_revenue", 0},
            {"oi", "4200", "revenue", "credit", "other_income", 0},
            {"cogs", "5100", "expense", "debit", "cogs", 0},
            {"rent", "5200", "expense", "debit", nullptr, 0},
        };
        // The opening amount is bound twice, as opening and as current balance. That makes the
        // rule checked later, balance = opening + approved lines, true from the start. The id also
        // serves as the account name, and a missing role is stored as null.
        for (const auto &a : chart) {
            exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, opening_balance, current_balance) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {QString::fromLatin1(a.id), QString::fromLatin1(a.code), QString::fromLatin1(a.id), QString::fromLatin1(a.type),
                  QString::fromLatin1(a.nature), a.role ? SqlValue(QString::fromLatin1(a.role)) : SqlValue(), a.opening, a.opening});
        }
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_supplier, is_employee) VALUES "
                            "('huda', 'Huda', 1, 0, 0), ('acme', 'Acme', 0, 1, 0), ('sara', 'Sara', 0, 0, 1), ('omar', 'Omar', 0, 0, 1)"));
        // The server knows the supplier and the cash box a payment names.
        exec(QStringLiteral("UPDATE contacts SET server_id = '31' WHERE id = 'acme'"));
        exec(QStringLiteral("UPDATE accounts SET server_id = '11' WHERE id = 'cash'"));
        // Prices with three places make the rounding matter: 0.75 × 2.245 is 1.68375. The 40 in
        // stock of each product is well above what the sales take.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, purchase_price, tax, quantity) VALUES "
                            "('cheese', 'Cheese', 2.245, 1.105, 5, 40), ('salt', 'Salt', 0.335, 0.2, 0, 40)"));
        // Net pay is base plus allowances less deductions: 450.125 + 20.5 - 10.005 = 460.620 for
        // Sara and 380.333 - 0.111 = 380.222 for Omar. The payroll check expects these two
        // figures, so change them together.
        exec(QStringLiteral("INSERT INTO employee_salaries (id, contact_id, base_salary, allowances, deductions) VALUES "
                            "('s-sara', 'sara', 450.125, 20.5, 10.005), ('s-omar', 'omar', 380.333, 0, 0.111)"));
        // The currencies were written by plain SQL, past the repository, so its state is loaded
        // again here. The carts then find the dinar and its three places.
        finish(_scope->notifier(currencyRepositoryProvider)->_loadFromDb());
    }

    Product product(const QString &id)
    {
        auto query = db()->select(db()->products());
        query.where(db()->products().id.equals(id));
        return result(query.getSingle());
    }

    // The cart through its own notifier, so the lines take the shop's places as a cashier's do.
    CartState cartOf(const std::vector<std::pair<QString, double>> &lines)
    {
        // The notifier is shared by the whole scope, so the cart is emptied first; otherwise the
        // second sale would start with the first one's lines still in it.
        auto cart = _scope->notifier(cartProvider);
        cart->clear();
        for (const auto &[id, quantity] : lines) {
            // The product is added first and its quantity then set, because the quantity is
            // addressed by product id and needs an existing line. This is how a fraction such as
            // 0.75 gets in.
            cart->addProduct(product(id));
            cart->updateQuantity(id, quantity);
        }
        // Returned by value, so a sale keeps its own cart state after the next call clears the
        // notifier.
        return cart->state();
    }

    // The approved lines' effect on each account under its nature: what its balance must have
    // moved by. A reversed voucher and its mirror count both, and cancel out.
    Money ledgerEffect(const QString &account)
    {
        Money sum = kwd(0);
        // Vouchers in any status other than these two add nothing. Cancelled ones have to be
        // included: a reversal leaves the first voucher cancelled beside its mirror, and leaving
        // one of them out would show half of the pair as a movement.
        for (const QueryRow &r : rows(QStringLiteral("SELECT vi.debit, vi.credit, a.nature FROM voucher_items vi "
                                                     "JOIN vouchers v ON v.id = vi.voucher_id JOIN accounts a ON a.id = vi.account_id "
                                                     "WHERE vi.account_id = ? AND v.status IN ('approved', 'cancelled')"),
                                      {account})) {
            const Money debit = stored(r.read<double>(u"debit"));
            const Money credit = stored(r.read<double>(u"credit"));
            // A debit raises an account of debit nature and lowers one of credit nature. Rent
            // debited with 1.005 moves by +1.005, while cash credited with 0.335 moves by -0.335.
            // Both sides are rounded to three places before the subtraction.
            sum += r.read<QString>(u"nature") == AccountNature::debit ? debit - credit : credit - debit;
        }
        return sum;
    }

private Q_SLOTS:
    // The order matters: environment, database copy and tenant come first, then the scope that
    // uses them, then sign-in, and the shop's rows last because they are written through the
    // scope's database.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        // Has to be in place before the scope first opens the database. The QVERIFY stops init()
        // here if the copy fails.
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        servePurchaseEndpoints(*_tenant);
        serveSupplierPaymentEndpoints(*_tenant);
        _tenant->route("POST", QStringLiteral("/sync/log"),
                       [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        // Serves document numbers for whichever entity the request names, falling back to "doc"
        // when the body is not JSON or names none. The prefix is the entity in capitals, so "doc"
        // gives DOC-{n:05d}. Every request gets the same range, 1 to 50, which is enough for one
        // run but would repeat numbers if an entity reserved twice.
        _tenant->route("POST", QStringLiteral("/number-pool/reserve"), [](const RecordedRequest &request) {
            const QString entity = QString::fromStdString(request.json().value_or(Json::object()).value("entity", std::string("doc")));
            return ScriptedResponse::json(200, Json{{"reserved_range", {{"start", 1}, {"end", 50}}},
                                                    {"format", QString(entity.toUpper() + QStringLiteral("-{n:05d}")).toStdString()},
                                                    {"reservation_id", "r-1"}});
        });
        _clock = std::make_shared<ManualClock>(shopTime().toUTC());
        _monitor = std::make_shared<ConnectivityMonitor>();
        // Set before the scope is built, so the providers see a connection from their first read.
        _monitor->setOnline(true);
        _pull = std::make_shared<RecordingPull>();
        // The overrides are handed over at construction, before any provider is read. The fixture
        // keeps its own pointers to the clock, monitor and pull service, typed as the concrete
        // classes, while the scope gets the interfaces.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
        });
        // The sign-in state starts out loading. Waiting for it to settle keeps that load from
        // overlapping with the setAuth call that follows.
        QVERIFY(QTest::qWaitFor([this] { return !_scope->read(authStateProvider).isLoading; }));
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        // Read for its effect: this builds the sync engine. It has to come before the queue's hook
        // is cleared, so that a hook set while the engine is built does not survive.
        _scope->read(syncEngineProvider);
        // Nothing is pushed behind the test's back: the ledger stays the device's own.
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        openShop();
    }

    void cleanup()
    {
        // If the test failed before the database was opened, asking for it here would open it only
        // to close it again, hence the check. The close is waited for and comes before the scope
        // is released, since db() reads through the scope.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        // The scope goes first because its providers hold the tenant's address and the pull
        // service; the environment they all ran in goes last.
        _scope.reset();
        _pull.reset();
        _tenant.reset();
        _env.reset();
    }

    // One long run in three stages: bookings while online, a check of the ledger, then the reports
    // offline. The later checks rely on every booking made before them, so adding one changes the
    // hand-worked balances of cash and rent.
    void everyFigureIsExactToTheLastMinorUnit()
    {
        auto orders = _scope->read(orderServiceProvider);
        auto vouchers = _scope->read(voucherRepositoryProvider);
        // Chosen once and never cleared here, so it is in force for both sales.
        _scope->notifier(selectedCustomerIdProvider)->set(QStringLiteral("huda"));

        // A sale of 0.75 kg of cheese and three packs of salt, paid in full in cash: 1.684 net and
        // 0.084 tax (5 % of 1.68375, rounded once), and 1.005 of salt.
        const CartState first = cartOf({{QStringLiteral("cheese"), 0.75}, {QStringLiteral("salt"), 3}});
        // Shows that the cart took its places from the shop's currency. With two places, the line
        // sums below could not come out as 1.684 + 0.084 + 1.005 = 2.773.
        QCOMPARE(first.scale, kPlaces);
        QCOMPARE(first.grandTotal(), kwd(2773));
        const PlacedOrder sale = result(orders->placeOrder(first, first.grandTotal()));
        QCOMPARE(stored(rows(QStringLiteral("SELECT order_amount FROM orders WHERE id = ?"), {sale.id}).at(0).at(0).real()), kwd(2773));

        // 1.5 kg of cheese (3.536) paid with five dollars (1.535) and 2.5 dinars: 0.499 comes back in
        // dinars from the cash box.
        const CartState second = cartOf({{QStringLiteral("cheese"), 1.5}});
        // 1.5 × 2.245 = 3.3675, rounded to 3.368; the tax is 5 % of the unrounded 3.3675, 0.168;
        // together 3.536.
        QCOMPARE(second.grandTotal(), kwd(3536));
        // Each tender is given in its own currency's places: fromMinor(500) without a scale is
        // five dollars at two places, kwd(2500) is 2.5 dinars. In dinars that is 1.535 + 2.5 =
        // 4.035, which leaves 4.035 - 3.536 = 0.499 as change.
        result(orders->placeOrderMultiCurrency(second, std::nullopt,
                                               {McTenderLine{QStringLiteral("usd"), QStringLiteral("USD"), Money::fromMinor(500)},
                                                McTenderLine{QStringLiteral("kwd"), QStringLiteral("KWD"), kwd(2500)}}));

        // A journal voucher of 1.005 against three credits of 0.335, approved.
        const Money third = kwd(335);
        // The three credits name the same account on purpose, as separate lines of 0.335 that must
        // add up to the debit exactly: 3 × 335 = 1005 thousandths. The voucher counts in the
        // ledger only after the approval that follows.
        const QString journal = result(vouchers->create(
            std::nullopt, QStringLiteral("Rent"), std::nullopt, std::nullopt,
            {VoucherItemInput{QStringLiteral("rent"), QStringLiteral("Rent"), kwd(1005), kwd(0)},
             VoucherItemInput{QStringLiteral("cash"), QStringLiteral("Cash"), kwd(0), third},
             VoucherItemInput{QStringLiteral("cash"), QStringLiteral("Cash"), kwd(0), third},
             VoucherItemInput{QStringLiteral("cash"), QStringLiteral("Cash"), kwd(0), third}},
            VoucherType::journal, shopTime()));
        finish(vouchers->approveVoucher(journal));

        // A quick expense of 1.23, approved at once, then one reversed.
        QuickVoucher expense;
        // A payment takes the amount from the cash account and puts it on the counter account:
        // cash is credited and rent debited.
        expense.type = VoucherType::payment;
        expense.cashAccount = {QStringLiteral("cash"), QStringLiteral("Cash")};
        expense.counterAccount = {QStringLiteral("rent"), QStringLiteral("Rent")};
        expense.amount = kwd(1230);
        expense.voucherDate = shopTime();
        expense.approveNow = true;
        result(createQuickVoucher(vouchers, expense));
        // The same voucher is used again, still with approveNow set, so 0.007 is really booked
        // before it is reversed. So small an amount would be lost or turned into 0.01 at two
        // places.
        expense.amount = kwd(7);
        const QString reversed = result(createQuickVoucher(vouchers, expense));
        result(vouchers->reverseVoucher(reversed));

        // One pack of salt given back.
        result(_scope->read(refundRepositoryProvider)
                   ->processRefund({RefundItem{QString(), QStringLiteral("salt"), QStringLiteral("Salt"), 1, 0.335, 0.0}}, std::nullopt, sale.id,
                                   RefundReason::customerRequest));

        // Ten kilograms of cheese bought at 1.105, then 5.555 paid on them and the payment reversed.
        PurchaseInvoiceLineItem bought;
        bought.productId = QStringLiteral("cheese");
        bought.productName = QStringLiteral("Cheese");
        bought.quantity = 10;
        // Plain doubles, and the line total is stated rather than derived: 10 × 1.105 = 11.05. The
        // purchased goods report is later expected to reach the same 11.050.
        bought.unitPrice = 1.105;
        bought.lineTotal = 11.05;
        const QString invoice = result(_scope->read(purchaseInvoiceServiceProvider)
                                           ->createDirectInvoice(std::nullopt, std::nullopt, std::nullopt, {bought}, std::nullopt, 0,
                                                                 QStringLiteral("cash"), QStringLiteral("acme")));
        // The server holds the invoice as well: a payment against one it does not know yet waits
        // in the queue for it.
        exec(QStringLiteral("UPDATE purchase_invoices SET server_id = '41' WHERE id = ?"), {invoice});
        auto payments = _scope->read(supplierPaymentRepositoryProvider);
        // Tied to the invoice by its local id, so two records have to change: the payment row
        // itself and the invoice's paid_amount.
        const QString payment = result(payments->recordPayment({.supplierId = QStringLiteral("acme"),
                                                                 .paymentAccountId = QStringLiteral("cash"),
                                                                 .amount = kwd(5555),
                                                                 .paymentDate = shopTime(),
                                                                 .purchaseInvoiceId = invoice}));
        QCOMPARE(stored(rows(QStringLiteral("SELECT amount FROM supplier_payments WHERE id = ?"), {payment}).at(0).at(0).real()), kwd(5555));
        // Exactly the payment, which also shows that nothing counted as paid when the invoice was
        // created.
        QCOMPARE(stored(rows(QStringLiteral("SELECT paid_amount FROM purchase_invoices WHERE id = ?"), {invoice}).at(0).at(0).real()),
                 kwd(5555));
        // Puts paid_amount back to zero. The cash account ends where it was before the payment, so
        // neither booking appears in the hand-worked cash balance below.
        finish(payments->reversePayment(payment));
        QCOMPARE(stored(rows(QStringLiteral("SELECT paid_amount FROM purchase_invoices WHERE id = ?"), {invoice}).at(0).at(0).real()),
                 kwd(0));

        // March's payroll: each net salary to the money type's finest scale, the total their sum.
        const QString payroll = result(_scope->read(payrollRepositoryProvider)->generatePayroll(3, 2026));
        // Read at the finest scale and not at three places, so that a stray digit beyond the
        // thousandth is not rounded away before the comparison.
        const Money payrollTotal = Money::fromDouble(rows(QStringLiteral("SELECT total_amount FROM payrolls WHERE id = ?"), {payroll}).at(0).at(0).real(),
                                                     Money::kMaxScale);
        Money payrollItems = Money::zero(Money::kMaxScale);
        for (const QueryRow &r : rows(QStringLiteral("SELECT net_salary FROM payroll_items WHERE payroll_id = ?"), {payroll}))
            payrollItems += Money::fromDouble(r.at(0).real(), Money::kMaxScale);
        QCOMPARE(payrollTotal, payrollItems);
        // Worked out from the seeded salaries: 460.620 + 380.222 = 840.842.
        QCOMPARE(payrollTotal, kwd(460620) + kwd(380222));

        // ---- the ledger ----
        // Every line of every voucher the device booked is at the shop's places.
        for (const QueryRow &r : rows(QStringLiteral("SELECT debit, credit FROM voucher_items"))) {
            // Rounding to three places and converting back must return the stored value. A line
            // stored as 1.68375 would come back as 1.684 and fail. QCOMPARE allows doubles a
            // relative difference of about 1e-12, which covers only binary noise.
            QCOMPARE(stored(r.read<double>(u"debit")).toDouble(), r.read<double>(u"debit"));
            QCOMPARE(stored(r.read<double>(u"credit")).toDouble(), r.read<double>(u"credit"));
        }
        // Covers accounts that no voucher touched as well; for those ledgerEffect is zero and the
        // balance must still equal the opening.
        for (const QueryRow &a : rows(QStringLiteral("SELECT id, opening_balance FROM accounts"))) {
            const QString id = a.read<QString>(u"id");
            QCOMPARE(balanceOf(id), stored(a.read<double>(u"opening_balance")) + ledgerEffect(id));
        }
        // The cash box by hand: 100.005 + 2.773 + 2.5 − 0.499 − 1.005 − 1.23.
        QCOMPARE(balanceOf(QStringLiteral("cash")), kwd(102544));
        // 1.005 from the journal voucher and 1.230 from the quick expense; the reversed 0.007
        // leaves nothing behind.
        QCOMPARE(balanceOf(QStringLiteral("rent")), kwd(2235));

        // ---- every report, computed on the device ----
        _monitor->setOnline(false);
        const QDateTime from(QDate(2026, 1, 1), QTime(0, 0));
        const QDateTime to(QDate(2026, 12, 31), QTime(0, 0));

        const TrialBalanceData trial = result(_scope->read(trialBalanceRepositoryProvider)->getTrialBalance(std::nullopt));
        Money trialDebit = kwd(0);
        Money trialCredit = kwd(0);
        for (const TrialBalanceEntry &e : trial.entries) {
            trialDebit += e.debit;
            trialCredit += e.credit;
        }
        QCOMPARE(trial.totalDebit, trialDebit);
        QCOMPARE(trial.totalCredit, trialCredit);
        // Exact equality, without tolerance: a single thousandth lost in any booking would show
        // here. The flag is checked separately, since it is a field of its own.
        QCOMPARE(trial.totalDebit, trial.totalCredit);
        QVERIFY(trial.isBalanced);

        const BalanceSheetData sheet = result(_scope->read(balanceSheetRepositoryProvider)->getBalanceSheet(std::nullopt));
        const auto sumOf = [](const std::vector<BalanceSheetEntry> &entries) {
            Money sum = kwd(0);
            for (const BalanceSheetEntry &e : entries)
                sum += e.balance;
            return sum;
        };
        QCOMPARE(sheet.totalAssets, sumOf(sheet.assets));
        QCOMPARE(sheet.totalLiabilities, sumOf(sheet.liabilities));
        // The profit of the period is not among the equity rows, so it is added to their sum.
        // Without it assets would differ from liabilities plus equity by the net income.
        QCOMPARE(sheet.totalEquity, sumOf(sheet.equity) + sheet.netIncome);
        QVERIFY(sheet.isBalanced);

        const ProfitLossData pl = result(_scope->read(profitLossRepositoryProvider)->getProfitLoss(std::nullopt, std::nullopt));
        Money revenue = kwd(0);
        Money expenses = kwd(0);
        for (const ProfitLossEntry &e : pl.revenues)
            revenue += e.amount;
        for (const ProfitLossEntry &e : pl.expenses)
            expenses += e.amount;
        QCOMPARE(pl.totalRevenue, revenue);
        QCOMPARE(pl.totalExpenses, expenses);
        QCOMPARE(pl.netProfit, revenue - expenses);
        // Two reports arrive at the profit separately, and both are asked for without dates, so
        // they have to agree.
        QCOMPARE(pl.netProfit, sheet.netIncome);

        const AgingReportData aging = result(_scope->read(agingRepositoryProvider)->getAgingReport(AgingType::receivables));
        Money agingTotal = kwd(0);
        for (const AgingEntry &e : aging.entries) {
            // The five buckets must split the total completely: an amount that falls into none of
            // them, or into two, breaks this.
            QCOMPARE(e.total, e.current + e.days1To30 + e.days31To60 + e.days61To90 + e.days90Plus);
            agingTotal += e.total;
        }
        QCOMPARE(aging.grandTotal, agingTotal);
        // The aging report and the receivables account are two views of the same debt, so the
        // report's grand total must match the ledger balance.
        QCOMPARE(aging.grandTotal, balanceOf(QStringLiteral("ar")));

        const DailySalesData daily = result(_scope->read(dailySalesRepositoryProvider)->getDailySales(from, to));
        Money dailySales = kwd(0);
        Money dailyTax = kwd(0);
        qint64 dailyOrders = 0;
        for (const DailySalesEntry &d : daily.days) {
            dailySales += d.totalSales;
            dailyTax += d.totalTax;
            dailyOrders += d.orderCount;
        }
        QCOMPARE(daily.totalSales, dailySales);
        QCOMPARE(daily.totalTax, dailyTax);
        QCOMPARE(daily.totalOrders, dailyOrders);
        // Checks the report against the order rows themselves and not only against its own days.
        // Cancelled orders are left out on both sides.
        QCOMPARE(daily.totalSales, storedSum(QStringLiteral("SELECT order_amount FROM orders WHERE order_status <> 'cancelled'")));

        const SalesPerformanceData performance =
            result(_scope->read(salesPerformanceRepositoryProvider)->getSalesPerformance(from, QStringLiteral("desc"), to));
        // Both goods reports sum their lines exactly and round the sum once: a line of cheese
        // weighed to the gram is not rounded on its own first.
        const auto exactRevenue = [this](const QString &orders) {
            // Kept at the finest scale until the end. Cheese lines of 0.75 and 1.5 kg at 2.245
            // make 1.68375 + 3.3675 = 5.05125, which rounds to 5.051; rounding each line first
            // would give 1.684 + 3.368 = 5.052.
            Money sum = Money::zero(Money::kMaxScale);
            for (const QueryRow &r : rows(QStringLiteral("SELECT oi.price, oi.quantity, oi.discount FROM order_items oi JOIN orders o "
                                                         "ON o.id = oi.order_id WHERE ")
                                          + orders))
                sum += stored(r.at(0).real()).times(r.at(1).real(), Money::kMaxScale) - stored(r.at(2).isNull() ? 0.0 : r.at(2).real());
            return sum.rounded(3);
        };
        // Sales performance counts completed orders only, while the sold goods report below takes
        // every order that is not cancelled.
        QCOMPARE(performance.totalRevenue, exactRevenue(QStringLiteral("o.order_status = 'completed'")));

        const SoldGoodsData sold = result(_scope->read(soldGoodsRepositoryProvider)->getSoldGoods(from, to));
        QCOMPARE(sold.totalRevenue, exactRevenue(QStringLiteral("o.order_status <> 'cancelled'")));

        const PurchasedGoodsData purchased = result(_scope->read(purchasedGoodsRepositoryProvider)->getPurchasedGoods(from, to));
        Money purchasedRows = kwd(0);
        for (const PurchasedGoodsItem &item : purchased.items)
            purchasedRows += item.unitPrice.times(item.quantity);
        // The rows are multiplied out again at the unit price's places. The figure after it is
        // fixed by hand, 10 × 1.105, so a mistake shared by rows and total would still show.
        QCOMPARE(purchased.totalValue, purchasedRows);
        QCOMPARE(purchased.totalValue, kwd(11050));

        const InventoryReportData inventory = result(_scope->read(inventoryReportRepositoryProvider)->getInventoryReport(std::nullopt));
        QCOMPARE(inventory.totalProducts, qint64(inventory.items.size()));

        const DashboardStatsWithTrend dashboard = result(_scope->read(dashboardRepositoryProvider)->getStatsWithTrend());
        // Today's sales can equal the total of a whole year only because the clock stood still and
        // both sales fall on its day. For the same reason the daily series below adds up to that
        // total.
        QCOMPARE(dashboard.stats.todaySales, daily.totalSales);
        Money week = kwd(0);
        for (const Money &day : dashboard.salesSeries)
            week += day;
        QCOMPARE(week, daily.totalSales);

        // What reached the server agrees with the device.
        QCOMPARE(result(_tenant->compareWithLocal(db(), QStringLiteral("supplier_payments"), QStringLiteral("supplier_payments"),
                                                  {{QStringLiteral("amount"), QStringLiteral("amount")}})),
                 QStringList());
    }
};

VELMORA_TEST_MAIN(ThreePlaceShopTest)
#include "tst_three_place_shop.moc"
