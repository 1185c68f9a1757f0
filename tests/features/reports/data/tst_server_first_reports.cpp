// Sales performance, sold goods, purchased goods and inventory read from the fake tenant on
// 127.0.0.1: the requests each sends, how the paged reports page, what of an answer they read, the
// fall back to the local figures on any failure, and the goods reports' line edits.
#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "features/reports/goods_report_rows.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/report_test_support.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>
#include <QUrlQuery>

using namespace velmora;
using namespace velmora::test;

namespace {

// Builds the data list of one page. The ids count on from the offset, so rows(2, 50) gives L50 and
// L51. No row has a total or a status, which leaves the readers to fill in their defaults.
Json rows(int count, int from = 0)
{
    // Started as an array so that a count of 0 is sent as an empty list; a default Json would be
    // null, which is no list.
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"id", "L" + std::to_string(from + i)}, {"quantity", 1}, {"unit_price", 2}});
    return list;
}

// Gives the page parameter of each request in the order sent. A request without one adds an empty
// text, so it still shows when the list is compared with the pages expected.
QStringList pagesAsked(const QList<RecordedRequest> &sent)
{
    QStringList out;
    for (const RecordedRequest &r : sent)
        out << r.query.queryItemValue(QStringLiteral("page"));
    return out;
}

} // namespace

// Each test scripts the tenant's answers through _reports, reads a report through the helpers
// below, then checks both the requests recorded and the data returned. Local rows are written
// through _rows, so a fall back can be told from a server answer. Everything is built anew in
// init, so neither scripts nor rows carry over between tests.
class ServerFirstReportsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // _reports is made on this tenant and _scope takes its API settings, so both are let go before
    // it.
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<FakeReportEndpoints> _reports;
    // The same clock object is handed to the scope as its clock, so the providers see the time
    // held here and not the machine's.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    // Writes into the database of the session signed in by init. A test that signs in again has
    // that database closed, so it must add its local rows first.
    std::unique_ptr<GoodsReportRows> _rows;

    // Runs the report to its end and hands back the value. The range is all of March 2025, which
    // holds the local invoice of the 10th.
    PurchasedGoodsData purchased()
    {
        return result(_scope->read(purchasedGoodsRepositoryProvider)->getPurchasedGoods(local(2025, 3, 1), local(2025, 3, 31)));
    }
    InventoryReportData inventory(std::optional<QString> status = std::nullopt)
    {
        return result(_scope->read(inventoryReportRepositoryProvider)->getInventoryReport(status));
    }
    // Either bound may be left out; the tests use this to check that a missing bound sends no
    // parameter.
    SoldGoodsData sold(std::optional<QDateTime> from = std::nullopt, std::optional<QDateTime> to = std::nullopt)
    {
        return result(_scope->read(soldGoodsRepositoryProvider)->getSoldGoods(from, to));
    }
    // The bounds sit near the ends of their local days on purpose. The pinned zone is three hours
    // ahead of UTC in March, so 00:30 on the 1st is 21:30 on 28 February in UTC, and a query built
    // from the UTC date would show the wrong day. Note that the sort stands between the two
    // bounds.
    SalesPerformanceData performance(const QString &sort = QStringLiteral("desc"))
    {
        return result(_scope->read(salesPerformanceRepositoryProvider)->getSalesPerformance(local(2025, 3, 1, 0, 30), sort, local(2025, 3, 31, 23, 59)));
    }
    // One local line of each goods report, so a fall back shows.
    void localRows()
    {
        // The sold line and the purchased line share the id "local-line", while scripted server
        // rows are called L0, s1 and the like. One look at an item's id or at the name Pen thus
        // tells where the figures came from. The dates fall inside March, so the dated reports
        // find them too.
        _rows->order("O1", local(2025, 3, 10));
        _rows->line("O1", "P1", 2, 10, 0, std::nullopt, QStringLiteral("local-line"));
        _rows->invoice("I1", local(2025, 3, 10));
        _rows->invoiceLine("local-line", "I1", "P1", 2, 3, 6);
        _rows->product({.id = "P1", .name = "Pen", .quantity = 4});
    }

