// Whole sync cycles of one device against the stateful fake tenant on 127.0.0.1: the feature stores
// queue their records, and the real engine, push and pull carry them, on the manual clock. Each
// scenario ends with the tenant's records and the local rows agreeing.
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/pos/data/order_service.h"
#include "features/units/data/unit_repository.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kUnitCreate = QStringLiteral("/api/v1/unit/store");

// What a server makes of a sale: its total from the lines.
Json presentOrder(const Json &record)
{
    Json out = record;
    double total = 0.0;
    if (record.contains("cart") && record["cart"].is_array()) {
        for (const Json &line : record["cart"])
            total += line.value("price", 0.0) * line.value("quantity", 0.0);
    }
    out["order_amount"] = total;
    return out;
}

void serve(FakeTenant &tenant)
{
    tenant.addEntity({.store = "units", .path = "/unit/store", .listKey = "units", .entityTypes = {"unit"}, .listPath = "/unit/list"});
    FakeTenant *t = &tenant;
    tenant.route("PUT", QStringLiteral("/unit/update"), [t](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        const qint64 id = body.contains("id") && body["id"].is_number_integer() ? body["id"].get<qint64>() : 0;
        const auto record = t->store("units").update(id, Json{{"name", body.value("name", Json())}});
        return ScriptedResponse::json(record ? 200 : 404, Json{{"success", bool(record)}});
    });
    tenant.addEntity({.store = "orders", .path = "/pos/place/order", .listKey = "orders", .entityTypes = {"order"},
                      .present = &presentOrder, .listPath = "/order/list"});
}

CartItem teaLine()
{
    CartItem line;
    line.productId = QStringLiteral("p-tea");
    line.productName = QStringLiteral("Tea");
    line.price = Money::fromMinor(1000);
    line.purchasePrice = Money::fromMinor(400);
    line.quantity = 2.0;
    return line;
}

} // namespace

class EndToEndSyncTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    std::shared_ptr<UnitRepository> units() { return _f.scope().read(unitRepositoryProvider); }
    QStringList unitsDiffer() { return _f.compare(QStringLiteral("units"), QStringLiteral("units"), {{"name", "name", {}}}); }
    QStringList queue() { return _f.column(QStringLiteral("SELECT entity_type || ':' || operation || ':' || status FROM sync_queue ORDER BY id")); }

