// The catalogue pulls against the fake tenant on 127.0.0.1 and a real database file: products paged
// to the server's total, matched to the rows made here, their stock kept while an unsynced sale
// holds it, and duplicates merged with every reference; variants that wait for their product; the
// category tree with its links and the purge of roots; unit conversions behind the HTML guard; and
// the tax list with its adoption by name and rate.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/entities/product_merge.h"
#include "core/sync/engine/sync_providers.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

constexpr int kSlowMs = 30000;

namespace {

const QString kProductList = QStringLiteral("/api/v1/product/list");

QString text(const Json &value)
{
    return value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
}

} // namespace

class CataloguePullTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    std::shared_ptr<EntityPullService> service()
    {
        return std::dynamic_pointer_cast<EntityPullService>(_scope->read(dataSyncServiceProvider));
    }
    void exec(const QString &sql, SqlArgs args = {}) { finish(_db->customStatement(sql, std::move(args))); }
    QStringList column(const QString &sql, SqlArgs args = {})
    {
        QStringList out;
        for (const QueryRow &row : result(_db->customSelect(sql, std::move(args)).get()))
            out << (row.at(0).isNull() ? QStringLiteral("<null>") : row.at(0).isText() ? row.at(0).text() : row.at(0).toSqlLiteral());
        return out;
    }
    std::optional<QString> cursor(const QString &key) { return _env->preferences().string(QStringLiteral("sync_ts_") + key); }
    void setCursor(const QString &key, const QString &value)
    {
        QVERIFY(QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_") + key, value)));
    }
    void product(const QString &id, const std::optional<QString> &serverId, const QString &name, const QString &code,
                 double quantity = 0.0)
    {
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, code, selling_price, quantity) VALUES (?, ?, ?, ?, 1.0, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), name, code, quantity});
    }
    void orderWithLine(const QString &orderId, bool synced, const QString &productId, const std::optional<QString> &variantId = {})
    {
        exec(QStringLiteral("INSERT OR IGNORE INTO orders (id, order_amount, synced) VALUES (?, 10.0, ?)"), {orderId, qint64(synced ? 1 : 0)});
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, quantity, price) "
                            "VALUES (?, ?, ?, ?, 'x', 1.0, 1.0)"),
             {QString(orderId + QStringLiteral("-line-") + productId), orderId, productId, variantId ? SqlValue(*variantId) : SqlValue()});
    }
    void queue(const QString &type, const QString &entityId, const QString &operation, const QString &payload,
               const QString &status = QStringLiteral("pending"))
    {
        exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                            "VALUES (?, ?, ?, ?, '/x', 'POST', ?)"),
             {type, entityId, operation, payload, status});
    }
    void pull(QCoro::Task<void> task)
    {
        const auto o = outcome(std::move(task));
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _tenant->addEntity({.store = "products", .path = "/product/list", .listKey = "products", .entityTypes = {"product"}});
        _tenant->addEntity({.store = "product_variants", .path = "/product-variant/list", .listKey = "variants"});
        _tenant->addEntity({.store = "categories", .path = "/category/list", .listKey = "categories"});
        _tenant->addEntity({.store = "units", .path = "/unit/list", .listKey = "units"});
        _tenant->addEntity({.store = "tax_configurations", .path = "/tax-configurations", .listKey = ""});
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>())),
        });
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), QStringLiteral("tok")));
        _db = _scope->read(appDatabaseProvider);
    }

    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    // ---- products ----

    void productsArePagedUntilTheServersTotal()
    {
        for (int i = 0; i < 450; ++i)
            _tenant->store("products").create({{"name", QStringLiteral("P%1").arg(i).toStdString()}, {"selling_price", 2.5}});

        pull(service()->syncProducts());

        QStringList offsets;
        for (const RecordedRequest &r : _tenant->requestsTo(kProductList)) {
            QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
            QVERIFY(!r.query.hasQueryItem(QStringLiteral("updated_since")));
            offsets << r.query.queryItemValue(QStringLiteral("offset"));
        }
        QCOMPARE(offsets, (QStringList{"1", "2", "3"}));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products WHERE server_id IS NOT NULL AND synced = 1")), QStringList{"450"});
        const auto newest = _tenant->store("products").records().back()["updated_at"];
        QCOMPARE(cursor(QStringLiteral("products")), std::optional<QString>(text(newest)));

        // The next pull asks only for what changed since.
        _tenant->clearRequests();
        pull(service()->syncProducts());
        QCOMPARE(_tenant->requestsTo(kProductList).size(), 1);
        QCOMPARE(_tenant->requestsTo(kProductList).first().query.queryItemValue(QStringLiteral("updated_since"), QUrl::FullyDecoded), text(newest));
    }

    // The quantity of a product a sale not yet on the server holds is the device's; every other
    // column follows the server. The queue says what is not on the server yet: a sale whose flag a
    // refund cleared after it was sent holds nothing.
    void aProductOnAnUnsyncedOrderKeepsItsQuantity_data()
    {
        QTest::addColumn<QString>("entryStatus"); // of the sale's queue entry; empty: none
        QTest::addColumn<bool>("orderSynced");
        QTest::addColumn<QString>("quantity");

        QTest::newRow("sale waiting in the queue") << "pending" << false << "7.0";
        QTest::newRow("sale whose push failed, to be retried") << "failed" << false << "7.0";
        QTest::newRow("sale sent, its flag cleared since") << "completed" << false << "50.0";
        QTest::newRow("synced sale") << "" << true << "50.0";
    }

    void aProductOnAnUnsyncedOrderKeepsItsQuantity()
    {
        QFETCH(QString, entryStatus);
        QFETCH(bool, orderSynced);
        QFETCH(QString, quantity);
        const bool held = quantity == QLatin1String("7.0");

        const Json record = _tenant->store("products").create({{"name", "Tea"}, {"quantity", 50}, {"selling_price", 9}});
        product(QStringLiteral("p-tea"), text(record["id"]), QStringLiteral("Tea (old)"), QString(), 7.0);
        orderWithLine(QStringLiteral("o-1"), orderSynced, QStringLiteral("p-tea"));
        if (!entryStatus.isEmpty())
            queue(QStringLiteral("order"), QStringLiteral("o-1"), QStringLiteral("create"), QStringLiteral("{}"), entryStatus);

        DebugLogCapture capture;
        pull(service()->syncProducts());

        QCOMPARE(column(QStringLiteral("SELECT quantity || ' ' || selling_price || ' ' || name FROM products WHERE id = 'p-tea'")),
                 QStringList{quantity + QStringLiteral(" 9.0 Tea")});
        QCOMPARE(capture.contains(QStringLiteral("DataSyncService: protecting stock for 1 products with pending offline orders")), held);

        // Once the sale has gone, the next pull brings the server's figure, though the product
        // did not change on the server since: the cursor did not pass it.
        exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        exec(QStringLiteral("UPDATE orders SET synced = 1"));
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT quantity || '' FROM products WHERE id = 'p-tea'")), QStringList{QStringLiteral("50.0")});
    }

    // A sale on its way to the server holds its products' stock too: the server's figure already
    // holds the sale, which the device is about to take off its own. The figure comes with the
    // next pull once the sale is stored, though the product did not change on the server since.
    void aProductOfASaleUnderWayKeepsItsQuantity()
    {
        const Json record = _tenant->store("products").create({{"name", "Tea"}, {"quantity", 48}, {"selling_price", 9}});
        product(QStringLiteral("p-tea"), text(record["id"]), QStringLiteral("Tea"), QString(), 50.0);
        {
            const StockInFlight::Claim sale = _db->stockInFlight().claim({QStringLiteral("p-tea")});
            pull(service()->syncProducts());
            QCOMPARE(column(QStringLiteral("SELECT quantity || ' ' || selling_price FROM products WHERE id = 'p-tea'")),
                     QStringList{QStringLiteral("50.0 9.0")});
            exec(QStringLiteral("UPDATE products SET quantity = quantity - 2 WHERE id = 'p-tea'"));
        }
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT quantity || '' FROM products WHERE id = 'p-tea'")), QStringList{QStringLiteral("48.0")});
    }

    // How a server product finds its row: a product made here by code, else by name; a row that
    // has a server id is never taken over.
    void aServerProductAdoptsTheRowMadeHere_data()
    {
        QTest::addColumn<QString>("localServerId"); // empty: made here
        QTest::addColumn<QString>("localCode");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<bool>("adopted");

        QTest::newRow("by code") << "" << "C-1" << "Other name" << true;
        QTest::newRow("by name") << "" << "" << "Green tea" << true;
        QTest::newRow("linked elsewhere") << "77" << "C-1" << "Green tea" << false;
    }

    void aServerProductAdoptsTheRowMadeHere()
    {
        QFETCH(QString, localServerId);
        QFETCH(QString, localCode);
        QFETCH(QString, localName);
        QFETCH(bool, adopted);

        const Json record = _tenant->store("products").create({{"name", "Green tea"}, {"product_code", "C-1"}, {"selling_price", 3}});
        product(QStringLiteral("p-here"), localServerId.isEmpty() ? std::nullopt : std::optional<QString>(localServerId), localName,
                localCode);
        // The pull from scratch would purge a linked row the server does not list; a cursor keeps it.
        if (!localServerId.isEmpty())
            setCursor(QStringLiteral("products"), QStringLiteral("2000-01-01"));

        pull(service()->syncProducts());

        const QString serverId = text(record["id"]);
        QCOMPARE(column(QStringLiteral("SELECT id FROM products WHERE server_id = ?"), {serverId}),
                 QStringList{adopted ? QStringLiteral("p-here") : column(QStringLiteral("SELECT id FROM products WHERE id <> 'p-here'")).value(0)});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products")), QStringList{adopted ? "1" : "2"});
    }

    // A cached id whose row has gone since is not the end of the product: the pull finds the row
    // that carries its server id now, else stores it again, instead of updating nothing.
    void aStaleCacheEntryFallsThrough_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("localId"); // empty: a new one

        QTest::newRow("row deleted here") << "DELETE FROM products" << "";
        QTest::newRow("row given another id") << "UPDATE products SET id = 'p-moved'" << "p-moved";
    }

    void aStaleCacheEntryFallsThrough()
    {
        QFETCH(QString, change);
        QFETCH(QString, localId);
        const Json record = _tenant->store("products").create({{"name", "Rice"}, {"selling_price", 4}});
        pull(service()->syncProducts());
        const QString firstId = column(QStringLiteral("SELECT id FROM products")).value(0);
        exec(change);
        _tenant->store("products").update(record["id"].get<qint64>(), {{"selling_price", 5}});

        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT server_id || ' ' || selling_price FROM products")),
                 QStringList{text(record["id"]) + QStringLiteral(" 5.0")});
        const QString nowId = column(QStringLiteral("SELECT id FROM products")).value(0);
        if (localId.isEmpty())
            QVERIFY(nowId != firstId);
        else
            QCOMPARE(nowId, localId);
    }

    // "unit_type" names a local unit; a name no unit has leaves the product's unit as it was.
    void theUnitIsTakenByName()
    {
        exec(QStringLiteral("INSERT INTO units (id, name) VALUES ('u-box', 'Box'), ('u-piece', 'Piece')"));
        const Json box = _tenant->store("products").create({{"name", "Boxed"}, {"unit_type", "Box"}});
        _tenant->store("products").create({{"name", "Single"}, {"unit_type", "Piece"}});
        _tenant->store("products").create({{"name", "Crated"}, {"unit_type", "Crate"}});
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT name || ' ' || COALESCE(unit_id, '-') FROM products ORDER BY name")),
                 (QStringList{"Boxed u-box", "Crated -", "Single u-piece"}));

        _tenant->store("products").update(box["id"].get<qint64>(), {{"unit_type", "Crate"}, {"selling_price", 3}});
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT COALESCE(unit_id, '-') || ' ' || selling_price FROM products WHERE name = 'Boxed'")),
                 QStringList{"u-box 3.0"});
    }

    // A product is written by one statement: one that is refused takes back all it did (here a
    // trigger's write before the refusal), and the products after it on the page are stored.
    void aRefusedProductLeavesNothingOfItself()
    {
        exec(QStringLiteral("CREATE TABLE written_by_trigger (name TEXT)"));
        exec(QStringLiteral("CREATE TRIGGER refuse_bad AFTER INSERT ON products WHEN new.name = 'Bad' BEGIN "
                            "INSERT INTO written_by_trigger VALUES (new.name); SELECT RAISE(ABORT, 'refused here'); END"));
        for (const char *name : {"First", "Bad", "Good"})
            _tenant->store("products").create({{"name", name}, {"selling_price", 1}});

        DebugLogCapture capture;
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT name FROM products ORDER BY name")), (QStringList{"First", "Good"}));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM written_by_trigger")), QStringList{"0"});
        QVERIFY(capture.contains(QStringLiteral("DataSync: products sync complete (2 upserted)")));
    }

    // A product that cannot be stored holds the cursor below its own time, so the next pull asks
    // for it again; the products after it are stored all the same.
    void aFailedProductHoldsTheCursor()
    {
        const Json bad = _tenant->store("products").create({{"name", "Bad"}, {"item_type", 5}});
        const Json good = _tenant->store("products").create({{"name", "Good"}, {"selling_price", 1}});

        DebugLogCapture capture;
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT name FROM products")), QStringList{"Good"});
        // No product came before it: the next pull asks for everything again.
        QCOMPARE(cursor(QStringLiteral("products")), std::nullopt);
        QVERIFY(capture.contains(QStringLiteral("DataSync: products sync complete (1 upserted)")));
        QVERIFY(text(good["updated_at"]) > text(bad["updated_at"]));
    }

    // The server lists what changed after the cursor: a product that could not be stored comes
    // again with the next pull, though nothing of it changed on the server.
    void aFailedProductComesBackWithTheNextPull()
    {
        const Json first = _tenant->store("products").create({{"name", "First"}, {"selling_price", 1}});
        const Json refused = _tenant->store("products").create({{"name", "Refused"}, {"selling_price", 1}});
        const Json last = _tenant->store("products").create({{"name", "Last"}, {"selling_price", 1}});
        exec(QStringLiteral("CREATE TRIGGER refuse_product BEFORE INSERT ON products WHEN NEW.name = 'Refused' "
                            "BEGIN SELECT RAISE(ABORT, 'refused here'); END"));

        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT name FROM products ORDER BY name")), (QStringList{"First", "Last"}));
        QCOMPARE(cursor(QStringLiteral("products")), std::optional<QString>(text(first["updated_at"])));

        exec(QStringLiteral("DROP TRIGGER refuse_product"));
        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT name FROM products ORDER BY name")), (QStringList{"First", "Last", "Refused"}));
        QCOMPARE(cursor(QStringLiteral("products")), std::optional<QString>(text(last["updated_at"])));
        QVERIFY(text(last["updated_at"]) > text(refused["updated_at"]));
    }

    // A server product takes over the product made here with its name, one product made here for
    // one server product: a second server product of that name is a product of its own.
    void aProductMadeHereIsAdoptedOnce()
    {
        product(QStringLiteral("p-one"), std::nullopt, QStringLiteral("Mint"), QString());
        product(QStringLiteral("p-two"), std::nullopt, QStringLiteral("Mint"), QString());
        product(QStringLiteral("p-other"), std::nullopt, QStringLiteral("Sage"), QStringLiteral("S-1"));
        const Json a = _tenant->store("products").create({{"name", "Mint"}, {"selling_price", 1}});
        const Json b = _tenant->store("products").create({{"name", "Mint"}, {"selling_price", 1}});
        const Json c = _tenant->store("products").create({{"name", "Mint"}, {"selling_price", 1}});
        const Json d = _tenant->store("products").create({{"name", "Other name"}, {"product_code", "S-1"}});

        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT id FROM products WHERE server_id = ?"), {text(a["id"])}), QStringList{"p-one"});
        QCOMPARE(column(QStringLiteral("SELECT id FROM products WHERE server_id = ?"), {text(b["id"])}), QStringList{"p-two"});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products WHERE server_id = ? AND id NOT LIKE 'p-%'"), {text(c["id"])}),
                 QStringList{"1"});
        QCOMPARE(column(QStringLiteral("SELECT id FROM products WHERE server_id = ?"), {text(d["id"])}), QStringList{"p-other"});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products")), QStringList{"4"});
    }

    // Rows the server no longer lists go on a pull from scratch, but only once the whole list has
    // come: a server that sends its first page again leaves the list incomplete.
    void unlistedProductsGoOnlyWithTheWholeList_data()
    {
        QTest::addColumn<bool>("secondPageRepeats");
        QTest::addColumn<bool>("purged");

        QTest::newRow("whole list") << false << true;
        QTest::newRow("page repeated") << true << false;
    }

    void unlistedProductsGoOnlyWithTheWholeList()
    {
        QFETCH(bool, secondPageRepeats);
        QFETCH(bool, purged);

        Json page = Json::array();
        for (int i = 0; i < 200; ++i)
            page.push_back(Json{{"id", 5000 + i}, {"name", QStringLiteral("P%1").arg(i).toStdString()}, {"updated_at", "2026-02-01"}});
        _tenant->onHandler("GET", kProductList, [page, secondPageRepeats](const RecordedRequest &r) {
            const bool first = r.query.queryItemValue(QStringLiteral("offset")) == QLatin1String("1");
            return ScriptedResponse::json(200, Json{{"products", first || secondPageRepeats ? page : Json::array()}});
        });
        product(QStringLiteral("p-gone"), QStringLiteral("999"), QStringLiteral("Gone"), QString());
        product(QStringLiteral("p-local"), std::nullopt, QStringLiteral("Made here"), QString());

        pull(service()->syncProducts());
        QCOMPARE(_tenant->requestsTo(kProductList).size(), 2);
        QCOMPARE(column(QStringLiteral("SELECT id FROM products WHERE id IN ('p-gone', 'p-local') ORDER BY id")),
                 (purged ? QStringList{"p-local"} : QStringList{"p-gone", "p-local"}));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products WHERE server_id IS NOT NULL")), QStringList{QString::number(purged ? 200 : 201)});
    }

    // A product pushed from this device while a pull from scratch reads the list gets its server
    // id meanwhile: the list may predate it, so the purge keeps it.
    void aProductLinkedWhileTheListIsReadStays()
    {
        _tenant->onHandler("GET", kProductList, [this](const RecordedRequest &) {
            QTimer::singleShot(20, [this] { product(QStringLiteral("p-new"), QStringLiteral("7001"), QStringLiteral("Pushed meanwhile"), QString()); });
            return ScriptedResponse::json(200, Json{{"products", Json::array({Json{{"id", 5000}, {"name", "Listed"}, {"updated_at", "2026-02-01"}}})}}, 300);
        });
        product(QStringLiteral("p-gone"), QStringLiteral("999"), QStringLiteral("Gone"), QString());

        pull(service()->syncProducts());
        QCOMPARE(column(QStringLiteral("SELECT id FROM products WHERE id IN ('p-gone', 'p-new') ORDER BY id")), QStringList{"p-new"});
    }

    // ---- the duplicate merge ----

    // A product made here that the server holds under the same code is folded into the server's:
    // every line, batch, stock row and queued payload that named it names the server's product, and
    // its queued create is settled instead of making a second copy on the server.
    void aProductMadeHereMergesIntoTheServersWithEveryReference()
    {
        const Json record = _tenant->store("products").create({{"name", "Tea"}, {"product_code", "T-1"}, {"selling_price", 9}});
        product(QStringLiteral("p-server"), text(record["id"]), QStringLiteral("Tea"), QStringLiteral("T-1"), 3.0);
        product(QStringLiteral("p-here"), std::nullopt, QStringLiteral("Tea (here)"), QStringLiteral("T-1"), 5.0);
        orderWithLine(QStringLiteral("o-1"), true, QStringLiteral("p-here"));
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name) VALUES ('v-1', 'p-here', 'Red')"));
        exec(QStringLiteral("INSERT INTO product_batches (id, product_id) VALUES ('b-1', 'p-here')"));
        exec(QStringLiteral("INSERT INTO stock_transfer_items (id, stock_transfer_id, product_id, quantity) VALUES ('sti-1', 'st', 'p-here', 1)"));
        exec(QStringLiteral("INSERT INTO opening_inventory_items (id, opening_inventory_id, product_id) VALUES ('oii-1', 'oi', 'p-here')"));
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES ('ws-1', 'w1', 'p-here', 5)"));
        queue(QStringLiteral("product"), QStringLiteral("p-here"), QStringLiteral("create"), R"j({"name":"Tea (here)"})j");
        queue(QStringLiteral("order"), QStringLiteral("o-2"), QStringLiteral("create"), R"({"items":[{"product_id":"p-here"}]})");
        setCursor(QStringLiteral("products"), QStringLiteral("2000-01-01"));

        DebugLogCapture capture;
        pull(service()->syncProducts());

        QCOMPARE(column(QStringLiteral("SELECT id FROM products")), QStringList{"p-server"});
        for (const char *table : {"order_items", "product_variants", "product_batches", "stock_transfer_items", "opening_inventory_items",
                                  "warehouse_stocks"})
            QVERIFY2(column(QStringLiteral("SELECT product_id FROM ") + QLatin1String(table)) == QStringList{"p-server"}, table);
        QCOMPARE(column(QStringLiteral("SELECT entity_type || ' ' || status || ' ' || payload FROM sync_queue ORDER BY id")),
                 (QStringList{R"j(product completed {"name":"Tea (here)"})j", R"(order pending {"items":[{"product_id":"p-server"}]})"}));
        // The server's product keeps its own price; the pull's update then writes the server's quantity.
        QCOMPARE(column(QStringLiteral("SELECT '' || selling_price FROM products")), QStringList{"9.0"});
        QVERIFY(capture.contains(QStringLiteral("DataSync: merged duplicate product p-here → p-server (code=T-1)")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: reconcileProductDuplicates merged 1 row(s)")));
    }

    // Rows sharing a server id (a file from before the unique index) fold into the one changed last.
    void rowsSharingAServerIdFoldIntoTheLatest()
    {
        exec(QStringLiteral("DROP INDEX IF EXISTS uq_products_server_id"));
        for (const auto &[id, at] : {std::pair{"p-10", 10}, std::pair{"p-12", 12}, std::pair{"p-11", 11}})
            exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, updated_at) VALUES (?, '42', 'X', 1.0, ?)"),
                 {QString::fromLatin1(id), qint64(at) * 3600});
        orderWithLine(QStringLiteral("o-1"), true, QStringLiteral("p-10"));
        orderWithLine(QStringLiteral("o-2"), true, QStringLiteral("p-11"));

        QCOMPARE(result(ProductMerge::reconcileProductDuplicates(*_db)), 2);
        QCOMPARE(column(QStringLiteral("SELECT id FROM products")), QStringList{"p-12"});
        QCOMPARE(column(QStringLiteral("SELECT DISTINCT product_id FROM order_items")), QStringList{"p-12"});
    }

    // ---- variants ----

    // A variant whose product is not here yet waits: the rows around it are stored and the cursor
    // stops below its time, so that the next pull brings it again once its product has come.
    void aVariantWaitingForItsProductHoldsTheCursor()
    {
        const Json tea = _tenant->store("products").create({{"name", "Tea"}, {"selling_price", 1}});
        pull(service()->syncProducts());
        // The server's next product is the one the waiting variant belongs to.
        const qint64 lateProduct = tea["id"].get<qint64>() + 1;
        const Json first = _tenant->store("product_variants").create({{"product_id", tea["id"]}, {"name", "Small"}});
        const Json waiting = _tenant->store("product_variants").create({{"product_id", lateProduct}, {"name", "Lost"}});
        const Json last = _tenant->store("product_variants").create({{"product_id", text(tea["id"]).toStdString()}, {"name", "Large"}});

        DebugLogCapture capture;
        pull(service()->syncProductVariants());
        QCOMPARE(column(QStringLiteral("SELECT name FROM product_variants ORDER BY name")), (QStringList{"Large", "Small"}));
        QCOMPARE(cursor(QStringLiteral("product_variants")), std::optional<QString>(text(first["updated_at"])));
        QVERIFY(capture.contains(QStringLiteral("DataSync: variant ") + text(waiting["id"]) + QStringLiteral(" skipped - parent product ")
                                 + QString::number(lateProduct) + QStringLiteral(" not found")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 2/3 product variants (1 pinned)")));
        QVERIFY(text(last["updated_at"]) > text(waiting["updated_at"]) && text(waiting["updated_at"]) > text(first["updated_at"]));

        const Json late = _tenant->store("products").create({{"name", "Late"}, {"selling_price", 1}});
        QCOMPARE(late["id"].get<qint64>(), lateProduct);
        pull(service()->syncProducts());
        pull(service()->syncProductVariants());
        QCOMPARE(column(QStringLiteral("SELECT name FROM product_variants ORDER BY name")), (QStringList{"Large", "Lost", "Small"}));
        QCOMPARE(cursor(QStringLiteral("product_variants")), std::optional<QString>(text(last["updated_at"])));
    }

    // A variant sold at the till while a pull runs keeps the device's figure until the sale is
    // stored, as a plain product does.
    void aVariantOfASaleUnderWayKeepsItsQuantity()
    {
        const Json tea = _tenant->store("products").create({{"name", "Tea"}, {"selling_price", 1}});
        pull(service()->syncProducts());
        const QString teaId = column(QStringLiteral("SELECT id FROM products")).value(0);
        const Json red = _tenant->store("product_variants").create({{"product_id", tea["id"]}, {"name", "Red"}, {"quantity", 18}, {"status", 1}});
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity, server_id) VALUES ('v-red', ?, 'Red', 20, ?)"),
             {teaId, text(red["id"])});
        {
            const StockInFlight::Claim sale = _db->stockInFlight().claim({QStringLiteral("v-red")});
            pull(service()->syncProductVariants());
            QCOMPARE(column(QStringLiteral("SELECT quantity || '' FROM product_variants WHERE id = 'v-red'")), QStringList{"20.0"});
            exec(QStringLiteral("UPDATE product_variants SET quantity = quantity - 2 WHERE id = 'v-red'"));
        }
        QCOMPARE(column(QStringLiteral("SELECT quantity || '' FROM product_variants WHERE id = 'v-red'")), QStringList{"18.0"});
    }

    // A server variant takes over the variant made here for its product and name; a second one made
    // here with the same product and name is merged into it with its sale lines, stock and queued
    // create. The stock an unsynced sale holds stays.
    void aVariantMadeHereIsAdoptedAndItsTwinMerged()
    {
        const Json tea = _tenant->store("products").create({{"name", "Tea"}, {"selling_price", 1}});
        pull(service()->syncProducts());
        const QString teaId = column(QStringLiteral("SELECT id FROM products")).value(0);
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity) VALUES ('v-twin', ?, 'Red', 1), "
                            "('v-here', ?, 'Red', 4)"),
             {teaId, teaId});
        orderWithLine(QStringLiteral("o-1"), false, teaId, QStringLiteral("v-here"));
        queue(QStringLiteral("order"), QStringLiteral("o-1"), QStringLiteral("create"), QStringLiteral("{}"));
        orderWithLine(QStringLiteral("o-2"), true, QStringLiteral("x"), QStringLiteral("v-twin"));
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) VALUES ('ws-1', 'w1', ?, 'v-twin', 1)"),
             {teaId});
        queue(QStringLiteral("product_variant"), QStringLiteral("v-twin"), QStringLiteral("create"), R"({"name":"Red"})");
        const Json red = _tenant->store("product_variants").create({{"product_id", tea["id"]}, {"name", "Red"}, {"quantity", 20}, {"status", 1}});

        DebugLogCapture capture;
        pull(service()->syncProductVariants());
        QCOMPARE(column(QStringLiteral("SELECT id || ' ' || server_id || ' ' || quantity || ' ' || active FROM product_variants")),
                 QStringList{QStringLiteral("v-here ") + text(red["id"]) + QStringLiteral(" 5.0 1")});
        QCOMPARE(column(QStringLiteral("SELECT DISTINCT variant_id FROM order_items")), QStringList{"v-here"});
        QCOMPARE(column(QStringLiteral("SELECT variant_id FROM warehouse_stocks")), QStringList{"v-here"});
        QCOMPARE(column(QStringLiteral("SELECT status FROM sync_queue WHERE entity_type = 'product_variant'")), QStringList{"completed"});
        QVERIFY(capture.contains(QStringLiteral("DataSync: cleaned 1 orphan variant duplicates")));
    }

    // ---- categories ----

    // Links are set once the whole list is stored; on a pull from scratch the roots the server no
    // longer lists go with their direct children, and those made here stay. The subcategories of
    // each root are then moved under it.
    void categoryLinksAndTheRootPurge_data()
    {
        QTest::addColumn<bool>("fromScratch");
        QTest::newRow("from scratch") << true;
        QTest::newRow("with a cursor") << false;
    }

    void categoryLinksAndTheRootPurge()
    {
        QFETCH(bool, fromScratch);

        EntityStore &categories = _tenant->store("categories");
        const Json drinks = categories.create({{"name", Json{{"en", "Drinks"}, {"ar", "مشروبات"}}}, {"position", "2"}});
        const Json tea = categories.create({{"name", "Tea"}, {"parent_id", drinks["id"]}});
        const Json loose = categories.create({{"name", "Loose"}, {"parent_id", "0"}});
        categories.update(drinks["id"].get<qint64>(), {{"image", "d.png"}}); // the parent now comes after its child
        exec(QStringLiteral("INSERT INTO categories (id, server_id, name) VALUES ('c-old', '900', 'Old root'), ('c-here', NULL, 'Made here')"));
        exec(QStringLiteral("INSERT INTO categories (id, server_id, name, parent_id) VALUES ('c-old-child', '901', 'Old child', 'c-old'), "
                            "('c-old-grandchild', '902', 'Grandchild', 'c-old-child')"));
        if (!fromScratch)
            setCursor(QStringLiteral("categories"), QStringLiteral("2000-01-01"));
        _tenant->route("GET", QStringLiteral("/sub/category/list"), [drinks](const RecordedRequest &r) {
            if (r.query.queryItemValue(QStringLiteral("category_id")) != text(drinks["id"]))
                return ScriptedResponse::json(200, Json{{"subCategories", Json::array()}});
            return ScriptedResponse::json(200, Json{{"subCategories", Json::array({Json{{"id", 1500}, {"name", "Herbal"}}})}});
        });

        pull(service()->syncCategories());
        pull(service()->syncSubcategories());

        const auto idOf = [this](const Json &record) {
            return column(QStringLiteral("SELECT id FROM categories WHERE server_id = ?"), {text(record["id"])}).value(0);
        };
        const QString drinksId = idOf(drinks);
        QCOMPARE(column(QStringLiteral("SELECT name || '/' || name_ar || '/' || image || '/' || sort_order FROM categories WHERE id = ?"), {drinksId}),
                 QStringList{QStringLiteral("Drinks/مشروبات/d.png/2")});
        QCOMPARE(column(QStringLiteral("SELECT parent_id FROM categories WHERE id = ?"), {idOf(tea)}), QStringList{drinksId});
        QCOMPARE(column(QStringLiteral("SELECT parent_id FROM categories WHERE id = ?"), {idOf(loose)}), QStringList{"<null>"});
        QCOMPARE(column(QStringLiteral("SELECT parent_id FROM categories WHERE server_id = '1500'")), QStringList{drinksId});
        const QStringList old = column(QStringLiteral("SELECT id FROM categories WHERE id LIKE 'c-%' ORDER BY id"));
        QCOMPARE(old, (fromScratch ? QStringList{"c-here", "c-old-grandchild"}
                                   : QStringList{"c-here", "c-old", "c-old-child", "c-old-grandchild"}));
        QCOMPARE(cursor(QStringLiteral("categories")), std::optional<QString>(text(categories.find(drinks["id"].get<qint64>()).value()["updated_at"])));
    }

    // ---- unit conversions ----

    // The conversion list is read as JSON however it is sent, except an HTML page or text that is
    // not JSON, which is skipped with a line of its own and writes nothing.
    void unitConversionsBehindTheHtmlGuard_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("stored");

        const QByteArray list = R"({"conversions":[{"id":7,"from_unit_id":FROM,"to_unit_id":TO,"conversion_factor":12},)"
                                R"({"id":8,"from_unit_id":FROM,"to_unit_id":404,"conversion_factor":2},)"
                                R"({"id":9,"from_unit_id":TO,"to_unit_id":FROM}]})";
        QTest::newRow("json") << QByteArray("application/json") << list << "DataSync: synced 3 unit conversions" << 2;
        QTest::newRow("json sent as text") << QByteArray("text/plain") << list << "DataSync: synced 3 unit conversions" << 2;
        QTest::newRow("html page") << QByteArray("text/html") << QByteArray("  \n<!DOCTYPE html><html>Login</html>")
                                   << "DataSync: unit_conversions endpoint returned HTML, skipping" << 0;
        QTest::newRow("text") << QByteArray("text/plain") << QByteArray("Service unavailable")
                              << "DataSync: unit_conversions response not valid JSON, skipping" << 0;
    }

    void unitConversionsBehindTheHtmlGuard()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QFETCH(int, stored);

        const Json box = _tenant->store("units").create({{"name", "Box"}});
        const Json piece = _tenant->store("units").create({{"name", "Piece"}});
        body.replace("FROM", QByteArray::number(box["id"].get<qint64>())).replace("TO", QByteArray::number(piece["id"].get<qint64>()));
        _tenant->onHandler("GET", QStringLiteral("/api/v1/unit/conversions"), [contentType, body](const RecordedRequest &) {
            ScriptedResponse answer = ScriptedResponse::text(200, body);
            answer.headers.clear();
            answer.withHeader("Content-Type", contentType);
            return answer;
        });

        DebugLogCapture capture;
        pull(service()->syncUnits());
        pull(service()->syncUnitConversions());
        QVERIFY2(capture.contains(line), qPrintable(capture.lines().join(u'\n')));
        const QStringList rows = column(QStringLiteral(
            "SELECT c.server_id || ' ' || f.name || '→' || t.name || ' ' || c.conversion_factor FROM unit_conversions c "
            "JOIN units f ON f.id = c.from_unit_id JOIN units t ON t.id = c.to_unit_id ORDER BY c.server_id"));
        QCOMPARE(rows, (stored ? QStringList{"7 Box→Piece 12.0", "9 Piece→Box 1.0"} : QStringList{}));
    }

    // ---- taxes ----

    void taxesAdoptTheRowMadeHereByNameAndRate()
    {
        exec(QStringLiteral("INSERT INTO tax_configurations (id, name, rate) VALUES ('t-vat', 'VAT', 15.0), ('t-low', 'Low', 15.0)"));
        const Json vat = _tenant->store("tax_configurations").create({{"name", "VAT"}, {"rate", "15"}, {"is_active", 1}, {"is_default", "1"}});
        const Json low = _tenant->store("tax_configurations").create({{"name", "Low"}, {"rate", 5}, {"output_account_id", 3}});

        DebugLogCapture capture;
        pull(service()->syncTaxConfigurations());
        QCOMPARE(column(QStringLiteral("SELECT id FROM tax_configurations WHERE server_id = ?"), {text(vat["id"])}), QStringList{"t-vat"});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM tax_configurations WHERE name = 'Low'")), QStringList{"2"});
        // A flag the answer does not give as true, false, 1 or 0 says nothing: the adopted row keeps
        // its own, and a new one takes a new tax's (active, not the default).
        QCOMPARE(column(QStringLiteral("SELECT is_active || is_default || ' ' || output_account_id || '|' FROM tax_configurations "
                                       "WHERE server_id IS NOT NULL ORDER BY server_id")),
                 (QStringList{"10 |", "10 |"}));
        QVERIFY(capture.contains(QStringLiteral("syncTaxConfigurations: reclaimed orphan name=VAT → server_id=") + text(vat["id"])));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 2 tax configurations")));
        QVERIFY(cursor(QStringLiteral("tax_configurations")).has_value());
        Q_UNUSED(low);
    }

    // A refused tax list is only logged: the full pull goes on with its next task.
    void aRefusedTaxListIsLoggedOnly()
    {
        _tenant->failNext(InjectedFailure::withStatus(500), QStringLiteral("/api/v1/tax-configurations"));
        DebugLogCapture capture;
        pull(service()->syncTaxConfigurations());
        QVERIFY(!capture.lines().filter(QStringLiteral("DataSync: tax config sync failed: ")).isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(CataloguePullTest)
#include "tst_catalogue_pull.moc"
