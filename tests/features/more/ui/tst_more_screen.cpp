/*
 * Opens the hub at /more in a signed-in session and checks which tiles it offers, how they are
 * laid out and what tapping them or the log-out button does. Each test builds its own
 * SessionFixture with the rights, language and window size it needs, navigates first and then
 * casts the router view's current screen to MoreScreen. From there it reads the cards or clicks,
 * and the outcome is read back from the router, the cards or the providers in the fixture's scope.
 */
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "features/more/ui/more_screen.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dialog.h"
#include "support/test_main.h"
#include <QTest>

using namespace velmora;
using test::settle;
using test::SessionFixture;

using Permissions = QList<ModulePermission>;
// Test data columns carry their values through Qt's meta-type system, so the list type is declared
// under the alias the column uses.
Q_DECLARE_METATYPE(Permissions)

namespace {
// Keeps the order of the cards, so the comparisons check the order of the tiles as well as their
// presence.
QStringList routesOf(const QList<ModuleCard *> &cards)
{
    QStringList routes;
    for (auto *c : cards)
        routes << c->route();
    return routes;
}
} // namespace

class MoreScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tilesFollowRights_data()
    {
        QTest::addColumn<qint64>("roleId");
        QTest::addColumn<Permissions>("permissions");
        QTest::addColumn<QStringList>("routes");
        // Service items need no right, which is why the route is in each row. The other rows add
        // one right each and show what it brings: stock opens two tiles, account opens tax.
        QTest::newRow("no rights") << qint64(5) << Permissions{} << QStringList{"/service-items"};
        QTest::newRow("stock covers warehouses") << qint64(5) << Permissions{ModulePermission::stock}
                                                 << QStringList{"/stock", "/warehouses", "/service-items"};
        QTest::newRow("tax is an account right") << qint64(5) << Permissions{ModulePermission::account}
                                                 << QStringList{"/service-items", "/tax"};
    }

    void tilesFollowRights()
    {
        QFETCH(qint64, roleId);
        QFETCH(Permissions, permissions);
        QFETCH(QStringList, routes);
        SessionFixture f({.roleId = roleId, .permissions = permissions, .width = 400});
        f.go(QStringLiteral("/more"));
        auto *more = qobject_cast<MoreScreen *>(f.view()->currentScreen());
        QVERIFY(more);
        QCOMPARE(routesOf(more->cards()), routes);
        QVERIFY(more->logoutButton()->isVisible());
    }

    void everyModuleForRoleOneAndTheGrid()
    {
        SessionFixture f({.width = 360, .height = 900});
        f.go(QStringLiteral("/more"));
        auto *more = qobject_cast<MoreScreen *>(f.view()->currentScreen());
        QCOMPARE(more->cards().size(), 22);
        settle();
        // The same figures as the grid's own test: a 360 page gives two columns of (360 - 32 - 12)
        // / 2 = 158.
        QCOMPARE(more->columnCount(), 2);
        QCOMPARE(more->cards().first()->width(), 158);
        f.screenshot(QStringLiteral("hub-phone"));

        // Losing a right rebuilds the hub at once.
        f.setProfile(5, {ModulePermission::product});
        QCOMPARE(routesOf(more->cards()), (QStringList{"/products", "/opening-inventory", "/service-items"}));
    }

    void tabletHubBesideTheSidebar()
    {
        SessionFixture f({.width = 1000});
        f.go(QStringLiteral("/more"));
        auto *more = qobject_cast<MoreScreen *>(f.view()->currentScreen());
        settle();
        // The sidebar takes 260 of the 1000, and the grid must be computed from the 740 left for
        // the screen, not from the window.
        QCOMPARE(more->width(), 740);
        QCOMPARE(more->columnCount(), 5);
        QCOMPARE(more->cards().first()->width(), 132);
        f.screenshot(QStringLiteral("hub-tablet"));
    }

    void openingInventoryReadsTheSameInBothLanguages()
    {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            SessionFixture f({.language = language, .width = 400});
            f.go(QStringLiteral("/more"));
            auto *more = qobject_cast<MoreScreen *>(f.view()->currentScreen());
            for (auto *card : more->cards()) {
                if (card->route() == QLatin1String("/opening-inventory"))
                    QCOMPARE(card->label(), QStringLiteral("فاتورة أول المدة"));
                // Products serves as the contrast: its label does follow the language, while
                // opening inventory keeps its Arabic label in English too.
                if (card->route() == QLatin1String("/products"))
                    QCOMPARE(card->label(), language == QLatin1String("en") ? QStringLiteral("Products") : QStringLiteral("المنتجات"));
            }
            if (language == QLatin1String("ar"))
                f.screenshot(QStringLiteral("hub-phone-arabic"));
        }
    }

    void aTileReplacesTheLocation()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/more"));
        auto *more = qobject_cast<MoreScreen *>(f.view()->currentScreen());
        QTest::mouseClick(more->cards().at(2), Qt::LeftButton); // brands
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/brands"));
        // One page on the stack means the tile replaced the hub and did not push a page on top of
        // it.
        QCOMPARE(f.router().pages().size(), 1);
    }

    void dismissingTheLogoutDialogStaysOnTheHub()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/more"));
        auto *more = qobject_cast<MoreScreen *>(f.view()->currentScreen());
        more->logoutButton()->click();
        // Searched for without waiting, so the dialog has to exist by the time click() returns.
        auto *dialog = f.window()->findChild<VConfirmDialog *>();
        QVERIFY(dialog);
        dialog->dialog()->dismiss();
        // The log-out is background work of the run that ends with the answer.
        QTRY_VERIFY(f.scope().read(backgroundTasksProvider)->isIdle());
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/more"));
        // Closing the dialog without an answer counts as a no: the session stays signed in.
        QVERIFY(f.scope().read(authStateProvider).isSignedIn());
    }
};

VELMORA_TEST_MAIN(MoreScreenTest)
#include "tst_more_screen.moc"
