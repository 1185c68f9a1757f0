// The sales performance, sold goods, purchased goods and inventory screens in a signed-in session
// with the fake tenant on 127.0.0.1: when the line edit is offered, what its dialog refuses and
// sends, where a row's order leads, and how each screen looks in English and Arabic.
#include "core/api/api_providers.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/report_colors.h"
#include "core/router/ui/router_view.h"
#include "features/reports/goods_report_rows.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/report_test_support.h"
#include "features/reports/ui/screens/inventory_report_screen.h"
#include "features/reports/ui/screens/purchased_goods_screen.h"
#include "features/reports/ui/screens/sales_performance_screen.h"
#include "features/reports/ui/screens/sold_goods_screen.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "features/reports/ui/widgets/report_frame.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Each test builds a Session, scripts the fake server's answers or fills the local tables, opens a
// report route, and then works the tiles, the action sheet and the edit dialog as a user would.
// Online, the rows come from the scripted answer; offline, from the database rows the test
// inserted. Everything the screen reads, profile included, is put in place before go(). Loading is
// asynchronous, so what the screen shows is waited for with the QTRY macros before tiles or sheets
// are touched.
Q_DECLARE_METATYPE(QList<velmora::ModulePermission>)

namespace {

// Holds everything one test needs, built afresh for each. Members are destroyed in reverse order
// of declaration, so the row writer goes before the fixture whose database it was given, and the
// tenant that both the endpoints and the API settings came from goes last.
struct Session {
    // The tenant is started and the connectivity set before the fixture exists, so the session's
    // first read already finds them through the two provider overrides. The profile starts with
    // the report permission alone; tests that need order or purchase rights call setProfile before
    // they navigate.
    explicit Session(QString language = QStringLiteral("en"), bool online = true)
    {
        QVERIFY(tenant.start());
        reports = std::make_unique<FakeReportEndpoints>(tenant);
        monitor->setOnline(online);
        fixture = std::make_unique<SessionFixture>(SessionFixture::Options{
            .permissions = {ModulePermission::report},
            .language = language,
            .width = 1000,
            .height = 760,
            .overrides = {apiSettingsProvider.overrideWithValue(tenant.apiSettings()), connectivityMonitorProvider.overrideWithValue(monitor)},
        });
        // Writes through the very database the session's providers read, so a row inserted here is
        // what an offline report shows.
        rows = std::make_unique<GoodsReportRows>(fixture->scope().read(appDatabaseProvider));
    }
    // Settling covers the navigation only. A report's rows may arrive later, so callers still wait
    // for the tiles or for the content state.
    void go(const QString &location)
    {
        fixture->go(location);
        settle(3);
    }
    // Gives null when the current screen is of another type, so checking the result also proves
    // that the route led to the right screen.
    template <typename T> T *screen() const { return qobject_cast<T *>(fixture->view()->currentScreen()); }
    // Searches the window anew on each call and gives null until a sheet is open, which is why
    // callers wait on it with QTRY_VERIFY after a click.
    ReportActionSheet *sheet() const { return fixture->window()->findChild<ReportActionSheet *>(); }

    FakeTenant tenant;
    std::unique_ptr<FakeReportEndpoints> reports;
    // Shared because the provider override takes the same monitor: the session and the test then
    // see one online state. The initialiser here runs before the constructor's body, which already
    // calls setOnline on it.
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> fixture;
    std::unique_ptr<GoodsReportRows> rows;
};

// One sold line in the server's shape, with the order status as the only variable part. Its
// order_id, S-9, is a server id; the tests on opening an order set it against local orders that
// carry S-9 either as server id or as own id.
Json soldRow(const char *status)
{
    return Json{{"id", "line-7"}, {"product_id", "9"}, {"product_name", "Pen"}, {"quantity", 2}, {"price", 5}, {"order_id", "S-9"},
                {"order_number", "1001"}, {"date", "2025-03-10"}, {"order_status", status}};
}

} // namespace

class ServerFirstReportScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test function, so all reports here are computed under the same
    // pinned time zone.
    void initTestCase() { pinReportTimeZone(); }

    // The first row meets all the conditions for an edit, and each later row breaks exactly one of
    // them: the status, the permission, or the row's coming from the server. A failing row
    // therefore names the condition that was not honoured.
    void soldGoodsOffersTheEditOnPendingServerRowsToOrderUsers_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<ModulePermission>>("permissions");
        QTest::addColumn<bool>("offered");
        const QList<ModulePermission> both{ModulePermission::report, ModulePermission::order};
        QTest::newRow("a pending server row, an order user") << true << "pending" << both << true;
        QTest::newRow("a completed server row") << true << "completed" << both << false;
        QTest::newRow("without the order permission") << true << "pending" << QList<ModulePermission>{ModulePermission::report} << false;
        QTest::newRow("a pending local row") << false << "pending" << both << false;
    }
    // The same status goes into the server's answer and into a local order, and the online flag
    // decides which of the two the screen lists. The offline case thus shows a row that is truly
    // pending and is locked only for being local.
    void soldGoodsOffersTheEditOnPendingServerRowsToOrderUsers()
    {
        QFETCH(bool, online);
        QFETCH(QString, status);
        QFETCH(QList<ModulePermission>, permissions);
        QFETCH(bool, offered);
        Session s(QStringLiteral("en"), online);
        // Set before the screen opens, so the sheet is built for a user with these permissions.
        s.fixture->setProfile(2, permissions);
        s.reports->setAnswer(QStringLiteral("sold-goods"),
                             ScriptedResponse::json(200, Json{{"data", Json::array({soldRow(status.toUtf8().constData())})}}));
        s.rows->order("O1", QDateTime::currentDateTime(), {.status = status});
        s.rows->line("O1", "P1", 2, 5);
        s.go(QStringLiteral("/reports/sold-goods"));
        auto *screen = s.screen<SoldGoodsScreen>();
        QVERIFY(screen);
        // A server row and a local row both exist at this point, so a count of one also shows that
        // the two sources are not merged.
        QTRY_COMPARE(screen->tiles().size(), 1);
        QTest::mouseClick(screen->tiles().front(), Qt::LeftButton);
        QTRY_VERIFY(s.sheet());
        QCOMPARE(bool(s.sheet()->findChild<QWidget *>(QStringLiteral("editLine"))), offered);
        QCOMPARE(bool(s.sheet()->findChild<QWidget *>(QStringLiteral("editLocked"))), !offered);
    }

    // Walks one dialog through two refused saves and one accepted save. The limits differ: the
    // quantity must be above zero, while a price of exactly zero is allowed.
    void purchasedGoodsRefusesANegativePriceAndKeepsZero()
    {
        Session s;
        s.fixture->setProfile(2, {ModulePermission::report, ModulePermission::purchase});
        // This report is answered in pages, unlike sold goods, which is scripted as a single
        // answer. The draft invoice status goes with a line that can be edited.
        s.reports->setPages(QStringLiteral("purchased-goods"),
                            {FakeReportEndpoints::page(Json::array({Json{{"id", "pl-1"}, {"product_name", "Ink"}, {"quantity", 3},
                                                                         {"unit_price", 4}, {"invoice_status", "draft"}}}))});
        s.go(QStringLiteral("/reports/purchased-goods"));
        auto *screen = s.screen<PurchasedGoodsScreen>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->tiles().size(), 1);
        QTest::mouseClick(screen->tiles().front(), Qt::LeftButton);
        QTRY_VERIFY(s.sheet());
        QVERIFY(s.sheet()->trigger(QStringLiteral("editLine")));
        ReportLineEditDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.fixture->window()->findChild<ReportLineEditDialog *>()));
        // The dialog opens with the row's own quantity, and a whole number is written with one
        // decimal: 3 becomes "3.0".
        QCOMPARE(dialog->field(QStringLiteral("quantity"))->text(), QStringLiteral("3.0"));
        dialog->field(QStringLiteral("unitPrice"))->setText(QStringLiteral("-1"));
        finish(dialog->_onSave());
        QCOMPARE(dialog->field(QStringLiteral("unitPrice"))->errorText(), std::optional<QString>(QStringLiteral("Price must be >= 0")));
        // The price field still holds -1 here, so both fields are wrong at this save, and the
        // quantity must get its own message all the same.
        dialog->field(QStringLiteral("quantity"))->setText(QStringLiteral("0"));
        finish(dialog->_onSave());
        QCOMPARE(dialog->field(QStringLiteral("quantity"))->errorText(), std::optional<QString>(QStringLiteral("Quantity must be > 0")));
        // Neither refused save may have reached the server; the count of one further down relies
        // on starting from zero.
        QCOMPARE(s.reports->lineEdits().size(), std::size_t(0));

        // Taken just before the accepted save, so that a higher count afterwards can only come
        // from a read that followed it.
        const int asked = s.reports->requestCount(QStringLiteral("purchased-goods"));
        dialog->field(QStringLiteral("quantity"))->setText(QStringLiteral("5"));
        dialog->field(QStringLiteral("unitPrice"))->setText(QStringLiteral("0"));
        // A successful save closes the dialog and may delete it. The guarded pointer turns null in
        // that case, whereas the raw pointer must not be used after the save.
        QPointer<ReportLineEditDialog> guard(dialog);
        finish(dialog->_onSave());
        QCOMPARE(s.reports->lineEdits().size(), std::size_t(1));
        QCOMPARE(s.reports->lineEdits().front().id, QStringLiteral("pl-1"));
        // Whole numbers go out as floating point values, and the zero price is sent rather than
        // left out.
        QCOMPARE(toJsonText(s.reports->lineEdits().front().body), QStringLiteral(R"({"quantity":5.0,"unit_price":0.0})"));
        // The report is read again, keeping the rows shown meanwhile.
        QTRY_VERIFY(s.reports->requestCount(QStringLiteral("purchased-goods")) > asked);
        // Passes whether the dialog was deleted or merely hidden, and waits because closing may
        // take a few turns of the event loop.
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    // The dialog is saved with its fields untouched, so they pass the dialog's own checks and the
    // refusal comes from the server's 422 answer.
    void aFailedEditKeepsTheDialogOpen()
    {
        Session s;
        s.fixture->setProfile(2, {ModulePermission::report, ModulePermission::order});
        s.reports->setAnswer(QStringLiteral("sold-goods"), ScriptedResponse::json(200, Json{{"data", Json::array({soldRow("pending")})}}));
        s.reports->setLineEditAnswer(ScriptedResponse::json(422, Json{{"message", "Order already completed"}}));
        s.go(QStringLiteral("/reports/sold-goods"));
        auto *screen = s.screen<SoldGoodsScreen>();
        QTRY_COMPARE(screen->tiles().size(), 1);
        // Opens the sheet through the screen's own method instead of a click; the item must come
        // from the report being shown, which is why the tile count is awaited first.
        screen->_showItemActions(screen->shownReport()->items.front());
        QTRY_VERIFY(s.sheet());
        QVERIFY(s.sheet()->trigger(QStringLiteral("editLine")));
        ReportLineEditDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.fixture->window()->findChild<ReportLineEditDialog *>()));
        finish(dialog->_onSave());
        // Exactly one request proves that the save was really sent, and that a refused edit is not
        // repeated by itself.
        QCOMPARE(s.reports->lineEdits().size(), std::size_t(1));
        QVERIFY(dialog->isVisible());
        // The saving state must be cleared as well: an open dialog that still counted as saving
        // would not leave the user free to try again.
        QVERIFY(!dialog->isSaving());
    }

    // The order has two ids, local-order on the device and S-9 on the server. The row shows the
    // server's id, but opening it must lead to the route with the local one.
    void aLocalRowOpensItsLocalOrder()
    {
        Session s(QStringLiteral("en"), false);
        s.rows->order("local-order", QDateTime::currentDateTime(), {.serverId = QStringLiteral("S-9")});
        s.rows->line("local-order", "P1", 1, 5);
        s.go(QStringLiteral("/reports/sold-goods"));
        auto *screen = s.screen<SoldGoodsScreen>();
        QTRY_COMPARE(screen->tiles().size(), 1);
        // Only the first twelve characters are compared: "Order #S-9" is ten, and the two spaces
        // after it prove that the number ends there. What follows on the line is left unchecked.
        QCOMPARE(screen->tiles().front()->subtitles().value(1).left(12), QStringLiteral("Order #S-9  "));
        screen->_showItemActions(screen->shownReport()->items.front());
        QTRY_VERIFY(s.sheet());
        QVERIFY(s.sheet()->trigger(QStringLiteral("openOrder")));
        QTRY_COMPARE(s.fixture->router().currentLocation(), QStringLiteral("/orders/local-order"));
    }

    // The server's row names order S-9, which no local order carries as its server id, so there is
    // nothing to open. The user must be told, and the report must stay in place.
    void aServerRowWhoseOrderIsNotHereSaysSo()
    {
        Session s;
        s.reports->setAnswer(QStringLiteral("sold-goods"), ScriptedResponse::json(200, Json{{"data", Json::array({soldRow("completed")})}}));
        // A local order whose own id equals the server's order id must not be taken for it.
        s.rows->order("S-9", QDateTime::currentDateTime().addYears(-3));
        s.go(QStringLiteral("/reports/sold-goods"));
        auto *screen = s.screen<SoldGoodsScreen>();
        QTRY_COMPARE(screen->tiles().size(), 1);
        screen->_showItemActions(screen->shownReport()->items.front());
        QTRY_VERIFY(s.sheet());
        QVERIFY(s.sheet()->trigger(QStringLiteral("openOrder")));
        // The toast is awaited before the location is compared. Checked at once, the location
        // could pass simply because the lookup had not finished yet.
        QTRY_VERIFY(!s.fixture->window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(s.fixture->router().currentLocation(), QStringLiteral("/reports/sold-goods"));
    }

    // A busy month: two thousand rows, of which only those in view have widgets, the rest coming
    // into view as the list scrolls.
    void aLongReportBuildsOnlyTheRowsInView_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("sold goods") << "/reports/sold-goods";
        QTest::newRow("purchased goods") << "/reports/purchased-goods";
        QTest::newRow("inventory") << "/reports/inventory";
        QTest::newRow("sales performance") << "/reports/sales-performance";
    }
    // All four routes run on the same data: 2000 products, each with one order line and one
    // invoice line, so each report comes to 2000 rows whichever table it starts from.
    void aLongReportBuildsOnlyTheRowsInView()
    {
        QFETCH(QString, route);
        Session s(QStringLiteral("en"), false);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The recursive query yields the numbers 1 to 2000 and is put before each INSERT, so a
        // single statement fills a whole table. The ids and names are padded to four digits, which
        // makes their text order the same as their number order: 0002 comes before 0010.
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) ");
        s.rows->exec(series + QStringLiteral("INSERT INTO products (id, name, quantity, active, selling_price) "
                                             "SELECT printf('p-%04d', i), printf('Product %04d', i), i % 20, 1, 1 FROM n"));
        // The order, and the invoice below, are dated now so that their lines fall within the
        // period the report opens with.
        s.rows->order("O1", QDateTime::fromSecsSinceEpoch(now));
        s.rows->exec(series + QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                             "SELECT printf('l-%04d', i), 'O1', printf('p-%04d', i), printf('Product %04d', i), 1, 2 FROM n"));
        s.rows->invoice("I1", QDateTime::fromSecsSinceEpoch(now));
        s.rows->exec(series + QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, "
                                             "unit_price, total) SELECT printf('il-%04d', i), 'I1', printf('p-%04d', i), 1, 2, 2 FROM n"));
        s.go(route);
        auto *screen = qobject_cast<ReportScreenBase *>(s.fixture->view()->currentScreen());
        QVERIFY(screen);
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
        // The row grid is found by its object name, which the four screens share, so the checks
        // below need to know nothing about the tile types.
        auto *rows = screen->frame()->content()->findChild<AdaptiveItemGridBase *>(QStringLiteral("reportRows"));
        QVERIFY(rows);
        // The item count covers the whole report, while builtIndexes covers only the rows that
        // have a widget at the moment. The test rests on the gap between the two.
        QCOMPARE(rows->itemCount(), 2000);
        QVERIFY(!rows->builtIndexes().empty());
        // The limit of 40 leaves room for the rows a window 760 high shows, yet stays far below
        // 2000. The real number is printed on failure.
        QVERIFY2(rows->builtIndexes().size() < 40, qPrintable(QString::number(rows->builtIndexes().size())));
        // Row 1995 is looked up rather than 1990, so the rows around the target must have been
        // built too and not just the one scrolled to.
        rows->scrollToIndex(1990);
        QCoreApplication::processEvents();
        QVERIFY(rows->itemWidget(1995));
        // Still under the limit after the jump, so the rows left behind are given up instead of
        // piling up with the new ones.
        QVERIFY(rows->builtIndexes().size() < 40);
    }

    // A product folded out keeps its variants shown when its row scrolls away and comes back.
    void aFoldedOutProductStaysSoAfterScrolling()
    {
        Session s(QStringLiteral("en"), false);
        // The name sorts ahead of every "Product ...." row added below, which puts this product at
        // index 0, where the test looks for it.
        s.rows->product({.id = "P0", .name = "Aaa notebook", .quantity = 4, .hasVariants = true});
        s.rows->variant("V1", "P0", "A5", QStringLiteral("NB-A5"), 3);
        // Five hundred more products make the list long enough for index 450 to lie far out of the
        // first row's view.
        s.rows->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                    "INSERT INTO products (id, name, quantity, active, selling_price) "
                                    "SELECT printf('p-%04d', i), printf('Product %04d', i), 5, 1, 1 FROM n"));
        s.go(QStringLiteral("/reports/inventory"));
        auto *screen = s.screen<InventoryReportScreen>();
        QVERIFY(screen);
        QTRY_VERIFY(!screen->tiles().isEmpty());
        _InventoryListTile *first = screen->tiles().front();
        QVERIFY(first->isExpandable());
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(first->isExpanded());
        auto *rows = screen->frame()->content()->findChild<AdaptiveItemGridBase *>(QStringLiteral("reportRows"));
        rows->scrollToIndex(450);
        QCoreApplication::processEvents();
        // The row's widget must really be gone. Were it kept alive, the check after scrolling back
        // would only find the same widget still folded out.
        QVERIFY(!rows->itemWidget(0));
        rows->scrollToIndex(0);
        QCoreApplication::processEvents();
        // Looked up again because the tile clicked earlier was dropped on scrolling away; the old
        // pointer must not be used from there on.
        auto *again = qobject_cast<_InventoryListTile *>(rows->itemWidget(0));
        QVERIFY(again);
        QVERIFY(again->isExpanded());
        QCOMPARE(again->texts().size(), 2);
    }

    // A product's bar is its revenue against the best seller's, whichever end the list starts at:
    // against the first row of the least-selling list every bar read full.
    void aBarMeasuresAgainstTheBestSeller_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("best selling first") << "desc";
        QTest::newRow("least selling first") << "asc";
    }
    // The revenues are 4 x 10 = 40 for Blue Pen, 1 x 10 = 10 for Notebook and 2 x 10 = 20 for
    // Stapler. Against the best seller's 40 the bars fill to 1.0, 0.25 and 0.5, and these must be
    // the same in both sort orders.
    void aBarMeasuresAgainstTheBestSeller()
    {
        QFETCH(QString, sort);
        Session s(QStringLiteral("en"), false);
        s.rows->product({.id = "P1", .name = "Blue Pen"});
        s.rows->product({.id = "P2", .name = "Notebook"});
        s.rows->product({.id = "P3", .name = "Stapler"});
        s.rows->order("O1", QDateTime::currentDateTime());
        s.rows->line("O1", "P1", 4, 10);
        s.rows->line("O1", "P2", 1, 10);
        s.rows->line("O1", "P3", 2, 10);
        s.go(QStringLiteral("/reports/sales-performance"));
        auto *screen = s.screen<SalesPerformanceScreen>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->tiles().size(), 3);
        QTest::mouseClick(screen->segment(sort), Qt::LeftButton);
        // Waits for the chosen order to show: Notebook, with 10, leads the ascending list and Blue
        // Pen, with 40, the descending one. Read earlier, the tiles could still belong to the
        // previous order.
        QTRY_COMPARE(screen->tiles().front()->texts().value(0), QLatin1String(sort == QLatin1String("asc") ? "Notebook" : "Blue Pen"));
        // Keyed by product name, since the tiles' positions differ between the two runs.
        QMap<QString, double> fills;
        for (_SalesPerformanceTile *tile : screen->tiles())
            fills.insert(tile->texts().value(0), tile->barFill());
        QCOMPARE(fills.value(QStringLiteral("Blue Pen")), 1.0);
        QCOMPARE(fills.value(QStringLiteral("Stapler")), 0.5);
        QCOMPARE(fills.value(QStringLiteral("Notebook")), 0.25);
    }

    void eachScreenDrawsInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        // Two languages times four routes give eight cases, tagged like "ar inventory". The
        // expected title is kept per language, so a missing translation fails its own case.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            const bool en = language == QLatin1String("en");
            QTest::newRow(qPrintable(language + QStringLiteral(" sales-performance")))
                << language << "/reports/sales-performance" << (en ? "Sales Performance" : "أداء المبيعات");
            QTest::newRow(qPrintable(language + QStringLiteral(" sold-goods"))) << language << "/reports/sold-goods" << (en ? "Sold Goods" : "البضاعة المباعة");
            QTest::newRow(qPrintable(language + QStringLiteral(" purchased-goods")))
                << language << "/reports/purchased-goods" << (en ? "Purchased Goods" : "البضاعة المشتراة");
            QTest::newRow(qPrintable(language + QStringLiteral(" inventory"))) << language << "/reports/inventory" << (en ? "Inventory Report" : "تقرير المخزون");
        }
    }
    // One set of data serves all four reports. It covers stock of 40, a product with one variant
    // in stock and one at zero, a product with none left, a completed and a pending sale, and
    // invoices with and without a supplier.
    void eachScreenDrawsInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, route);
        QFETCH(QString, title);
        Session s(language, false);
        const QDateTime today = QDateTime::currentDateTime();
        s.rows->unit("u", language == QLatin1String("en") ? "pcs" : "قطعة");
        s.rows->product({.id = "P1", .name = "Blue Pen", .code = QStringLiteral("PN-1"), .quantity = 40, .unitId = QStringLiteral("u")});
        s.rows->product({.id = "P2", .name = "Notebook", .code = QStringLiteral("NB-2"), .quantity = 4, .hasVariants = true});
        s.rows->variant("V1", "P2", "A5", QStringLiteral("NB-A5"), 3);
        s.rows->variant("V2", "P2", "A4", QStringLiteral("NB-A4"), 0);
        s.rows->product({.id = "P3", .name = "Stapler", .quantity = 0});
        s.rows->contact("c1", "Dana");
        s.rows->order("O1", today, {.customerId = QStringLiteral("c1")});
        s.rows->line("O1", "P1", 3, 2.5);
        s.rows->line("O1", "P2", 1, 12, 0, QStringLiteral("V1"));
        // The only sale of P3 is on this pending order, which is what keeps P3 out of the sales
        // performance list checked below.
        s.rows->order("O2", today, {.status = "pending"});
        s.rows->line("O2", "P3", 1, 30);
        s.rows->order("O3", today);
        s.rows->line("O3", "P1", 10, 2.5, 1);
        s.rows->invoice("I1", today, {.status = "draft", .supplierId = QStringLiteral("c1")});
        s.rows->invoiceLine("il1", "I1", "P1", 100, 1.2, 120);
        s.rows->invoice("I2", today);
        s.rows->invoiceLine("il2", "I2", "P2", 20, 6, 120);
        s.go(route);
        auto *screen = qobject_cast<ReportScreenBase *>(s.fixture->view()->currentScreen());
        QVERIFY(screen);
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
        QCOMPARE(screen->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        if (auto *inventory = qobject_cast<InventoryReportScreen *>(screen)) {
            // The summary entry is a text with its parts split by a bar, and the second part is
            // read. It must be 3, one for each product; the two variants of P2 do not add to it.
            QCOMPARE(inventory->summary().value(0).section(u'|', 1), QStringLiteral("3"));
            // Folds every tile out so that the variants of P2 appear in the screenshot.
            for (_InventoryListTile *tile : inventory->tiles())
                tile->setExpanded(true);
        }
        // The two casts pick the checks for one screen each. For sold goods and purchased goods
        // both give null, and only the common checks apply.
        if (auto *performance = qobject_cast<SalesPerformanceScreen *>(screen)) {
            QCOMPARE(performance->tiles().size(), 2);
            // The first tile holds the first rank, which is drawn in gold.
            QCOMPARE(performance->tiles().front()->rankColor(), ReportColors::gold);
        }
        // The tiles may just have been folded out, so the layout is given time to follow before
        // the picture is taken.
        settle(2);
        // The file is named by the last part of the route and the language: "/reports/sold-goods"
        // in Arabic gives "sold-goods_ar".
        s.fixture->screenshot(route.section(u'/', -1) + QLatin1Char('_') + language);
        QCOMPARE(screen->frame()->appBar()->title(), title);
    }
};

VELMORA_TEST_MAIN(ServerFirstReportScreensTest)
#include "tst_server_first_report_screens.moc"
