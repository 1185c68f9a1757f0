// Refunds on a temporary database: the negative order, its lines, the stock given back, the sale
// marked refunded once every unit is back, and the queued request the real sync engine pushes to
// the fake tenant on 127.0.0.1.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/orders/data/refund_repository.h"
#include "features/returns/data/return_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Tests recognise rows by these fixed ids. The sale id is also the default for addSale, and
// serverSale tells tea from everything else by comparing with kRefundTea, so a third product would
// be taken for cups there.
const QString kRefundedSale = QStringLiteral("5a1e0000-0000-4000-8000-000000000001");
const QString kRefundTea = QStringLiteral("7ea00000-0000-4000-8000-000000000001");
const QString kRefundCups = QStringLiteral("c0900000-0000-4000-8000-000000000001");

// Matches a sale line at 10.00 a unit. Tax is per unit here, while addSale takes the tax of the
// whole line: 1.5 goes with a line ":3:4.5". No sale line or variant is named, so a test that
// needs either sets it on the returned item.
RefundItem teaBack(int quantity, double taxPerUnit = 1.5)
{
    return RefundItem{.productId = kRefundTea, .productName = QStringLiteral("Tea"), .quantity = quantity, .unitPrice = 10.0,
                      .taxPerUnit = taxPerUnit};
}

} // namespace

