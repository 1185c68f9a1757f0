/*
 * Runs the router together with its widgets and checks which screen appears for a location and
 * whether the shell surrounds it. SessionFixture supplies the router and the view, signed in
 * unless a test asks otherwise. A navigation changes the router's pages, the view then shows the
 * screen made by the factory registered for the route, and a placeholder or the not-found screen
 * steps in where there is none. The registry is global to the process, so factories changed in one
 * test are visible to the others.
 */
#include "core/router/app_router.h"
#include "core/router/ui/not_found_screen.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/placeholder_screen.h"
#include "features/auth/ui/screens/login_screen.h"
#include "core/router/ui/router_view.h"
#include "core/router/ui/screen_registry.h"
#include "features/scanner/ui/scanner_screen.h"
#include "shared/layouts/main_shell.h"
#include "shared/widgets/v_button.h"
#include "support/ui/session_fixture.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using test::SessionFixture;

namespace {
// processEvents alone does not destroy widgets waiting in deleteLater, so their deferred deletes
// are sent explicitly afterwards. Without the second step, screens that were replaced could still
// be alive when a test looks at the view.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Awaited {
    // Needed beside code, which is empty both while the scanner is open and after it closed
    // without a scan.
    bool done = false;
    std::optional<QString> code;
};

// Pushes at once and then waits, so the scanner page is already on the stack when the call
// returns. The shared result stays valid for as long as the coroutine holds it.
QCoro::Task<void> awaitScan(AppRouter *router, std::shared_ptr<Awaited> out)
{
    auto task = router->pushFor<QString>(QStringLiteral("/scanner?mode=stockTake"));
    out->code = co_await task;
    out->done = true;
}
} // namespace

class RouterViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unbuiltRoutesShowAPlaceholderNamingThem()
    {
        // Every route of the table has its screen now: this one is taken out for the test.
        const QString pattern = QStringLiteral("/purchase-invoices/:id");
        ScreenRegistry &registry = ScreenRegistry::global();
        const ScreenFactory built = registry.factory(pattern);
        registry.remove(pattern);
        // Puts the factory back even when a failed check returns early. The guard is declared
        // before the fixture, so it runs after the fixture and its view have been destroyed.
        const auto restore = qScopeGuard([&] {
            if (built)
                registry.add(pattern, built);
        });
        SessionFixture f({});
        f.go(QStringLiteral("/purchase-invoices/42?tab=lines"));
        auto *placeholder = qobject_cast<PlaceholderScreen *>(f.view()->currentScreen());
        QVERIFY(placeholder);
        QVERIFY(f.view()->shell()); // a shell route
        const QStringList lines = placeholder->detailLines();
        // The first two lines have a fixed order, pattern with route name and then screen name;
        // the parameters after them are looked up without regard to position.
        QCOMPARE(lines.at(0), QStringLiteral("/purchase-invoices/:id  (purchase-invoice-detail)"));
        QCOMPARE(lines.at(1), QStringLiteral("PurchaseInvoiceDetailScreen"));
        QVERIFY(lines.contains(QStringLiteral("id = 42")));
        QVERIFY(lines.contains(QStringLiteral("?tab = lines")));
        f.screenshot(QStringLiteral("placeholder-purchase-invoice-detail"));

        f.go(QStringLiteral("/login"));
        QVERIFY(qobject_cast<LoginScreen *>(f.view()->currentScreen())); // a built screen replaces its placeholder
        QVERIFY(!f.view()->shell()); // outside the shell, the shell has gone
    }

    void registeredFactoriesBuildTheScreen()
    {
        SessionFixture f({});
        ScreenRegistry &registry = ScreenRegistry::global();
        // A pattern that is not in the route table is refused, so a mistyped path shows up as a
        // false return.
        QVERIFY(!registry.add(QStringLiteral("/no-such-route"), [](const RouteMatch &) -> QWidget * { return new QLabel; }));
        QVERIFY(registry.add(QStringLiteral("/accounts/:id/statement"), [](const RouteMatch &m) -> QWidget * {
            auto *label = new QLabel(m.pathParameter(QStringLiteral("id")) + QLatin1Char('|') + m.extraText().value_or(QStringLiteral("-")));
            label->setObjectName(QStringLiteral("statement"));
            return label;
        }));
        // Goes through the router itself in order to pass an extra along. settle() then gives the
        // view time to build the screen, whose label joins the path id and the extra as 9|Cash.
        f.router().go(QStringLiteral("/accounts/9/statement"), QStringLiteral("Cash"));
        settle();
        auto *label = qobject_cast<QLabel *>(f.view()->currentScreen());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("9|Cash"));
        registry.remove(QStringLiteral("/accounts/:id/statement"));
    }

    void unknownLocationsShowThePageNotFound()
    {
        SessionFixture f({});
        f.go(QStringLiteral("/profile"));
        auto *page = qobject_cast<NotFoundScreen *>(f.view()->currentScreen());
        QVERIFY(page);
        QVERIFY(page->message().contains(QStringLiteral("no routes for location: /profile")));
        QCOMPARE(page->homeButton()->label(), QStringLiteral("Home"));
        f.screenshot(QStringLiteral("page-not-found"));
        // The home button navigates to the root path, not straight to /dashboard.
        page->homeButton()->click();
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/"));
    }

    void scannerSaysItIsUnsupportedAndGivesNoCode_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("mode");
        // The mode column holds plain ints, which need no metatype declaration for ScanMode. A
        // missing mode and an unknown one both fall back to pos.
        QTest::newRow("no query") << "/scanner" << int(ScanMode::pos);
        QTest::newRow("product search") << "/scanner?mode=productSearch" << int(ScanMode::productSearch);
        QTest::newRow("unknown mode") << "/scanner?mode=x" << int(ScanMode::pos);
        QTest::newRow("stock take") << "/scanner?mode=stockTake" << int(ScanMode::stockTake);
    }

    void scannerSaysItIsUnsupportedAndGivesNoCode()
    {
        QFETCH(QString, location);
        QFETCH(int, mode);
        SessionFixture f({.width = 400});
        f.go(location);
        auto *scanner = qobject_cast<ScannerScreen *>(f.view()->currentScreen());
        QVERIFY(scanner);
        QCOMPARE(int(scanner->mode()), mode);
        QCOMPARE(scanner->message(), QStringLiteral("Camera scanner is not supported on this platform"));
        QCOMPARE(scanner->appBar()->title(), QStringLiteral("Barcode Scanner"));
        QVERIFY(!f.view()->shell()); // the scanner stands outside the shell
    }

    // The back button pops the pushed scanner without a value. The waiting caller is resumed with
    // an empty code, and the products page underneath comes back together with its shell.
    void backFromTheScannerGivesTheWaitingCallerNoCode()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/products"));
        auto result = std::make_shared<Awaited>();
        awaitScan(&f.router(), result);
        settle();
        auto *scanner = qobject_cast<ScannerScreen *>(f.view()->currentScreen());
        QVERIFY(scanner);
        f.screenshot(QStringLiteral("scanner"));
        QVERIFY(scanner->appBar()->backButton()->isVisible());
        scanner->appBar()->backButton()->click();
        settle();
        QTRY_VERIFY(result->done);
        QVERIFY(!result->code);
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/products"));
        QVERIFY(f.view()->shell());
    }

    // go replaced the whole stack, so there is no page to pop. The back button then leads to
    // /dashboard instead of doing nothing.
    void scannerOpenedWithGoStillLeadsBack()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/scanner"));
        auto *scanner = qobject_cast<ScannerScreen *>(f.view()->currentScreen());
        scanner->appBar()->backButton()->click();
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/dashboard"));
    }

    // The guard acts before a screen is shown: the location has already become /login, and the
    // view has no shell.
    void signedOutUsersNeverSeeTheShell()
    {
        SessionFixture f({.signedIn = false});
        f.go(QStringLiteral("/dashboard"));
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/login"));
        QVERIFY(!f.view()->shell());
    }
};

// These tests create real widgets, which need a GUI application object, so the guiless main of the
// other router tests would not do.
VELMORA_TEST_MAIN(RouterViewTest)
#include "tst_router_view.moc"
