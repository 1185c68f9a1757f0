// A sale recorded against the stateful fake tenant on 127.0.0.1 and a database copied from a
// migrated file: accepted by the server, refused by it, not reached (offline, failing, too slow),
// accepted while the local stock has changed, and an answer lost after the server stored the sale.
// Time moves only on the manual clock; the test pushes the queue itself. A sale paid in several
// currencies adds its mirror voucher and its queued receipt.
#include "../../../core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/db/ledger_values.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/utils/money.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/pos/data/order_service.h"
#include "support/fake_tenant.h"
#include "support/field_round_trip.h"
#include "support/migrated_database.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>
#include <QUrl>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QString kTenant = QStringLiteral("alpha.velmora.test");
const QString kPath = QStringLiteral("/api/v1/pos/place/order");
const QString kTea = QStringLiteral("p-tea");
const QString kCups = QStringLiteral("p-cups");

CartItem teaLine(double quantity, double factor = 1.0)
{
    CartItem line;
    line.productId = kTea;
    line.productName = QStringLiteral("Tea");
    line.price = Money::fromDoubleKeepingPlaces(10.0);
    line.purchasePrice = Money::fromDoubleKeepingPlaces(4.0);
    line.quantity = quantity;
    line.discount = Money::fromDoubleKeepingPlaces(1.5);
    line.conversionFactor = factor;
    if (factor != 1.0) {
        line.unitId = QStringLiteral("u-box");
        line.unitName = QStringLiteral("Box");
    }
    return line;
}

// The shirt's red variant (the shirt is "p-shirt", the variant "v-red"), at 20 each.
CartItem redShirtLine(double quantity)
{
    CartItem line;
    line.productId = QStringLiteral("p-shirt");
    line.productName = QStringLiteral("Shirt");
    line.variantId = QStringLiteral("v-red");
    line.variantName = QStringLiteral("Red");
    line.price = Money::fromDoubleKeepingPlaces(20);
    line.quantity = quantity;
    return line;
}

CartItem cupsLine()
{
    CartItem line;
    line.productId = kCups;
    line.productName = QStringLiteral("Cups");
    line.price = Money::fromDoubleKeepingPlaces(5.0);
    line.purchasePrice = Money::fromDoubleKeepingPlaces(2.0);
    line.quantity = 1.0;
    return line;
}

CartState cartOf(std::vector<CartItem> items)
{
    return CartState{std::move(items)};
}

} // namespace

Q_DECLARE_METATYPE(CartState)

class OrderServiceTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    FakeTenant *_tenant = nullptr;
    ManualClock *_clock = nullptr;
    ConnectivityMonitor *_monitor = nullptr;
    ProviderScope *_scope = nullptr;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<OrderService> service() { return _scope->read(orderServiceProvider); }

    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    qint64 count(const QString &table)
    {
        // The table names come from the test itself.
        return result(db()->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).getSingle()).read<qint64>(u"n");
    }
    QueryRow single(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).getSingle()); }
    double stockOf(const QString &product)
    {
        return single(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {product}).read<double>(u"quantity");
    }
    // Every sale request from now on gets this answer (the store behind the path is bypassed).
    void answerWith(ScriptedResponse response)
    {
        _tenant->route("POST", QStringLiteral("/pos/place/order"), [response](const RecordedRequest &) { return response; });
    }
    qsizetype serverOrders() { return _tenant->store(QStringLiteral("orders")).size(); }

    void addProduct(const QString &id, const QString &name, double quantity, std::optional<QString> serverId)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity, server_id) VALUES (?, ?, 10, ?, ?)"),
             {id, name, quantity, SqlValue(serverId)});
    }
    void addAccount(const QString &id, const QString &code, const QString &role, const QString &nature,
                    std::optional<QString> serverId = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, server_id, synced) "
                            "VALUES (?, ?, ?, 'asset', ?, ?, ?, 1)"),
             {id, code, QString(QStringLiteral("Account ") + code), nature, role, SqlValue(serverId)});
    }
    void addLedger(bool receivable = true)
    {
        addAccount(QStringLiteral("a-cash"), QStringLiteral("1111"), AccountRole::mainCash, AccountNature::debit,
                   QStringLiteral("12"));
        addAccount(QStringLiteral("a-sales"), QStringLiteral("4100"), AccountRole::salesRevenue, AccountNature::credit);
        if (receivable)
            addAccount(QStringLiteral("a-ar"), QStringLiteral("1200"), AccountRole::accountsReceivable, AccountNature::debit);
        addAccount(QStringLiteral("a-cogs"), QStringLiteral("5100"), AccountRole::cogs, AccountNature::debit);
        addAccount(QStringLiteral("a-inv"), QStringLiteral("1300"), AccountRole::inventory, AccountNature::debit);
    }
    double balanceOf(const QString &account)
    {
        return single(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {account}).read<double>(u"current_balance");
    }

    bool _done = false;

    // Starts the sale, runs `whileHeld` once the server has stored it and holds its answer, and
    // waits for the sale to end.
    Outcome<PlacedOrder> placeWhileServerHolds(CartState cart, double paid, const std::function<void()> &whileHeld)
    {
        _tenant->holdReplies(kPath);
        _done = false;
        Outcome<PlacedOrder> placed;
        auto run = [this, &placed, cart, paid]() -> QCoro::Task<void> {
            auto call = settle(service()->placeOrder(cart, Money::fromDouble(paid)));
            placed = co_await call;
            _done = true;
        };
        auto running = run();
        if (!_tenant->waitForRequests(kPath) || !QTest::qWaitFor([this] { return _tenant->heldCount() == 1; })) {
            qWarning("the sale never reached the server");
            return placed;
        }
        whileHeld();
        if (!QTest::qWaitFor([this] { return _done; }))
            qWarning("the sale did not end");
        return placed;
    }

    Outcome<PlacedOrder> place(CartState cart, double paid)
    {
        return outcome(service()->placeOrder(std::move(cart), Money::fromDouble(paid)));
    }

    // What a queued or stored sale must hold whichever road it took.
    void verifyStoredOnce(const QString &id, bool synced)
    {
        QCOMPARE(count(QStringLiteral("orders")), qint64(1));
        const QueryRow order = single(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id});
        QCOMPARE(order.read<qint64>(u"synced"), qint64(synced ? 1 : 0));
        QCOMPARE(order.read<QString>(u"order_status"), QStringLiteral("completed"));
        QVERIFY(!order.readNullable<QString>(u"idempotency_key").value_or(QString()).isEmpty());
    }

    // ---- paid in several currencies ----

    // SAR is the base (server id 1, its box the main cash account, server id 12); USD is worth 3.5
    // (server id 7) with its own box (server id 44); EUR has no usable rate; GBP (4.5) is unknown
    // to the server and has no box yet. The customer k-1 is known to the server as 300.
    void addCurrencies()
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, server_id) VALUES "
                            "('c-sar', 'SAR', 'ر.س', 1, 1, '1'), ('c-usd', 'USD', '$', 3.5, 0, '7'), "
                            "('c-eur', 'EUR', '€', 0, 0, '8'), ('c-gbp', 'GBP', '£', 4.5, 0, NULL)"));
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, currency_id, server_id, synced) "
                            "VALUES ('a-usd', '1112', 'USD Cash', 'asset', 'debit', 'c-usd', '44', 1)"));
        exec(QStringLiteral("INSERT INTO contacts (id, name, server_id, is_customer) VALUES ('k-1', 'Huda', '300', 1), "
                            "('k-2', 'Sami', NULL, 1)"));
        _scope->notifier(selectedCustomerIdProvider)->set(QStringLiteral("k-1"));
    }
    // "currency id|code|amount"; an empty text for none.
    static std::optional<McTenderLine> tenderLine(const QString &text)
    {
        if (text.isEmpty())
            return std::nullopt;
        const QStringList parts = text.split(u'|');
        return McTenderLine{parts.at(0), parts.at(1), Money::fromDoubleKeepingPlaces(parts.at(2).toDouble())};
    }
    static std::vector<McTenderLine> tenderLines(const QStringList &texts)
    {
        std::vector<McTenderLine> lines;
        for (const QString &text : texts)
            lines.push_back(*tenderLine(text));
        return lines;
    }
    // 160 due: ten teas at 16.
    static CartState cartOf160()
    {
        CartItem line = teaLine(10);
        line.price = Money::fromDoubleKeepingPlaces(16.0);
        line.discount = Money::fromDoubleKeepingPlaces(0.0);
        return cartOf({line});
    }
    Outcome<PlacedOrder> placeMc(CartState cart, const QStringList &tenders, const QString &change)
    {
        return outcome(service()->placeOrderMultiCurrency(std::move(cart), tenderLine(change), tenderLines(tenders)));
    }
    QString mirrorVoucherId()
    {
        const auto rows = result(db()->customSelect(QStringLiteral("SELECT id FROM vouchers WHERE description LIKE ?"),
                                                    {QStringLiteral("قبض متعدد العملات #%")})
                                     .get());
        return rows.size() == 1 ? rows.front().read<QString>(u"id") : QString();
    }
    // Every voucher balances, and so the balances it moved: what debit-natured accounts gained equals
    // what the others gained.
    void verifyLedgerBalanced()
    {
        const QueryRow lines = single(QStringLiteral("SELECT COALESCE(SUM(debit), 0) AS d, COALESCE(SUM(credit), 0) AS c FROM voucher_items"));
        QVERIFY2(Money::fromDouble(lines.read<double>(u"d")) == Money::fromDouble(lines.read<double>(u"c")),
                 "voucher lines do not balance");
        const QueryRow unbalanced = single(QStringLiteral(
            "SELECT COUNT(*) AS n FROM (SELECT voucher_id FROM voucher_items GROUP BY voucher_id "
            "HAVING ABS(SUM(debit) - SUM(credit)) > 0.001)"));
        QCOMPARE(unbalanced.read<qint64>(u"n"), qint64(0));
        const QueryRow sides = single(QStringLiteral(
            "SELECT COALESCE(SUM(CASE WHEN nature = 'debit' THEN current_balance ELSE 0 END), 0) AS d, "
            "COALESCE(SUM(CASE WHEN nature = 'debit' THEN 0 ELSE current_balance END), 0) AS c FROM accounts"));
        QVERIFY2(Money::fromDouble(sides.read<double>(u"d")) == Money::fromDouble(sides.read<double>(u"c")),
                 qPrintable(QString(QStringLiteral("balances: debit side ") + QString::number(sides.read<double>(u"d"))
                                    + QStringLiteral(", credit side ") + QString::number(sides.read<double>(u"c")))));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.realPull = false}));
        _tenant = &_f.tenant();
        _clock = &_f.clock();
        _monitor = &_f.monitor();
        _scope = &_f.scope();
        _tenant->addEntity({.store = QStringLiteral("orders"), .path = QStringLiteral("/pos/place/order"),
                            .listKey = QStringLiteral("orders"), .entityTypes = {QStringLiteral("order")}});

        addProduct(kTea, QStringLiteral("Tea"), 20, QStringLiteral("501"));
        addProduct(kCups, QStringLiteral("Cups"), 5, QStringLiteral("502"));
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-box', 'Box', '31')"));
    }

    void cleanup()
    {
        _f.stop();
        _scope = nullptr;
        _monitor = nullptr;
        _clock = nullptr;
        _tenant = nullptr;
    }

    // Accepted at once: stored synced under the server's id, with no queue entry and no local
    // voucher, and the request carries the sale's key and the payload the server reads.
    void acceptedSaleIsStoredSynced_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the entity store's own answer
        QTest::addColumn<QString>("serverId");  // "*": the id the store gave
        QTest::newRow("store answer with data.id") << QByteArray() << "*";
        QTest::newRow("order_id at the top") << QByteArray(R"({"order_id": 88, "id": 5})") << "88";
        QTest::newRow("only data.order_id") << QByteArray(R"({"data": {"order_id": "S-77"}})") << "S-77";
        QTest::newRow("no id at all") << QByteArray(R"({"success": true})") << "";
        QTest::newRow("ids of wrong types") << QByteArray(R"({"order_id": {"value": 88}, "data": {"id": [5]}})") << "";
        QTest::newRow("a wrong order_id, then the id") << QByteArray(R"({"order_id": true, "id": 5})") << "5";
    }
    void acceptedSaleIsStoredSynced()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, serverId);
        if (!answer.isEmpty())
            answerWith(ScriptedResponse::text(201, answer).withHeader("Content-Type", "application/json"));
        addLedger();
        // A pool whose next number ends in ...45 offers the server 45.
        exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, reservation_id, "
                            "reserved_at, expires_at, exhausted) VALUES ('pool-1', 'order', 1, 100, 45, 'POS-{n:06d}', NULL, ?, ?, 0)"),
             {_clock->nowMs(), _clock->nowMs() + NumberPoolService::kDefaultLifetimeMs});

        const auto placed = place(cartOf({teaLine(2), cupsLine()}), 22.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY(placed.value->acceptedByServer);
        QVERIFY(placed.value->warnings.isEmpty());
        const QString id = placed.value->id;
        verifyStoredOnce(id, true);

        const auto sent = _tenant->requestsTo(kPath);
        QCOMPARE(sent.size(), 1);
        const QueryRow order = single(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id});
        QCOMPARE(QString::fromUtf8(sent.first().header("Idempotency-Key")), order.read<QString>(u"idempotency_key"));
        QCOMPARE(sent.first().header("X-Sync-Push"), QByteArray("true"));
        const Json body = *sent.first().json();
        QCOMPARE(body["local_id"].get<std::string>(), id.toStdString());
        QCOMPARE(body["type"].get<qint64>(), qint64(12));
        QCOMPARE(body["user_id"].get<qint64>(), qint64(0));
        QCOMPARE(body["reserved_number"].get<qint64>(), qint64(45));
        QCOMPARE(body["cart"][0]["id"].get<std::string>(), std::string("501"));
        QCOMPARE(body["cart"][0]["discount"].get<double>(), 3.0);
        QVERIFY(!body.contains("currency_id"));
        // Each member the sale sends is a described field, bar what no column of the sale keeps.
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("order"), body,
                                             {"local_id", "type", "extra_discount", "reserved_number"}, "cart",
                                             QStringLiteral("order_line"), {"tax_inclusive"}),
                 QStringList());

        const QString expected = serverId == QLatin1String("*")
                                     ? QString::number(_tenant->store(QStringLiteral("orders")).records().front()["id"].get<qint64>())
                                     : serverId;
        QCOMPARE(order.readNullable<QString>(u"server_id").value_or(QString()), expected);
        QCOMPARE(order.read<double>(u"order_amount"), 22.0);
        const QueryRow line = single(QStringLiteral("SELECT * FROM order_items WHERE order_id = ? AND product_id = ?"), {id, kTea});
        QCOMPARE(line.read<double>(u"discount"), 3.0);
        QCOMPARE(stockOf(kTea), 18.0);
        QCOMPARE(stockOf(kCups), 4.0);
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(0));
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(0));
    }

    // A refusal in the 400s cancels the sale: nothing is stored, booked or queued.
    void refusalStoresNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("422 with a message") << 422 << QByteArray(R"({"message": "Tea is out of stock"})")
                                            << "Server rejected order (422): Tea is out of stock";
        QTest::newRow("422 without a body") << 422 << QByteArray() << "Server rejected order (422): Order rejected by server";
        QTest::newRow("400 with an error") << 400 << QByteArray(R"({"error": "bad cart"})")
                                           << "Server rejected order (400): bad cart";
    }
    void refusalStoresNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        addLedger();
        answerWith(ScriptedResponse::text(status, body).withHeader("Content-Type", "application/json"));

        const auto placed = place(cartOf({teaLine(2)}), 17.0);
        QVERIFY(placed.failed());
        QCOMPARE(placed.message, error);
        try {
            std::rethrow_exception(placed.error);
        } catch (const ServerRejectionException &e) {
            QCOMPARE(e.statusCode(), status);
        }
        for (const QString &table : {QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("sync_queue"),
                                     QStringLiteral("vouchers")})
            QVERIFY2(count(table) == 0, qPrintable(table));
        QCOMPARE(stockOf(kTea), 20.0);
    }

    // A sale the server has not accepted is stored unsynced, booked locally and queued with the key
    // of the direct request; the queued copy names the cash account by its server id.
    void notAcceptedSaleIsQueuedWithVoucher_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("directRequests");
        QTest::newRow("offline") << "offline" << 0;
        QTest::newRow("server error 500") << "500" << 1;
        QTest::newRow("connection broken") << "drop" << 1;
        QTest::newRow("product unknown to the server") << "unsynced" << 0;
    }
    void notAcceptedSaleIsQueuedWithVoucher()
    {
        QFETCH(QString, road);
        QFETCH(int, directRequests); // at least this many; Qt resends once over a connection closed unanswered
        addLedger();
        if (road == QLatin1String("offline"))
            _monitor->setOnline(false);
        else if (road == QLatin1String("500"))
            _tenant->failNext(InjectedFailure::withStatus(500), kPath);
        else if (road == QLatin1String("drop"))
            answerWith(ScriptedResponse{.drop = true});
        else
            exec(QStringLiteral("UPDATE products SET server_id = '' WHERE id = ?"), {kCups});

        // 22 due (two teas at 8.5 net of discount, one cup at 5), 15 paid.
        const auto placed = place(cartOf({teaLine(2), cupsLine()}), 15.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY(!placed.value->acceptedByServer);
        QVERIFY2(placed.value->warnings.isEmpty(), qPrintable(placed.value->warnings.join(u'\n')));
        const QString id = placed.value->id;
        verifyStoredOnce(id, false);
        if (directRequests == 0)
            QCOMPARE(_tenant->requestsTo(kPath).size(), 0);
        else
            QVERIFY(_tenant->requestsTo(kPath).size() >= directRequests);
        QCOMPARE(stockOf(kTea), 18.0);

        const QueryRow order = single(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id});
        QVERIFY(!order.readNullable<QString>(u"server_id"));
        const QueryRow entry = single(QStringLiteral("SELECT * FROM sync_queue"));
        QCOMPARE(entry.read<QString>(u"endpoint"), QStringLiteral("/pos/place/order"));
        QCOMPARE(entry.read<QString>(u"entity_type"), QStringLiteral("order"));
        QCOMPARE(entry.read<QString>(u"entity_id"), id);
        QCOMPARE(entry.read<qint64>(u"priority"), qint64(0));
        QCOMPARE(entry.read<QString>(u"idempotency_key"), order.read<QString>(u"idempotency_key"));
        if (directRequests > 0)
            QCOMPARE(QString::fromUtf8(_tenant->requestsTo(kPath).first().header("Idempotency-Key")),
                     entry.read<QString>(u"idempotency_key"));
        const Json payload = *parseJson(entry.read<QString>(u"payload"));
        QCOMPARE(payload["type"].get<qint64>(), qint64(12));
        QCOMPARE(payload["local_id"].get<std::string>(), id.toStdString());

        // The voucher: 15 cash and 7 receivable against 22 revenue, and the cost of the goods.
        const QueryRow voucher = single(QStringLiteral("SELECT * FROM vouchers"));
        QCOMPARE(voucher.read<QString>(u"order_id"), id);
        QCOMPARE(voucher.read<QString>(u"type"), QStringLiteral("RV"));
        QCOMPARE(voucher.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(voucher.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(balanceOf(QStringLiteral("a-cash")), 15.0);
        QCOMPARE(balanceOf(QStringLiteral("a-ar")), 7.0);
        QCOMPARE(balanceOf(QStringLiteral("a-sales")), 22.0);
        QCOMPARE(balanceOf(QStringLiteral("a-cogs")), 10.0);
        QCOMPARE(balanceOf(QStringLiteral("a-inv")), -10.0);
    }

    // Paid to the cent: the lines' total carries a binary remainder (0.10 + 0.20 is a hair above
    // 0.30), which must not become a receivable of a fraction of a cent.
    void paidInFullBooksNoReceivableForTheRemainder()
    {
        addLedger();
        _monitor->setOnline(false);
        CartItem first = cupsLine();
        first.price = Money::fromDoubleKeepingPlaces(0.1);
        CartItem second = teaLine(1);
        second.price = Money::fromDoubleKeepingPlaces(0.2);
        second.discount = Money::fromDoubleKeepingPlaces(0.0);
        QVERIFY(first.price.toDouble() * first.quantity + second.price.toDouble() * second.quantity > 0.3);
        QCOMPARE(cartOf({first, second}).grandTotal(), Money::fromMinor(30));
        const auto placed = place(cartOf({first, second}), 0.3);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(count(QStringLiteral("voucher_items WHERE account_id = 'a-ar'")), qint64(0));
        QCOMPARE(balanceOf(QStringLiteral("a-ar")), 0.0);
        QCOMPARE(balanceOf(QStringLiteral("a-cash")), 0.3);
    }

    // Forty-six lines of 0.10 with 15 % tax on each: every amount of the voucher is an exact cent and
    // its debits equal its credits to the cent, where summing the lines as doubles drifts off 5.52.
    void manySmallLinesBookAnExactlyBalancedVoucher()
    {
        addLedger();
        _monitor->setOnline(false);
        std::vector<CartItem> lines;
        double binaryTotal = 0;
        for (int i = 0; i < 46; ++i) {
            const QString id = QStringLiteral("p-dime-") + QString::number(i);
            addProduct(id, QStringLiteral("Dime ") + QString::number(i), 1, QStringLiteral("9") + QString::number(i));
            CartItem line;
            line.productId = id;
            line.productName = QStringLiteral("Dime ") + QString::number(i);
            line.price = Money::fromDoubleKeepingPlaces(0.10);
            line.purchasePrice = Money::fromDoubleKeepingPlaces(0.03);
            line.quantity = 1.0;
            line.taxRate = 15;
            lines.push_back(line);
            binaryTotal += 0.10 + 0.02; // the line's net and its tax, as doubles
        }
        QVERIFY(binaryTotal != 5.52);
        const CartState cart = cartOf(lines);
        QCOMPARE(cart.grandTotal(), Money::fromMinor(552));
        QCOMPARE(cart.totalTax(), Money::fromMinor(92));

        const auto placed = place(cart, 5.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY2(placed.value->warnings.isEmpty(), qPrintable(placed.value->warnings.join(u'\n')));
        const QueryRow order = single(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {placed.value->id});
        QCOMPARE(order.read<double>(u"order_amount"), 5.52);
        QCOMPARE(order.read<double>(u"total_tax"), 0.92);

        Money debit, credit;
        const auto items = result(db()->customSelect(QStringLiteral("SELECT account_id, debit, credit FROM voucher_items")).get());
        QCOMPARE(items.size(), std::size_t(5));
        for (const QueryRow &item : items) {
            for (const char16_t *column : {u"debit", u"credit"}) {
                const double value = item.read<double>(column);
                // Each amount is an exact number of cents, not a sum that landed near one.
                QCOMPARE(Money::fromDouble(value).toDouble(), value);
            }
            debit += Money::fromDouble(item.read<double>(u"debit"));
            credit += Money::fromDouble(item.read<double>(u"credit"));
        }
        QCOMPARE(debit, credit);
        QCOMPARE(debit, Money::fromMinor(552 + 138));
        QCOMPARE(balanceOf(QStringLiteral("a-cash")), 5.0);
        QCOMPARE(balanceOf(QStringLiteral("a-ar")), 0.52);
        QCOMPARE(balanceOf(QStringLiteral("a-sales")), 5.52);
        QCOMPARE(balanceOf(QStringLiteral("a-cogs")), 1.38);
        verifyLedgerBalanced();
    }

    // A sale recorded on the device books its voucher at the base currency's places, read in the
    // sale's own transaction: a thousandth of a three-place currency is booked, not rounded away.
    void anOfflineSaleBooksItsVoucherAtTheBaseCurrencysPlaces_data()
    {
        QTest::addColumn<int>("places"); // -1: no base currency stored, so two
        QTest::addColumn<double>("booked");
        QTest::newRow("three places") << 3 << 1.005;
        QTest::newRow("no base currency") << -1 << 1.01;
    }
    void anOfflineSaleBooksItsVoucherAtTheBaseCurrencysPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, booked);
        addLedger();
        if (places >= 0)
            exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, "
                                "decimal_places) VALUES ('c-kwd', 'KWD', 'KD', 1, 1, ?)"),
                 {qint64(places)});
        _monitor->setOnline(false);
        const int scale = places >= 0 ? places : Money::kDefaultScale;
        CartItem line = cupsLine();
        line.price = Money::fromDoubleKeepingPlaces(1.005);
        line.purchasePrice = Money::fromDoubleKeepingPlaces(0.0);
        line.scale = scale;
        CartState cart = cartOf({line});
        cart.scale = scale;
        const auto placed = outcome(service()->placeOrder(cart, Money::fromDoubleKeepingPlaces(booked)));
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY2(placed.value->warnings.isEmpty(), qPrintable(placed.value->warnings.join(u'\n')));
        QCOMPARE(balanceOf(QStringLiteral("a-cash")), booked);
        QCOMPARE(balanceOf(QStringLiteral("a-sales")), booked);
        QCOMPARE(single(QStringLiteral("SELECT SUM(debit) AS d FROM voucher_items")).read<double>(u"d"), booked);
    }

    // The direct request is given up at 5 seconds and not a moment before; the sale is then stored,
    // booked and queued under the key the request carried.
    void slowServerIsGivenUpAfterFiveSeconds()
    {
        addLedger();
        const auto placed = placeWhileServerHolds(cartOf({teaLine(2)}), 17.0, [this] {
            _clock->advance(4999ms);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            QVERIFY2(!_done, "the sale gave up on the server before 5 seconds");
            _clock->advance(1ms);
        });
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY(!placed.value->acceptedByServer);
        verifyStoredOnce(placed.value->id, false);
        const QueryRow entry = single(QStringLiteral("SELECT idempotency_key FROM sync_queue"));
        QCOMPARE(QString::fromUtf8(_tenant->requestsTo(kPath).first().header("Idempotency-Key")),
                 entry.read<QString>(u"idempotency_key"));
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(1));
    }

    // Once the direct request has gone unanswered for its 5 seconds, the network is known to be
    // gone: the sale is stored at once, its voucher numbered with a placeholder rather than after a
    // reserve request that would wait on the same network (held here, as a connect that hangs).
    void aSaleGivenUpOnTheNetworkIsStoredWithoutFurtherWaits()
    {
        addLedger();
        const auto placed = placeWhileServerHolds(cartOf({teaLine(2)}), 17.0, [this] {
            _tenant->holdReplies(QStringLiteral("/api/v1/number-pool/reserve"));
            _clock->advance(5s);
        });
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY2(placed.value.has_value(), "the sale waited on the server after the 5 seconds");
        QVERIFY(!placed.value->acceptedByServer);
        verifyStoredOnce(placed.value->id, false);
        QCOMPARE(_tenant->heldCount(), 1); // the sale's own answer; no reserve request was made
        const QueryRow voucher = single(QStringLiteral("SELECT voucher_number FROM vouchers"));
        QVERIFY2(voucher.read<QString>(u"voucher_number").contains(QStringLiteral("-DRAFT-")),
                 qPrintable(voucher.read<QString>(u"voucher_number")));
    }

    // The server stored the sale but its answer never came: the sale is queued, and the push under
    // the same key gives back the one order the server has, whose id the local row then carries.
    void lostAnswerAndRetryMakeOneServerOrder()
    {
        addLedger();
        const auto placed = placeWhileServerHolds(cartOf({teaLine(1)}), 8.5, [this] { _clock->advance(5s); });
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY(!placed.value->acceptedByServer);
        QCOMPARE(serverOrders(), qsizetype(1));

        _tenant->stopHolding();
        finish(_scope->read(syncEngineProvider)->pushPending());
        QCOMPARE(_tenant->requestsTo(kPath).size(), 2);
        QCOMPARE(serverOrders(), qsizetype(1));
        const QString serverId =
            QString::number(_tenant->store(QStringLiteral("orders")).records().front()["id"].get<qint64>());
        const QueryRow order = single(QStringLiteral("SELECT server_id, synced FROM orders WHERE id = ?"), {placed.value->id});
        QCOMPARE(order.readNullable<QString>(u"server_id").value_or(QString()), serverId);
        QCOMPARE(order.read<qint64>(u"synced"), qint64(1));
    }

    // From the request until the sale is stored here its products are marked as on their way, so
    // that a pull meanwhile does not store the server's figure (which holds the sale already) for
    // the sale's own write to lower a second time; the mark goes with the sale, whatever its end.
    void aSaleUnderWayMarksItsProducts_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("accepted") << true;
        QTest::newRow("no answer in time") << false;
    }
    void aSaleUnderWayMarksItsProducts()
    {
        QFETCH(bool, answered);
        addLedger();
        QSet<QString> whileUnderWay;
        const auto placed = placeWhileServerHolds(cartOf({teaLine(2), cupsLine()}), 22.0, [&] {
            whileUnderWay = db()->stockInFlight().products();
            if (answered)
                _tenant->releaseAll();
            else
                _clock->advance(5s);
        });
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(placed.value->acceptedByServer, answered);
        // Its products, and the sale by the key it is sent under.
        const QString key = single(QStringLiteral("SELECT idempotency_key FROM orders WHERE id = ?"), {placed.value->id})
                                .read<QString>(u"idempotency_key");
        QCOMPARE(whileUnderWay, (QSet<QString>{kTea, kCups, key}));
        QVERIFY(db()->stockInFlight().products().isEmpty());
        QCOMPARE(stockOf(kTea), 18.0);
    }

    // Stock sold elsewhere while the request was under way: the server holds the sale, so the
    // device stores it too, takes the stock below zero and says so instead of refusing it.
    void acceptedSaleIsStoredDespiteShortStock()
    {
        const auto placed = placeWhileServerHolds(cartOf({teaLine(3)}), 25.5, [this] {
            exec(QStringLiteral("UPDATE products SET quantity = 1 WHERE id = ?"), {kTea});
            _tenant->stopHolding();
            _tenant->releaseAll();
        });
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY(placed.value->acceptedByServer);
        QCOMPARE(placed.value->warnings.size(), 1);
        QVERIFY2(placed.value->warnings.first().contains(QStringLiteral("Tea")), qPrintable(placed.value->warnings.first()));
        verifyStoredOnce(placed.value->id, true);
        QCOMPARE(stockOf(kTea), -2.0);
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(0));
        QCOMPARE(serverOrders(), qsizetype(1));
    }

    // Once the order is stored, a voucher that cannot be booked is a warning of a recorded sale,
    // never a failed one; an entry that cannot be queued takes the order back with it.
    void laterFailuresAndTheQueueEntry_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("voucher does not balance") << "unbalanced";
        QTest::newRow("queue refuses the entry") << "queue";
    }
    void laterFailuresAndTheQueueEntry()
    {
        QFETCH(QString, fault);
        _monitor->setOnline(false);
        // Without a receivable account a part payment cannot balance.
        addLedger(fault != QLatin1String("unbalanced"));
        if (fault == QLatin1String("queue"))
            exec(QStringLiteral("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue "
                                "refused'); END"));

        const auto placed = place(cartOf({teaLine(2)}), 5.0);
        if (fault == QLatin1String("queue")) {
            QVERIFY(placed.failed());
            QVERIFY2(placed.message.contains(QStringLiteral("queue refused")), qPrintable(placed.message));
            QCOMPARE(count(QStringLiteral("orders")), qint64(0));
            QCOMPARE(count(QStringLiteral("order_items")), qint64(0));
            QCOMPARE(count(QStringLiteral("vouchers")), qint64(0));
            QCOMPARE(stockOf(kTea), 20.0);
            return;
        }
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(placed.value->warnings.size(), 1);
        QVERIFY2(placed.value->warnings.first().contains(QStringLiteral("VoucherUnbalancedException")),
                 qPrintable(placed.value->warnings.first()));
        verifyStoredOnce(placed.value->id, false);
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(1));
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(0));
    }

    // The order and its local voucher commit together: nothing watching the orders ever sees a
    // queued sale without its voucher, which a process that died between the two would keep so.
    void aQueuedSaleIsNeverStoredWithoutItsVoucher()
    {
        _monitor->setOnline(false);
        addLedger();
        std::vector<std::pair<qint64, qint64>> seen;
        auto watching = db()->customSelect(QStringLiteral("SELECT (SELECT COUNT(*) FROM orders) AS orders, "
                                                          "(SELECT COUNT(*) FROM vouchers) AS vouchers"),
                                           {}, TableSet{"orders"})
                            .watch([&seen](std::vector<QueryRow> rows) {
                                seen.emplace_back(rows.front().read<qint64>(u"orders"), rows.front().read<qint64>(u"vouchers"));
                            });
        const auto placed = place(cartOf({teaLine(2)}), 17.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QTRY_VERIFY(!seen.empty() && seen.back().first == 1);
        for (const auto &[orders, vouchers] : seen)
            QVERIFY2(orders == vouchers, qPrintable(QStringLiteral("%1 order(s) stored with %2 voucher(s)").arg(orders).arg(vouchers)));
    }

    // A sale the device records alone reads what decides it (stock, products, accounts, numbers,
    // currency, warehouse) inside its one write transaction, in one database job: none of it runs
    // as a transaction of its own, so the stock it checks is the stock it takes. The same when its
    // voucher is refused and the transaction is done again without it.
    void anOfflineSaleReadsInsideItsOneTransaction_data()
    {
        QTest::addColumn<bool>("voucherRefused");
        QTest::newRow("with its voucher") << false;
        QTest::newRow("its voucher refused") << true;
    }
    void anOfflineSaleReadsInsideItsOneTransaction()
    {
        QFETCH(bool, voucherRefused);
        _monitor->setOnline(false);
        addLedger();
        addCurrencies();
        if (voucherRefused)
            exec(QStringLiteral("CREATE TRIGGER refuse_lines BEFORE INSERT ON voucher_items BEGIN SELECT RAISE(ABORT, "
                                "'lines refused'); END"));
        const auto &connection = db()->connection();
        const QString job = QStringLiteral("OrderService.placeOrder");
        const quint64 before = connection->jobRunsOutsideTransactions(job);
        const auto placed = place(cartOf({teaLine(2), cupsLine(), teaLine(1, 6.0)}), 80.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(connection->jobRunsOutsideTransactions(job) - before, quint64(0));
        verifyStoredOnce(placed.value->id, false);
        QCOMPARE(stockOf(kTea), 12.0);
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(voucherRefused ? 0 : 1));
    }

    // A voucher the tables refuse half-way (its header written, a line refused) leaves nothing of
    // itself behind: no header, no line, no balance moved; the sale, its stock and its queue entry
    // are stored all the same, with the refusal as a warning.
    void aVoucherRefusedHalfWayLeavesNothingOfItself()
    {
        _monitor->setOnline(false);
        addLedger();
        exec(QStringLiteral("CREATE TRIGGER refuse_lines BEFORE INSERT ON voucher_items BEGIN SELECT RAISE(ABORT, "
                            "'lines refused'); END"));

        const auto placed = place(cartOf({teaLine(2)}), 17.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY2(placed.value->warnings.join(u'\n').contains(QStringLiteral("lines refused")),
                 qPrintable(placed.value->warnings.join(u'\n')));
        verifyStoredOnce(placed.value->id, false);
        QCOMPARE(count(QStringLiteral("order_items")), qint64(1));
        QCOMPARE(stockOf(kTea), 18.0);
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(1));
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(0));
        QCOMPARE(balanceOf(QStringLiteral("a-cash")), 0.0);
        QCOMPARE(balanceOf(QStringLiteral("a-sales")), 0.0);
    }

    // The receipt is built once the order is stored: a receipt that fails is reported beside the
    // recorded sale, and the sale is not reported as failed.
    void receiptFailureIsNotAFailedSale_data()
    {
        QTest::addColumn<bool>("receiptFails");
        QTest::newRow("receipt built") << false;
        QTest::newRow("receipt fails") << true;
    }
    void receiptFailureIsNotAFailedSale()
    {
        QFETCH(bool, receiptFails);
        _monitor->setOnline(false);
        addLedger();
        const auto completed = outcome(placeOrderWithReceipt(service(), cartOf({teaLine(2)}), Money::fromMinor(1700),
                                                             [receiptFails](const PlacedOrder &order) {
                                                                 if (receiptFails)
                                                                     throw std::runtime_error("no printer font");
                                                                 ReceiptData receipt;
                                                                 receipt.receiptNumber = order.id.left(8);
                                                                 return receipt;
                                                             }));
        QVERIFY2(!completed.failed(), qPrintable(completed.message));
        verifyStoredOnce(completed.value->order.id, false);
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(1));
        QCOMPARE(completed.value->receipt.has_value(), !receiptFails);
        QCOMPARE(completed.value->receiptError, receiptFails ? QStringLiteral("no printer font") : QString());
    }

    // A variant line taken from a warehouse: the variant's stock and its product's total fall, the
    // warehouse gets a stock row below zero, and a variant the server does not know is sent
    // without "variant_id" while the warehouse goes by its server id.
    void variantLineFromAWarehouse()
    {
        _monitor->setOnline(false);
        addLedger();
        addProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 8, QStringLiteral("601"));
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity) VALUES "
                            "('v-red', 'p-shirt', 'Red', 5), ('v-blue', 'p-shirt', 'Blue', 3)"));
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code, server_id) VALUES ('w-1', 'Main', 'W1', '9')"));
        CartItem line = redShirtLine(2);
        line.warehouseId = QStringLiteral("w-1");

        const auto placed = place(cartOf({line}), 40.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(single(QStringLiteral("SELECT quantity FROM product_variants WHERE id = 'v-red'")).read<double>(u"quantity"), 3.0);
        QCOMPARE(stockOf(QStringLiteral("p-shirt")), 6.0);
        const QueryRow stock = single(QStringLiteral("SELECT quantity, synced FROM warehouse_stocks WHERE warehouse_id = 'w-1' "
                                                     "AND product_id = 'p-shirt' AND variant_id = 'v-red'"));
        QCOMPARE(stock.read<double>(u"quantity"), -2.0);
        QCOMPARE(stock.read<qint64>(u"synced"), qint64(0));
        const QueryRow item = single(QStringLiteral("SELECT product_name, warehouse_id FROM order_items"));
        QCOMPARE(item.read<QString>(u"product_name"), QStringLiteral("Shirt - Red"));
        QCOMPARE(item.read<QString>(u"warehouse_id"), QStringLiteral("w-1"));
        const Json payload = *parseJson(single(QStringLiteral("SELECT payload FROM sync_queue")).read<QString>(u"payload"));
        // A variant made here and not sent yet goes by its local id, which the push exchanges.
        QCOMPARE(toJsonText(payload["cart"][0]["variant_id"]), QStringLiteral("\"v-red\""));
        QCOMPARE(payload["cart"][0]["warehouse_id"].get<qint64>(), qint64(9));
    }

    // A variant the device cannot name is asked of the server by its product's server id, which
    // reaches the server as one path segment whatever characters it holds.
    void variantOnlyTheServerNamesIsAskedByItsProduct_data()
    {
        QTest::addColumn<QString>("productServerId");
        QTest::newRow("digits") << QStringLiteral("601");
        QTest::newRow("a question mark") << QStringLiteral("6?01");
        QTest::newRow("a hash") << QStringLiteral("6#01");
    }
    void variantOnlyTheServerNamesIsAskedByItsProduct()
    {
        QFETCH(QString, productServerId);
        addLedger();
        addProduct(QStringLiteral("p-shirt"), QStringLiteral("Shirt"), 8, productServerId);
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity) VALUES ('v-red', 'p-shirt', 'Red', 5)"));
        _tenant->route("GET", QStringLiteral("/product-variant/by-product/{id}"), [productServerId](const RecordedRequest &r) {
            Json rows = Json::array();
            if (QUrl::fromPercentEncoding(r.params.value(QStringLiteral("id")).toUtf8()) == productServerId)
                rows.push_back(Json{{"id", 77}, {"name", "Red"}});
            return ScriptedResponse::json(200, Json{{"variants", rows}});
        });

        const auto placed = place(cartOf({redShirtLine(1)}), 20.0);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(single(QStringLiteral("SELECT server_id FROM product_variants WHERE id = 'v-red'")).readNullable<QString>(u"server_id"),
                 std::optional<QString>(QStringLiteral("77")));
        const auto sent = _tenant->requestsTo(kPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE((*sent.first().json())["cart"][0]["variant_id"].get<qint64>(), qint64(77));
    }

    // A line that names no warehouse takes its stock from the device's warehouse (the default one
    // when the device has none set), as the server takes it from the sale's: the product's
    // warehouses go on adding up to its stock.
    void lineWithoutWarehouseTakesTheDevicesWarehouse_data()
    {
        QTest::addColumn<QString>("deviceWarehouse");
        QTest::addColumn<QString>("lowered");
        QTest::newRow("the device's warehouse") << QStringLiteral("w-shop") << QStringLiteral("w-shop");
        QTest::newRow("no device warehouse: the default") << QString() << QStringLiteral("w-main");
    }
    void lineWithoutWarehouseTakesTheDevicesWarehouse()
    {
        QFETCH(QString, deviceWarehouse);
        QFETCH(QString, lowered);
        _monitor->setOnline(false);
        addLedger();
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code, is_default, is_active) VALUES "
                            "('w-main', 'Main', 'A', 1, 1), ('w-shop', 'Shop', 'B', 0, 1)"));
        // Tea's 20 of the fixture, in two warehouses.
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES "
                            "('s-1', 'w-main', 'p-tea', 12), ('s-2', 'w-shop', 'p-tea', 8)"));
        result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), deviceWarehouse));

        const auto placed = place(cartOf({teaLine(3)}), 28.5);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(stockOf(kTea), 17.0);
        QCOMPARE(single(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE warehouse_id = ?"), {lowered}).read<double>(u"quantity"),
                 lowered == QLatin1String("w-main") ? 9.0 : 5.0);
        QCOMPARE(single(QStringLiteral("SELECT SUM(quantity) AS q FROM warehouse_stocks WHERE product_id = 'p-tea'")).read<double>(u"q"), 17.0);
    }

    // A tender currency the server does not know yet is stamped by its local id, which keeps the
    // sale off the direct road; a base currency is never stamped.
    void tenderCurrencyStamp_data()
    {
        QTest::addColumn<bool>("isBase");
        QTest::addColumn<int>("directRequests");
        QTest::newRow("foreign currency without a server id") << false << 0;
        QTest::newRow("the base currency") << true << 1;
    }
    void tenderCurrencyStamp()
    {
        QFETCH(bool, isBase);
        QFETCH(int, directRequests);
        addLedger();
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base) "
                            "VALUES ('c-usd', 'USD', '$', 3.75, ?)"),
             {qint64(isBase ? 1 : 0)});
        const auto placed = outcome(service()->placeOrder(cartOf({teaLine(1)}), Money::fromMinor(850), QStringLiteral("c-usd")));
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(_tenant->requestsTo(kPath).size(), directRequests);
        const QueryRow order = single(QStringLiteral("SELECT currency_id, exchange_rate FROM orders"));
        QCOMPARE(order.readNullable<QString>(u"currency_id").has_value(), !isBase);
        if (isBase)
            return;
        QCOMPARE(order.read<double>(u"exchange_rate"), 3.75);
        const Json payload = *parseJson(single(QStringLiteral("SELECT payload FROM sync_queue")).read<QString>(u"payload"));
        QCOMPARE(payload["currency_id"].get<std::string>(), std::string("c-usd"));
        QCOMPARE(payload["exchange_rate"].get<double>(), 3.75);
    }

    // Refused before anything is sent or written.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<CartState>("cart");
        QTest::addColumn<QString>("error");
        CartItem ghost = cupsLine();
        ghost.productId = QStringLiteral("p-gone");
        ghost.productName = QStringLiteral("Ghost");
        CartItem phantom = ghost;
        phantom.productId = QStringLiteral("p-gone-2");
        phantom.productName = QStringLiteral("Phantom");
        QTest::newRow("two products missing, in cart order")
            << cartOf({ghost, teaLine(1), phantom}) << "Please sync data before placing orders. Unsynced: Ghost, Phantom";
        QTest::newRow("2 boxes of 12 against 20 in stock")
            << cartOf({teaLine(2, 12)}) << "Insufficient stock for Tea (available: 20.0, requested: 24.0)";
    }
    void refusedBeforeSending()
    {
        QFETCH(CartState, cart);
        QFETCH(QString, error);
        const auto placed = place(cart, 0.0);
        QVERIFY(placed.failed());
        QCOMPARE(placed.message, error);
        QCOMPARE(_tenant->requestsTo(kPath).size(), 0);
        QCOMPARE(count(QStringLiteral("orders")), qint64(0));
        QCOMPARE(stockOf(kTea), 20.0);
    }

    // The sale is recorded with nothing paid; its payment is the mirror voucher, which moves what
    // was received from the receivable into each currency's box, and the queued receipt, whose
    // payload names every record by its server id. Both are made whether or not the server took
    // the sale, and the ledger balances afterwards.
    void multiCurrencyReceipt_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("tenders");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("bookedChange"); // the change the receipt carries
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("sarCash"); // the main cash account's balance afterwards
        QTest::addColumn<double>("usdCash");

        const QStringList worked{"c-sar|SAR|100", "c-usd|USD|20"};
        // 10 beyond the total and no change row: the 10 went back out of the SAR box.
        QTest::newRow("100 SAR and 20 USD for 160, offline")
            << false << worked << "" << "c-sar|SAR|10" << 160.0 << 90.0 << 70.0;
        QTest::newRow("the same, accepted by the server")
            << true << worked << "" << "c-sar|SAR|10" << 160.0 << 90.0 << 70.0;
        QTest::newRow("10 SAR handed back") << false << worked << "c-sar|SAR|10" << "c-sar|SAR|10" << 160.0 << 90.0 << 70.0;
        QTest::newRow("2 USD handed back") << false << worked << "c-usd|USD|2" << "c-usd|USD|2" << 163.0 << 100.0 << 63.0;
        QTest::newRow("short of the total") << false << QStringList{"c-usd|USD|20"} << "" << "" << 70.0 << 0.0 << 70.0;
        QTest::newRow("exactly the total in USD")
            << false << QStringList{"c-usd|USD|40", "c-sar|SAR|20"} << "" << "" << 160.0 << 20.0 << 140.0;
    }
    void multiCurrencyReceipt()
    {
        QFETCH(bool, online);
        QFETCH(QStringList, tenders);
        QFETCH(QString, change);
        QFETCH(QString, bookedChange);
        QFETCH(double, net);
        QFETCH(double, sarCash);
        QFETCH(double, usdCash);
        _monitor->setOnline(online);
        addLedger();
        addCurrencies();

        const auto placed = placeMc(cartOf160(), tenders, change);
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY2(placed.value->warnings.isEmpty(), qPrintable(placed.value->warnings.join(u'\n')));
        QCOMPARE(placed.value->acceptedByServer, online);
        const QString id = placed.value->id;
        const QString shortId = id.left(8);
        verifyStoredOnce(id, online);
        const QueryRow order = single(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id});
        // Sent unpaid, booked on the customer's account, and read as paid by what the receipt brought.
        QCOMPARE(order.read<double>(u"paid_amount"), std::min(net, 160.0));
        QCOMPARE(order.read<double>(u"order_amount"), 160.0);
        QCOMPARE(order.readNullable<QString>(u"currency_id").value_or(QString()), QStringLiteral("c-usd"));
        if (online)
            QCOMPARE(_tenant->requestsTo(kPath).first().json()->at("paid_amount").get<double>(), 0.0);

        // The mirror voucher.
        const QString voucherId = mirrorVoucherId();
        QVERIFY2(!voucherId.isEmpty(), "no mirror voucher");
        const QueryRow voucher = single(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {voucherId});
        QCOMPARE(voucher.read<QString>(u"description"), QString(QStringLiteral("قبض متعدد العملات #") + shortId));
        QCOMPARE(voucher.read<QString>(u"type"), QStringLiteral("RV"));
        QCOMPARE(voucher.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(voucher.read<QString>(u"order_id"), id);
        QCOMPARE(voucher.read<QString>(u"contact_id"), QStringLiteral("k-1"));
        QCOMPARE(voucher.read<double>(u"total_amount"), net);
        QCOMPARE(voucher.read<qint64>(u"synced"), qint64(1));
        QVERIFY(!voucher.readNullable<QString>(u"server_id"));

        QStringList expectedLines;
        const auto describe = [](const QString &account, double debit, double credit, const QString &text,
                                 const QString &currency, const QString &rate, const QString &inCurrency) -> QString {
            return QStringList{account, QString::number(debit), QString::number(credit), text, currency, rate, inCurrency}.join(u'|');
        };
        for (const QString &text : tenders) {
            const McTenderLine line = *tenderLine(text);
            const bool usd = line.currencyCode == u"USD";
            expectedLines << describe(usd ? QStringLiteral("a-usd") : QStringLiteral("a-cash"),
                                      usd ? line.amount.toDouble() * 3.5 : line.amount.toDouble(), 0,
                                      QString(QStringLiteral("MC Receipt ") + line.currencyCode + QStringLiteral(" #") + shortId),
                                      usd ? QStringLiteral("c-usd") : QString(), usd ? QStringLiteral("3.5") : QString(),
                                      usd ? QString::number(line.amount.toDouble()) : QString());
        }
        if (const auto back = tenderLine(bookedChange)) {
            const bool usd = back->currencyCode == u"USD";
            expectedLines << describe(usd ? QStringLiteral("a-usd") : QStringLiteral("a-cash"), 0,
                                      usd ? back->amount.toDouble() * 3.5 : back->amount.toDouble(),
                                      QString(QStringLiteral("MC Change ") + back->currencyCode + QStringLiteral(" #") + shortId),
                                      usd ? QStringLiteral("c-usd") : QString(), usd ? QStringLiteral("3.5") : QString(),
                                      usd ? QString::number(-back->amount.toDouble()) : QString());
        }
        expectedLines << describe(QStringLiteral("a-ar"), 0, net, QString(QStringLiteral("MC Receipt - AR #") + shortId),
                                  QString(), QString(), QString());
        QStringList storedLines;
        for (const QueryRow &line : result(db()->customSelect(QStringLiteral("SELECT * FROM voucher_items WHERE voucher_id = ? "
                                                                             "ORDER BY rowid"),
                                                              {voucherId})
                                               .get())) {
            const auto number = [&line](const char16_t *column) -> QString {
                const std::optional<double> value = line.readNullable<double>(column);
                return value ? QString::number(*value) : QString();
            };
            storedLines << describe(line.read<QString>(u"account_id"), line.read<double>(u"debit"), line.read<double>(u"credit"),
                                    line.readNullable<QString>(u"description").value_or(QString()),
                                    line.readNullable<QString>(u"currency_id").value_or(QString()), number(u"exchange_rate"),
                                    number(u"amount_currency"));
        }
        QCOMPARE(storedLines, expectedLines);

        // The queued receipt.
        const QueryRow entry = single(QStringLiteral("SELECT * FROM sync_queue WHERE entity_type = 'mc_receipt'"));
        QCOMPARE(entry.read<QString>(u"endpoint"), QStringLiteral("/vouchers/multi-currency-receipt"));
        QCOMPARE(entry.read<QString>(u"entity_id"), voucherId);
        QCOMPARE(entry.read<QString>(u"method"), QStringLiteral("POST"));
        QCOMPARE(entry.read<QString>(u"operation"), QStringLiteral("create"));
        const QString key = entry.read<QString>(u"idempotency_key");
        QCOMPARE(single(QStringLiteral("SELECT idempotency_key FROM vouchers WHERE id = ?"), {voucherId}).read<QString>(u"idempotency_key"),
                 key);
        QVERIFY(key != order.read<QString>(u"idempotency_key"));
        Json expected = Json::object();
        expected["contact_id"] = 300;
        expected["order_id"] = id.toStdString();
        expected["lines"] = Json::array();
        const auto wireLine = [](const McTenderLine &line) {
            const bool usd = line.currencyCode == u"USD";
            return Json{{"currency_id", usd ? 7 : 1}, {"amount", line.amount.toDouble()}, {"account_id", usd ? 44 : 12}};
        };
        for (const QString &text : tenders)
            expected["lines"].push_back(wireLine(*tenderLine(text)));
        if (const auto back = tenderLine(bookedChange))
            expected["change_lines"] = Json::array({wireLine(*back)});
        expected["idempotency_key"] = key.toStdString();
        expected["auto_approve"] = true;
        const Json payload = *parseJson(entry.read<QString>(u"payload"));
        QVERIFY2(payload == expected, qPrintable(entry.read<QString>(u"payload")));
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(online ? 1 : 2));

        // The ledger: the sale voucher (when the server has not taken the sale) raised the
        // receivable by 160; the mirror took the net received off it.
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(online ? 1 : 2));
        QCOMPARE(balanceOf(QStringLiteral("a-cash")), sarCash);
        QCOMPARE(balanceOf(QStringLiteral("a-usd")), usdCash);
        QCOMPARE(balanceOf(QStringLiteral("a-ar")), (online ? 0.0 : 160.0) - net);
        verifyLedgerBalanced();
    }

    // Refused before anything is recorded; a cash box made for a currency on the way stays.
    void multiCurrencyRefusals_data()
    {
        QTest::addColumn<QStringList>("tenders");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("setup"); // SQL run first; empty for none
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("accountsMade");

        const QStringList worked{"c-sar|SAR|100", "c-usd|USD|20"};
        QTest::newRow("no tender line") << QStringList{} << "" << "" << true
                                        << "Exception: الدفع متعدد العملات يتطلب سطر دفع واحداً على الأقل" << 0;
        QTest::newRow("a line of 0") << QStringList{"c-sar|SAR|100", "c-usd|USD|0"} << "" << "" << true
                                     << "Exception: مبلغ سطر الدفع يجب أن يكون أكبر من صفر" << 0;
        QTest::newRow("a negative line") << QStringList{"c-sar|SAR|-5"} << "" << "" << true
                                         << "Exception: مبلغ سطر الدفع يجب أن يكون أكبر من صفر" << 0;
        QTest::newRow("no customer") << worked << "" << "" << false << "Exception: الدفع متعدد العملات يتطلب اختيار عميل" << 0;
        QTest::newRow("a currency at rate 0") << QStringList{"c-sar|SAR|100", "c-eur|EUR|20"} << "" << "" << true
                                              << "Exception: سعر صرف غير صالح لعملة EUR" << 0;
        QTest::newRow("change in a currency at rate 0") << worked << "c-eur|EUR|1" << "" << true
                                                        << "Exception: سعر صرف غير صالح لعملة EUR" << 0;
        QTest::newRow("an unknown currency") << QStringList{"c-gone|CHF|5"} << "" << "" << true
                                             << "Exception: عملة غير معروفة: c-gone" << 0;
        QTest::newRow("no main cash account") << worked << "" << "UPDATE accounts SET active = 0 WHERE id = 'a-cash'" << true
                                              << "لا يوجد صندوق نقدي لعملة SAR — أنشئ حساباً نقدياً مرتبطاً بها أولاً" << 0;
        QTest::newRow("change takes it all, after a box was made") << QStringList{"c-gbp|GBP|10"} << "c-sar|SAR|45" << "" << true
                                                                   << "Exception: صافي المقبوض يجب أن يكون أكبر من صفر بعد الفكة" << 1;
    }
    void multiCurrencyRefusals()
    {
        QFETCH(QStringList, tenders);
        QFETCH(QString, change);
        QFETCH(QString, setup);
        QFETCH(bool, customer);
        QFETCH(QString, error);
        QFETCH(int, accountsMade);
        _monitor->setOnline(false);
        addLedger();
        addCurrencies();
        if (!setup.isEmpty())
            exec(setup);
        if (!customer)
            _scope->notifier(selectedCustomerIdProvider)->set(std::nullopt);
        const qint64 accounts = count(QStringLiteral("accounts"));

        const auto placed = placeMc(cartOf160(), tenders, change);
        QVERIFY(placed.failed());
        QCOMPARE(placed.message, error);
        QCOMPARE(count(QStringLiteral("orders")), qint64(0));
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(0));
        QCOMPARE(single(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE entity_type != 'account'")).read<qint64>(u"n"),
                 qint64(0));
        QCOMPARE(count(QStringLiteral("accounts")), accounts + accountsMade);
        QCOMPARE(stockOf(kTea), 20.0);
    }

    // A currency the server does not know yet, named by a local id a pull has since replaced: it is
    // found by its code, gets a cash box of its own, and the receipt names the new records by their
    // local ids for the sync engine to replace; so does it name a customer the server lacks. A sale
    // stamped with such a currency is not sent directly.
    void newCurrencyIsFoundByCodeAndGetsABox()
    {
        addLedger();
        addCurrencies();
        _scope->notifier(selectedCustomerIdProvider)->set(QStringLiteral("k-2"));

        const auto placed = placeMc(cartOf160(), {"c-old-gbp| gbp |10", "c-sar|SAR|115"}, "");
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QCOMPARE(_tenant->requestsTo(kPath).size(), 0);
        QCOMPARE(single(QStringLiteral("SELECT currency_id FROM orders")).read<QString>(u"currency_id"), QStringLiteral("c-gbp"));
        const QueryRow box = single(QStringLiteral("SELECT * FROM accounts WHERE currency_id = 'c-gbp'"));
        QCOMPARE(box.read<QString>(u"name"), QStringLiteral("GBP Cash"));
        QCOMPARE(single(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE entity_type = 'account'")).read<qint64>(u"n"),
                 qint64(1));
        QCOMPARE(balanceOf(box.read<QString>(u"id")), 45.0);
        const QueryRow line = single(QStringLiteral("SELECT * FROM voucher_items WHERE account_id = ?"), {box.read<QString>(u"id")});
        QCOMPARE(line.read<QString>(u"description").left(15), QStringLiteral("MC Receipt GBP "));
        QCOMPARE(line.read<double>(u"exchange_rate"), 4.5);
        QCOMPARE(line.read<double>(u"amount_currency"), 10.0);

        const Json payload = *parseJson(single(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_type = 'mc_receipt'"))
                                            .read<QString>(u"payload"));
        QCOMPARE(payload["contact_id"].get<std::string>(), std::string("k-2"));
        QCOMPARE(payload["lines"][0]["currency_id"].get<std::string>(), std::string("c-gbp"));
        QCOMPARE(payload["lines"][0]["account_id"].get<std::string>(), box.read<QString>(u"id").toStdString());
        QCOMPARE(payload["lines"][1]["currency_id"].get<qint64>(), qint64(1));
        QVERIFY(!payload.contains("change_lines"));
        QCOMPARE(balanceOf(QStringLiteral("a-ar")), 0.0);
        verifyLedgerBalanced();
    }

    // A mirror voucher that cannot be booked costs neither the sale nor the receipt: the receipt is
    // queued under the order's id, and a voucher refused halfway leaves none of its rows.
    void mirrorVoucherFailureKeepsSaleAndReceipt_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no receivable account") << "receivable";
        QTest::newRow("its lines cannot be written") << "lines";
    }
    void mirrorVoucherFailureKeepsSaleAndReceipt()
    {
        QFETCH(QString, fault);
        _monitor->setOnline(false);
        addLedger(fault != QLatin1String("receivable"));
        addCurrencies();
        if (fault == QLatin1String("lines"))
            exec(QStringLiteral("CREATE TRIGGER refuse_mirror BEFORE INSERT ON voucher_items WHEN NEW.description LIKE 'MC %' "
                                "BEGIN SELECT RAISE(ABORT, 'mirror refused'); END"));

        const auto placed = placeMc(cartOf160(), {"c-sar|SAR|100", "c-usd|USD|20"}, "");
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        const QString id = placed.value->id;
        verifyStoredOnce(id, false);
        if (fault == QLatin1String("lines"))
            QVERIFY2(placed.value->warnings.join(u'\n').contains(QStringLiteral("mirror refused")),
                     qPrintable(placed.value->warnings.join(u'\n')));
        QVERIFY(mirrorVoucherId().isEmpty());
        QCOMPARE(single(QStringLiteral("SELECT COUNT(*) AS n FROM voucher_items WHERE description LIKE 'MC %'")).read<qint64>(u"n"),
                 qint64(0));
        QCOMPARE(balanceOf(QStringLiteral("a-usd")), 0.0);
        const QueryRow entry = single(QStringLiteral("SELECT * FROM sync_queue WHERE entity_type = 'mc_receipt'"));
        QCOMPARE(entry.read<QString>(u"entity_id"), id);
        const Json payload = *parseJson(entry.read<QString>(u"payload"));
        QCOMPARE(payload["lines"].size(), size_t(2));
        QCOMPARE(payload["idempotency_key"].get<std::string>(), entry.read<QString>(u"idempotency_key").toStdString());
    }

    // The receipt is queued in the sale's own transaction: when it cannot be queued, the sale is
    // not recorded either, so a cashier told the sale failed has not sold anything.
    void receiptThatCannotBeQueuedTakesTheSaleBack()
    {
        _monitor->setOnline(false);
        addLedger();
        addCurrencies();
        exec(QStringLiteral("CREATE TRIGGER refuse_receipt BEFORE INSERT ON sync_queue WHEN NEW.entity_type = 'mc_receipt' "
                            "BEGIN SELECT RAISE(ABORT, 'queue refused'); END"));

        const auto placed = placeMc(cartOf160(), {"c-sar|SAR|100", "c-usd|USD|20"}, "");
        QVERIFY(placed.failed());
        QVERIFY2(placed.message.contains(QStringLiteral("queue refused")), qPrintable(placed.message));
        for (const QString &table : {QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("vouchers"),
                                     QStringLiteral("voucher_items"), QStringLiteral("sync_queue")})
            QVERIFY2(count(table) == 0, qPrintable(table));
        QCOMPARE(stockOf(kTea), 20.0);
        QCOMPARE(balanceOf(QStringLiteral("a-usd")), 0.0);
        QCOMPARE(balanceOf(QStringLiteral("a-ar")), 0.0);
    }
};

VELMORA_TEST_GUILESS_MAIN(OrderServiceTest)
#include "tst_order_service.moc"
