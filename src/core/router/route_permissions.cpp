/*
 * Maps a path to the module right it needs by walking one constant prefix table from the top and
 * stopping at the first prefix that covers the path up to a segment boundary. The table is built
 * on the first call and handed out by reference afterwards. Several prefixes may share one
 * permission, and an uncovered path gives an empty optional, not a default right.
 */
#include "core/router/route_permissions.h"

namespace velmora {

const QList<std::pair<QString, ModulePermission>> &RoutePermissions::table()
{
    using P = ModulePermission;
    // "/purchase-orders" and "/purchase-invoices" stand before "/purchase" only for readability:
    // the segment rule already keeps "/purchase" from covering them.
    static const QList<std::pair<QString, ModulePermission>> pairs{
        {QStringLiteral("/orders"), P::order},
        {QStringLiteral("/pos"), P::pos},
        {QStringLiteral("/returns"), P::returns},
        {QStringLiteral("/purchase-orders"), P::purchase},
        {QStringLiteral("/purchase-invoices"), P::purchase},
        {QStringLiteral("/purchase"), P::purchase},
        {QStringLiteral("/supplier-payments"), P::purchase},
        {QStringLiteral("/supplier-payment"), P::purchase},
        {QStringLiteral("/supplier-dues"), P::purchase},
        {QStringLiteral("/vouchers"), P::voucher},
        {QStringLiteral("/accounts"), P::account},
        {QStringLiteral("/tax"), P::account},
        {QStringLiteral("/currency"), P::currency},
        {QStringLiteral("/fixed-assets"), P::asset},
        {QStringLiteral("/partners"), P::partner},
        {QStringLiteral("/opening-inventory"), P::product},
        {QStringLiteral("/products"), P::product},
        {QStringLiteral("/categories"), P::category},
        {QStringLiteral("/brands"), P::brand},
        {QStringLiteral("/units"), P::unit},
        {QStringLiteral("/stock-take"), P::stockTake},
        {QStringLiteral("/warehouses"), P::stock},
        {QStringLiteral("/stock"), P::stock},
        {QStringLiteral("/contacts"), P::contact},
        {QStringLiteral("/hr"), P::hr},
        {QStringLiteral("/reports"), P::report},
        {QStringLiteral("/users"), P::employeeRole},
    };
    return pairs;
}

std::optional<ModulePermission> RoutePermissions::requiredPermissionFor(const QString &path)
{
    for (const auto &[prefix, permission] : table()) {
        if (path == prefix)
            return permission;
        // The size test has to come first, since it keeps the index within the path. For
        // "/stock-take/new" the prefix "/stock" fails because index 6 holds "-", while
        // "/stock-take" has "/" at index 11 and matches. The path must come without its query:
        // "/orders?page=2" has "?" at index 7 and is not covered.
        if (path.size() > prefix.size() && path.startsWith(prefix) && path.at(prefix.size()) == QLatin1Char('/'))
            return permission;
    }
    return std::nullopt;
}

} // namespace velmora
