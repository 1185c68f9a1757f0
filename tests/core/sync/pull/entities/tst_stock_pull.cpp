// The warehouse, warehouse-stock, product-batch and opening-inventory pulls against the fake tenant
// on 127.0.0.1 and a real database file: warehouses made here found again, the stock of every
// synced warehouse per product and variant, batches that need their product, opening inventories
// whose lines are replaced, and the failures each of them only logs.
#include "core/db/database_test_support.h"
#include "core/platform/debug_log.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kWarehouseList = QStringLiteral("/api/v1/warehouses/list");
const QString kInventoryList = QStringLiteral("/api/v1/opening-inventory/list");

enum class Pull { Warehouses, Batches, OpeningInventories };

} // namespace

Q_DECLARE_METATYPE(Pull)

class StockPullTest : public QObject {
    Q_OBJECT

    PullFixture f;

    void product(const QString &id, const QString &serverId, double quantity = 0.0)
    {
        f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, quantity) VALUES (?, ?, ?, 1.0, ?)"),
               {id, serverId, id, quantity});
    }
    void variant(const QString &id, const QString &productId, const QString &serverId)
    {
        f.exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name) VALUES (?, ?, ?, ?)"),
               {id, serverId, productId, id});
    }
    void warehouse(const QString &id, const std::optional<QString> &serverId, const QString &code, const QString &extra = {})
    {
        f.exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code, idempotency_key, deleted_at) VALUES (?, ?, ?, ?, ?, ?)"),
               {id, SqlValue(serverId), id, code, extra.startsWith(QLatin1String("key:")) ? SqlValue(extra.mid(4)) : SqlValue(),
                extra == QLatin1String("deleted") ? SqlValue(qint64(1700000000)) : SqlValue()});
    }
    // The stock lists, by the warehouse's server id.
    void answerStock(std::map<QString, Json> lists)
    {
        f.tenant().route("GET", QStringLiteral("/warehouses/{id}/stock"), [lists](const RecordedRequest &r) {
            const auto list = lists.find(r.params.value(QStringLiteral("id")));
            return ScriptedResponse::json(200, Json{{"stocks", list == lists.end() ? Json::array() : list->second}});
        });
    }
    void answerInventories(Json documents)
    {
        f.tenant().onHandler("GET", kInventoryList, [documents](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"data", documents}});
        });
    }