private Q_SLOTS:
    // Done once before any test or data table, because local() and the days sent to the server
    // depend on the zone.
    void initTestCase() { pinReportTimeZone(); }

    // The order matters: the database file and the running tenant come before the scope that uses
    // them, the sign-in before the database is read, and the rows helper last. A check that fails
    // here returns at once and leaves the later members null.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _reports = std::make_unique<FakeReportEndpoints>(*_tenant);
        _clock = std::make_shared<ManualClock>(local(2025, 3, 20, 9).toUTC());
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
        // The auth state starts out loading. Waiting for it, with the event loop running, lets the
        // sign-in below start from a settled state.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok")));
        // The repositories ask the server only while the monitor says online; without this the
        // tests would see local figures alone.
        _scope->read(connectivityMonitorProvider)->setOnline(true);
        // Made after the sign-in, so that it holds the database the repositories fall back to.
        _rows = std::make_unique<GoodsReportRows>(_scope->read(appDatabaseProvider));
    }

    // Takes down in the reverse order of use: the database is closed, the providers disposed, then
    // the helpers and the tenant dropped. _scope is null if init stopped before making it.
    void cleanup()
    {
        // Asking whether the provider exists first avoids opening a database just to close it. The
        // close is a task, so it is waited for before the scope goes.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        if (_scope)
            _scope->disposeAll();
        _rows.reset();
        _scope.reset();
        _reports.reset();
        _tenant.reset();
        _clock.reset();
        _env.reset();
    }

    // rowsPerPage and lastPage run side by side, one entry for each scripted answer; pages lists
    // the page numbers that must be asked, in order.
    void pagedReportsReadUntilTheLastPage_data()
    {
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<QList<int>>("lastPage"); // -1: no meta, 0: meta without last_page
        QTest::addColumn<QStringList>("pages");
        // The second page is empty and the others far from full, yet page 3 is still asked: a
        // last_page given by the server outweighs the number of rows.
        QTest::newRow("last_page 3 as text, whatever the rows") << QList<int>{2, 0, 1} << QList<int>{3, 3, 3} << QStringList{"1", "2", "3"};
        // A full page of 50 would ask for more if there were no meta at all; with a meta that
        // lacks last_page the reading ends after page 1.
        QTest::newRow("meta without last_page: one page") << QList<int>{50} << QList<int>{0} << QStringList{"1"};
        // Without a meta a page of 50 counts as full and leads to another request, and a shorter
        // one is the last: 50 then 49 makes two requests and 99 rows.
        QTest::newRow("no meta: 50 rows ask again, 49 stop") << QList<int>{50, 49} << QList<int>{-1, -1} << QStringList{"1", "2"};
        QTest::newRow("no meta: an empty page stops") << QList<int>{0} << QList<int>{-1} << QStringList{"1"};
    }
    // Runs the same paging case through purchased goods and inventory, since both must follow the
    // same rules although they read numbers differently.
    void pagedReportsReadUntilTheLastPage()
    {
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(QList<int>, lastPage);
        QFETCH(QStringList, pages);
        std::vector<ScriptedResponse> purchasedPages;
        std::vector<ScriptedResponse> inventoryPages;
        int read = 0;
        for (qsizetype i = 0; i < rowsPerPage.size(); ++i) {
            std::optional<Json> meta;
            std::optional<Json> inventoryMeta;
            // A lastPage of -1 matches neither branch and leaves both metas unset, so page() is
            // given none.
            if (lastPage[i] == 0)
                meta = inventoryMeta = Json::object();
            else if (lastPage[i] > 0) {
                // Purchased goods get last_page as text and inventory gets it as a number: the
                // first reads "3" as 3, while the second refuses numbers given as text and would
                // fall back.
                meta = Json{{"last_page", std::to_string(lastPage[i])}};
                inventoryMeta = Json{{"last_page", lastPage[i]}};
            }
            // The running count keeps the ids distinct over the pages: 50 rows and then 49 give L0
            // to L49 and L50 to L98.
            purchasedPages.push_back(FakeReportEndpoints::page(rows(rowsPerPage[i], read), meta));
            inventoryPages.push_back(FakeReportEndpoints::page(rows(rowsPerPage[i], read), inventoryMeta));
            read += rowsPerPage[i];
        }
        _reports->setPages(QStringLiteral("purchased-goods"), purchasedPages);
        _reports->setPages(QStringLiteral("inventory"), inventoryPages);
        const PurchasedGoodsData goods = purchased();
        QCOMPARE(pagesAsked(_reports->requests(QStringLiteral("purchased-goods"))), pages);
        QCOMPARE(_reports->requests(QStringLiteral("purchased-goods")).front().query.queryItemValue(QStringLiteral("from")),
                 QStringLiteral("2025-03-01"));
        QCOMPARE(goods.source, ReportSource::server);
        // Sums only the pages that should be asked, so the case with 2, 0 and 1 rows expects 3
        // items.
        int expected = 0;
        for (qsizetype i = 0; i < pages.size(); ++i)
            expected += rowsPerPage[i];
        QCOMPARE(qsizetype(goods.items.size()), qsizetype(expected));
        // The status goes along with the paging; it is checked below on the first request.
        QCOMPARE(inventory(QStringLiteral("low")).items.size(), std::size_t(expected));
        const QList<RecordedRequest> asked = _reports->requests(QStringLiteral("inventory"));
        QCOMPARE(pagesAsked(asked), pages);
        QCOMPARE(asked.front().query.queryItemValue(QStringLiteral("status")), QStringLiteral("low"));
    }

    // A single scripted page serves every request, and its 50 rows without a meta look like a full
    // page each time. Only the limit of 200 requests ends the reading. Reaching it is no failure:
    // the 10000 rows read are kept, repeated ids included.
    void aServerThatIgnoresThePageIsAskedTwoHundredTimes()
    {
        _reports->setPages(QStringLiteral("purchased-goods"), {FakeReportEndpoints::page(rows(50))});
        const PurchasedGoodsData goods = purchased();
        QCOMPARE(_reports->requestCount(QStringLiteral("purchased-goods")), 200);
        QCOMPARE(goods.items.size(), std::size_t(200 * 50));
        QCOMPARE(goods.totalItems, 200 * 50);
    }

    // Each case is a different way for page 2 to fail after a good page 1: by status, by the shape
    // of the data, of a row or of the body, and by a lost connection.
    void aFailingPageDropsThePagesReadAndShowsLocalFigures_data()
    {
        QTest::addColumn<ScriptedResponse>("second");
        QTest::newRow("a server error") << ScriptedResponse::json(500, Json{{"message", "boom"}});
        QTest::newRow("data that is not a list") << FakeReportEndpoints::page(Json{{"a", 1}});
        QTest::newRow("a row that is not an object") << FakeReportEndpoints::page(Json::array({1}));
        QTest::newRow("a body that is not an object") << ScriptedResponse::json(200, Json::array());
        QTest::newRow("no answer") << ScriptedResponse{.drop = true};
    }
    // All or nothing: a failure on page 2 throws away the 50 rows of page 1, so one local item is
    // expected and not 50 or 51.
    void aFailingPageDropsThePagesReadAndShowsLocalFigures()
    {
        QFETCH(ScriptedResponse, second);
        localRows();
        // 50 rows without a meta make the first page full, which is what gets the failing second
        // page asked for.
        _reports->setPages(QStringLiteral("purchased-goods"), {FakeReportEndpoints::page(rows(50)), second});
        Json inventoryPage = rows(50);
        _reports->setPages(QStringLiteral("inventory"), {FakeReportEndpoints::page(inventoryPage), second});
        const PurchasedGoodsData goods = purchased();
        QCOMPARE(goods.source, ReportSource::local);
        QCOMPARE(goods.items.size(), std::size_t(1));
        QCOMPARE(goods.items.front().id, QStringLiteral("local-line"));
        // The name Pen exists only in the local product; the scripted rows have no name.
        const InventoryReportData stock = inventory();
        QCOMPARE(stock.items.size(), std::size_t(1));
        QCOMPARE(stock.items.front().name, QStringLiteral("Pen"));
    }

    // Covers text numbers, a total that differs from quantity times price, and a quantity that is
    // no number. An odd value costs only its own field here, whereas inventory and sold goods give
    // up the whole answer for a text number.
    void purchasedGoodsReadsNumbersLeniently()
    {
        Json list = Json::array();
        // No total is given, so the line's value is worked out as 12.5 times 2, which is 25.
        list.push_back(Json{{"id", "a"}, {"quantity", "12.5"}, {"unit_price", "2"}, {"invoice_status", "draft"}});
        // The total sent wins over the product: 100 counts, not 2 times 3. The missing
        // invoice_status is read as approved.
        list.push_back(Json{{"id", "b"}, {"quantity", 2}, {"unit_price", 3}, {"total", "100"}});
        list.push_back(Json{{"id", "c"}, {"quantity", "lots"}, {"unit_price", 4}, {"total", nullptr}});
        // The summary's 99 items and value of 1 disagree with the rows on purpose, so a reader
        // that used it would show.
        _reports->setPages(QStringLiteral("purchased-goods"),
                           {FakeReportEndpoints::page(list, std::nullopt, Json{{"total_items", 99}, {"total_value", 1}})});
        const PurchasedGoodsData goods = purchased();
        QCOMPARE(goods.items.size(), std::size_t(3));
        QCOMPARE(goods.items[0].quantity, 12.5);
        QCOMPARE(reportAmountText(goods.items[0].unitPrice), QStringLiteral("2.00"));
        QVERIFY(goods.items[0].isDraft());
        QCOMPARE(goods.items[1].invoiceStatus, QStringLiteral("approved"));
        QVERIFY(!goods.items[1].isDraft());
        QCOMPARE(goods.items[2].quantity, 0.0);
        // Rows came, so the summary is ignored: 25 + 100 (its total) + 0 (a null total).
        QCOMPARE(goods.totalItems, 3);
        QCOMPARE(goods.totalQty, 14.5);
        QCOMPARE(reportAmountText(goods.totalValue), QStringLiteral("125.00"));
    }

    // The short cuts for plain text numbers and whole minor units give what the general routes give.
    void textNumbersReadAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        // Mixes plain decimals with forms a hand-written reader easily gets wrong: a sign, a bare
        // point at either end, blanks, an exponent, a comma, no digits, and more digits than a
        // double can hold.
        for (const char *text : {"4.50", "-0.5", "007", " 7 ", "12.", ".5", "+2", "1e3", "1,5", "--1", "-", "", "abc", "0.1000000000000000055511151231257827"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void textNumbersReadAsQtReadsThem()
    {
        QFETCH(QString, text);
        bool ok = false;
        // Qt's own parser supplies the expected value, so no result is written by hand. Text it
        // refuses, such as "abc", must read as 0.
        const double qt = text.trimmed().toDouble(&ok);
        const Json value = text.toStdString();
        QCOMPARE(ReportJson::lenientDouble(&value), ok ? qt : 0.0);
    }

    // Each row is a value and the number of decimals to keep. The cases sit on ties, on sums that
    // are not exact in binary, and on both sides of the short cut's range.
    void amountsFromDoublesMatchTheirShortestDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("scale");
        QTest::newRow("0.07") << 0.07 << 2;
        // The double nearest to 1.005 lies slightly below it, so rounding the binary value would
        // give 100 minor units. Rounding its shortest decimal text, 1.005, gives 101.
        QTest::newRow("1.005 rounds up from its shortest form") << 1.005 << 2;
        QTest::newRow("2.675") << 2.675 << 2;
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 2;
        QTest::newRow("minus zero") << -0.0 << 2;
        QTest::newRow("half at scale 0") << 4.5 << 0;
        QTest::newRow("minus half at scale 0") << -4.5 << 0;
        QTest::newRow("large with cents") << 999999999.99 << 2;
        QTest::newRow("past the short cut") << 1e9 + 0.5 << 2;
        QTest::newRow("scale 3") << 1234.5678 << 3;
        // At scale 6 one unit is 0.000001, so 5e-7 is exactly half a unit in decimal, and 4e-7 in
        // the next row is less than half.
        QTest::newRow("scale 6, tiny") << 5e-7 << 6;
        QTest::newRow("scale 6, below half a unit") << 4e-7 << 6;
    }
    // Money::fromDouble is the general route and sets the expected result. Minor units and scale
    // are compared rather than a text, so a difference of one unit shows.
    void amountsFromDoublesMatchTheirShortestDecimal()
    {
        QFETCH(double, value);
        QFETCH(int, scale);
        const Money expected = Money::fromDouble(value, scale);
        const Money got = reportMoney(value, scale);
        QCOMPARE(got.minorUnits(), expected.minorUnits());
        QCOMPARE(got.scale(), expected.scale());
    }

    // The other side of the rule for rows: with none to add up, the summary gives the totals. Its
    // counts are read as leniently as the rows are, so "7" and "3.5" pass as numbers.
    void withoutRowsTheFirstPagesSummaryStands()
    {
        _reports->setPages(QStringLiteral("purchased-goods"),
                           {FakeReportEndpoints::page(Json::array(), std::nullopt,
                                                      Json{{"total_items", "7"}, {"total_qty", "3.5"}, {"total_value", 42.25}})});
        const PurchasedGoodsData goods = purchased();
        QVERIFY(goods.items.empty());
        QCOMPARE(goods.totalItems, 7);
        QCOMPARE(goods.totalQty, 3.5);
        QCOMPARE(reportAmountText(goods.totalValue), QStringLiteral("42.25"));
    }

    void inventoryReadsRowsAndTheFirstSummary()
    {
        Json list = Json::array();
        // The first variant has no threshold of its own and takes the product's 3; the second
        // keeps its 1. The numeric id becomes the text "1", and 4.9 is cut to 4, not rounded to 5.
        list.push_back(Json{{"id", 1}, {"name", "Shirt"}, {"quantity", 4.9}, {"effective_threshold", 3}, {"has_variants", 1},
                            {"variants", Json::array({Json{{"id", 11}, {"name", "S"}, {"quantity", 2}},
                                                      Json{{"id", 12}, {"name", "M"}, {"quantity", 2}, {"effective_threshold", 1}}})}});
        // A has_variants given as the text "1" does not count as true, while the number 1 above
        // and a real true below do. The threshold is left out, which gives the default of 10.
        list.push_back(Json{{"id", "2"}, {"name", "Cap"}, {"has_variants", "1"}, {"unit", "pcs"}});
        list.push_back(Json{{"id", "3"}, {"name", "Mug"}, {"has_variants", true}});
        _reports->setPages(QStringLiteral("inventory"), {FakeReportEndpoints::page(list)});
        const InventoryReportData stock = inventory();
        QCOMPARE(stock.items.size(), std::size_t(3));
        const InventoryItem &shirt = stock.items[0];
        QCOMPARE(shirt.id, QStringLiteral("1"));
        QCOMPARE(shirt.quantity, 4);
        QVERIFY(shirt.hasVariants);
        QCOMPARE(shirt.variants.size(), std::size_t(2));
        QCOMPARE(shirt.variants[0].effectiveThreshold, 3); // the product's
        QCOMPARE(shirt.variants[1].effectiveThreshold, 1);
        QVERIFY(!stock.items[1].hasVariants);
        QCOMPARE(stock.items[1].effectiveThreshold, 10);
        QCOMPARE(stock.items[1].unit, std::optional<QString>(QStringLiteral("pcs")));
        QVERIFY(stock.items[2].hasVariants);
        // No summary: the rows read are the total, the rest 0.
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(stock.totalProducts).arg(stock.inStock).arg(stock.lowStock).arg(stock.outOfStock),
                 QStringLiteral("3/0/0/0"));
    }

    // Only the first page's summary counts: the 1 sent with page 2 must not replace the 40. The
    // counts are taken as sent and not checked against the two rows read.
    void inventoryTakesItsCountsFromTheServer()
    {
        _reports->setPages(QStringLiteral("inventory"),
                           {FakeReportEndpoints::page(rows(1), Json{{"last_page", 2}},
                                                      Json{{"total_products", 40}, {"in_stock", 30}, {"low_stock", 6}, {"out_of_stock", 4}}),
                            FakeReportEndpoints::page(rows(1), Json{{"last_page", 2}}, Json{{"total_products", 1}})});
        const InventoryReportData stock = inventory();
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(stock.totalProducts).arg(stock.inStock).arg(stock.lowStock).arg(stock.outOfStock),
                 QStringLiteral("40/30/6/4"));
    }

    // Each body breaks one field and is otherwise acceptable. They are written as raw JSON so that
    // the quotes around each number can be seen.
    void inventoryRefusesNumbersGivenAsText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("quantity") << QByteArray(R"({"data":[{"id":"1","quantity":"4"}]})");
        QTest::newRow("threshold") << QByteArray(R"({"data":[{"id":"1","effective_threshold":"4"}]})");
        QTest::newRow("last page") << QByteArray(R"({"data":[],"meta":{"last_page":"1"}})");
        QTest::newRow("a summary count") << QByteArray(R"({"data":[],"summary":{"in_stock":"1"}})");
        QTest::newRow("variants that are not a list") << QByteArray(R"({"data":[{"id":"1","variants":{}}]})");
    }
    // One bad field refuses the whole answer, not just its row, so the local product is shown in
    // its place.
    void inventoryRefusesNumbersGivenAsText()
    {
        QFETCH(QByteArray, body);
        localRows();
        ScriptedResponse answer = ScriptedResponse::text(200, body);
        // The body goes out as plain text bytes, so the type is set by hand to have it read as
        // JSON.
        answer.withHeader("Content-Type", "application/json");
        _reports->setPages(QStringLiteral("inventory"), {answer});
        const InventoryReportData stock = inventory();
        QCOMPARE(stock.items.size(), std::size_t(1));
        QCOMPARE(stock.items.front().name, QStringLiteral("Pen"));
    }

    // Sold goods come in one answer without paging. The rows check the defaults of missing fields,
    // and the summary holds a revenue only, to show what the other totals become.
    void soldGoodsReadsTheAnswerAndItsSummary()
    {
        Json list = Json::array();
        list.push_back(Json{{"id", "s1"}, {"product_id", 5}, {"product_name", "Pen"}, {"quantity", 2}, {"price", 2.5},
                            {"order_id", 77}, {"order_number", "ORD-77"}, {"order_status", "pending"}});
        list.push_back(Json{{"id", "s2"}, {"customer_name", "Ali"}});
        _reports->setReport(QStringLiteral("sold-goods"), Json());
        Json body{{"data", list}, {"summary", Json{{"total_revenue", 5}}}};
        _reports->setAnswer(QStringLiteral("sold-goods"), ScriptedResponse::json(200, body));
        const SoldGoodsData data = sold(local(2025, 3, 1, 0, 30), std::nullopt);
        // The whole query is compared, so this also proves that no page and no end date are sent.
        QCOMPARE(_reports->requests(QStringLiteral("sold-goods")).front().query.toString(), QStringLiteral("from=2025-03-01"));
        QCOMPARE(data.source, ReportSource::server);
        QCOMPARE(data.items.size(), std::size_t(2));
        QCOMPARE(data.items[0].productId, QStringLiteral("5"));
        QCOMPARE(data.items[0].orderId, QStringLiteral("77"));
        QVERIFY(data.items[0].isPending());
        // A row without order_status counts as completed, so it is not pending.
        QCOMPARE(data.items[1].orderStatus, QStringLiteral("completed"));
        QVERIFY(!data.items[1].isPending());
        QCOMPARE(data.items[1].customerName, std::optional<QString>(QStringLiteral("Ali")));
        QCOMPARE(data.items[1].source, std::optional<QString>());
        // Totals come from the summary alone: no total_items counts the rows, no total_qty is 0.
        QCOMPARE(data.totalItems, 2);
        QCOMPARE(data.totalQty, 0.0);
        QCOMPARE(reportAmountText(data.totalRevenue), QStringLiteral("5.00"));
    }

    // The quantity "2" alone makes the answer unusable, unlike in purchased goods. With no bounds
    // the query is empty, and the local fall back takes lines of any date.
    void soldGoodsFallsBackOnATextNumber()
    {
        localRows();
        _reports->setAnswer(QStringLiteral("sold-goods"),
                            ScriptedResponse::json(200, Json{{"data", Json::array({Json{{"id", "s1"}, {"quantity", "2"}}})}}));
        const SoldGoodsData data = sold();
        QCOMPARE(_reports->requests(QStringLiteral("sold-goods")).front().query.toString(), QString());
        QCOMPARE(data.source, ReportSource::local);
        QCOMPARE(data.items.size(), std::size_t(1));
        QCOMPARE(data.items.front().id, QStringLiteral("local-line"));
    }

    // Fractions are cut, not rounded: "12.5" gives 12 and 2.9 gives 2, while the revenue keeps its
    // cents. A count that is no number becomes 0.
    void salesPerformanceReadsTextNumbersAndKeepsTheServersOrder()
    {
        Json list = Json::array();
        list.push_back(Json{{"name", "Low"}, {"total_qty", "12.5"}, {"total_revenue", "12.5"}, {"transaction_count", 2.9}});
        list.push_back(Json{{"name", "High"}, {"code", 7}, {"total_qty", 1}, {"total_revenue", 500}, {"transaction_count", "x"}});
        // The totals come from the summary, not from the rows: the rows' counts of 2 and 0 would
        // add up to 2, but 3 is expected.
        _reports->setAnswer(QStringLiteral("sales-performance"),
                            ScriptedResponse::json(200, Json{{"data", list}, {"summary", Json{{"grand_total_revenue", "512.5"},
                                                                                              {"grand_total_qty", 13},
                                                                                              {"grand_transaction_count", "3"}}}}));
        const SalesPerformanceData data = performance(QStringLiteral("asc"));
        QCOMPARE(_reports->requests(QStringLiteral("sales-performance")).front().query.toString(),
                 QStringLiteral("from=2025-03-01&to=2025-03-31&sort=asc"));
        QCOMPARE(data.items.size(), std::size_t(2));
        QCOMPARE(data.items[0].name, QStringLiteral("Low"));
        QCOMPARE(data.items[0].quantity, 12);
        QCOMPARE(reportAmountText(data.items[0].revenue), QStringLiteral("12.50"));
        QCOMPARE(data.items[0].transactionCount, 2);
        QCOMPARE(data.items[1].code, QStringLiteral("7"));
        QCOMPARE(data.items[1].transactionCount, 0);
        QCOMPARE(reportAmountText(data.totalRevenue), QStringLiteral("512.50"));
        QCOMPARE(data.totalQuantity, 13);
        QCOMPARE(data.totalTransactions, 3);
    }

    // An empty data list is a valid answer and must hide the local sale. An answer without data is
    // not a report, so the second call shows that sale after all.
    void salesPerformanceShowsAnEmptyServerAnswer()
    {
        // The sale is there so that a fall back gives one item; with an empty database both
        // outcomes would look alike.
        _rows->product({.id = "P1", .name = "Pen"});
        _rows->order("O1", local(2025, 3, 10));
        _rows->line("O1", "P1", 2, 10);
        _reports->setAnswer(QStringLiteral("sales-performance"), ScriptedResponse::json(200, Json{{"data", Json::array()}}));
        QVERIFY(performance().items.empty());
        _reports->setAnswer(QStringLiteral("sales-performance"), ScriptedResponse::json(200, Json{{"summary", Json::array()}}));
        QCOMPARE(performance().items.size(), std::size_t(1));
    }

    // Checks the figures and the request count together: local items alone would also appear after
    // a failed request.
    void offlineNothingIsAsked()
    {
        localRows();
        _scope->read(connectivityMonitorProvider)->setOnline(false);
        QCOMPARE(sold().items.size(), std::size_t(1));
        QCOMPARE(purchased().items.size(), std::size_t(1));
        QCOMPARE(inventory().items.size(), std::size_t(1));
        QCOMPARE(performance().items.size(), std::size_t(1));
        for (const char *name : {"sold-goods", "purchased-goods", "inventory", "sales-performance"})
            QCOMPARE(_reports->requestCount(QString::fromLatin1(name)), 0);
    }

    void lineEditsPatchTheLineOnTheServer()
    {
        finish(_scope->read(soldGoodsRepositoryProvider)->editLine(QStringLiteral("line 1"), 2.5));
        finish(_scope->read(purchasedGoodsRepositoryProvider)->editLine(QStringLiteral("42"), 3, 0));
        const auto edits = _reports->lineEdits();
        QCOMPARE(edits.size(), std::size_t(2));
        QCOMPARE(edits[0].report, QStringLiteral("sold-goods"));
        QCOMPARE(edits[0].id, QStringLiteral("line 1"));
        QCOMPARE(toJsonText(edits[0].body), QStringLiteral(R"({"quantity":2.5})"));
        QCOMPARE(edits[1].report, QStringLiteral("purchased-goods"));
        QCOMPARE(toJsonText(edits[1].body), QStringLiteral(R"({"quantity":3.0,"unit_price":0.0})"));
    }

    // A failed read falls back quietly, but a refused edit must reach the caller, with the status
    // or the server's reason in its message.
    void aRefusedLineEditFails()
    {
        _reports->setLineEditAnswer(ScriptedResponse::json(422, Json{{"message", "Order is completed"}}));
        const auto edited = outcome(_scope->read(soldGoodsRepositoryProvider)->editLine(QStringLiteral("7"), 1));
        QVERIFY(edited.failed());
        QVERIFY2(edited.message.contains(QStringLiteral("422")) || edited.message.contains(QStringLiteral("completed")),
                 qPrintable(edited.message));
    }

    // An empty path means that the id must be refused.
    void lineIdsAreOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "42" << "/report/sold-goods/42/line";
        // The percent sign is itself encoded, as %25, so an id that already looks encoded is not
        // decoded into something else by the server.
        QTest::newRow("blank and percent are encoded") << "a b%" << "/report/sold-goods/a%20b%25/line";
        QTest::newRow("empty") << "" << "";
        // Put into the path unchanged, this id would lead to another address; a question mark or
        // hash would cut the path short. Two dots in a row are refused even inside a name.
        QTest::newRow("slash") << "1/../../users" << "";
        QTest::newRow("question mark") << "1?x=2" << "";
        QTest::newRow("hash") << "1#x" << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dots inside") << "a..b" << "";
    }
    void lineIdsAreOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        // A refused id is tried twice: the path builder must throw, and an edit through the
        // repository must fail before anything reaches the tenant.
        if (path.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ReportLineIdError, reportLinePath(QStringLiteral("sold-goods"), id));
            QVERIFY(outcome(_scope->read(purchasedGoodsRepositoryProvider)->editLine(id, 1, 1)).failed());
            QCOMPARE(_reports->lineEdits().size(), std::size_t(0));
        } else {
            QCOMPARE(reportLinePath(QStringLiteral("sold-goods"), id), path);
        }
    }

    // A new sign-in replaces the repositories (and closes the session's database) while a report
    // waits for the server; the server then fails, and the report's fallback still reads through
    // the repository it was asked of: it ends with the local figures or says the database closed.
    void aReportAskedBeforeANewSignInEndsCleanly()
    {
        localRows();
        // Both answers are held back, which leaves time for the new sign-in to finish first.
        _reports->setAnswer(QStringLiteral("sold-goods"), ScriptedResponse::json(500, Json{{"message", "boom"}}, 300));
        _reports->setPages(QStringLiteral("inventory"), {ScriptedResponse::json(500, Json{{"message", "boom"}}, 300)});
        // The tasks are kept and not waited for. A QCoro task starts running when it is called, so
        // both reports are under way before the sign-in below.
        auto goods = _scope->read(soldGoodsRepositoryProvider)->getSoldGoods(local(2025, 3, 1), local(2025, 3, 31));
        auto stock = _scope->read(inventoryReportRepositoryProvider)->getInventoryReport(std::nullopt);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("other")));
        // Collects a failure as a value instead of throwing. Which of the two endings comes
        // depends on timing, so both are accepted, but no other error and no server figures.
        const auto sold = outcome(std::move(goods));
        QVERIFY2(sold.failed() ? sold.message.contains(QStringLiteral("closed")) : sold.value->source == ReportSource::local,
                 qPrintable(sold.message));
        const auto held = outcome(std::move(stock));
        QVERIFY2(held.failed() ? held.message.contains(QStringLiteral("closed")) : held.value->items.size() == 1,
                 qPrintable(held.message));
    }

    // The host stays the same and only the token differs; that alone must give a new repository,
    // and its requests must carry the new token.
    void aNewSignInMakesNewRepositories()
    {
        const auto before = _scope->read(soldGoodsRepositoryProvider);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("other")));
        QVERIFY(_scope->read(soldGoodsRepositoryProvider) != before);
        sold();
        // The last request is the one looked at, since it was sent after the second sign-in.
        QCOMPARE(_reports->requests(QStringLiteral("sold-goods")).back().header("authorization"), QByteArray("Bearer other"));
    }
};

// Makes the program's entry point. The class is declared in a .cpp file, so its moc code has to be
// included after it.
VELMORA_TEST_MAIN(ServerFirstReportsTest)
#include "tst_server_first_reports.moc"