private Q_SLOTS:
    void init() { QVERIFY(_f.start({.serve = &serve})); }
    void cleanup() { _f.stop(); }

    // A sale made offline waits in the queue; once the device is back, one cycle sends it, and the
    // pull that follows brings the server's copy onto the same local sale.
    void offlineSaleReachesTheServerOnReconnect()
    {
        _f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity, server_id) VALUES ('p-tea', 'Tea', 10, 20, '501')"));
        _f.setOnline(false);
        const auto placed = outcome(_f.scope().read(orderServiceProvider)->placeOrder(CartState{{teaLine()}}, Money::fromMinor(2000)));
        QVERIFY2(!placed.failed(), qPrintable(placed.message));
        QVERIFY(!placed.value->acceptedByServer);
        QCOMPARE(_f.tenant().store(QStringLiteral("orders")).size(), qsizetype(0));
        QCOMPARE(queue(), QStringList{"order:create:pending"});

        _f.setOnline(true);
        _f.syncOnce();

        QCOMPARE(_f.tenant().store(QStringLiteral("orders")).size(), qsizetype(1));
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM orders")), QStringList{"1"});
        QCOMPARE(_f.compare(QStringLiteral("orders"), QStringLiteral("orders"), {{"paid_amount", "paid_amount", {}}}), QStringList());
        // The pull wrote the server's copy onto the sale the device made, its total intact.
        QCOMPARE(_f.column(QStringLiteral("SELECT order_amount FROM orders")), QStringList{"20"});
        QCOMPARE(queue(), QStringList{"order:create:completed"});
    }

    // Another device's unit of the same name reached the server first: both stay, each once, on
    // the server and here.
    void sameRecordCreatedOnTwoDevices()
    {
        _f.tenant().store(QStringLiteral("units")).create({{"name", "Box"}});
        _f.setOnline(false);
        result(units()->create(QStringLiteral("Box")));
        _f.setOnline(true);

        _f.syncOnce();
        _f.syncOnce(); // a second cycle changes nothing

        QCOMPARE(_f.tenant().store(QStringLiteral("units")).size(), qsizetype(2));
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM units WHERE name = 'Box'")), QStringList{"2"});
        QCOMPARE(unitsDiffer(), QStringList());
    }

    // A unit the server removes goes from the device at the next cycle.
    void serverDeletionRemovesTheLocalRow()
    {
        const Json kept = _f.tenant().store(QStringLiteral("units")).create({{"name", "Piece"}});
        const Json gone = _f.tenant().store(QStringLiteral("units")).create({{"name", "Crate"}});
        _f.syncOnce();
        QCOMPARE(_f.column(QStringLiteral("SELECT name FROM units WHERE server_id IS NOT NULL ORDER BY name")),
                 (QStringList{"Crate", "Piece"}));

        QVERIFY(_f.tenant().store(QStringLiteral("units")).remove(gone["id"].get<qint64>()));
        _f.syncOnce();

        QCOMPARE(_f.column(QStringLiteral("SELECT name FROM units WHERE server_id IS NOT NULL")), QStringList{"Piece"});
        QCOMPARE(unitsDiffer(), QStringList());
        Q_UNUSED(kept);
    }

    // The server stored a create but its answer was held until the user had signed out: nothing of
    // it is written after the sign-out, and the next session's cycle gets the server's first answer
    // again for the same key instead of a second record.
    void replyHeldAcrossSignOutIsNotWrittenAndNotDuplicated()
    {
        const QString id = result(units()->create(QStringLiteral("Bag")));
        _f.tenant().holdReplies(kUnitCreate);
        std::optional<QString> pushFailure;
        bool pushed = false;
        auto runner = [](QCoro::Task<void> push, bool *done, std::optional<QString> *failure) -> QCoro::Task<void> {
            const Outcome<bool> o = co_await settle(std::move(push));
            if (o.failed())
                *failure = o.message;
            *done = true;
        };
        auto running = runner(_f.engine()->pushPending(), &pushed, &pushFailure);
        QVERIFY(_f.tenant().waitForRequests(kUnitCreate));
        QCOMPARE(_f.tenant().store(QStringLiteral("units")).size(), qsizetype(1));

        _f.signOut();
        _f.tenant().stopHolding();
        _f.tenant().releaseAll();
        QTRY_VERIFY(pushed);
        QCOMPARE(_f.column(QStringLiteral("SELECT server_id FROM units WHERE id = ?"), {id}), QStringList{"<null>"});

        _f.signIn();
        _f.syncOnce();

        QCOMPARE(_f.tenant().store(QStringLiteral("units")).size(), qsizetype(1));
        QCOMPARE(_f.tenant().requestsTo(kUnitCreate).size(), 2);
        const QString serverId = QString::number(_f.tenant().store(QStringLiteral("units")).records().front()["id"].get<qint64>());
        QCOMPARE(_f.column(QStringLiteral("SELECT server_id FROM units WHERE id = ?"), {id}), QStringList{serverId});
        QCOMPARE(unitsDiffer(), QStringList());
    }

    // The server renames a unit while the device's own rename of it waits in the queue: the cycle
    // sends the device's change first, and both sides end with it.
    void serverChangeWhileALocalEditIsQueued()
    {
        const Json record = _f.tenant().store(QStringLiteral("units")).create({{"name", "Each"}});
        _f.syncOnce();
        const QString id = _f.column(QStringLiteral("SELECT id FROM units WHERE server_id IS NOT NULL")).value(0);
        QVERIFY(!id.isEmpty());

        _f.setOnline(false);
        finish(units()->update(id, QStringLiteral("Single"), std::nullopt, std::nullopt));
        QVERIFY(_f.tenant().store(QStringLiteral("units")).update(record["id"].get<qint64>(), {{"name", "Unit"}}));
        _f.setOnline(true);
        _f.syncOnce();

        QCOMPARE(jsonString((*_f.tenant().store(QStringLiteral("units")).find(record["id"].get<qint64>()))["name"]),
                 QStringLiteral("Single"));
        QCOMPARE(_f.column(QStringLiteral("SELECT name FROM units WHERE id = ?"), {id}), QStringList{"Single"});
        QCOMPARE(unitsDiffer(), QStringList());
    }
};

VELMORA_TEST_GUILESS_MAIN(EndToEndSyncTest)

#include "tst_end_to_end_sync.moc"