private Q_SLOTS:
    void init() { QVERIFY(f.start({{.store = "warehouses", .path = "/warehouses/list", .listKey = "warehouses"}})); }

    void cleanup() { f.stop(); }

    // ---- warehouses ----

    // A warehouse made here and pushed is found again by the local id the server sends back as
    // "uuid", by its idempotency key, or by its code; one that already has a server id never is.
    void aWarehouseMadeHereIsFoundAgain_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("adopted"); // empty: a new row

        QTest::newRow("by uuid") << QByteArray(R"({"uuid": "w-here", "code": "OTHER"})") << "w-here";
        QTest::newRow("by idempotency key") << QByteArray(R"({"idempotency_key": "k-1"})") << "w-key";
        QTest::newRow("by code") << QByteArray(R"({"code": "MAIN"})") << "w-code";
        QTest::newRow("uuid and code of a linked one") << QByteArray(R"({"uuid": "w-linked", "code": "LNK"})") << "";
    }

    void aWarehouseMadeHereIsFoundAgain()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, adopted);

        warehouse(QStringLiteral("w-here"), std::nullopt, QStringLiteral("H"));
        warehouse(QStringLiteral("w-key"), std::nullopt, QStringLiteral("K"), QStringLiteral("key:k-1"));
        warehouse(QStringLiteral("w-code"), std::nullopt, QStringLiteral("MAIN"));
        warehouse(QStringLiteral("w-linked"), QStringLiteral("50"), QStringLiteral("LNK"));
        const Json record = f.store(QStringLiteral("warehouses")).create(*parseJson(server));

        f.pull(f.service()->syncWarehouses());
        const QString serverId = plainText(record["id"]);
        const QStringList linked = f.column(QStringLiteral("SELECT id FROM warehouses WHERE server_id = ?"), {serverId});
        QCOMPARE(linked.size(), 1);
        if (adopted.isEmpty())
            QVERIFY2(!linked.first().startsWith(QLatin1String("w-")), qPrintable(linked.first()));
        else
            QCOMPARE(linked.first(), adopted);
        QCOMPARE(f.service()->idCache(IdCacheKind::Warehouse).value(serverId), linked.first());
        QCOMPARE(f.column(QStringLiteral("SELECT server_id FROM warehouses WHERE id = 'w-linked'")), QStringList{"50"});
    }

    void aWarehouseIsStoredAsTheServerSendsIt_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("stored"); // name|code|is_default|is_active|sort_order|deleted

        QTest::newRow("both languages") << QByteArray(R"({"name": {"ar": "الرئيسي", "en": "Main"}, "code": "M"})")
                                        << R"({"ar":"الرئيسي","en":"Main"}|M|0|1|0|0)";
        QTest::newRow("no name, no code") << QByteArray(R"({})") << "1000|1000|0|1|0|0";
        QTest::newRow("texts and null") << QByteArray(R"({"name": 7, "is_active": null, "is_default": "true", "sort_order": "4"})")
                                        << "7|1000|1|0|4|0";
        QTest::newRow("numbers, deleted") << QByteArray(R"({"is_active": 0, "is_default": 1, "sort_order": 2.9, "deleted_at": "2026-02-01T10:00:00Z"})")
                                          << "1000|1000|1|0|2|1";
        QTest::newRow("no date") << QByteArray(R"({"is_active": "true", "is_default": 2, "deleted_at": "soon"})") << "1000|1000|0|1|0|0";
    }

    void aWarehouseIsStoredAsTheServerSendsIt()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, stored);

        f.store(QStringLiteral("warehouses")).create(*parseJson(server));
        f.pull(f.service()->syncWarehouses());
        QCOMPARE(f.column(QStringLiteral("SELECT name || '|' || code || '|' || is_default || '|' || is_active || '|' || sort_order || '|' || "
                                         "(deleted_at IS NOT NULL) || synced FROM warehouses")),
                 QStringList{stored + QLatin1Char('1')});
    }

    // The next pull asks only for what changed since the newest warehouse written.
    void warehousesAreAskedForFromTheNewestWritten()
    {
        f.store(QStringLiteral("warehouses")).create({{"code", "A"}});
        const Json last = f.store(QStringLiteral("warehouses")).create({{"code", "B"}});

        DebugLogCapture capture;
        f.pull(f.service()->syncWarehouses());
        f.pull(f.service()->syncWarehouses());
        QCOMPARE(f.cursor(QStringLiteral("warehouses")), std::optional<QString>(plainText(last["updated_at"])));
        const auto asked = f.tenant().requestsTo(kWarehouseList);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].query.queryItemValue(QStringLiteral("limit")) + QLatin1Char('/') + asked[0].query.queryItemValue(QStringLiteral("offset")),
                 QStringLiteral("200/1"));
        QVERIFY(!asked[0].query.hasQueryItem(QStringLiteral("updated_since")));
        QCOMPARE(asked[1].query.queryItemValue(QStringLiteral("updated_since"), QUrl::FullyDecoded), plainText(last["updated_at"]));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 2/2 warehouses (delta=false)")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 0/0 warehouses (delta=true)")));
    }

    // A warehouse whose insert failed holds the cursor below its time: the next pull stores it,
    // though nothing of it changed on the server.
    void aWarehouseThatFailedComesBackWithTheNextPull()
    {
        const Json first = f.store(QStringLiteral("warehouses")).create({{"code", "A"}});
        f.store(QStringLiteral("warehouses")).create({{"code", "REFUSED"}});
        const Json last = f.store(QStringLiteral("warehouses")).create({{"code", "C"}});
        f.exec(QStringLiteral("CREATE TRIGGER refuse_warehouse BEFORE INSERT ON warehouses WHEN NEW.code = 'REFUSED' "
                              "BEGIN SELECT RAISE(ABORT, 'refused here'); END"));

        f.pull(f.service()->syncWarehouses());
        QCOMPARE(f.column(QStringLiteral("SELECT code FROM warehouses ORDER BY code")), (QStringList{"A", "C"}));
        QCOMPARE(f.cursor(QStringLiteral("warehouses")), std::optional<QString>(plainText(first["updated_at"])));

        f.exec(QStringLiteral("DROP TRIGGER refuse_warehouse"));
        f.pull(f.service()->syncWarehouses());
        QCOMPARE(f.column(QStringLiteral("SELECT code FROM warehouses ORDER BY code")), (QStringList{"A", "C", "REFUSED"}));
        QCOMPARE(f.cursor(QStringLiteral("warehouses")), std::optional<QString>(plainText(last["updated_at"])));
    }

    // ---- stock ----

    // Every synced warehouse that is not deleted is asked for its stock; each row lands under its
    // warehouse, product and variant, a row made here for the same three is taken over, and a row
    // whose product or variant is not here is passed over (without moving the cursor).
    void stockPerWarehouseAfterAPull()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 3.0);
        product(QStringLiteral("p-rice"), QStringLiteral("11"), 8.0);
        variant(QStringLiteral("v-red"), QStringLiteral("p-tea"), QStringLiteral("20"));
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        warehouse(QStringLiteral("w-back"), QStringLiteral("2"), QStringLiteral("BACK"));
        warehouse(QStringLiteral("w-gone"), QStringLiteral("3"), QStringLiteral("GONE"), QStringLiteral("deleted"));
        warehouse(QStringLiteral("w-here"), std::nullopt, QStringLiteral("HERE"));
        f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity, synced) VALUES ('ws-here', 'w-main', 'p-rice', 1, 0)"));
        answerStock({{QStringLiteral("1"),
                      Json::array({Json{{"id", 501}, {"product_id", 10}, {"quantity", 5}, {"updated_at", "2026-02-01 10:00:00"}},
                                   Json{{"id", 502}, {"product_id", "10"}, {"variant_id", 20}, {"quantity", "2.5"}, {"updated_at", "2026-02-03"}},
                                   Json{{"id", 503}, {"product_id", 11}, {"variant_id", "null"}, {"quantity", 7}},
                                   Json{{"id", 504}, {"product_id", 99}, {"quantity", 1}, {"updated_at", "2026-09-09"}},
                                   Json{{"id", 505}, {"product_id", 10}, {"variant_id", 77}, {"quantity", 1}, {"updated_at", "2026-09-09"}}})},
                     {QStringLiteral("2"),
                      Json::array({Json{{"id", 601}, {"product_id", 10}, {"variant_id", ""}, {"quantity", 3}, {"created_at", "2026-02-02"}},
                                   Json{{"id", 602}, {"product_id", 10}, {"quantity", "x"}}})},
                     {QStringLiteral("3"), Json::array({Json{{"id", 701}, {"product_id", 10}, {"quantity", 9}}})}});

        DebugLogCapture capture;
        f.pull(f.service()->syncWarehouseStocks());

        QCOMPARE(f.column(QStringLiteral("SELECT warehouse_id || ' ' || product_id || ' ' || COALESCE(variant_id, '-') || ' ' || quantity || ' ' || "
                                         "server_id || ' ' || synced FROM warehouse_stocks ORDER BY warehouse_id DESC, server_id")),
                 (QStringList{"w-main p-tea - 5.0 501 1", "w-main p-tea v-red 2.5 502 1", "w-main p-rice - 7.0 503 1", "w-back p-tea - 0.0 602 1"}));
        QCOMPARE(f.column(QStringLiteral("SELECT server_id FROM warehouse_stocks WHERE id = 'ws-here'")), QStringList{"503"});
        QStringList asked;
        for (const RecordedRequest &r : f.tenant().requestsMatching(QStringLiteral("/api/v1/warehouses/{id}/stock"))) {
            asked << r.params.value(QStringLiteral("id"));
            QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
            QVERIFY(!r.query.hasQueryItem(QStringLiteral("updated_since")));
        }
        QCOMPARE(asked, (QStringList{"1", "2"}));
        QCOMPARE(f.cursor(QStringLiteral("warehouse_stocks")), std::optional<QString>(QStringLiteral("2026-02-03")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 5 warehouse stock rows")));
        QCOMPARE(f.column(QStringLiteral("SELECT '' || quantity FROM products ORDER BY id")), (QStringList{"8.0", "3.0"}));
    }

    // A variant's stock listed before the variant reached the device (its pull failed, or it came
    // later) is asked for again: the cursor stays below it, so the next pull finds the stock
    // changed and lists it; moved past it, no pull would bring that stock while nothing else of
    // it changes.
    void aStockRowWaitsForItsVariant_data()
    {
        QTest::addColumn<bool>("variantMissing"); // else the product is
        QTest::newRow("the variant not here yet") << true;
        QTest::newRow("the product not here yet") << false;
    }
    void aStockRowWaitsForItsVariant()
    {
        QFETCH(bool, variantMissing);
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 7.0);
        if (variantMissing)
            product(QStringLiteral("p-rice"), QStringLiteral("11"), 4.0);
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        answerStock({{QStringLiteral("1"),
                      Json::array({Json{{"id", 501}, {"product_id", 11}, {"variant_id", variantMissing ? Json(21) : Json()},
                                        {"quantity", 4}, {"updated_at", "2026-02-01 10:00:00"}},
                                   Json{{"id", 502}, {"product_id", 10}, {"quantity", 7}, {"updated_at", "2026-02-05 10:00:00"}}})}});

        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.column(QStringLiteral("SELECT server_id FROM warehouse_stocks ORDER BY server_id")), QStringList{"502"});
        const std::optional<QString> cursor = f.cursor(QStringLiteral("warehouse_stocks"));
        QVERIFY2(!cursor || *cursor < QStringLiteral("2026-02-01 10:00:00"), qPrintable(cursor.value_or(QString())));

        if (variantMissing)
            variant(QStringLiteral("v-brown"), QStringLiteral("p-rice"), QStringLiteral("21"));
        else
            product(QStringLiteral("p-rice"), QStringLiteral("11"), 4.0);
        // As the product and variant pulls leave the caches: holding what they wrote.
        f.service()->idCache(IdCacheKind::Product).clear();
        f.service()->idCache(IdCacheKind::Variant).clear();
        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.column(QStringLiteral("SELECT product_id || ' ' || COALESCE(variant_id, '-') || ' ' || quantity FROM warehouse_stocks "
                                         "ORDER BY server_id")),
                 (QStringList{QStringLiteral("p-rice ") + (variantMissing ? QStringLiteral("v-brown") : QStringLiteral("-")) + QStringLiteral(" 4.0"),
                              QStringLiteral("p-tea - 7.0")}));
        QCOMPARE(f.cursor(QStringLiteral("warehouse_stocks")), std::optional<QString>(QStringLiteral("2026-02-05 10:00:00")));
    }

    // A stock row the device makes while the list is on its way (a count into a warehouse it held
    // no stock of yet) is the one the server's row is written to: no second row of the same
    // warehouse and product beside it, which would count its units twice.
    void aStockRowMadeDuringThePullIsTakenOver()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 3.0);
        warehouse(QStringLiteral("w-back"), QStringLiteral("2"), QStringLiteral("BACK"));
        answerStock({{QStringLiteral("2"), Json::array({Json{{"id", 601}, {"product_id", 10}, {"quantity", 4}, {"updated_at", "2026-02-02"}}})}});
        const QString path = QStringLiteral("/api/v1/warehouses/2/stock");
        f.tenant().holdReplies(path);

        auto pulling = f.service()->syncWarehouseStocks();
        QVERIFY(f.tenant().waitForRequests(path));
        f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity, synced) VALUES ('ws-counted', 'w-back', 'p-tea', 1, 0)"));
        f.tenant().stopHolding();
        f.tenant().releaseAll();
        f.pull(std::move(pulling));

        QCOMPARE(f.column(QStringLiteral("SELECT id || ' ' || quantity || ' ' || server_id FROM warehouse_stocks")),
                 QStringList{QStringLiteral("ws-counted 4.0 601")});
    }

    // The stock of a product whose sale is on its way to the server stays the device's: the
    // server's figure holds the sale already, which the device is about to take off its own. The
    // cursor stays below the row, so the next pull writes it.
    void aStockRowOfASaleUnderWayWaitsForTheNextPull()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 3.0);
        product(QStringLiteral("p-rice"), QStringLiteral("11"), 8.0);
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity, server_id, synced) "
                              "VALUES ('ws-tea', 'w-main', 'p-tea', 6, '501', 1)"));
        answerStock({{QStringLiteral("1"), Json::array({Json{{"id", 501}, {"product_id", 10}, {"quantity", 4}, {"updated_at", "2026-02-01"}},
                                                        Json{{"id", 502}, {"product_id", 11}, {"quantity", 7}, {"updated_at", "2026-02-03"}}})}});
        {
            const StockInFlight::Claim sale = f.db()->stockInFlight().claim({QStringLiteral("p-tea")});
            f.pull(f.service()->syncWarehouseStocks());
            QCOMPARE(f.column(QStringLiteral("SELECT product_id || ' ' || quantity FROM warehouse_stocks ORDER BY product_id")),
                     (QStringList{"p-rice 7.0", "p-tea 6.0"}));
            QVERIFY(f.cursor(QStringLiteral("warehouse_stocks")).value_or(QString()) < QStringLiteral("2026-02-01"));
            f.exec(QStringLiteral("UPDATE warehouse_stocks SET quantity = 4, synced = 0 WHERE id = 'ws-tea'"));
        }
        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.column(QStringLiteral("SELECT quantity || ' ' || synced FROM warehouse_stocks WHERE id = 'ws-tea'")), QStringList{"4.0 1"});
        QCOMPARE(f.cursor(QStringLiteral("warehouse_stocks")), std::optional<QString>(QStringLiteral("2026-02-03")));
    }

    // A sale the server does not hold yet, or a return of it that is not sent, has moved the
    // device's stock rows and not the server's: they keep the device's figure, as the product
    // keeps its quantity, and the server's comes with the pull after the work has gone.
    void aStockRowOfUnsentSaleWorkKeepsTheDevicesFigure_data()
    {
        QTest::addColumn<QString>("entityType"); // of the unsent entry
        QTest::addColumn<QString>("entryStatus");
        QTest::addColumn<QString>("quantity");

        QTest::newRow("sale waiting in the queue") << "order" << "pending" << "4.0";
        QTest::newRow("approved return of the sale not sent") << "sales_return" << "failed" << "4.0";
        QTest::newRow("sale sent") << "order" << "completed" << "6.0";
    }

    void aStockRowOfUnsentSaleWorkKeepsTheDevicesFigure()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, entryStatus);
        QFETCH(QString, quantity);

        product(QStringLiteral("p-tea"), QStringLiteral("10"), 4.0);
        product(QStringLiteral("p-rice"), QStringLiteral("11"), 8.0);
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity, server_id, synced) "
                              "VALUES ('ws-tea', 'w-main', 'p-tea', 4, '501', 0)"));
        f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, synced) VALUES ('o-1', 10.0, 0)"));
        f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                              "VALUES ('o-1-tea', 'o-1', 'p-tea', 'Tea', 1.0, 1.0)"));
        QString entityId = QStringLiteral("o-1");
        if (entityType == QLatin1String("sales_return")) {
            entityId = QStringLiteral("r-1");
            f.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date, status) "
                                  "VALUES ('r-1', 'SR-1', 'o-1', 0, 'approved')"));
        }
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                              "VALUES (?, ?, 'create', '{}', '/x', 'POST', ?)"),
               {entityType, entityId, entryStatus});
        answerStock({{QStringLiteral("1"), Json::array({Json{{"id", 501}, {"product_id", 10}, {"quantity", 6}, {"updated_at", "2026-02-01"}},
                                                        Json{{"id", 502}, {"product_id", 11}, {"quantity", 7}, {"updated_at", "2026-02-03"}}})}});

        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.column(QStringLiteral("SELECT product_id || ' ' || quantity FROM warehouse_stocks ORDER BY product_id")),
                 (QStringList{"p-rice 7.0", QStringLiteral("p-tea ") + quantity}));

        f.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.column(QStringLiteral("SELECT quantity || ' ' || synced FROM warehouse_stocks WHERE id = 'ws-tea'")), QStringList{"6.0 1"});
    }

    // A return the server books between the reads of two warehouses puts one line back into the
    // warehouse already read and another into the one still to come. The second list's newest row
    // is later than the first warehouse's change: the first is read again, so its row is not left
    // at the figure from before the return under a cursor that would never list it again.
    void aChangeBetweenTwoWarehouseReadsIsNotPassedOver()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 11.0);
        product(QStringLiteral("p-rice"), QStringLiteral("11"), 8.0);
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        warehouse(QStringLiteral("w-back"), QStringLiteral("2"), QStringLiteral("BACK"));
        auto returned = std::make_shared<bool>(false);
        f.tenant().route("GET", QStringLiteral("/warehouses/{id}/stock"), [returned](const RecordedRequest &r) {
            // The return lands as the back store's list is asked for.
            if (r.params.value(QStringLiteral("id")) == QLatin1String("2"))
                *returned = true;
            const Json main = *returned ? Json{{"id", 501}, {"product_id", 10}, {"quantity", 6}, {"updated_at", "2026-02-04 09:00:01"}}
                                        : Json{{"id", 501}, {"product_id", 10}, {"quantity", 5}, {"updated_at", "2026-02-01 10:00:00"}};
            const Json back = *returned ? Json{{"id", 601}, {"product_id", 11}, {"quantity", 9}, {"updated_at", "2026-02-04 09:00:02"}}
                                        : Json{{"id", 601}, {"product_id", 11}, {"quantity", 8}, {"updated_at", "2026-02-01 10:00:00"}};
            return ScriptedResponse::json(200, Json{{"stocks", Json::array({r.params.value(QStringLiteral("id")) == QLatin1String("1") ? main : back})}});
        });

        f.pull(f.service()->syncWarehouseStocks());

        QCOMPARE(f.column(QStringLiteral("SELECT warehouse_id || ' ' || quantity FROM warehouse_stocks ORDER BY warehouse_id")),
                 (QStringList{"w-back 9.0", "w-main 6.0"}));
        QCOMPARE(f.cursor(QStringLiteral("warehouse_stocks")), std::optional<QString>(QStringLiteral("2026-02-04 09:00:02")));

        // Nothing changed since: a pull reads each list once.
        const qsizetype asked = f.tenant().requestsMatching(QStringLiteral("/api/v1/warehouses/{id}/stock")).size();
        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.tenant().requestsMatching(QStringLiteral("/api/v1/warehouses/{id}/stock")).size(), asked + 2);
    }

    // A refused stock list ends the pull: what earlier warehouses brought stays, later ones are not
    // asked, and the cursor stays. Only a 403 ends it without a word.
    void aRefusedStockListEndsThePull_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("logged");
        QTest::newRow("403") << 403 << false;
        QTest::newRow("500") << 500 << true;
    }

    void aRefusedStockListEndsThePull()
    {
        QFETCH(int, status);
        QFETCH(bool, logged);

        product(QStringLiteral("p-tea"), QStringLiteral("10"));
        for (int i = 1; i <= 3; ++i)
            warehouse(QStringLiteral("w-%1").arg(i), QString::number(i), QStringLiteral("W%1").arg(i));
        answerStock({{QStringLiteral("1"), Json::array({Json{{"id", 501}, {"product_id", 10}, {"quantity", 5}, {"updated_at", "2026-02-01"}}})},
                     {QStringLiteral("3"), Json::array({Json{{"id", 701}, {"product_id", 10}, {"quantity", 9}}})}});
        f.tenant().failNext(InjectedFailure::withStatus(status), QStringLiteral("/api/v1/warehouses/2/stock"));

        DebugLogCapture capture;
        f.pull(f.service()->syncWarehouseStocks());
        QCOMPARE(f.column(QStringLiteral("SELECT warehouse_id || ' ' || quantity FROM warehouse_stocks")), QStringList{"w-1 5.0"});
        QCOMPARE(f.tenant().requestsMatching(QStringLiteral("/api/v1/warehouses/{id}/stock")).size(), 2);
        QVERIFY(!f.cursor(QStringLiteral("warehouse_stocks")));
        QCOMPARE(!capture.lines().filter(QStringLiteral("DataSync: warehouse stocks sync failed: ")).isEmpty(), logged);
        QVERIFY(capture.lines().filter(QStringLiteral("warehouse stock rows")).isEmpty());
    }

    // The server's warehouse id goes into the stock path as one segment, whatever it holds.
    void aWarehouseIdStaysOneSegmentOfThePath()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"));
        warehouse(QStringLiteral("w-odd"), QStringLiteral("7?limit=1&x=y"), QStringLiteral("ODD"));
        answerStock({{QStringLiteral("7?limit=1&x=y"), Json::array({Json{{"id", 501}, {"product_id", 10}, {"quantity", 5}}})}});

        f.pull(f.service()->syncWarehouseStocks());
        const auto asked = f.tenant().requestsMatching(QStringLiteral("/api/v1/warehouses/*"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().path, QStringLiteral("/api/v1/warehouses/7?limit=1&x=y/stock"));
        QCOMPARE(f.column(QStringLiteral("SELECT warehouse_id FROM warehouse_stocks")), QStringList{"w-odd"});
    }

    // ---- batches ----

    // A batch waits for nothing but its product and its variant: without them it is passed over
    // and the cursor stays below it, so that it comes again once they are here; a warehouse that
    // is not here leaves the batch without one.
    void aBatchNeedsItsProductAndVariant()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"));
        variant(QStringLiteral("v-red"), QStringLiteral("p-tea"), QStringLiteral("20"));
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        EntityStore &batches = f.store(QStringLiteral("product_batches"));
        const Json first = batches.create({{"product_id", 10}, {"batch_number", "B1"}, {"expiry_date", "2027-01-01"}, {"warehouse_id", 1},
                        {"received_quantity", 10}, {"remaining_quantity", "4"}, {"unit_cost", 2.5}, {"source_type", "grn"}, {"source_id", 55}});
        batches.create({{"product_id", 99}, {"batch_number", "B2"}});
        batches.create({{"product_id", 10}, {"variant_id", 77}});
        batches.create({{"product_id", 10}, {"variant_id", "null"}, {"warehouse_id", 9}, {"batch_number", "B4"}, {"expiry_date", ""}});
        const Json last = batches.create({{"product_id", "10"}, {"variant_id", 20}, {"batch_number", "B5"}, {"idempotency_key", "k-5"}});

        DebugLogCapture capture;
        f.pull(f.service()->syncProductBatches());
        QCOMPARE(f.column(QStringLiteral("SELECT batch_number || ' ' || product_id || ' ' || COALESCE(variant_id, '-') || ' ' || "
                                         "COALESCE(warehouse_id, '-') || ' ' || (expiry_date IS NOT NULL) || ' ' || received_quantity || ' ' || "
                                         "remaining_quantity || ' ' || unit_cost || ' ' || COALESCE(source_type, '-') || ' ' || "
                                         "COALESCE(source_id, '-') || ' ' || COALESCE(idempotency_key, '-') || ' ' || synced "
                                         "FROM product_batches ORDER BY batch_number")),
                 (QStringList{"B1 p-tea - w-main 1 10.0 4.0 2.5 grn 55 - 1", "B4 p-tea - - 0 0.0 0.0 0.0 - - - 1",
                              "B5 p-tea v-red - 0 0.0 0.0 0.0 - - k-5 1"}));
        QVERIFY(capture.contains(QStringLiteral("syncProductBatches: skip — product 99 not synced")));
        QVERIFY(capture.contains(QStringLiteral("syncProductBatches: skip — variant 77 not synced")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 3/5 product batches (delta=false)")));
        QCOMPARE(f.cursor(QStringLiteral("product_batches")), std::optional<QString>(plainText(first["updated_at"])));
        const auto asked = f.tenant().requestsTo(QStringLiteral("/api/v1/sync/unified-pull"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().json() == (Json{{"timestamps", Json{{"product_batches", nullptr}}}, {"page_size", 200}}),
                 asked.first().body.constData());

        // Once the product and the variant are here, the next pull brings the batches that waited.
        product(QStringLiteral("p-late"), QStringLiteral("99"));
        variant(QStringLiteral("v-late"), QStringLiteral("p-tea"), QStringLiteral("77"));
        f.service()->idCache(IdCacheKind::Product).clear(); // as a full pull's start does
        f.service()->idCache(IdCacheKind::Variant).clear();
        f.pull(f.service()->syncProductBatches());
        QCOMPARE(f.column(QStringLiteral("SELECT product_id || ' ' || COALESCE(variant_id, '-') FROM product_batches ORDER BY rowid")),
                 (QStringList{"p-tea -", "p-tea -", "p-tea v-red", "p-late -", "p-tea v-late"}));
        QCOMPARE(f.cursor(QStringLiteral("product_batches")), std::optional<QString>(plainText(last["updated_at"])));
        const Json asking = f.tenant().requestsTo(QStringLiteral("/api/v1/sync/unified-pull")).last().json().value_or(Json());
        QVERIFY2(asking["timestamps"]["product_batches"] == first["updated_at"], asking.dump().c_str());
    }

    // A batch made here is taken over by its idempotency key, else by its product, batch number
    // and expiry date among the batches without a server id.
    void aBatchMadeHereIsAdopted_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("adopted"); // empty: a new row

        QTest::newRow("same number and expiry") << QByteArray(R"({"batch_number": "B1", "expiry_date": "2027-01-01", "warehouse_id": 5})") << "b-here";
        QTest::newRow("other expiry") << QByteArray(R"({"batch_number": "B1", "expiry_date": "2027-02-01"})") << "";
        QTest::newRow("neither number nor expiry") << QByteArray(R"({})") << "b-bare";
        QTest::newRow("by idempotency key") << QByteArray(R"({"batch_number": "X", "idempotency_key": "k-9"})") << "b-key";
    }

    void aBatchMadeHereIsAdopted()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, adopted);

        product(QStringLiteral("p-tea"), QStringLiteral("10"));
        const qint64 expiry = QDateTime(QDate(2027, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
        f.exec(QStringLiteral("INSERT INTO product_batches (id, product_id, batch_number, expiry_date, idempotency_key, warehouse_id) VALUES "
                              "('b-here', 'p-tea', 'B1', ?, NULL, 'w-x'), ('b-bare', 'p-tea', NULL, NULL, NULL, NULL), "
                              "('b-key', 'p-tea', 'K', NULL, 'k-9', NULL)"),
               {expiry});
        Json row = *parseJson(server);
        row["product_id"] = 10;
        const Json record = f.store(QStringLiteral("product_batches")).create(row);

        f.pull(f.service()->syncProductBatches());
        const QStringList linked = f.column(QStringLiteral("SELECT id FROM product_batches WHERE server_id = ?"), {plainText(record["id"])});
        QCOMPARE(linked.size(), 1);
        if (adopted.isEmpty())
            QVERIFY2(!linked.first().startsWith(QLatin1String("b-")), qPrintable(linked.first()));
        else
            QCOMPARE(linked.first(), adopted);
        // The server's values win, nulls too: a warehouse it does not hold is not kept.
        QCOMPARE(f.column(QStringLiteral("SELECT COALESCE(warehouse_id, '-') FROM product_batches WHERE server_id IS NOT NULL")), QStringList{"-"});
    }

    // ---- opening inventories ----

    // A document that carries its lines has them replaced at every pull (new local ids each time);
    // one without "items" keeps its own; an empty list leaves none. Lines are kept whatever their
    // references, and no stock moves.
    void openingInventoryLinesAreReplaced()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 3.0);
        warehouse(QStringLiteral("w-main"), QStringLiteral("1"), QStringLiteral("MAIN"));
        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('cur-sar', '5', 'SAR', 'SR')"));
        f.exec(QStringLiteral("INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date) VALUES "
                              "('d-here', NULL, 'OI-1', 0), ('d-two', '71', 'OI-2', 0), ('d-three', '72', 'OI-3', 0)"));
        for (const char *doc : {"d-here", "d-two", "d-three"})
            f.exec(QStringLiteral("INSERT INTO opening_inventory_items (id, opening_inventory_id, product_id, quantity) VALUES (?, ?, 'p-tea', 1)"),
                   {QString(QStringLiteral("local-") + QLatin1String(doc)), QString::fromLatin1(doc)});
        const Json documents = Json::array(
            {Json{{"id", 70}, {"inventory_number", "OI-1"}, {"status", "approved"}, {"currency_id", 5}, {"exchange_rate", "3.75"},
                  {"total_value", 30}, {"updated_at", "2026-02-01 09:00:00"},
                  {"items", Json::array({Json{{"id", 1}, {"product_id", 10}, {"product", Json{{"name", Json{{"en", "Tea"}}}}}, {"quantity", 3},
                                              {"unit_cost", "10"}, {"total_cost", 30}, {"warehouse_id", 1}, {"batch_number", "B1"},
                                              {"expiry_date", "2027-01-01"}},
                                         Json{{"id", 2}, {"product_id", 99}, {"product_name", "Lost"}, {"quantity", 1}, {"warehouse_id", 8},
                                              {"variant_id", 3}},
                                         "not a line"})}},
             Json{{"id", 71}, {"inventory_number", "OI-2"}, {"updated_at", "2026-02-03 09:00:00"}},
             Json{{"id", 72}, {"items", Json::array()}, {"created_at", "2026-02-02 09:00:00"}}});
        answerInventories(documents);

        DebugLogCapture capture;
        f.pull(f.service()->syncOpeningInventories());
        const QString lines = QStringLiteral(
            "SELECT opening_inventory_id || ' ' || COALESCE(server_id, '-') || ' ' || product_id || ' ' || product_name || ' ' || "
            "COALESCE(variant_id, '-') || ' ' || quantity || ' ' || unit_cost || ' ' || total_cost || ' ' || COALESCE(warehouse_id, '-') || ' ' || "
            "COALESCE(batch_number, '-') || ' ' || COALESCE(expiry_date, '-') FROM opening_inventory_items ORDER BY opening_inventory_id, server_id");
        QCOMPARE(f.column(lines), (QStringList{"d-here 1 p-tea Tea - 3.0 10.0 30.0 w-main B1 2027-01-01", "d-here 2 99 Lost - 1.0 0.0 0.0 - - -",
                                               "d-two - p-tea  - 1.0 0.0 0.0 - - -"}));
        QCOMPARE(f.column(QStringLiteral("SELECT id || ' ' || server_id || ' ' || inventory_number || ' ' || status || ' ' || "
                                         "COALESCE(currency_id, '-') || ' ' || COALESCE(exchange_rate, '-') || ' ' || total_value || ' ' || synced "
                                         "FROM opening_inventories ORDER BY server_id")),
                 (QStringList{"d-here 70 OI-1 approved cur-sar 3.75 30.0 1", "d-two 71 OI-2 draft - - 0.0 1", "d-three 72 72 draft - - 0.0 1"}));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 3 opening invoices")));
        QCOMPARE(f.cursor(QStringLiteral("opening_inventories")), std::optional<QString>(QStringLiteral("2026-02-03 09:00:00")));
        QCOMPARE(f.column(QStringLiteral("SELECT '' || quantity FROM products")), QStringList{"3.0"});
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM warehouse_stocks")), QStringList{"0"});

        const QStringList firstIds = f.column(QStringLiteral("SELECT id FROM opening_inventory_items WHERE opening_inventory_id = 'd-here' ORDER BY server_id"));
        f.pull(f.service()->syncOpeningInventories());
        const QStringList secondIds = f.column(QStringLiteral("SELECT id FROM opening_inventory_items WHERE opening_inventory_id = 'd-here' ORDER BY server_id"));
        QCOMPARE(secondIds.size(), 2);
        QVERIFY2(!QSet<QString>(firstIds.begin(), firstIds.end()).intersects(QSet<QString>(secondIds.begin(), secondIds.end())),
                 qPrintable(secondIds.join(u' ')));
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM opening_inventories")), QStringList{"3"});
        const auto asked = f.tenant().requestsTo(kInventoryList);
        QCOMPARE(asked.last().query.queryItemValue(QStringLiteral("updated_since"), QUrl::FullyDecoded), QStringLiteral("2026-02-03 09:00:00"));
        QCOMPARE(asked.last().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
        QVERIFY(!asked.last().query.hasQueryItem(QStringLiteral("offset")));
    }

    // What the server does not hold of a document made here stays: its request carried 2.5 as the
    // whole 3, and the server's lines give that back, which would add half a unit at approval. A line
    // the server sends without an id names no record here; a document without one is left out.
    void openingInventoryKeepsWhatOnlyTheDeviceHolds()
    {
        product(QStringLiteral("p-tea"), QStringLiteral("10"), 120.0);
        product(QStringLiteral("p-mug"), QStringLiteral("11"), 5.0);
        f.exec(QStringLiteral("INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date) VALUES ('d-1', '80', 'OI-1', 0)"));
        f.exec(QStringLiteral("INSERT INTO opening_inventory_items (id, opening_inventory_id, product_id, quantity, unit_cost) VALUES "
                              "('l-tea', 'd-1', 'p-tea', 2.5, 4), ('l-mug', 'd-1', 'p-mug', 3.4, 2)"));
        answerInventories(Json::array(
            {Json{{"id", 80}, {"inventory_number", "OI-1"}, {"status", "draft"}, {"updated_at", "2026-02-01 09:00:00"},
                  {"items", Json::array({Json{{"id", 1}, {"product_id", 10}, {"quantity", 3}, {"unit_cost", 4}, {"total_cost", 12}},
                                         Json{{"product_id", 11}, {"quantity", 3}, {"unit_cost", 2}, {"total_cost", 6}}})}},
             Json{{"inventory_number", "OI-NO-ID"}, {"updated_at", "2026-02-02 09:00:00"}}}));
        f.pull(f.service()->syncOpeningInventories());
        QCOMPARE(f.column(QStringLiteral("SELECT product_id || ' ' || quantity || ' ' || total_cost || ' ' || COALESCE(server_id, '-') "
                                         "FROM opening_inventory_items ORDER BY product_id")),
                 (QStringList{"p-mug 3.4 6.8 -", "p-tea 2.5 10.0 1"}));
        QCOMPARE(f.column(QStringLiteral("SELECT COALESCE(server_id, '-') FROM opening_inventories ORDER BY 1")), QStringList{"80"});
    }

    // The server sends back the lines it was sent, which carry neither the product's name nor the
    // line's cost: the name stays the device's line's, else its product's, and the cost is quantity
    // × unit cost as exact money (3 × 0.1 is 0.3, not 0.30000000000000004). What the server does
    // send stands.
    void anOpeningLineKeepsWhatTheServerLeavesOut_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("cost");

        QTest::newRow("the device's name") << QByteArray(R"({"product_id": 10, "quantity": 3, "unit_cost": 0.1})") << "Green tea" << 0.3;
        QTest::newRow("the product's name") << QByteArray(R"({"product_id": 11, "quantity": 3, "unit_cost": "0.7"})") << "Mug" << 2.1;
        QTest::newRow("nothing to name it by") << QByteArray(R"({"product_id": 99, "quantity": 3, "unit_cost": 1.1})") << "" << 3.3;
        QTest::newRow("the server's own") << QByteArray(R"({"product_id": 10, "product_name": "Tea", "quantity": 3, "unit_cost": 0.1, "total_cost": 0.31})")
                                          << "Tea" << 0.31;
    }

    void anOpeningLineKeepsWhatTheServerLeavesOut()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        QFETCH(double, cost);

        product(QStringLiteral("p-tea"), QStringLiteral("10"));
        f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-mug', '11', 'Mug', 1.0)"));
        f.exec(QStringLiteral("INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date) VALUES ('d-1', '80', 'OI-1', 0)"));
        f.exec(QStringLiteral("INSERT INTO opening_inventory_items (id, opening_inventory_id, product_id, product_name, quantity, unit_cost, "
                              "total_cost) VALUES ('l-tea', 'd-1', 'p-tea', 'Green tea', 3, 0.1, 0.3)"));
        answerInventories(Json::array({Json{{"id", 80}, {"inventory_number", "OI-1"}, {"updated_at", "2026-02-01 09:00:00"},
                                            {"items", Json::array({*parseJson(line)})}}}));

        f.pull(f.service()->syncOpeningInventories());
        QCOMPARE(f.column(QStringLiteral("SELECT product_name FROM opening_inventory_items")), QStringList{name});
        QCOMPARE(f.column(QStringLiteral("SELECT total_cost = ? FROM opening_inventory_items"), {cost}), QStringList{"1"});
    }

    // A document the server sends without its total keeps a true one: the exact sum of the lines
    // stored (0.1 + 0.2 is 0.3), or, sent without lines, the total it had here.
    void anOpeningInventoryWithoutATotalKeepsATrueOne_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<double>("total");

        QTest::newRow("lines costed here") << QByteArray(R"({"id": 80, "items": [{"product_id": 10, "quantity": 1, "unit_cost": 0.1},
                                                                             {"product_id": 10, "quantity": 1, "unit_cost": "0.2"}]})")
                                           << 0.3;
        QTest::newRow("the lines' own costs") << QByteArray(R"({"id": 80, "items": [{"product_id": 10, "quantity": 1, "unit_cost": 0.1, "total_cost": 0.1},
                                                                                {"product_id": 10, "quantity": 2, "unit_cost": 0.1, "total_cost": 0.2}]})")
                                              << 0.3;
        QTest::newRow("no lines sent") << QByteArray(R"({"id": 80})") << 12.5;
        QTest::newRow("a new document") << QByteArray(R"({"id": 81, "items": [{"product_id": 10, "quantity": 1, "unit_cost": 0.1},
                                                                          {"product_id": 10, "quantity": 1, "unit_cost": 0.2}]})")
                                        << 0.3;
        QTest::newRow("the server's own") << QByteArray(R"({"id": 80, "total_value": "9", "items": [{"product_id": 10, "quantity": 1, "unit_cost": 0.1}]})")
                                          << 9.0;
    }

    void anOpeningInventoryWithoutATotalKeepsATrueOne()
    {
        QFETCH(QByteArray, server);
        QFETCH(double, total);

        product(QStringLiteral("p-tea"), QStringLiteral("10"));
        f.exec(QStringLiteral("INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date, total_value) VALUES "
                              "('d-1', '80', 'OI-1', 0, 12.5)"));
        f.exec(QStringLiteral("INSERT INTO opening_inventory_items (id, opening_inventory_id, product_id, quantity, unit_cost, total_cost) "
                              "VALUES ('l-tea', 'd-1', 'p-tea', 5, 2.5, 12.5)"));
        Json row = *parseJson(server);
        row["updated_at"] = "2026-02-01 09:00:00";
        answerInventories(Json::array({row}));

        f.pull(f.service()->syncOpeningInventories());
        QCOMPARE(f.column(QStringLiteral("SELECT total_value = ? FROM opening_inventories WHERE server_id = ?"),
                          {total, QString::number(row["id"].get<int>())}),
                 QStringList{"1"});
    }

    // A document made here and pushed is found by its idempotency key, else by its number among the
    // documents without a server id; the date follows the server's texts.
    void anOpeningInventoryIsStoredAsTheServerSendsIt_data()
    {
        QTest::addColumn<QByteArray>("server"); // beside "id": 7
        QTest::addColumn<QString>("stored");    // id|inventory_number|inventory_date

        const qint64 now = QDateTime(QDate(2026, 3, 2), QTime(12, 0)).toSecsSinceEpoch();
        QTest::newRow("by idempotency key") << QByteArray(R"({"idempotency_key": "k-1", "inventory_number": "X"})")
                                            << QStringLiteral("d-key|X|%1").arg(now);
        QTest::newRow("by number") << QByteArray(R"({"inventory_number": "OI-9", "created_at": "2026-01-05T00:00:00Z"})")
                                   << QStringLiteral("d-number|OI-9|1767571200");
        QTest::newRow("number of a linked one") << QByteArray(R"({"inventory_number": "OI-L", "inventory_date": ""})") << "new|OI-L|0";
        QTest::newRow("a date that is none") << QByteArray(R"({"inventory_date": "soon", "created_at": "2026-01-05"})") << "new|7|0";
    }

    void anOpeningInventoryIsStoredAsTheServerSendsIt()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, stored);

        f.exec(QStringLiteral("INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date, idempotency_key) VALUES "
                              "('d-key', NULL, 'K', 0, 'k-1'), ('d-number', NULL, 'OI-9', 0, NULL), ('d-linked', '50', 'OI-L', 0, NULL)"));
        Json row = *parseJson(server);
        row["id"] = 7;
        answerInventories(Json::array({row}));

        f.pull(f.service()->syncOpeningInventories());
        QCOMPARE(f.column(QStringLiteral("SELECT CASE WHEN id LIKE 'd-%' THEN id ELSE 'new' END || '|' || inventory_number || '|' || inventory_date "
                                         "FROM opening_inventories WHERE server_id = '7'")),
                 QStringList{stored});
        // No time on the document: the cursor takes the device's.
        QVERIFY(f.cursor(QStringLiteral("opening_inventories")).has_value());
    }

    // ---- failures ----

    // A failed request ends these pulls normally, with nothing stored and the cursor where it was;
    // warehouses and batches say nothing of a 403.
    void aFailedRequestIsOnlyLogged_data()
    {
        QTest::addColumn<Pull>("which");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line"); // empty: none

        const QString batches = QStringLiteral("/api/v1/sync/unified-pull");
        QTest::newRow("warehouses 403") << Pull::Warehouses << kWarehouseList << 403 << "";
        QTest::newRow("warehouses 500") << Pull::Warehouses << kWarehouseList << 500 << "DataSync: warehouses sync failed: ";
        QTest::newRow("batches 403") << Pull::Batches << batches << 403 << "";
        QTest::newRow("batches 500") << Pull::Batches << batches << 500 << "DataSync: product batches sync failed: ";
        QTest::newRow("opening inventories 403") << Pull::OpeningInventories << kInventoryList << 403
                                                 << "DataSync: opening inventories sync failed: ";
        QTest::newRow("opening inventories 500") << Pull::OpeningInventories << kInventoryList << 500
                                                 << "DataSync: opening inventories sync failed: ";
    }

    void aFailedRequestIsOnlyLogged()
    {
        QFETCH(Pull, which);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, line);

        f.tenant().failNext(InjectedFailure::withStatus(status), path);
        DebugLogCapture capture;
        const std::shared_ptr<EntityPullService> service = f.service();
        switch (which) {
        case Pull::Warehouses: f.pull(service->syncWarehouses()); break;
        case Pull::Batches: f.pull(service->syncProductBatches()); break;
        case Pull::OpeningInventories: f.pull(service->syncOpeningInventories()); break;
        }
        const QStringList failed = capture.lines().filter(QStringLiteral(" sync failed: "));
        QCOMPARE(failed.size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QVERIFY2(failed.first().startsWith(line), qPrintable(failed.first()));
        QVERIFY(capture.lines().filter(QStringLiteral("DataSync: synced")).isEmpty());
        for (const char *key : {"warehouses", "product_batches", "opening_inventories"})
            QVERIFY(!f.cursor(QString::fromLatin1(key)));
    }
};

VELMORA_TEST_GUILESS_MAIN(StockPullTest)
#include "tst_stock_pull.moc"
