// The tenant keeps what the device sends as the server does, so that the program's own pulls
// bring it back unchanged: a voucher keeps its status and number and its lines their accounts'
// names, an approval moves balances and a reversal makes its mirror; a contact keeps its name; a
// category's children come from the sub-category list; and the stock follows every document that
// moves it.
#include "../db/database_test_support.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/document_pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Each test sends documents to the fixture's tenant over HTTP, the way the program would, and then
// checks what became of them. The voucher, contact and category tests run the sync service's pulls
// and read the local database, so they cover both how the tenant keeps a record and how the pull
// stores it. The stock test skips the pull and compares the tenant's own stores. All of them share
// one fixture, which is started before and stopped after each test and each data row.
class TenantInterfaceTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;

    // A request as the device sends it; the answer's body, or a failed comparison.
    Json send(const QByteArray &method, const QString &path, Json body = Json::object())
    {
        HttpRequest request;
        request.method = method;
        request.path = path;
        // A GET goes out without a body, whatever the caller passed.
        if (method != "GET")
            request.body = std::move(body);
        const HttpOutcome o = sendAndWait(_f.service->client(), request);
        // With no response the caller gets a null Json and the log names the request. Where a test
        // ignores the answer, as with the approval, the failure shows only in the comparisons that
        // follow.
        if (!o.response)
            qWarning("%s %s answered %d", method.constData(), qPrintable(path), o.status());
        return o.response ? o.response->data : Json();
    }
    void pull(QCoro::Task<void> task)
    {
        const auto o = outcome(std::move(task));
        // On failure this returns from the helper alone: the test is marked as failed, but the
        // lines after the call may still run.
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }
    // Reads the tenant's own record, not the local database, so a change shows here before any
    // pull. The account must exist, because the result of find is dereferenced unchecked; a record
    // without a balance counts as 0.
    double balance(qint64 account) { return _f.tenant->store(QStringLiteral("accounts")).find(account)->value("current_balance", 0.0); }

