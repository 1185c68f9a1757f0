// The sales order pull against the fake tenant on 127.0.0.1, through the real tenant client, into a
// database copied from a migrated file: which local order a server order is written to, the lines,
// the purge of a full pull and the cursor.
#include "core/db/stock_in_flight.h"
#include "core/platform/debug_log.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/document_pull_fixture.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimer>
#include <QUuid>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kListPath = QStringLiteral("/api/v1/order/list");

// 2026-03-01 at that local time.
QDateTime localAt(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second));
}

QString localText(int hour, int minute, int second = 0)
{
    return localAt(hour, minute, second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class OrderPullTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;

    EntityStore &orders() { return _f.tenant->store(QStringLiteral("orders")); }
    void exec(const QString &sql, SqlArgs args = {}) { _f.exec(sql, std::move(args)); }
    QueryRow single(const QString &sql, SqlArgs args = {}) { return _f.single(sql, std::move(args)); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return _f.rows(sql, std::move(args)); }
    // The table names come from the test itself.
    qint64 count(const QString &table) { return _f.count(table); }
    std::optional<QString> cursor() { return _f.cursor(QStringLiteral("orders")); }

    void addLocalOrder(const QString &id, double amount, const QDateTime &createdAt, std::optional<QString> serverId = {},
                       std::optional<QString> key = {})
    {
        exec(QStringLiteral("INSERT INTO orders (id, server_id, order_amount, created_at, synced, idempotency_key, currency_id, "
                            "exchange_rate) VALUES (?, ?, ?, ?, 0, ?, 'cur-usd', 3.75)"),
             {id, SqlValue(serverId), amount, createdAt.toSecsSinceEpoch(), SqlValue(key)});
    }
    void addLocalLine(const QString &orderId, const QString &productId)
    {
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                            "VALUES (?, ?, ?, 'local line', 1, 5)"),
             {QUuid::createUuid().toString(QUuid::WithoutBraces), orderId, productId});
    }
    void addProduct(const QString &id, const QString &serverId)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES (?, ?, 10, ?)"), {id, id, serverId});
    }
    // A server order as the list shows it.
    qint64 serverOrder(Json fields) { return orders().create(std::move(fields))["id"].get<qint64>(); }

    Outcome<bool> pull() { return outcome(_f.service->syncOrders()); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.clockStart = QDateTime(QDate(2026, 3, 2), QTime(12, 0)),
                          .endpoints = {{.store = QStringLiteral("orders"), .path = QStringLiteral("/order/list"),
                                         .listKey = QStringLiteral("orders"), .entityTypes = {QStringLiteral("order")}}}}));
    }

    void cleanup() { _f.stop(); }

    // A server order is written to the local order it came from: the one holding its server id,
    // else the one without server id holding its idempotency key, else the one without server id
    // of the same total made nearest to the server's time, less than an hour from it.
    void serverOrderFindsItsLocalOrder_data()
    {
        QTest::addColumn<QString>("localServerId"); // "*": the server's id; empty: none
        QTest::addColumn<QString>("localKey");
        QTest::addColumn<double>("localAmount");
        QTest::addColumn<QString>("orderDate");
        QTest::addColumn<QString>("serverKey");
        QTest::addColumn<bool>("matched");

        QTest::newRow("by server id, whatever total and time") << "*" << "" << 10.0 << localText(18, 0) << "" << true;
        QTest::newRow("by idempotency key before any total") << "" << "k-1" << 10.0 << localText(18, 0) << "k-1" << true;
        QTest::newRow("key of a local order that has a server id")
            << "S-OTHER" << "k-1" << 100.0 << localText(10, 40) << "k-1" << false;
        QTest::newRow("equal total, 40 minutes later") << "" << "" << 100.0 << localText(10, 40) << "" << true;
        QTest::newRow("equal total, the same instant in UTC")
            << "" << "" << 100.0 << localAt(10, 40).toUTC().toString(Qt::ISODate) << "" << true;
        QTest::newRow("equal to the cent, 49.999 and 50") << "" << "" << 49.999 << localText(10, 5) << "" << true;
        QTest::newRow("exactly one hour is too far") << "" << "" << 100.0 << localText(11, 0) << "" << false;
        QTest::newRow("another total") << "" << "" << 100.5 << localText(10, 5) << "" << false;
    }
    void serverOrderFindsItsLocalOrder()
    {
        QFETCH(QString, localServerId);
        QFETCH(QString, localKey);
        QFETCH(double, localAmount);
        QFETCH(QString, orderDate);
        QFETCH(QString, serverKey);
        QFETCH(bool, matched);

        // A delta pull: no purge takes the local order away when it is not matched.
        finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("orders"), QStringLiteral("2025-12-01T00:00:00.000000Z")));
        Json fields{{"order_amount", localAmount == 49.999 ? 50.0 : 100.0},
                    {"order_date", orderDate.toStdString()},
                    {"order_status", "completed"},
                    {"payment_method", "card"}};
        if (!serverKey.isEmpty())
            fields["idempotency_key"] = serverKey.toStdString();
        const QString serverId = QString::number(serverOrder(fields));
        const std::optional<QString> localServer =
            localServerId.isEmpty() ? std::nullopt : std::optional<QString>(localServerId == QLatin1String("*") ? serverId : localServerId);
        addLocalOrder(QStringLiteral("o-local"), localAmount, localAt(10, 0), localServer,
                      localKey.isEmpty() ? std::nullopt : std::optional<QString>(localKey));

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(matched ? 1 : 2));
        const QueryRow mine = single(QStringLiteral("SELECT * FROM orders WHERE server_id = ?"), {serverId});
        QCOMPARE(mine.read<QString>(u"id") == QLatin1String("o-local"), matched);
        QCOMPARE(mine.read<QString>(u"payment_method"), QStringLiteral("card"));
        QCOMPARE(mine.read<qint64>(u"synced"), qint64(1));
        if (matched) {
            // The sale keeps its own time, currency and rate.
            QCOMPARE(mine.read<qint64>(u"created_at"), localAt(10, 0).toSecsSinceEpoch());
            QCOMPARE(mine.read<QString>(u"currency_id"), QStringLiteral("cur-usd"));
            QCOMPARE(mine.read<double>(u"exchange_rate"), 3.75);
        } else {
            QCOMPARE(mine.readNullable<QString>(u"currency_id"), std::nullopt);
        }
    }

    // Two local orders equally far from the server's time: the one stored first is adopted, and a
    // second server order of that total in the same run adopts the other.
    void equalDistancesAdoptTheOrderStoredFirst()
    {
        addLocalOrder(QStringLiteral("o-late"), 50.0, localAt(10, 10));
        addLocalOrder(QStringLiteral("o-early"), 50.0, localAt(9, 50));
        const QString first = QString::number(serverOrder({{"order_amount", 50}, {"order_date", localText(10, 0).toStdString()}}));
        const QString second = QString::number(serverOrder({{"order_amount", 50}, {"order_date", localText(10, 0).toStdString()}}));

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(2));
        QCOMPARE(single(QStringLiteral("SELECT server_id FROM orders WHERE id = 'o-late'")).read<QString>(u"server_id"), first);
        QCOMPARE(single(QStringLiteral("SELECT server_id FROM orders WHERE id = 'o-early'")).read<QString>(u"server_id"), second);
    }

    // The server's lines replace the local ones, each with its product, variant and warehouse; a
    // line naming a product the device lacks is left out and holds the cursor below its order; an
    // order whose every line is left out keeps the lines it has.
    void linesFollowTheServerAndUnresolvedOnesHoldTheCursor()
    {
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name) VALUES ('v-big', '71', 'p-tea', 'Big')"));
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES ('w-main', '9', 'Main', 'M')"));
        finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("orders"), QStringLiteral("2025-12-01T00:00:00.000000Z")));

        addLocalOrder(QStringLiteral("o-mixed"), 30.0, localAt(8, 0), QStringLiteral("pending"));
        addLocalLine(QStringLiteral("o-mixed"), QStringLiteral("p-old"));
        addLocalOrder(QStringLiteral("o-broken"), 20.0, localAt(8, 0), QStringLiteral("pending-2"));
        addLocalLine(QStringLiteral("o-broken"), QStringLiteral("p-old"));
        addLocalLine(QStringLiteral("o-broken"), QStringLiteral("p-old"));

        const qint64 mixed = serverOrder({{"order_total", 30},
                                          {"order_details",
                                           {{{"product_id", 501}, {"variant_id", "71"}, {"name", "Tea"}, {"quantity", 2},
                                             {"base_price", 15}, {"warehouse_id", 9}},
                                            {{"product_id", 999}, {"quantity", 1}},
                                            "not a line"}}});
        const qint64 broken = serverOrder({{"order_total", 20}, {"order_details", {{{"product_id", ""}}, {{"quantity", 3}}}}});
        const qint64 later = serverOrder({{"order_total", 5}});
        exec(QStringLiteral("UPDATE orders SET server_id = ? WHERE id = 'o-mixed'"), {QString::number(mixed)});
        exec(QStringLiteral("UPDATE orders SET server_id = ? WHERE id = 'o-broken'"), {QString::number(broken)});

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const std::vector<QueryRow> lines = rows(QStringLiteral("SELECT * FROM order_items WHERE order_id = 'o-mixed'"));
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0].read<QString>(u"product_id"), QStringLiteral("p-tea"));
        QCOMPARE(lines[0].read<QString>(u"variant_id"), QStringLiteral("v-big"));
        QCOMPARE(lines[0].read<QString>(u"product_name"), QStringLiteral("Tea - Big"));
        QCOMPARE(lines[0].read<double>(u"quantity"), 2.0);
        QCOMPARE(lines[0].read<double>(u"price"), 15.0);
        QCOMPARE(lines[0].read<QString>(u"warehouse_id"), QStringLiteral("w-main"));
        QCOMPARE(count(QStringLiteral("order_items WHERE order_id = 'o-broken'")), qint64(2));

        // Below the order with the missing product, though a later order came: the server lists
        // what changed after the cursor, and no order came before that one.
        const QString mixedTime = QString::fromStdString(orders().find(mixed).value()["updated_at"].get<std::string>());
        QVERIFY(QString::fromStdString(orders().find(later).value()["updated_at"].get<std::string>()) > mixedTime);
        QCOMPARE(cursor(), std::optional<QString>(QStringLiteral("2025-12-01T00:00:00.000000Z")));
        QCOMPARE(_f.tenant->requestsTo(kListPath).first().query.queryItemValue(QStringLiteral("updated_since"), QUrl::FullyDecoded),
                 QStringLiteral("2025-12-01T00:00:00.000000Z"));
    }

    // A full pull whose list ended deletes the local orders the server no longer lists, with their
    // lines, and keeps those the server has not had yet. An answer without a list is no ending: it
    // deletes nothing. Neither brings a time, so the cursor stays unset and the next pull asks for
    // everything again.
    void fullPullPurgesOnlyAfterTheWholeList_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the store's own list
        QTest::addColumn<bool>("purged");
        QTest::newRow("an empty list") << QByteArray() << true;
        QTest::newRow("a body without a list") << QByteArray(R"({"message": "maintenance"})") << false;
        QTest::newRow("a body that is not an object") << QByteArray(R"(["maintenance"])") << false;
        QTest::newRow("a list of no records") << QByteArray(R"({"orders": ["x"]})") << false;
        QTest::newRow("a list of records and others") << QByteArray(R"({"orders": [{"id": 4711, "order_amount": 10}, 7]})") << false;
    }
    void fullPullPurgesOnlyAfterTheWholeList()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, purged);
        if (!answer.isEmpty()) {
            _f.tenant->route("GET", QStringLiteral("/order/list"), [answer](const RecordedRequest &) {
                return ScriptedResponse::text(200, answer).withHeader("Content-Type", "application/json");
            });
        }
        addLocalOrder(QStringLiteral("o-gone"), 10.0, localAt(8, 0), QStringLiteral("4711"));
        addLocalLine(QStringLiteral("o-gone"), QStringLiteral("p-any"));
        addLocalOrder(QStringLiteral("o-unsent"), 12.0, localAt(8, 0));

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders WHERE id = 'o-gone'")), qint64(purged ? 0 : 1));
        QCOMPARE(count(QStringLiteral("order_items")), qint64(purged ? 0 : 1));
        QCOMPARE(count(QStringLiteral("orders WHERE id = 'o-unsent'")), qint64(1));
        QCOMPARE(cursor(), std::nullopt);
    }

    // The device's clock runs ahead of the server's (here by months): an order the server records
    // after a pull that found none still comes at the next pull, which must not ask only for what
    // changed after the device's time.
    void anOrderAfterAnEmptyListComesWhateverTheDevicesClock()
    {
        QVERIFY(_f.tenant->serverTime() < SyncTimestamps::cursorText(_f.clock->now().addMonths(-1)));
        const auto empty = pull();
        QVERIFY2(!empty.failed(), qPrintable(empty.message));

        const qint64 id = serverOrder({{"order_amount", 7}, {"order_date", localText(9, 0).toStdString()}});
        const auto next = pull();
        QVERIFY2(!next.failed(), qPrintable(next.message));
        QCOMPARE(count(QStringLiteral("orders WHERE server_id = '") + QString::number(id) + QLatin1Char('\'')), qint64(1));
        QCOMPARE(cursor(), std::optional<QString>(QString::fromStdString(orders().find(id).value()["updated_at"].get<std::string>())));
    }

    // A sale the server takes at the till while a full pull reads the list gets its server id
    // locally after the pull read its map, and maybe after the server made the list: the purge
    // keeps it, and a list that holds it writes it to that sale, not to a second row.
    void aSaleLinkedWhileTheListIsReadIsThatSale_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("the list predates the sale") << false;
        QTest::newRow("the list holds the sale") << true;
    }
    void aSaleLinkedWhileTheListIsReadIsThatSale()
    {
        QFETCH(bool, listed);
        const qint64 id = serverOrder({{"order_amount", 21.5}});
        const QString serverId = QString::number(id);
        _f.tenant->route("GET", QStringLiteral("/order/list"), [this, listed, serverId](const RecordedRequest &) {
            Json list = Json::array();
            if (listed)
                list = Json(orders().records());
            // The sale's commit lands while the answer is on its way.
            QTimer::singleShot(20, [this, serverId] {
                addLocalOrder(QStringLiteral("o-till"), 21.5, localAt(9, 0), serverId);
                exec(QStringLiteral("UPDATE orders SET synced = 1 WHERE id = 'o-till'"));
            });
            return ScriptedResponse::json(200, Json{{"orders", list}}, 300);
        });

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders WHERE id = 'o-till'")), qint64(1));
        QCOMPARE(count(QStringLiteral("orders")), qint64(1));
        QCOMPARE(single(QStringLiteral("SELECT server_id FROM orders WHERE id = 'o-till'")).read<QString>(u"server_id"), serverId);
    }

    // A sale the server took from the till before the till stored it: its server copy waits for
    // a later pull, which finds the stored sale by its key, instead of becoming a second order.
    void aSaleStillBeingStoredIsLeftForALaterPull()
    {
        const qint64 id = serverOrder({{"order_amount", 31.5}, {"idempotency_key", "k-till"}});
        {
            const StockInFlight::Claim sale = _f.db()->stockInFlight().claim({QStringLiteral("k-till")});
            const auto done = pull();
            QVERIFY2(!done.failed(), qPrintable(done.message));
            QCOMPARE(count(QStringLiteral("orders")), qint64(0));
            addLocalOrder(QStringLiteral("o-till"), 31.5, localAt(9, 0), std::nullopt, QStringLiteral("k-till"));
        }
        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(1));
        QCOMPARE(single(QStringLiteral("SELECT server_id FROM orders WHERE id = 'o-till'")).read<QString>(u"server_id"), QString::number(id));
    }

    // An order matched by its idempotency key is no candidate for a second server order of the
    // same total; a local order sent under another key is another sale; a sale the server refused
    // is never taken for a server order, by its total or by its key.
    void adoptionNeverTakesAnotherSale_data()
    {
        QTest::addColumn<QString>("localKey");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QStringList>("serverKeys"); // one server order each, of the same total; "-": no key
        QTest::addColumn<int>("adoptedBy");          // index into serverKeys; -1: none

        QTest::newRow("reclaimed by key, then another of the same total") << "k-1" << false << QStringList{"k-1", "-"} << 0;
        QTest::newRow("a total match under another key") << "k-1" << false << QStringList{"k-9"} << -1;
        QTest::newRow("refused, same total") << "" << true << QStringList{"-"} << -1;
        QTest::newRow("refused, same key") << "k-1" << true << QStringList{"k-1"} << -1;
    }
    void adoptionNeverTakesAnotherSale()
    {
        QFETCH(QString, localKey);
        QFETCH(bool, rejected);
        QFETCH(QStringList, serverKeys);
        QFETCH(int, adoptedBy);
        finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("orders"), QStringLiteral("2025-12-01T00:00:00.000000Z")));
        addLocalOrder(QStringLiteral("o-local"), 50.0, localAt(10, 0), std::nullopt,
                      localKey.isEmpty() ? std::nullopt : std::optional<QString>(localKey));
        if (rejected)
            exec(QStringLiteral("UPDATE orders SET rejected_at = 1767225600000, rejection_reason = 'HTTP 422: refused' WHERE id = 'o-local'"));
        QStringList serverIds;
        for (const QString &key : serverKeys) {
            Json fields{{"order_amount", 50}, {"order_date", localText(10, 5).toStdString()}};
            if (key != QLatin1String("-"))
                fields["idempotency_key"] = key.toStdString();
            serverIds << QString::number(serverOrder(fields));
        }

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(serverKeys.size() + (adoptedBy < 0 ? 1 : 0)));
        const QueryRow local = single(QStringLiteral("SELECT server_id FROM orders WHERE id = 'o-local'"));
        QCOMPARE(local.readNullable<QString>(u"server_id"), adoptedBy < 0 ? std::nullopt : std::optional<QString>(serverIds[adoptedBy]));
        // Every server order is on the device.
        for (const QString &serverId : serverIds)
            QCOMPARE(count(QStringLiteral("orders WHERE server_id = '") + serverId + QLatin1Char('\'')), qint64(1));
    }

    // A sale pushed and pulled back keeps the names of its lines when the server sends none; a
    // line the device had no name for takes its product's.
    void pulledLinesKeepTheirNames()
    {
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        addProduct(QStringLiteral("p-rice"), QStringLiteral("502"));
        finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("orders"), QStringLiteral("2025-12-01T00:00:00.000000Z")));
        const qint64 id = serverOrder({{"order_amount", 25},
                                       {"order_details", {{{"product_id", 501}, {"quantity", 1}, {"price", 5}},
                                                          {{"product_id", 502}, {"quantity", 2}, {"price", 10}}}}});
        addLocalOrder(QStringLiteral("o-sold"), 25.0, localAt(8, 0), QString::number(id));
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                            "VALUES ('l-tea', 'o-sold', 'p-tea', 'Green tea 250 g', 1, 5)"));

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QStringList names;
        for (const QueryRow &line : rows(QStringLiteral("SELECT product_name FROM order_items WHERE order_id = 'o-sold' ORDER BY product_id DESC")))
            names << line.read<QString>(u"product_name");
        QCOMPARE(names, (QStringList{"Green tea 250 g", "p-rice"}));
    }

    // A line sold in boxes keeps its box through a pull whose line names no unit, and takes the
    // server's unit and factor when it names them (a factor of 1 being the base unit).
    void pulledLinesKeepTheirUnit_data()
    {
        QTest::addColumn<QByteArray>("serverUnit"); // the line's unit keys as the server sends them
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("factor");
        QTest::newRow("the server names none") << QByteArray("{}") << "u-box" << "12";
        QTest::newRow("the server's box") << QByteArray(R"({"unit_id": 701, "conversion_factor": 6})") << "u-six" << "6";
        QTest::newRow("the server's base unit") << QByteArray(R"({"unit_id": null, "conversion_factor": 1})") << "<null>" << "<null>";
    }
    void pulledLinesKeepTheirUnit()
    {
        QFETCH(QByteArray, serverUnit);
        QFETCH(QString, unit);
        QFETCH(QString, factor);
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        exec(QStringLiteral("INSERT INTO units (id, server_id, name) VALUES ('u-box', '700', 'Box'), ('u-six', '701', 'Six')"));
        Json line = Json::parse(serverUnit.toStdString());
        line["product_id"] = 501;
        line["quantity"] = 2;
        line["price"] = 60;
        const qint64 id = serverOrder({{"order_amount", 120}, {"order_details", Json::array({line})}});
        addLocalOrder(QStringLiteral("o-sold"), 120.0, localAt(8, 0), QString::number(id));
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, unit_id, unit_quantity, "
                            "conversion_factor) VALUES ('l-tea', 'o-sold', 'p-tea', 'Tea', 2, 60, 'u-box', 2, 12)"));

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow pulled = single(QStringLiteral("SELECT unit_id, conversion_factor, quantity FROM order_items WHERE order_id = 'o-sold'"));
        QCOMPARE(pulled.value(u"unit_id").isNull() ? QStringLiteral("<null>") : pulled.read<QString>(u"unit_id"), unit);
        QCOMPARE(pulled.value(u"conversion_factor").isNull() ? QStringLiteral("<null>")
                                                             : QString::number(pulled.read<double>(u"conversion_factor")),
                 factor);
        QCOMPARE(pulled.read<double>(u"quantity"), 2.0);
    }

    // A list cut short by a page that holds no records says nothing of the rows after it: where
    // the pages read do not follow the order of the changes, the cursor stays where it was.
    void aListCutShortKeepsTheCursorBeforeTheUnreadRows()
    {
        const QString stored = QStringLiteral("2025-12-01T00:00:00.000000Z");
        finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("orders"), stored));
        _f.tenant->route("GET", QStringLiteral("/order/list"), [](const RecordedRequest &r) {
            if (r.query.queryItemValue(QStringLiteral("offset")) == QLatin1String("1"))
                return ScriptedResponse::json(200, Json{{"orders", Json::array({Json{{"id", 1}, {"updated_at", "2026-01-05T00:00:00.000000Z"}},
                                                                              Json{{"id", 2}, {"updated_at", "2026-01-03T00:00:00.000000Z"}}})},
                                                        {"total", 4}});
            return ScriptedResponse::json(200, Json{{"orders", Json::array({"x"})}, {"total", 4}});
        });

        DebugLogCapture capture;
        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(2));
        QCOMPARE(cursor(), std::optional<QString>(stored));
        QVERIFY2(capture.contains(QStringLiteral("DataSync: /order/list: the list holds entries that are not records (page 2); the pull stops here")),
                 qPrintable(capture.lines().join(QLatin1Char('\n'))));
    }

    // Rows without a server id are left out with one line for the pull, rather than stored under
    // "null" and folded into one; an answer that is no JSON is said once.
    void rowsWithoutIdAndAnswersThatAreNoJson_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("line");

        QTest::newRow("rows without an id")
            << QByteArray(R"({"orders": [{"order_amount": 1}, {"id": null, "order_amount": 2}, {"id": 7, "order_amount": 3}]})")
            << QByteArray("application/json") << 1 << R"(DataSync: /order/list: 2 row(s) without an "id" skipped)";
        QTest::newRow("an html page") << QByteArray("<html><body>Bad gateway</body></html>") << QByteArray("text/html") << 0
                                      << R"(DataSync: /order/list: the answer is not JSON (status 200, "<html><body>Bad gateway</body></html>"); nothing stored from it)";
        QTest::newRow("NaN") << QByteArray(R"({"orders": [{"id": 7, "order_amount": NaN}]})") << QByteArray("application/json") << 0
                             << R"(DataSync: /order/list: the answer is not JSON (status 200, "{"orders": [{"id": 7, "order_amount": NaN}]}"); nothing stored from it)";
        QTest::newRow("1e400") << QByteArray(R"({"orders": [{"id": 7, "order_amount": 1e400}]})") << QByteArray("application/json") << 0
                               << R"(DataSync: /order/list: the answer is not JSON (status 200, "{"orders": [{"id": 7, "order_amount": 1e400}]}"); nothing stored from it)";
    }
    void rowsWithoutIdAndAnswersThatAreNoJson()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, contentType);
        QFETCH(int, stored);
        QFETCH(QString, line);
        _f.tenant->route("GET", QStringLiteral("/order/list"), [answer, contentType](const RecordedRequest &) {
            return ScriptedResponse::text(200, answer).withHeader("Content-Type", contentType);
        });

        DebugLogCapture capture;
        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(stored));
        QCOMPARE(capture.lines().filter(QStringLiteral("DataSync: /order/list")).size(), 1);
        QVERIFY2(capture.contains(line), qPrintable(capture.lines().join(QLatin1Char('\n'))));
    }

    // A delta pull asks from the cursor, deletes nothing and moves the cursor to the newest order.
    void deltaPullNeverPurges()
    {
        finish(_f.scope->read(syncTimestampsProvider)->touch(QStringLiteral("orders"), QStringLiteral("2025-12-01T00:00:00.000000Z")));
        addLocalOrder(QStringLiteral("o-kept"), 10.0, localAt(8, 0), QStringLiteral("4711"));
        const qint64 id = serverOrder({{"order_amount", 7}});

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("orders")), qint64(2));
        QCOMPARE(cursor(), std::optional<QString>(QString::fromStdString(orders().find(id).value()["updated_at"].get<std::string>())));
    }

    // Every page is asked for while the total says more follow; a record listed twice is written
    // to one row.
    void pagesFollowTheTotal()
    {
        for (int i = 0; i < 201; ++i)
            serverOrder({{"order_amount", 1 + i}});
        int requests = 0;
        _f.tenant->route("GET", QStringLiteral("/order/list"), [this, &requests](const RecordedRequest &r) {
            ++requests;
            const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            const std::vector<Json> all = orders().records();
            Json list = Json::array();
            // The second page repeats the last record of the first.
            for (size_t i = page == 1 ? 0 : 199; i < all.size() && i < size_t(page) * 200; ++i)
                list.push_back(all[i]);
            return ScriptedResponse::json(200, Json{{"orders", list}, {"total", "201"}});
        });

        const auto done = pull();
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(requests, 2);
        QCOMPARE(count(QStringLiteral("orders")), qint64(201));
    }
};

VELMORA_TEST_GUILESS_MAIN(OrderPullTest)
#include "tst_order_pull.moc"
