// What the catalogue stores' queue entries become on the wire: each store writes through the real
// queue, the real sync engine pushes it to the fake tenant on 127.0.0.1, and the test reads what
// the server got and what came back into the local rows.
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/categories/data/category_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/service_items/data/service_item_repository.h"
#include "features/units/data/unit_conversion_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Drives the catalogue repositories against a fake tenant and compares both ends: the requests it
// recorded and the local rows after its answers. init() starts the fixture and borrows its parts;
// a test then scripts the tenant's routes, writes through a repository and calls push(), and only
// after that reads sentBody() or requestsTo() and value(). Routes have to be in place before
// push(), since the answers come from them. Created records get their ids from one shared counter,
// _nextServerId, so the expected id is the one handed out last.
class CataloguePushTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    // Borrowed from _f, which owns it, like the other raw pointers here: valid from init() to
    // cleanup().
    FakeTenant *_tenant = nullptr;
    ManualClock *_clock = nullptr;
    ConnectivityMonitor *_monitor = nullptr;
    std::shared_ptr<RecordingPull> _pull;
    ProviderScope *_scope = nullptr;
    // Not reset between tests, as Qt Test runs them all on one object. The first create is
    // answered with 501 and later tests go on from there, so assertions compare with the counter
    // and not with a fixed number.
    qint64 _nextServerId = 500;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }

    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // First column of the first row as text, so a stored 1 is compared as "1". A missing row and a
    // NULL both give "<null>"; a test that must tell them apart needs a COUNT.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<null>");
        const SqlValue &v = rows.front().at(0);
        return v.isInteger() ? QString::number(v.integer()) : v.text();
    }

    // A failed QVERIFY2 returns from this helper only: the test is marked failed, but its next
    // lines still run.
    void push()
    {
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

    // A create route that answers with a new server id, as the tenant does.
    void acceptCreates(const QByteArray &method, const QString &path)
    {
        // The counter is raised before the answer is built, so after a push with one create it
        // still holds the id the tenant gave to that record.
        _tenant->route(method, path, [this](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}, {"id", ++_nextServerId}});
        });
    }
    // Answers success without an id, which is enough for deletes: they have no new id to bring
    // back.
    void acceptAll(const QByteArray &method, const QString &path)
    {
        _tenant->route(method, path, [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
    }
    // Takes the path as the routes do, without the /api/v1 prefix that recorded requests carry.
    // The last request wins if there were several; none, or a body that is not JSON, gives a null
    // Json.
    Json sentBody(const QString &path)
    {
        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1") + path);
        if (sent.isEmpty())
            return Json();
        return sent.last().json().value_or(Json());
    }

private Q_SLOTS:
    void init()
    {
        // With the real pull off, the server ids and flags read from the rows come from the push's
        // own answers and not from a later download.
        QVERIFY(_f.start({.realPull = false}));
        _tenant = &_f.tenant();
        _clock = &_f.clock();
        _monitor = &_f.monitor();
        _scope = &_f.scope();
        _pull = _f.recordingPull();
    }

    void cleanup()
    {
        _f.stop();
        _scope = nullptr;
        _pull.reset();
        _monitor = nullptr;
        _clock = nullptr;
        _tenant = nullptr;
    }

    void productCreateReachesTheServer_data()
    {
        QTest::addColumn<bool>("withCurrency");
        QTest::newRow("no code, no unit") << false;
        QTest::newRow("pricing currency with a digit server id") << true;
    }
    void productCreateReachesTheServer()
    {
        QFETCH(bool, withCurrency);
        acceptCreates("POST", QStringLiteral("/product/store"));
        // The server id is stored as text, '12', which is what makes the number check on the sent
        // body meaningful.
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, server_id) VALUES ('cur-eur', 'EUR', '€', '12')"));
        ProductCreateOptions options;
        if (withCurrency) {
            options.pricingCurrencyId = QStringLiteral("cur-eur");
            options.priceInPricingCurrency = 4.0;
        }
        const QString id = result(_scope->read(productRepositoryProvider)->create(std::nullopt, "Tea", std::nullopt, 2.5, options));
        push();

        const Json body = sentBody(QStringLiteral("/product/store"));
        // A product without a code is sent with both keys: product_code as an empty string and
        // code as null. Comparing JSON text keeps the types apart, so "" and null do not pass for
        // each other.
        QCOMPARE(toJsonText(body["product_code"]), toJsonText(Json("")));
        QVERIFY(body["code"].is_null());
        QCOMPARE(toJsonText(body["unit_type"]), toJsonText(Json("piece")));
        if (withCurrency) {
            // The text '12' of the row has to leave as the number 12; the string "12" would fail
            // here.
            QVERIFY(body["pricing_currency_id"].is_number_integer());
            QCOMPARE(toJsonText(body["pricing_currency_id"]), toJsonText(Json(12)));
        } else {
            // Without a pricing currency the key is left out altogether, not sent as null.
            QVERIFY(!body.contains("pricing_currency_id"));
        }
        QCOMPARE(value(QStringLiteral("SELECT server_id FROM products WHERE id = ?"), {id}), QString::number(_nextServerId));
        QCOMPARE(value(QStringLiteral("SELECT synced FROM products WHERE id = ?"), {id}), QStringLiteral("1"));
    }

    void rootCategoryAndItsDelete()
    {
        acceptCreates("POST", QStringLiteral("/category/store"));
        acceptAll("GET", QStringLiteral("/category/delete"));
        auto categories = _scope->read(categoryRepositoryProvider);
        const QString id = result(categories->create("Drinks"));
        finish(categories->remove(id));
        // Both the create and the delete are queued before anything is sent, and the delete needs
        // the id that only the create's answer brings. Two rounds leave room for that order, while
        // the size check below makes sure the delete goes out just once.
        push();
        push();

        const Json body = sentBody(QStringLiteral("/category/store"));
        // A root has no parent locally; on the wire that is the number 0, not null or a missing
        // key.
        QCOMPARE(toJsonText(body["parent_id"]), toJsonText(Json(0)));
        QCOMPARE(toJsonText(body["image"]), toJsonText(Json("def.png")));
        const auto deletes = _tenant->requestsTo(QStringLiteral("/api/v1/category/delete"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().method, QByteArray("GET"));
        // The delete is a GET that names the record in its query, by the id the tenant gave and
        // not by the local one.
        QCOMPARE(deletes.first().query.queryItemValue(QStringLiteral("id")), QString::number(_nextServerId));
    }

    void variantCreateNamesTheParentsServerId()
    {
        acceptCreates("POST", QStringLiteral("/product-variant/store"));
        // The parent is inserted as already synced, under a server id that differs from its local
        // id 'p-1', so the body shows which of the two was sent.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id, synced) VALUES ('p-1', 'Shirt', 10, '1207', 1)"));
        const ProductVariant v = result(_scope->read(productVariantRepositoryProvider)->create("p-1", {.name = "M"}));
        push();
        const Json body = sentBody(QStringLiteral("/product-variant/store"));
        // The id may go out as text or as a number. get() takes a string without its quotes and
        // dump() prints a number, so "1207" and 1207 both compare as 1207.
        QCOMPARE(QString::fromStdString(body["product_id"].is_string() ? body["product_id"].get<std::string>()
                                                                         : body["product_id"].dump()),
                 QStringLiteral("1207"));
        QCOMPARE(value(QStringLiteral("SELECT server_id FROM product_variants WHERE id = ?"), {v.id}),
                 QString::number(_nextServerId));
    }

    // A conversion is queued under its unit pair (its row id is not known when it is made): the
    // server's id lands on the newest conversion of that pair, which then counts as synced.
    void pushedConversionLearnsItsServerId()
    {
        acceptCreates("POST", QStringLiteral("/unit/conversions/store"));
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-pc', 'Piece', '3'), ('u-box', 'Box', '4')"));
        auto conversions = _scope->read(unitConversionRepositoryProvider);
        finish(conversions->create("u-pc", "u-box", 12));
        push();
        // In SQLite, joining with NULL gives NULL, so a row that never got its server id reads
        // "<null>" here; a good row reads like "501 1".
        QCOMPARE(value(QStringLiteral("SELECT server_id || ' ' || synced FROM unit_conversions WHERE from_unit_id = 'u-pc'")),
                 QString::number(_nextServerId) + QStringLiteral(" 1"));
    }

    void deletedNeverSyncedConversionNeverReachesTheServer()
    {
        acceptCreates("POST", QStringLiteral("/unit/conversions/store"));
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-pc', 'Piece', '3'), ('u-box', 'Box', '4')"));
        auto conversions = _scope->read(unitConversionRepositoryProvider);
        finish(conversions->create("u-pc", "u-box", 12));
        // The create's result is not used for the id, so it is read back: this is the only
        // conversion the test makes.
        const qint64 id = value(QStringLiteral("SELECT MAX(id) FROM unit_conversions")).toLongLong();
        finish(conversions->remove(id));
        push();
        QVERIFY(_tenant->requestsMatching(QStringLiteral("/api/v1/unit/*")).isEmpty());
        // The batch route is checked too, so that the pair cannot have travelled there instead of
        // on the unit routes.
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/sync/batch")).isEmpty());
    }

    // The server's conversion 17 is deleted by its id in the path; hidden until then, the row goes
    // once the server has confirmed it.
    void syncedConversionDeleteNamesItsServerId()
    {
        acceptAll("DELETE", QStringLiteral("/unit/conversions/delete/17"));
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-pc', 'Piece', '3'), ('u-box', 'Box', '4')"));
        // Inserted as synced with server id 17, while the local id is assigned by the database;
        // the delete's path has to carry the 17.
        exec(QStringLiteral("INSERT INTO unit_conversions (server_id, from_unit_id, to_unit_id, conversion_factor, synced) "
                            "VALUES ('17', 'u-pc', 'u-box', 12, 1)"));
        const qint64 id = value(QStringLiteral("SELECT MAX(id) FROM unit_conversions")).toLongLong();
        finish(_scope->read(unitConversionRepositoryProvider)->remove(id));
        // Before the push the row is only flagged. It has to outlast remove(), as the tenant has
        // not confirmed the delete yet.
        QCOMPARE(value(QStringLiteral("SELECT pending_deletion FROM unit_conversions WHERE id = ?"), {id}), QStringLiteral("1"));
        push();

        const auto deletes = _tenant->requestsTo(QStringLiteral("/api/v1/unit/conversions/delete/17"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().method, QByteArray("DELETE"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM unit_conversions")), QStringLiteral("0"));
        // The delete's queue entry must be completed as well, or it would still count as work to
        // do.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
    }

    void serviceItemDelete_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::newRow("with server id") << true;
        QTest::newRow("without server id") << false;
    }
    void serviceItemDelete()
    {
        QFETCH(bool, synced);
        // Service items travel on the product routes. Both are scripted in either case, so a
        // request that should not be sent would be answered and show up in the record.
        acceptCreates("POST", QStringLiteral("/product/store"));
        acceptAll("GET", QStringLiteral("/product/delete"));
        auto items = _scope->read(serviceItemRepositoryProvider);
        const QString id = result(items->create({.code = "SV", .name = "Repair", .price = 30}));
        // This push gives the item its server id before the removal; without it the create is
        // still waiting in the queue when remove() runs.
        if (synced)
            push();
        finish(items->remove(id));
        push();

        const auto stores = _tenant->requestsTo(QStringLiteral("/api/v1/product/store"));
        const auto deletes = _tenant->requestsTo(QStringLiteral("/api/v1/product/delete"));
        if (synced) {
            // Still one store after the second push: the removal must not send the create again.
            QCOMPARE(stores.size(), 1);
            QCOMPARE(deletes.size(), 1);
            QCOMPARE(deletes.first().query.queryItemValue(QStringLiteral("id")), QString::number(_nextServerId));
        } else {
            // An item the tenant never heard of leaves no trace there: neither its create nor its
            // delete is sent.
            QVERIFY(stores.isEmpty());
            QVERIFY(deletes.isEmpty());
        }
        // Holds in both cases: the unsent create must not stay behind as pending work either.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
    }
};

VELMORA_TEST_GUILESS_MAIN(CataloguePushTest)
#include "tst_catalogue_push.moc"