private Q_SLOTS:
    // Qt Test calls this before each data row too. The stock rows write the ids 1000 and 1001 out
    // in their paths and bodies, which holds only while every row meets stores that number from
    // the start.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void aVoucherComesBackAsTheServerKeepsIt()
    {
        EntityStore &accounts = _f.tenant->store(QStringLiteral("accounts"));
        const qint64 cash = accounts.create({{"code", "1101"}, {"name", Json{{"en", "Main cash"}, {"ar", "الصندوق"}}}, {"nature", "debit"},
                                             {"current_balance", 100.0}})["id"].get<qint64>();
        // The two natures differ on purpose: a debit raises the cash account and a credit raises
        // this one, so one balanced voucher of 50 lifts both balances.
        const qint64 sales = accounts.create({{"code", "4101"}, {"name", Json{{"en", "Sales"}, {"ar", "المبيعات"}}}, {"nature", "credit"},
                                              {"current_balance", 0.0}})["id"].get<qint64>();
        // The accounts are put into the local database by hand, tied to the tenant's records
        // through server_id, so the test needs no account pull.
        _f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, synced) VALUES "
                               "('a-cash', ?, '1101', 'Main cash', 'asset', 'debit', 1), ('a-sales', ?, '4101', 'Sales', 'revenue', 'credit', 1)"),
                {QString::number(cash), QString::number(sales)});

        // The create as the voucher store sends it: a draft, numbered by the server.
        const Json created = send("POST", QStringLiteral("/vouchers"),
                                  {{"type", "JV"}, {"voucher_date", "2026-01-05"}, {"description", "Takings"}, {"idempotency_key", "k-1"},
                                   {"items", Json::array({Json{{"account_id", cash}, {"debit", 50}, {"credit", 0}},
                                                          Json{{"account_id", sales}, {"debit", 0}, {"credit", 50}}})}});
        const qint64 id = created["data"]["id"].get<qint64>();
        pull(_f.service->syncVouchers());
        const QueryRow draft = _f.single(QStringLiteral("SELECT id, status, voucher_number FROM vouchers WHERE server_id = ?"), {QString::number(id)});
        QCOMPARE(draft.read<QString>(u"status"), QStringLiteral("draft"));
        // The number is built from the server's id: voucher 1000 is JV-1000.
        QCOMPARE(draft.read<QString>(u"voucher_number"), QStringLiteral("JV-%1").arg(id));
        // The inner query fixes the order of the joined names: the cash line with debit 50 comes
        // before the sales line with debit 0.
        QCOMPARE(_f.single(QStringLiteral("SELECT group_concat(account_name, '|') AS names FROM (SELECT account_name FROM voucher_items "
                                          "WHERE voucher_id = ? ORDER BY debit DESC)"),
                           {draft.read<QString>(u"id")})
                     .read<QString>(u"names"),
                 QStringLiteral("Main cash|Sales"));
        // A draft moves no balance; cash changes only with the approval below, from 100 to 150.
        QCOMPARE(balance(cash), 100.0);

        send("POST", QStringLiteral("/vouchers/%1/approve").arg(id));
        QCOMPARE(balance(cash), 150.0);
        QCOMPARE(balance(sales), 50.0);

        // The reversal marks the original and makes its mirror, which takes the balances back.
        const Json reversed = send("POST", QStringLiteral("/vouchers/%1/reverse").arg(id), {{"idempotency_key", "reverse-k-1"}});
        QCOMPARE(jsonString(reversed["original"]["status"]), QStringLiteral("cancelled"));
        QCOMPARE(balance(cash), 100.0);
        QCOMPARE(balance(sales), 0.0);
        pull(_f.service->syncVouchers());
        // Looked up by the local id read before the reversal, so the second pull must have updated
        // the same row and not replaced it with another.
        QCOMPARE(_f.single(QStringLiteral("SELECT status FROM vouchers WHERE id = ?"), {draft.read<QString>(u"id")}).read<QString>(u"status"),
                 QStringLiteral("cancelled"));
        // Only two vouchers exist by now, so the one with a different server id is the mirror.
        const QueryRow mirror = _f.single(QStringLiteral("SELECT status, reverse_of_id, server_id FROM vouchers WHERE server_id <> ?"),
                                          {QString::number(id)});
        QCOMPARE(mirror.read<QString>(u"status"), QStringLiteral("approved"));
        // The link holds the local id of the original, not its server id, so the pull has to
        // translate it.
        QCOMPARE(mirror.read<QString>(u"reverse_of_id"), draft.read<QString>(u"id"));
        // dump() turns the numeric id into bare text, which is the form server_id has in the local
        // database.
        QCOMPARE(QString::fromStdString(reversed["original"]["reversed_by_voucher_id"].dump()), mirror.read<QString>(u"server_id"));
    }

    void aContactComesBackWithItsName()
    {
        const Json created = send("POST", QStringLiteral("/contacts"),
                                  {{"name_en", "Huda"}, {"name_ar", "هدى"}, {"is_customer", true}, {"contact_type", "individual"},
                                   {"phone", "0500000001"}, {"idempotency_key", "c-1"}});
        const QString id = QString::number(created["data"]["id"].get<qint64>());
        pull(_f.service->syncContacts());
        // Both names were sent, and the local name is the Arabic one.
        QCOMPARE(_f.single(QStringLiteral("SELECT name FROM contacts WHERE server_id = ?"), {id}).read<QString>(u"name"), QStringLiteral("هدى"));

        send("PUT", QStringLiteral("/contacts/") + id, {{"name_en", "Huda G."}, {"name_ar", "هدى غ."}, {"is_customer", true}});
        pull(_f.service->syncContacts());
        QCOMPARE(_f.single(QStringLiteral("SELECT name FROM contacts WHERE server_id = ?"), {id}).read<QString>(u"name"), QStringLiteral("هدى غ."));
    }

    // The roots at "/category/list", their children at "/sub/category/list" under "data", the
    // one key both the pull and the divergence scan read.
    void subCategoriesComeWithTheirRoot()
    {
        // A parent_id of 0 makes a root. The id in the answer is the tenant's, and the next
        // request needs it to place Tea under Food.
        const qint64 food = send("POST", QStringLiteral("/category/store"), {{"name", "Food"}, {"parent_id", 0}, {"local_id", "l-1"}})["data"]["id"].get<qint64>();
        send("POST", QStringLiteral("/category/store"), {{"name", "Tea"}, {"parent_id", food}, {"local_id", "l-2"}});
        // Two categories are stored, yet each list holds one: the root and the child must not
        // appear in each other's list.
        QCOMPARE(send("GET", QStringLiteral("/category/list"))["categories"].size(), size_t(1));
        QCOMPARE(send("GET", QStringLiteral("/sub/category/list"))["data"].size(), size_t(1));

        // Roots are pulled first, so that Food has its local row when Tea arrives and names it as
        // parent.
        pull(_f.service->syncCategories());
        pull(_f.service->syncSubcategories());
        // The join compares local ids, so it finds a row only if Tea's parent_id holds Food's
        // local id and not the tenant's.
        const QueryRow tea = _f.single(QStringLiteral("SELECT c.parent_id AS parent, p.name AS root FROM categories c "
                                                      "JOIN categories p ON p.id = c.parent_id WHERE c.name = 'Tea'"));
        QCOMPARE(tea.read<QString>(u"root"), QStringLiteral("Food"));
    }

    // A product of 10 (6 in the default warehouse 1000, 4 in 1001) through one document.
    void stockFollowsTheDocuments_data()
    {
        QTest::addColumn<QString>("steps"); // a JSON list of [method, path, body]
        // The expected product total, then the quantity in warehouse 1000 and in 1001. In every
        // row the last two add up to the first.
        QTest::addColumn<double>("product");
        QTest::addColumn<double>("main");
        QTest::addColumn<double>("back");

        QTest::newRow("a sale") << R"([["POST", "/pos/place/order", {"cart": [{"id": 1000, "quantity": 2, "price": 5}], "warehouse_id": 1000}]])"
                                << 8.0 << 4.0 << 4.0;
        // The refund names no warehouse, and the unit returns to 1000: 6 - 2 + 1 = 5, and 10 - 2 +
        // 1 = 9 in total.
        QTest::newRow("a sale and its refund")
            << R"([["POST", "/pos/place/order", {"cart": [{"id": 1000, "quantity": 2, "price": 5}], "warehouse_id": 1000}],
                   ["POST", "/order/refund/1000", {"items": [{"product_id": 1000, "quantity": 1, "price": 5}]}]])"
            << 9.0 << 5.0 << 4.0;
        QTest::newRow("a sales return approved")
            << R"([["POST", "/sales-returns", {"warehouse_id": 1001, "items": [{"product_id": 1000, "quantity": 3, "unit_price": 5}]}],
                   ["POST", "/sales-returns/1000/approve", {}]])"
            << 13.0 << 6.0 << 7.0;
        QTest::newRow("a sales return approved and reversed")
            << R"([["POST", "/sales-returns", {"warehouse_id": 1001, "items": [{"product_id": 1000, "quantity": 3, "unit_price": 5}]}],
                   ["POST", "/sales-returns/1000/approve", {}], ["POST", "/sales-returns/1000/reverse", {}]])"
            << 10.0 << 6.0 << 4.0;
        // No warehouse is named, so the goods leave the default one: 6 - 2 = 4.
        QTest::newRow("a purchase return approved")
            << R"([["POST", "/purchase-returns", {"items": [{"product_id": 1000, "quantity": 2, "unit_price": 4}]}],
                   ["POST", "/purchase-returns/1000/approve", {}]])"
            << 8.0 << 4.0 << 4.0;
        QTest::newRow("a purchase invoice")
            << R"([["POST", "/purchase/invoice/store", {"supplier_id": 7, "warehouse_id": 1001, "items": [{"product_id": 1000, "quantity": 5, "unit_price": 4}]}]])"
            << 15.0 << 6.0 << 9.0;
        // A transfer leaves the total at 10 and only shifts 3 units: 6 - 3 = 3 and 4 + 3 = 7.
        QTest::newRow("a transfer confirmed and received")
            << R"([["POST", "/stock-transfers/store", {"from_warehouse_id": 1000, "to_warehouse_id": 1001, "items": [{"product_id": 1000, "quantity": 3}]}],
                   ["POST", "/stock-transfers/1000/confirm", {}], ["POST", "/stock-transfers/1000/receive", {}]])"
            << 10.0 << 3.0 << 7.0;
        QTest::newRow("a transfer cancelled in transit")
            << R"([["POST", "/stock-transfers/store", {"from_warehouse_id": 1000, "to_warehouse_id": 1001, "items": [{"product_id": 1000, "quantity": 3}]}],
                   ["POST", "/stock-transfers/1000/confirm", {}], ["POST", "/stock-transfers/1000/cancel", {}]])"
            << 10.0 << 6.0 << 4.0;
        // The take is stored with a count equal to the system's 6, and the completion brings the
        // count of 4. The later figure decides: 6 - 2 = 4, and the total drops to 8.
        QTest::newRow("a stock take completed")
            << R"([["POST", "/stock-take/store", {"warehouse_id": 1000, "items": [{"product_id": 1000, "system_quantity": 6, "counted_quantity": 6}]}],
                   ["POST", "/stock-take/complete", {"id": 1000, "status": "completed", "items": [{"product_id": 1000, "counted_quantity": 4, "variance": -2}]}]])"
            << 8.0 << 4.0 << 4.0;
        QTest::newRow("an opening inventory approved")
            << R"([["POST", "/opening-inventory/store", {"items": [{"product_id": 1000, "quantity": 5, "unit_cost": 2, "warehouse_id": 1001}]}],
                   ["POST", "/opening-inventory/approve", {"id": 1000}]])"
            << 15.0 << 6.0 << 9.0;
        // The quantity is a signed change, not a new level, and without a warehouse it falls on
        // the default one: 6 - 1 = 5.
        QTest::newRow("a stock adjustment") << R"([["POST", "/product/stock-adjustment", {"product_id": 1000, "quantity_delta": -1}]])" << 9.0
                                            << 5.0 << 4.0;
    }
    void stockFollowsTheDocuments()
    {
        QFETCH(QString, steps);
        QFETCH(double, product);
        QFETCH(double, main);
        QFETCH(double, back);
        FakeTenant &t = *_f.tenant;
        // The order of these creates matters, since the ids come from it: product 1000, warehouses
        // 1000 and 1001, and stock records 1000 and 1001. The two stock quantities must add up to
        // the product's 10.
        t.store(QStringLiteral("products")).create({{"name", "Tea"}, {"quantity", 10}});
        t.store(QStringLiteral("warehouses")).create({{"name", "Main"}, {"is_default", true}});
        t.store(QStringLiteral("warehouses")).create({{"name", "Back"}, {"is_default", false}});
        t.store(QStringLiteral("warehouse_stocks")).create({{"warehouse_id", 1000}, {"product_id", 1000}, {"variant_id", nullptr}, {"quantity", 6}});
        t.store(QStringLiteral("warehouse_stocks")).create({{"warehouse_id", 1001}, {"product_id", 1000}, {"variant_id", nullptr}, {"quantity", 4}});
        const std::optional<Json> list = parseJson(steps.toUtf8());
        QVERIFY(list && list->is_array());
        for (const Json &step : *list) {
            const HttpOutcome o = sendAndWait(_f.service->client(), [&step] {
                HttpRequest r;
                r.method = QByteArray::fromStdString(step[0].get<std::string>());
                r.path = QString::fromStdString(step[1].get<std::string>());
                r.body = step[2];
                return r;
            }());
            // Stops at the first step without a response, as later steps name the record an
            // earlier one made.
            QVERIFY2(o.response, qPrintable(QString::fromStdString(step[1].get<std::string>()) + QStringLiteral(" answered ")
                                            + QString::number(o.status())));
        }
        QCOMPARE(t.store(QStringLiteral("products")).find(1000)->value("quantity", 0.0), product);
        // The 1000 here is the id of the stock record, not of the warehouse; the two agree because
        // both stores were filled in the same order.
        QCOMPARE(t.store(QStringLiteral("warehouse_stocks")).find(1000)->value("quantity", 0.0), main);
        QCOMPARE(t.store(QStringLiteral("warehouse_stocks")).find(1001)->value("quantity", 0.0), back);
    }
};

VELMORA_TEST_GUILESS_MAIN(TenantInterfaceTest)
#include "tst_tenant_interface.moc"
