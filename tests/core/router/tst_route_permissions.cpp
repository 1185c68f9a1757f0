/*
 * Checks which right a path needs, first with chosen paths and then against the route table. The
 * chosen paths pin down the rule that a prefix counts when it ends at a segment break, along with
 * the areas whose right differs from their name. The second test walks the shell routes and
 * compares each with a list kept by hand, so a route added under a new first segment fails until
 * its right is decided here.
 */
#include "core/router/app_routes.h"
#include "core/router/route_permissions.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Lets the optional serve as a column type in the data table below.
Q_DECLARE_METATYPE(std::optional<ModulePermission>)

namespace {
// Test data checks the type of every streamed cell against its column. A bare std::nullopt or
// ModulePermission is another type than the optional, so both helpers return the column's exact
// type.
std::optional<ModulePermission> none()
{
    return std::nullopt;
}
std::optional<ModulePermission> needs(ModulePermission p)
{
    return p;
}
} // namespace

class RoutePermissionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requiredPermissionFor_data()
    {
        using P = ModulePermission;
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<ModulePermission>>("expected");
        // /stock is also the beginning of this path as text, but the next character is a hyphen
        // and not a slash, so the stock right does not apply.
        QTest::newRow("stock take is not stock") << "/stock-take/new" << needs(P::stockTake);
        QTest::newRow("prefix without a segment break") << "/stocks" << none();
        QTest::newRow("stock itself") << "/stock" << needs(P::stock);
        // The /purchase prefix does not reach here for the same reason: purchase-orders is a
        // segment of its own and has to be listed separately.
        QTest::newRow("purchase order detail") << "/purchase-orders/5" << needs(P::purchase);
        QTest::newRow("purchase hub") << "/purchase" << needs(P::purchase);
        QTest::newRow("purchase invoice new") << "/purchase-invoices/new" << needs(P::purchase);
        QTest::newRow("supplier payment form") << "/supplier-payment" << needs(P::purchase);
        QTest::newRow("supplier dues detail") << "/supplier-dues/9" << needs(P::purchase);
        QTest::newRow("tax is an account right") << "/tax" << needs(P::account);
        QTest::newRow("opening inventory is a product right") << "/opening-inventory/new" << needs(P::product);
        QTest::newRow("users") << "/users" << needs(P::employeeRole);
        QTest::newRow("warehouse transfer") << "/warehouses/transfers/new" << needs(P::stock);
        QTest::newRow("returns") << "/returns/sales/create" << needs(P::returns);
        QTest::newRow("vouchers") << "/vouchers/quick-receipt" << needs(P::voucher);
        QTest::newRow("payslip") << "/hr/payslip/1/2" << needs(P::hr);
        // Depth does not matter, and no route has to match: everything below /orders needs the
        // order right.
        QTest::newRow("deep order path") << "/orders/1/2/3" << needs(P::order);
        // No result means that no module right is needed; whether the user must be signed in is
        // decided elsewhere.
        QTest::newRow("service items are open") << "/service-items/edit/3" << none();
        QTest::newRow("settings are open") << "/settings" << none();
        QTest::newRow("dashboard") << "/dashboard" << none();
        QTest::newRow("no prefix match inside a word") << "/hrx" << none();
        QTest::newRow("root") << "/" << none();
    }

    void requiredPermissionFor()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<ModulePermission>, expected);
        QCOMPARE(RoutePermissions::requiredPermissionFor(path), expected);
    }

    // The shell's routes and the prefix table must agree: every guarded route is covered by the
    // right it is listed with, and the open ones by none.
    void everyShellRouteHasItsListedRight()
    {
        using P = ModulePermission;
        const QMap<QString, std::optional<ModulePermission>> expectedByFirstSegment{
            {"dashboard", none()},        {"orders", needs(P::order)},     {"pos", needs(P::pos)},
            {"accounts", needs(P::account)}, {"products", needs(P::product)}, {"contacts", needs(P::contact)},
            {"vouchers", needs(P::voucher)}, {"purchase", needs(P::purchase)}, {"purchase-orders", needs(P::purchase)},
            {"purchase-invoices", needs(P::purchase)}, {"supplier-payment", needs(P::purchase)},
            {"supplier-payments", needs(P::purchase)}, {"supplier-dues", needs(P::purchase)},
            {"reports", needs(P::report)}, {"stock-take", needs(P::stockTake)},
            {"opening-inventory", needs(P::product)}, {"hr", needs(P::hr)}, {"fixed-assets", needs(P::asset)},
            {"service-items", none()},    {"partners", needs(P::partner)}, {"currency", needs(P::currency)},
            {"tax", needs(P::account)},   {"users", needs(P::employeeRole)}, {"settings", none()}, {"reconciliation", none()},
            {"categories", needs(P::category)}, {"brands", needs(P::brand)}, {"units", needs(P::unit)},
            {"stock", needs(P::stock)},   {"warehouses", needs(P::stock)}, {"returns", needs(P::returns)},
            {"more", none()},
        };
        for (const RouteDefinition &r : AppRoutes::insideShell()) {
            // Drops the leading slash and takes the text up to the next one:
            // /purchase-orders/:id/grn/new gives purchase-orders.
            const QString first = r.path.mid(1).section(QLatin1Char('/'), 0, 0);
            // Has to come before the comparison: value() returns an empty optional for an unknown
            // key, which would look the same as a route listed as open.
            QVERIFY2(expectedByFirstSegment.contains(first), qPrintable(r.path));
            QCOMPARE(RoutePermissions::requiredPermissionFor(r.path), expectedByFirstSegment.value(first));
        }
        // The list above has 32 segments, 5 of them open, which leaves 27 guarded ones. A table
        // entry added without a matching segment here changes the size and is noticed.
        QCOMPARE(RoutePermissions::table().size(), 27);
    }
};

VELMORA_TEST_GUILESS_MAIN(RoutePermissionsTest)
#include "tst_route_permissions.moc"
