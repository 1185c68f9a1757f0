/*
 * Checks the rules behind the shell's navigation without building a window: which tab or sidebar
 * entry a path belongs to, and which entries a user's role and permissions leave visible.
 * Everything goes through static functions of ShellNavigation that take plain values, so the tests
 * share no state and can run in any order. Profiles are put together by a small helper, and groups
 * are flattened to their routes for comparing.
 */
#include "shared/layouts/shell_navigation.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using Permissions = QList<ModulePermission>;
// Makes the list usable as a Qt meta-type under this alias.
Q_DECLARE_METATYPE(Permissions)

namespace {
// Sets only the two fields that the visibility rules are tested with here. Role 1 passes every
// check with no permissions listed, while role 5 has just what is passed in.
CurrentUserProfile profile(std::optional<qint64> role, Permissions permissions = {})
{
    CurrentUserProfile p;
    p.roleId = role;
    p.permissions = std::move(permissions);
    return p;
}

// Flattens the groups in order, so a comparison also notices entries that changed places.
QStringList routesOf(const QList<NavGroup> &groups)
{
    QStringList routes;
    for (const NavGroup &g : groups)
        for (const SidebarItem &i : g.items)
            routes << i.route;
    return routes;
}
} // namespace

class ShellNavigationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void currentNavIndex_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("index");
        QTest::newRow("dashboard") << "/dashboard" << 0;
        QTest::newRow("orders") << "/orders" << 1;
        // Deeper paths count for the tab whose route they begin with.
        QTest::newRow("order refund") << "/orders/4/refund" << 1;
        QTest::newRow("accounts") << "/accounts/detail/3" << 2;
        QTest::newRow("more") << "/more" << 3;
        // "/purchase-orders" begins with "/purchase", which belongs to the last tab.
        QTest::newRow("purchase orders fall under purchase") << "/purchase-orders" << 3;
        QTest::newRow("purchase invoices") << "/purchase-invoices/new" << 3;
        QTest::newRow("settings") << "/settings" << 3;
        QTest::newRow("service items") << "/service-items/add" << 3;
        // Index 0 is also the fallback: a path that belongs to no other tab marks Home, even when
        // it has nothing to do with the dashboard.
        QTest::newRow("categories stay home") << "/categories" << 0;
        QTest::newRow("warehouses stay home") << "/warehouses" << 0;
        QTest::newRow("pos") << "/pos" << 0;
        QTest::newRow("returns") << "/returns/sales" << 0;
        QTest::newRow("opening inventory") << "/opening-inventory" << 0;
        QTest::newRow("supplier dues") << "/supplier-dues" << 0;
        QTest::newRow("stock") << "/stock" << 0;
        // "/stock" itself stays at 0, yet this longer path gives 3, so the two must not be treated
        // as one prefix.
        QTest::newRow("stock take") << "/stock-take/new" << 3;
    }

    void currentNavIndex()
    {
        QFETCH(QString, path);
        QFETCH(int, index);
        QCOMPARE(ShellNavigation::currentNavIndex(path), index);
    }

    void tabRoutes()
    {
        QCOMPARE(ShellNavigation::tabRoute(0), std::optional<QString>(QStringLiteral("/dashboard")));
        QCOMPARE(ShellNavigation::tabRoute(1), std::optional<QString>(QStringLiteral("/orders")));
        QCOMPARE(ShellNavigation::tabRoute(2), std::optional<QString>(QStringLiteral("/accounts")));
        QCOMPARE(ShellNavigation::tabRoute(3), std::optional<QString>(QStringLiteral("/more")));
        // An index outside 0 to 3 gives no route instead of the nearest one, so callers have to
        // handle the empty optional.
        QCOMPARE(ShellNavigation::tabRoute(4), std::nullopt);
        QCOMPARE(ShellNavigation::tabRoute(-1), std::nullopt);
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // An empty text stands for no badge.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("many") << 12345 << "99+";
    }

    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(ShellNavigation::badgeText(count), text);
    }

    void sidebarFollowsPermissions()
    {
        // The same 25 entries are counted as tiles in the tablet test of the shell, so a new entry
        // changes both numbers.
        QCOMPARE(routesOf(ShellNavigation::navGroups()).size(), 25);
        QCOMPARE(routesOf(ShellNavigation::visibleGroups(profile(1))), routesOf(ShellNavigation::navGroups()));

        // Nobody's rights: only the products group, holding its always-visible item.
        const auto none = ShellNavigation::visibleGroups(profile(5));
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first().title(true), QStringLiteral("PRODUCTS"));
        QCOMPARE(routesOf(none), QStringList{QStringLiteral("/service-items")});

        // The account right opens two entries, "/accounts" and "/tax", and the report right one.
        // With the free entry in front that makes four, in sidebar order and not in the order of
        // the permissions.
        const auto some = ShellNavigation::visibleGroups(profile(5, {ModulePermission::account, ModulePermission::report}));
        // The outer parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        QCOMPARE(routesOf(some), (QStringList{"/service-items", "/accounts", "/tax", "/reports"}));
    }

    void groupTitles()
    {
        const auto &groups = ShellNavigation::navGroups();
        QStringList english, arabic;
        for (const NavGroup &g : groups) {
            // The flag picks the language: true gives the English title, false the Arabic one.
            english << g.title(true);
            arabic << g.title(false);
        }
        QCOMPARE(english, (QStringList{"DASHBOARD", "ORDERS", "PRODUCTS", "ACCOUNTS", "CONTACTS", "REPORTS", "SETTINGS"}));
        QCOMPARE(arabic, (QStringList{QStringLiteral("لوحة التحكم"), QStringLiteral("الطلبات"), QStringLiteral("المنتجات"),
                                      QStringLiteral("الحسابات"), QStringLiteral("جهات الاتصال"), QStringLiteral("تقارير"),
                                      QStringLiteral("الإعدادات")}));
    }

    void selectionIsAPlainPrefix()
    {
        // The match needs no slash after the prefix, so "/purchase" also takes in
        // "/purchase-orders/4".
        QVERIFY(ShellNavigation::isSelected(QStringLiteral("/purchase-orders/4"), QStringLiteral("/purchase")));
        QVERIFY(ShellNavigation::isSelected(QStringLiteral("/orders"), QStringLiteral("/orders")));
        QVERIFY(!ShellNavigation::isSelected(QStringLiteral("/dashboard"), QStringLiteral("/orders")));
        // Of two routes that begin the path, the longer one is the place.
        QCOMPARE(ShellNavigation::selectedRoute(QStringLiteral("/stock-take/new")), QStringLiteral("/stock-take"));
        // "/stock" begins this path too, but loses to the longer "/stock-take", so just one of the
        // two entries is marked.
        QVERIFY(!ShellNavigation::isSelected(QStringLiteral("/stock-take/new"), QStringLiteral("/stock")));
        QCOMPARE(ShellNavigation::selectedRoute(QStringLiteral("/stock")), QStringLiteral("/stock"));
        QCOMPARE(ShellNavigation::selectedRoute(QStringLiteral("/returns/purchase/7")), QStringLiteral("/returns/purchase"));
        // Transfers have no sidebar entry of their own and fall to the warehouses.
        QCOMPARE(ShellNavigation::selectedRoute(QStringLiteral("/warehouses/transfers/new")), QStringLiteral("/warehouses"));
        // No sidebar route begins this path, so the result is an empty string.
        QCOMPARE(ShellNavigation::selectedRoute(QStringLiteral("/more")), QString());
    }

    void phoneBar()
    {
        auto bar = ShellNavigation::phoneBarFor(profile(5));
        QVERIFY(!bar.showPos && !bar.showOrders && !bar.showAccounts);
        bar = ShellNavigation::phoneBarFor(profile(1));
        QVERIFY(bar.showPos && bar.showOrders && bar.showAccounts);
        // Each flag follows its own right: pos alone brings the button and neither of the tabs.
        bar = ShellNavigation::phoneBarFor(profile(5, {ModulePermission::pos}));
        QVERIFY(bar.showPos && !bar.showOrders && !bar.showAccounts);
    }
};

VELMORA_TEST_MAIN(ShellNavigationTest)
#include "tst_shell_navigation.moc"