// Each test stores a sale with addSale, calls processRefund on the real repository and reads the
// outcome back with plain SQL. Where the server matters, push() then runs the sync engine against
// the fake tenant, and the test reads the tenant's stores as well. Local database, tenant and
// provider scope are built anew in init() for each data row, so row counts such as "one entry in
// the queue" hold without cleaning tables.
class RefundRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<ConnectivityMonitor> _monitor;
    std::shared_ptr<RecordingPull> _pull;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<RefundRepository> refunds() { return _scope->read(refundRepositoryProvider); }
    // The statement has finished when this returns, so a test can change a row and call the
    // repository on the next line.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // at(0) throws when the query finds nothing, so a missing row ends the test instead of passing
    // for a zero. Further rows are ignored: queries without a WHERE rely on the table holding a
    // single row.
    QueryRow single(const QString &sql, SqlArgs args = {}) { return rows(sql, std::move(args)).at(0); }
    // Reads the product's own total, not what the separate warehouse_stocks and product_variants
    // rows hold; tests on those tables query them directly.
    double stockOf(const QString &product)
    {
        return single(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {product}).read<double>(u"quantity");
    }

    // A sale of the lines "product:quantity:tax of the line", stored with the given total; with
    // `onServer` the tenant holds it and the local row has its server id.
    QString addSale(const QStringList &lines, double total, bool onServer, const QString &sale = kRefundedSale)
    {
        // Stays empty for a sale the server lacks, which stores NULL in server_id and 0 in synced;
        // the two columns agree in either case.
        std::optional<QString> serverId;
        if (onServer)
            serverId = QString::number(serverSale(lines, total));
        // Only the order and its lines are written. The stock of the product is not lowered for
        // the sale, so a refund of two teas moves it from the 10 set in init() to 12, not from 7
        // to 9.
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, server_id, synced) VALUES (?, ?, 'completed', ?, ?)"),
             {sale, total, SqlValue(serverId), qint64(onServer ? 1 : 0)});
        // Numbers the line ids within a sale ("...-line-1", "...-line-2"), so two lines of the
        // same product stay apart, and the sale id in front keeps the lines of two sales apart.
        // Price 10 and the name 'Tea' are fixed for each line, cups included.
        int n = 0;
        for (const QString &line : lines) {
            const QStringList parts = line.split(u':');
            exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, tax) "
                                "VALUES (?, ?, ?, 'Tea', ?, 10, ?)"),
                 {QString(sale + QStringLiteral("-line-") + QString::number(++n)), sale, parts.at(0), parts.at(1).toDouble(),
                  parts.at(2).toDouble()});
        }
        // The server id as text, ready to be put in an endpoint path; an empty string when the
        // sale is only local.
        return serverId.value_or(QString());
    }
    // The tenant's copy of such a sale, its lines as the till sent them.
    qint64 serverSale(const QStringList &lines, double total)
    {
        // 501 and 502 are the server ids init() gives the tea and the cups. They must stay in step
        // with that insert, or the tenant would not match a pushed refund with the line it belongs
        // to.
        Json cart = Json::array();
        for (const QString &line : lines) {
            const QStringList parts = line.split(u':');
            cart.push_back(Json{{"id", parts.at(0) == kRefundTea ? 501 : 502},
                                {"quantity", parts.at(1).toDouble()},
                                {"price", 10.0},
                                {"tax", parts.at(2).toDouble()}});
        }
        // The tenant gives the record its id, and the local row must carry that same id for the
        // refund's endpoint to reach this sale.
        return _tenant->store(QStringLiteral("orders")).create(Json{{"order_amount", total}, {"cart", cart}})["id"].get<qint64>();
    }
    // Fails only if the push as a whole fails. An entry the server refuses does not count as that,
    // so a test must read sync_queue for the fate of a single entry. The QVERIFY2 leaves this
    // helper, not the test that called it, though the test is still marked failed.
    void push()
    {
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

private Q_SLOTS:
    // Order matters: environment and database copy first, then a running tenant, then the scope
    // whose overrides point at it, then the login, and the products last because the insert goes
    // through the scope's database.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // A fixed success for posts to this path; no test here looks at them.
        _tenant->route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        _clock = std::make_shared<ManualClock>();
        _monitor = std::make_shared<ConnectivityMonitor>();
        _monitor->setOnline(true);
        _pull = std::make_shared<RecordingPull>();
        // The overrides are handed over when the scope is made, so the tenant has to be started
        // and the clock, monitor and pull created before this line. The pull is replaced by a
        // recording one, so what the tests see in the local tables comes from the refund and the
        // push, not from a download.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
        });
        // Runs the event loop until the stored login has been read. Setting the login only then
        // keeps the first load and setAuth from overlapping.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        // Read for its effect, the value is dropped: the engine must exist before the queue's hook
        // is cleared on the next statement, so that creating it later cannot come after the
        // clearing.
        _scope->read(syncEngineProvider);
        // Every push here is started by the test.
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        // The starting stock behind the numbers in the tests: 10 teas and 4 cups. Both rows carry
        // a server id and count as synced, so a refund can be pushed without the products going
        // first.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity, server_id, synced) VALUES "
                            "(?, 'Tea', 10, 10, '501', 1), (?, 'Cups', 5, 4, '502', 1)"),
             {kRefundTea, kRefundCups});
    }

    // Takes things down in the reverse of init(): the database is closed while the scope still
    // holds it, then the scope goes before the tenant its services talk to, and the environment
    // goes last.
    void cleanup()
    {
        // db() reads through the scope, so a missing scope has to be ruled out first; the exists()
        // check skips the close where the database was never asked for.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _pull.reset();
        _tenant.reset();
        _env.reset();
    }

    // Two of three teas sold at 10.00 with 1.50 tax a unit: the customer paid the tax on top of
    // the price, or inside it, and gets back the same share of the sale's total.
    void refundOfTwoUnitsReachesTheServer_data()
    {
        // The three teas come to 30.00 and their tax to 4.50. A total of 34.50 means tax on top,
        // and two of three units are 34.50 * 2 / 3 = 23.00; a total of 30.00 means the tax is
        // inside, giving 30.00 * 2 / 3 = 20.00.
        QTest::addColumn<double>("saleTotal");
        QTest::addColumn<bool>("taxIncluded");
        QTest::addColumn<double>("refundTotal");
        QTest::newRow("tax on top of the price") << 34.5 << false << -23.0;
        QTest::newRow("tax inside the price") << 30.0 << true << -20.0;
    }
    void refundOfTwoUnitsReachesTheServer()
    {
        QFETCH(double, saleTotal);
        QFETCH(bool, taxIncluded);
        QFETCH(double, refundTotal);
        const QString serverId = addSale({kRefundTea + QStringLiteral(":3:4.5")}, saleTotal, true);
        // Read before the refund is made: at this point the sale is the only order and its line
        // the only item, so at(0) and the unfiltered list are the sale's own. Afterwards the
        // refund's rows would be among them.
        const auto sale = result(db()->select(db()->orders()).get());
        const auto lines = result(db()->select(db()->orderItems()).get());
        // No column says how the sale was taxed; the answer comes from comparing the stored total
        // with what the lines add up to.
        QCOMPARE(RefundRepository::pricesIncludeTax(sale.at(0), lines), taxIncluded);

        const QString id = result(refunds()->processRefund({teaBack(2, 1.5)}, QStringLiteral("cracked"), kRefundedSale,
                                                           RefundReason::defective));
        const QueryRow refund = single(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id});
        QCOMPARE(refund.read<double>(u"order_amount"), refundTotal);
        // Two units at 1.50, negative like the amount. It is the same for both rows: tax inside
        // the price changes what is paid back, not how much of it is tax.
        QCOMPARE(refund.read<double>(u"total_tax"), -3.0);
        // This is the link from a refund to its sale: customer_id holds "refund:" and the sale's
        // id. Code that reads customer_id as a customer has to allow for it.
        QCOMPARE(refund.read<QString>(u"customer_id"), QString(QStringLiteral("refund:") + kRefundedSale));
        QCOMPARE(refund.read<QString>(u"order_status"), QStringLiteral("refunded"));
        QCOMPARE(refund.read<qint64>(u"synced"), qint64(0));
        const auto refundLines = rows(QStringLiteral("SELECT * FROM order_items WHERE order_id = ?"), {id});
        QCOMPARE(refundLines.size(), size_t(1));
        // On a refund line only the quantity is negative; price and tax stay positive. The tax is
        // per unit (1.5), whereas the sale line of this test holds 4.5 for all three units.
        QCOMPARE(refundLines[0].read<double>(u"quantity"), -2.0);
        QCOMPARE(refundLines[0].read<double>(u"price"), 10.0);
        QCOMPARE(refundLines[0].read<double>(u"tax"), 1.5);
        QCOMPARE(stockOf(kRefundTea), 12.0);
        // One of three left: the sale is refunded only in part.
        QCOMPARE(single(QStringLiteral("SELECT order_status FROM orders WHERE id = ?"), {kRefundedSale}).read<QString>(u"order_status"),
                 QStringLiteral("completed"));

        // One entry for the whole refund: neither its order row nor its lines, nor the stock
        // change, queue anything of their own.
        const auto queued = rows(QStringLiteral("SELECT * FROM sync_queue"));
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QString(QStringLiteral("/order/refund/") + serverId));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("refund"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[0].read<qint64>(u"priority"), qint64(0));
        // The payload is compared as text, which pins the order of the keys and the number forms
        // as well: a whole quantity (2), and a price written 10.0. The quantity is positive here
        // though the local line holds -2, and all ids are still local ones.
        const Json payload = *parseJson(queued[0].read<QString>(u"payload"));
        QCOMPARE(toJsonText(payload),
                 QString(QStringLiteral(R"({"original_order_id":")") + kRefundedSale + QStringLiteral(R"(","refund_order_id":")") + id
                         + QStringLiteral(R"(","reason":"defective","note":"cracked","items":[{"product_id":")") + kRefundTea
                         + QStringLiteral(R"(","product_name":"Tea","quantity":2,"price":10.0,"tax":1.5}]})")));

        push();
        QCOMPARE(_tenant->store(QStringLiteral("refunds")).size(), qsizetype(1));
        // What the queue held as local ids has been turned into server ids on the way: the sale is
        // now its numeric id and the tea is 501. The refund keeps its local id in refund_order_id,
        // which is how later checks recognise it on the server.
        const Json onServer = _tenant->store(QStringLiteral("refunds")).records().front();
        QCOMPARE(toJsonText(onServer["order_id"]), toJsonText(Json(serverId.toLongLong())));
        QCOMPARE(toJsonText(onServer["original_order_id"]), toJsonText(Json(serverId.toLongLong())));
        QCOMPARE(toJsonText(onServer["refund_order_id"]), toJsonText(toJson(id)));
        QCOMPARE(toJsonText(onServer["items"][0]["product_id"]), toJsonText(Json(501)));
        QCOMPARE(single(QStringLiteral("SELECT status FROM sync_queue")).read<QString>(u"status"), QStringLiteral("completed"));
        // The server has it: the refund's own row is synced, and holds no stock back from a pull.
        QCOMPARE(single(QStringLiteral("SELECT synced FROM orders WHERE id = ?"), {id}).read<qint64>(u"synced"), qint64(1));
        // Gives back a list of differences between the two sides' order amounts; empty means they
        // agree, and otherwise the list becomes the failure text.
        const QStringList differences = result(_tenant->compareWithLocal(db(), QStringLiteral("orders"), QStringLiteral("orders"),
                                                                         {{QStringLiteral("order_amount"), QStringLiteral("order_amount")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
    }

    // Online or not, a refund waits in the queue for the push, which sends it with its sale; each
    // refund under a key of its own, so the server never takes a second refund for the first.
    void eachRefundWaitsForThePushUnderAKeyOfItsOwn()
    {
        addSale({kRefundTea + QStringLiteral(":3:4.5")}, 34.5, true);
        // Both calls have the same arguments on purpose: nothing but the key tells the two
        // requests apart for the server. Three teas were sold, so one and one more are both
        // allowed.
        const QString first = result(refunds()->processRefund({teaBack(1, 1.5)}, std::nullopt, kRefundedSale, RefundReason::other));
        const QString second = result(refunds()->processRefund({teaBack(1, 1.5)}, std::nullopt, kRefundedSale, RefundReason::other));

        // Sorted by queue id so that entry 0 belongs to the first refund and entry 1 to the
        // second.
        const auto queued = rows(QStringLiteral("SELECT * FROM sync_queue ORDER BY id"));
        QCOMPARE(queued.size(), size_t(2));
        QStringList keys;
        for (size_t i = 0; i < queued.size(); ++i) {
            const QueryRow &entry = queued[i];
            QCOMPARE(entry.read<QString>(u"entity_id"), i == 0 ? first : second);
            QCOMPARE(entry.read<QString>(u"operation"), QStringLiteral("create"));
            QCOMPARE(entry.read<QString>(u"method"), QStringLiteral("POST"));
            QCOMPARE(entry.read<QString>(u"status"), QStringLiteral("pending"));
            keys << entry.read<QString>(u"idempotency_key");
            // Checked for each entry, because one empty and one filled key would still pass the
            // comparison after the loop.
            QVERIFY(!keys.back().isEmpty());
        }
        QVERIFY(keys.at(0) != keys.at(1));
    }

    // The sale took base units, from the variant where it had one, out of the warehouse its line
    // names; a refund gives back the same, there.
    void refundGivesBackTheBaseUnitsTheSaleTook_data()
    {
        // Two units go back in each row, from a stock of 10. Pieces give 10 + 2 = 12, boxes 10 + 2
        // * 12 = 34. With variants the product's stock is the sum of its variants: green goes from
        // 3 to 3 + 24 = 27, black stays at 3, so the product reads 30 and not 34.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("variant");
        QTest::addColumn<double>("productStock");
        QTest::addColumn<double>("variantStock");
        QTest::newRow("a piece") << QString() << 1.0 << false << 12.0 << 0.0;
        QTest::newRow("boxes of twelve") << QStringLiteral("box") << 12.0 << false << 34.0 << 0.0;
        QTest::newRow("a variant's boxes") << QStringLiteral("box") << 12.0 << true << 30.0 << 27.0;
    }
    void refundGivesBackTheBaseUnitsTheSaleTook()
    {
        QFETCH(QString, unit);
        QFETCH(double, factor);
        QFETCH(bool, variant);
        QFETCH(double, productStock);
        QFETCH(double, variantStock);
        if (variant) {
            // The second variant is there to show the sum: with green alone the product would read
            // 27, and units booked on the wrong variant would go unseen in the total.
            exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity, active) VALUES "
                                "('v-green', ?, 'Green', 3, 1), ('v-black', ?, 'Black', 3, 1)"),
                 {kRefundTea, kRefundTea});
            exec(QStringLiteral("UPDATE products SET has_variants = 1 WHERE id = ?"), {kRefundTea});
        }
        // Two warehouses, so that a refund booked in the wrong one shows up; the sale line will
        // name the shop.
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code) VALUES ('w-main', 'Main', 'M'), ('w-shop', 'Shop', 'S')"));
        addSale({kRefundTea + QStringLiteral(":3:0")}, 30.0, false);
        // Without a WHERE this hits the sale's line alone, since no other exists yet, and it has
        // to run before the refund reads it. For "a piece" both unit and factor are NULL, which
        // must then count as a factor of 1.
        exec(QStringLiteral("UPDATE order_items SET unit_id = ?, conversion_factor = ?, variant_id = ?, warehouse_id = 'w-shop'"),
             {unit.isEmpty() ? SqlValue() : SqlValue(unit), unit.isEmpty() ? SqlValue() : SqlValue(factor),
              variant ? SqlValue(QStringLiteral("v-green")) : SqlValue()});
        // The item names the variant but no unit or factor: the repository has to take those from
        // the sale line.
        RefundItem item = teaBack(2, 0);
        if (variant)
            item.variantId = QStringLiteral("v-green");
        const QString id = result(refunds()->processRefund({item}, std::nullopt, kRefundedSale, RefundReason::other));
        QCOMPARE(stockOf(kRefundTea), productStock);
        // The sum over no rows is NULL in SQL, and COALESCE makes it 0. The sale put nothing in
        // warehouse_stocks, so the whole figure is what the refund booked: 2 pieces, or 24 for two
        // boxes.
        QCOMPARE(single(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS q FROM warehouse_stocks WHERE warehouse_id = 'w-shop'"))
                     .read<double>(u"q"),
                 2.0 * factor);
        // Counts rows instead of adding quantities, so even a row of zero for the other warehouse
        // would fail.
        QCOMPARE(single(QStringLiteral("SELECT COUNT(*) AS n FROM warehouse_stocks WHERE warehouse_id = 'w-main'")).read<qint64>(u"n"),
                 qint64(0));
        // The other data rows have no variant to read, so their variantStock of 0 is never
        // compared.
        if (variant)
            QCOMPARE(single(QStringLiteral("SELECT quantity FROM product_variants WHERE id = 'v-green'")).read<double>(u"quantity"),
                     variantStock);
        // The refund line keeps the sale line's unit, so its quantity reads in the same unit.
        const QueryRow line = single(QStringLiteral("SELECT quantity, unit_id, conversion_factor, variant_id FROM order_items "
                                                    "WHERE order_id = ?"),
                                     {id});
        // Still -2 for two boxes, not -24: the line counts in the sale's unit, and only the stock
        // is booked in base units.
        QCOMPARE(line.read<double>(u"quantity"), -2.0);
        QCOMPARE(line.readNullable<QString>(u"unit_id"), unit.isEmpty() ? std::nullopt : std::optional<QString>(unit));
        QCOMPARE(line.readNullable<QString>(u"variant_id"),
                 variant ? std::optional<QString>(QStringLiteral("v-green")) : std::nullopt);
    }

    // A sale made on another till reaches this one from the server, its lines naming the
    // warehouse only where the cashier chose one. The units come back where the line names, else
    // to this till's own warehouse, and the server books them there too: told nothing, it put
    // them back in its default store while this till held them in its own.
    void refundComesBackWhereThisTillPutItOnTheServerToo_data()
    {
        // In the first row this till is set to the main store while the line names the shop, so
        // the line has to win. The other two rows leave the line without a warehouse and change
        // only the till's own.
        QTest::addColumn<bool>("lineNamesShop");
        QTest::addColumn<QString>("deviceWarehouse");
        QTest::addColumn<QString>("backIn");
        const QString main = QStringLiteral("3a000000-0000-4000-8000-000000000001");
        const QString shop = QStringLiteral("3a000000-0000-4000-8000-000000000002");
        QTest::newRow("the line names the shop") << true << main << shop;
        QTest::newRow("the line names none: this till's shop") << false << shop << shop;
        QTest::newRow("the line names none: this till's main store") << false << main << main;
    }
    void refundComesBackWhereThisTillPutItOnTheServerToo()
    {
        QFETCH(bool, lineNamesShop);
        QFETCH(QString, deviceWarehouse);
        QFETCH(QString, backIn);
        // The same ids as in the data function, which passes them on as deviceWarehouse and
        // backIn; a change in one place has to be made in the other.
        const QString main = QStringLiteral("3a000000-0000-4000-8000-000000000001");
        const QString shop = QStringLiteral("3a000000-0000-4000-8000-000000000002");
        EntityStore &warehouses = _tenant->store(QStringLiteral("warehouses"));
        // Main is the default on the server, so units sent without a warehouse would land there.
        // That makes the row with the till's shop the telling one: they must turn up in the shop
        // all the same.
        const qint64 mainOnServer = warehouses.create(Json{{"name", "Main"}, {"is_default", true}})["id"].get<qint64>();
        const qint64 shopOnServer = warehouses.create(Json{{"name", "Shop"}, {"is_default", false}})["id"].get<qint64>();
        // The local warehouses carry the ids the tenant has just given out, which lets a local
        // warehouse be named to the server.
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code, server_id, is_default) VALUES "
                            "(?, 'Main', 'M', ?, 1), (?, 'Shop', 'S', ?, 0)"),
             {main, QString::number(mainOnServer), shop, QString::number(shopOnServer)});
        // The till's own warehouse is read from this preference, so it must be stored before the
        // refund is made.
        result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), deviceWarehouse));

        const QString serverSaleId = addSale({kRefundTea + QStringLiteral(":3:0")}, 30.0, true);
        if (lineNamesShop) {
            exec(QStringLiteral("UPDATE order_items SET warehouse_id = ?"), {shop});
            // The tenant's copy of the sale must name the shop too, as a sale from another till
            // would. The record is copied, changed and its whole cart written back, since changing
            // the copy alone would leave the store as it was.
            Json sale = *_tenant->store(QStringLiteral("orders")).find(serverSaleId.toLongLong());
            sale["cart"][0]["warehouse_id"] = shopOnServer;
            _tenant->store(QStringLiteral("orders")).update(serverSaleId.toLongLong(), Json{{"cart", sale["cart"]}});
        }
        result(refunds()->processRefund({teaBack(2, 0)}, std::nullopt, kRefundedSale, RefundReason::other));
        push();
        QCOMPARE(_tenant->store(QStringLiteral("refunds")).size(), qsizetype(1));

        // Both warehouses are checked on both sides. Looking only at the expected one would miss
        // units booked twice, once in each place.
        for (const auto &[local, onServer] : {std::pair{main, mainOnServer}, std::pair{shop, shopOnServer}}) {
            const double here = single(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS q FROM warehouse_stocks "
                                                      "WHERE warehouse_id = ? AND product_id = ?"),
                                       {local, kRefundTea})
                                    .read<double>(u"q");
            // Added up by hand from the tenant's rows, so a warehouse without a row for the tea
            // counts as 0, as COALESCE does for the local side.
            double there = 0.0;
            for (const Json &row : _tenant->store(QStringLiteral("warehouse_stocks")).records()) {
                if (row["warehouse_id"] == Json(onServer) && row["product_id"] == Json(501))
                    there += row["quantity"].get<double>();
            }
            const double expected = local == backIn ? 2.0 : 0.0;
            QCOMPARE(here, expected);
            QCOMPARE(there, expected);
        }
    }

    // Another till's draft return holds its units on the server as it does on that till: a refund
    // of them from this till is refused there, and undone here, stock and all.
    void aDraftReturnOnTheServerHoldsItsUnitsFromARefund_data()
    {
        // Three were sold and the refund asks for one. With three drafted 3 - 3 = 0 are left and
        // it is refused; with two drafted 3 - 2 = 1 is left and it goes through.
        QTest::addColumn<double>("drafted");
        QTest::addColumn<bool>("taken");
        QTest::newRow("all three drafted") << 3.0 << false;
        QTest::newRow("two of three drafted") << 2.0 << true;
    }
    void aDraftReturnOnTheServerHoldsItsUnitsFromARefund()
    {
        QFETCH(double, drafted);
        QFETCH(bool, taken);
        const QString serverId = addSale({kRefundTea + QStringLiteral(":3:0")}, 30.0, true);
        // The draft is put only in the tenant's store. This till knows nothing of it, so its own
        // check lets the refund through and the refusal can come only from the push.
        _tenant->store(QStringLiteral("sales_returns"))
            .create(Json{{"order_id", serverId.toLongLong()},
                         {"status", "draft"},
                         {"items", Json::array({Json{{"product_id", 501}, {"quantity", drafted}, {"unit_price", 10.0}}})}});
        const QString id = result(refunds()->processRefund({teaBack(1, 0)}, std::nullopt, kRefundedSale, RefundReason::other));
        // The stock rises at once, before the server has been asked: 10 + 1 = 11. On a refusal the
        // push has to take that unit out again.
        QCOMPARE(stockOf(kRefundTea), 11.0);
        push();
        QCOMPARE(_tenant->store(QStringLiteral("refunds")).size(), qsizetype(taken ? 1 : 0));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM orders WHERE id = ?"), {id}).size(), size_t(taken ? 1 : 0));
        QCOMPARE(stockOf(kRefundTea), taken ? 11.0 : 10.0);
        if (!taken) {
            // The refund's order is gone but its queue entry stays, marked failed with the
            // server's reason, so the refusal can still be seen.
            const QueryRow parked = single(QStringLiteral("SELECT status, error_message FROM sync_queue WHERE entity_id = ?"), {id});
            QCOMPARE(parked.read<QString>(u"status"), QStringLiteral("failed"));
            QVERIFY2(parked.read<QString>(u"error_message").contains(QStringLiteral("only 0 left to give back")),
                     qPrintable(parked.read<QString>(u"error_message")));
        }
    }

    // A sale the server does not have yet names itself by a placeholder; the refund waits for the
    // sale alone, never for its own order row.
    void refundOfASaleTheServerLacksWaitsForTheSale()
    {
        // Without a server id the sale cannot be named in the path, so its local id stands there
        // between "%LOCAL_" and "%" until the sale has one.
        addSale({kRefundTea + QStringLiteral(":2:0")}, 20.0, false);
        const QString id = result(refunds()->processRefund({teaBack(1, 0)}, std::nullopt, kRefundedSale, RefundReason::other));
        QCOMPARE(single(QStringLiteral("SELECT endpoint FROM sync_queue")).read<QString>(u"endpoint"),
                 QString(QStringLiteral("/order/refund/%LOCAL_") + kRefundedSale + QLatin1Char('%')));
        push();
        // The entry is held back rather than sent or failed: no refund on the server, and the
        // status is still pending.
        QCOMPARE(_tenant->store(QStringLiteral("refunds")).size(), qsizetype(0));
        QCOMPARE(single(QStringLiteral("SELECT status FROM sync_queue")).read<QString>(u"status"), QStringLiteral("pending"));

        // Plays the part of the sale's own upload: the tenant gets the sale and the local row its
        // server id, which is all the refund was waiting for.
        const qint64 serverId = serverSale({kRefundTea + QStringLiteral(":2:0")}, 20.0);
        exec(QStringLiteral("UPDATE orders SET server_id = ?, synced = 1 WHERE id = ?"), {QString::number(serverId), kRefundedSale});
        // Clears the time of the next attempt, so an entry put off by the first push is due now
        // and the test need not move the clock.
        exec(QStringLiteral("UPDATE sync_queue SET next_attempt_at = NULL"));
        push();
        // Exactly one request, under the server's id: the placeholder was filled in, and the
        // refund was sent once.
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/order/refund/") + QString::number(serverId)).size(), 1);
        QCOMPARE(toJsonText(_tenant->store(QStringLiteral("refunds")).records().front()["refund_order_id"]), toJsonText(toJson(id)));
    }

    // Per product, over all the sale's lines and all its refunds.
    void fullyRefundedCountsEveryLineOfAProduct_data()
    {
        // In the first row two teas back equal one line but only half of the product's four, so
        // the sale is not full; a check against a single line would get this wrong. In the last
        // row the teas are all back, but the cup keeps the sale open.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<int>>("refunded"); // teas given back, one refund each
        QTest::addColumn<bool>("full");
        QTest::newRow("two lines of two, two back") << QStringList{kRefundTea + ":2:0", kRefundTea + ":2:0"} << QList<int>{2} << false;
        QTest::newRow("two lines of two, four back") << QStringList{kRefundTea + ":2:0", kRefundTea + ":2:0"} << QList<int>{2, 2} << true;
        QTest::newRow("second refund counts the first") << QStringList{kRefundTea + ":3:0"} << QList<int>{1, 2} << true;
        QTest::newRow("other product still sold") << QStringList{kRefundTea + ":1:0", kRefundCups + ":1:0"} << QList<int>{1} << false;
    }
    void fullyRefundedCountsEveryLineOfAProduct()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, refunded);
        QFETCH(bool, full);
        // The total of 40 need not match the lines: this test looks at quantities and status, not
        // at amounts.
        addSale(lines, 40.0, true);
        QVERIFY(!result(refunds()->isFullyRefunded(kRefundedSale)));
        for (int quantity : refunded)
            result(refunds()->processRefund({teaBack(quantity, 0)}, std::nullopt, kRefundedSale, RefundReason::customerRequest));
        QCOMPARE(result(refunds()->isFullyRefunded(kRefundedSale)), full);
        const QueryRow sale = single(QStringLiteral("SELECT order_status, synced FROM orders WHERE id = ?"), {kRefundedSale});
        QCOMPARE(sale.read<QString>(u"order_status"), full ? QStringLiteral("refunded") : QStringLiteral("completed"));
        // Marking the sale refunded is a local change the server has not seen, so synced drops to
        // 0. A partial refund leaves the sale's row alone and it stays 1.
        QCOMPARE(sale.read<qint64>(u"synced"), qint64(full ? 0 : 1));
        double back = 0;
        for (int quantity : refunded)
            back += quantity;
        QCOMPARE(result(refunds()->getRefundedQuantity(kRefundedSale, kRefundTea)), back);
        // A product with nothing refunded gives 0, whether it is on the sale or not; the rows
        // cover both cases.
        QCOMPARE(result(refunds()->getRefundedQuantity(kRefundedSale, kRefundCups)), 0.0);
        QCOMPARE(result(refunds()->getRefundsForOrder(kRefundedSale)).size(), size_t(refunded.size()));
    }

    // The units a line can still give back: a product's refunded units fill its lines in order.
    void refundableQuantitiesFillLinesInOrder_data()
    {
        // Only whole units can go back, so 2.5 sold leaves 2. With lines of 2 and 2 and 3
        // refunded, the first line takes 2 and has 0 left, the second takes the remaining 1 and
        // has 1 left.
        QTest::addColumn<QList<double>>("sold");
        QTest::addColumn<double>("refunded");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("nothing back") << QList<double>{2.5} << 0.0 << QList<int>{2};
        QTest::newRow("first line used up") << QList<double>{2, 2} << 2.0 << QList<int>{0, 2};
        QTest::newRow("into the second line") << QList<double>{2, 2} << 3.0 << QList<int>{0, 1};
        QTest::newRow("all back") << QList<double>{3} << 3.0 << QList<int>{0};
    }
    void refundableQuantitiesFillLinesInOrder()
    {
        QFETCH(QList<double>, sold);
        QFETCH(double, refunded);
        QFETCH(QList<int>, left);
        std::vector<OrderItem> lines;
        for (double quantity : sold) {
            OrderItem line{};
            line.productId = kRefundTea;
            line.quantity = quantity;
            lines.push_back(line);
        }
        // A pure calculation on the lines and a map from product to refunded units, with no
        // database read. The result has one figure per line, in the order the lines were given.
        const std::vector<int> out = RefundRepository::refundableQuantities(lines, {{kRefundTea, refunded}});
        QCOMPARE(QList<int>(out.begin(), out.end()), left);
    }

    // A line comes back at what was paid for it: its discount taken off, its tax where it came on
    // top, each refund's share rounded from the whole line so the last unit brings it to the cent.
    void refundTakesEachLineAtWhatWasPaid_data()
    {
        // With discount and tax on top: 12.48 - 2.00 + 1.57 = 12.05. Tax inside: 2 * 11.50 - 1.00
        // = 22.00 equals the sale's total, so the 3.00 of tax is not added again.
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("saleTotal");
        QTest::addColumn<QList<int>>("sequence"); // the units of each refund, one after the other
        QTest::addColumn<QList<double>>("amounts");
        QTest::newRow("discount and tax on top") << 1.0 << 12.48 << 2.0 << 1.57 << 12.05 << QList<int>{1} << QList<double>{-12.05};
        QTest::newRow("thirds of a line") << 3.0 << 10.0 << 0.0 << 0.0 << 30.0 << QList<int>{1, 1, 1}
                                          << QList<double>{-10.0, -10.0, -10.0};
        // 3 * 4.00 - 2.00 = 10.00 for three units. Rounded from the whole line, one unit stands at
        // 3.33, two at 6.67 and three at 10.00; each refund is the step between two of these:
        // 3.33, 3.34, 3.33. Rounding each third by itself would give 9.99.
        QTest::newRow("thirds of a discounted line") << 3.0 << 4.0 << 2.0 << 0.0 << 10.0 << QList<int>{1, 1, 1}
                                                     << QList<double>{-3.33, -3.34, -3.33};
        QTest::newRow("tax inside the price") << 2.0 << 11.5 << 1.0 << 3.0 << 22.0 << QList<int>{2} << QList<double>{-22.0};
        // The lines come to more than the sale's stored total: no more than that total goes back.
        QTest::newRow("never past the sale's total") << 1.0 << 10.0 << 0.0 << 0.0 << 9.99 << QList<int>{1} << QList<double>{-9.99};
    }
    void refundTakesEachLineAtWhatWasPaid()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(double, discount);
        QFETCH(double, tax);
        QFETCH(double, saleTotal);
        QFETCH(QList<int>, sequence);
        QFETCH(QList<double>, amounts);
        const QList<int> given = sequence;
        // Written directly because addSale fixes the price at 10 and has no discount. The line id
        // 'line-1' is known this way, so the refund item can name it.
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, synced) VALUES (?, ?, 'completed', 1)"),
             {kRefundedSale, saleTotal});
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, tax, discount) "
                            "VALUES ('line-1', ?, ?, 'Tea', ?, ?, ?, ?)"),
             {kRefundedSale, kRefundTea, quantity, price, tax, discount});
        double paidBack = 0;
        for (qsizetype i = 0; i < given.size(); ++i) {
            // Tax is stored for the whole line but given per unit on the item: 3.00 over two units
            // is 1.50.
            RefundItem item = teaBack(given[i], tax / quantity);
            item.orderItemId = QStringLiteral("line-1");
            item.unitPrice = price;
            const QString id = result(refunds()->processRefund({item}, std::nullopt, kRefundedSale, RefundReason::other));
            const double amount = single(QStringLiteral("SELECT order_amount FROM orders WHERE id = ?"), {id}).read<double>(u"order_amount");
            QCOMPARE(amount, amounts[i]);
            // Refund amounts are negative, so subtracting them adds up what the customer got.
            paidBack -= amount;
        }
        // Every unit back: the customer has what was paid, to the cent, and no more.
        QCOMPARE(Money::fromDouble(paidBack), Money::fromDouble(saleTotal));
    }

    // One figure per line, refunds and returns alike: past what is left is refused with the line
    // and what is left, and nothing is written.
    void refundPastWhatIsLeftIsRefused_data()
    {
        // All three teas are on the return, so nothing is left for a refund, be it approved or
        // still a draft. A product that is not on the sale counts as having 0 left, and the
        // message takes its name from the item.
        QTest::addColumn<QString>("returned");  // "approved" or "draft" for a return of 3 teas before the refund; empty: none
        QTest::addColumn<QString>("refundOf");  // the product asked back
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("message");
        QTest::newRow("more than sold") << QString() << kRefundTea << 4 << QStringLiteral("Tea: only 3 left to give back");
        QTest::newRow("after a full return") << QStringLiteral("approved") << kRefundTea << 1
                                             << QStringLiteral("Tea: only 0 left to give back");
        QTest::newRow("a draft return counts") << QStringLiteral("draft") << kRefundTea << 1
                                               << QStringLiteral("Tea: only 0 left to give back");
        QTest::newRow("not on the sale") << QString() << kRefundCups << 1 << QStringLiteral("Cups: only 0 left to give back");
    }
    void refundPastWhatIsLeftIsRefused()
    {
        QFETCH(QString, returned);
        QFETCH(QString, refundOf);
        QFETCH(int, quantity);
        QFETCH(QString, message);
        addSale({kRefundTea + QStringLiteral(":3:0")}, 30.0, false);
        if (!returned.isEmpty()) {
            ReturnItemInput line{.productId = kRefundTea, .productName = QStringLiteral("Tea"), .quantity = 3, .unitPrice = 10.0};
            const QString returnId = result(_scope->read(returnRepositoryProvider)
                                                ->createSalesReturn({.items = {line}, .orderId = kRefundedSale,
                                                                     .returnDate = QDateTime::currentDateTime()}));
            if (returned == QLatin1String("approved"))
                finish(_scope->read(returnRepositoryProvider)->approveSalesReturn(returnId));
        }
        // Taken after the return, so that anything the return did to the stock is not put down to
        // the refund.
        const double stockBefore = stockOf(kRefundTea);
        RefundItem item = teaBack(quantity, 0);
        item.productId = refundOf;
        item.productName = refundOf == kRefundTea ? QStringLiteral("Tea") : QStringLiteral("Cups");
        // outcome() keeps the failure and its message for the checks below, where result() is used
        // for calls that are meant to succeed.
        const auto o = outcome(refunds()->processRefund({item}, std::nullopt, kRefundedSale, RefundReason::other));
        QVERIFY(o.failed());
        QCOMPARE(o.message, message);
        QCOMPARE(stockOf(kRefundTea), stockBefore);
        // The sale is itself a row in orders and the return may have queued entries of its own, so
        // both checks pick out the refund's rows: by the "refund:" prefix and by the entity type.
        QCOMPARE(rows(QStringLiteral("SELECT id FROM orders WHERE customer_id LIKE 'refund:%'")).size(), size_t(0));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = 'refund'")).size(), size_t(0));
    }

    // The server stores a refund and its answer is lost on the way back (as it is when the device
    // is killed before it marks the entry sent): the retry, alone or beside another refund in one
    // batch, is the same refund, and the customer is given the money back once.
    void refundReachesTheServerOnceWhenItsAnswerIsLost_data()
    {
        // Covers each pairing of first try and retry, because the refund has to be known again
        // even when it comes back by the other route.
        QTest::addColumn<bool>("lostInBatch");
        QTest::addColumn<bool>("retriedInBatch");
        QTest::newRow("in a batch, retried in a batch") << true << true;
        QTest::newRow("in a batch, retried alone") << true << false;
        QTest::newRow("alone, retried in a batch") << false << true;
        QTest::newRow("alone, retried alone") << false << false;
    }
    void refundReachesTheServerOnceWhenItsAnswerIsLost()
    {
        QFETCH(bool, lostInBatch);
        QFETCH(bool, retriedInBatch);
        // Two sales: the give-backs of one sale reach the server one after the other, those of two
        // sales go together.
        const QString otherSale = QStringLiteral("5a1e0000-0000-4000-8000-000000000002");
        addSale({kRefundTea + QStringLiteral(":3:0")}, 30.0, true);
        addSale({kRefundTea + QStringLiteral(":3:0")}, 30.0, true, otherSale);
        std::shared_ptr<SyncEngine> engine = _scope->read(syncEngineProvider);
        // Two refunds queued together go out in one batch; one alone goes by itself.
        const auto refundOne = [this](const QString &sale) {
            return result(refunds()->processRefund({teaBack(1, 0)}, std::nullopt, sale, RefundReason::other));
        };
        QStringList made{refundOne(kRefundedSale)};
        if (lostInBatch)
            made << refundOne(otherSale);
        // The tenant carries out the next matching request and then drops the connection without
        // an answer. The path must match the way the refund travels: the batch endpoint for two
        // entries, the refund's own for one, with a wildcard for the sale's server id.
        _tenant->failNext(InjectedFailure::dropAfterHandling(),
                          lostInBatch ? QStringLiteral("/api/v1/sync/batch") : QStringLiteral("/api/v1/order/refund/*"));
        push();
        // The state the test is after: the server holds each refund, while no entry here is marked
        // completed, so the next push sends them again.
        QCOMPARE(_tenant->store(QStringLiteral("refunds")).size(), qsizetype(made.size()));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM sync_queue WHERE status = 'completed'")).size(), size_t(0));

        // A batch needs two entries, so a refund that was lost alone gets company before the
        // retry. If two were lost in a batch, they are already there.
        if (retriedInBatch && !lostInBatch)
            made << refundOne(otherSale);
        // Set only for the second push. With batches off, two waiting refunds go out one by one,
        // which gives the "retried alone" case after a lost batch.
        engine->batchEnabled = retriedInBatch;
        exec(QStringLiteral("UPDATE sync_queue SET next_attempt_at = NULL"));
        push();

        // One batch request for each push that was meant to use one, so 0, 1 or 2 in all. This
        // proves the refunds took the route the data row names.
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/sync/batch")).size(), int(lostInBatch) + int(retriedInBatch));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM sync_queue WHERE status <> 'completed'")).size(), size_t(0));
        QStringList onServer;
        for (const Json &refund : _tenant->store(QStringLiteral("refunds")).records())
            onServer << jsonString(refund["refund_order_id"]);
        // Sorted on both sides since the order of arrival does not matter. The lists are compared
        // whole, so a refund stored twice fails as surely as one missing.
        onServer.sort();
        made.sort();
        QCOMPARE(onServer, made);
    }

    // The sale's own row is the single order left, and the queue stays empty. An empty list is
    // refused with a message instead of making a refund of zero.
    void emptyRefundIsRefusedAndWritesNothing()
    {
        addSale({kRefundTea + QStringLiteral(":2:0")}, 20.0, true);
        const auto o = outcome(refunds()->processRefund({}, std::nullopt, kRefundedSale, RefundReason::other));
        QVERIFY(o.failed());
        QCOMPARE(o.message, QStringLiteral("At least one item is required for a refund"));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM orders")).size(), size_t(1));
        QVERIFY(rows(QStringLiteral("SELECT id FROM sync_queue")).empty());
    }

    // A queue that cannot take the request takes the whole refund back with it.
    void failedQueueEntryRollsTheRefundBack()
    {
        addSale({kRefundTea + QStringLiteral(":2:0")}, 20.0, true);
        // Created after the sale is stored. ABORT undoes only the statement that fired the
        // trigger, so the order, lines and stock written earlier disappear only if they share a
        // transaction with the queue entry; that is what the checks below prove.
        exec(QStringLiteral("CREATE TRIGGER no_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue is full'); END"));
        const auto o = outcome(refunds()->processRefund({teaBack(2, 0)}, std::nullopt, kRefundedSale, RefundReason::other));
        QVERIFY(o.failed());
        QVERIFY2(o.message.contains(QStringLiteral("queue is full")), qPrintable(o.message));
        // One order and one line are the sale's own. Both units were asked back, so without the
        // rollback the stock would read 12 and the sale would be marked refunded.
        QCOMPARE(rows(QStringLiteral("SELECT id FROM orders")).size(), size_t(1));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM order_items")).size(), size_t(1));
        QCOMPARE(stockOf(kRefundTea), 10.0);
        QCOMPARE(single(QStringLiteral("SELECT order_status FROM orders")).read<QString>(u"order_status"), QStringLiteral("completed"));
    }
};

// The .moc file is included after the class because a Q_OBJECT class declared in a .cpp needs its
// generated code in the same translation unit.
VELMORA_TEST_GUILESS_MAIN(RefundRepositoryTest)
#include "tst_refund_repository.moc"
