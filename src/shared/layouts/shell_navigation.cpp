/*
 * Holds the navigation table and answers what a user sees in it and what a path belongs to. The
 * sidebar works from one constant list: visibleGroups() filters it by permission, and
 * selectedRoute() searches all of it. The phone tabs do not use that list; currentNavIndex()
 * matches prefixes of its own, so a new route has to be considered in both places. Nothing here
 * keeps state beyond the constant tables, which are built on first use.
 */
#include "shared/layouts/shell_navigation.h"

namespace velmora {

QString NavGroup::title(bool isEnglish) const
{
    return isEnglish ? english.toUpper() : arabic;
}

const QList<NavGroup> &ShellNavigation::navGroups()
{
    using P = ModulePermission;
    using I = VIconData;
    // Left empty on purpose: an item without a permission passes SidebarItem::visibleTo() without
    // the profile being asked.
    const std::optional<ModulePermission> always;
    // Built once and handed out by reference, so callers share it and must copy what they want to
    // change. The order here is the order on screen. Routes have to stay unique, since the
    // selection is compared by route and two items sharing one would both light up.
    static const QList<NavGroup> groups{
        {QStringLiteral("Dashboard"), QStringLiteral("لوحة التحكم"),
         {{QStringLiteral("/dashboard"), I::chart, QStringLiteral("Home"), QStringLiteral("الرئيسية"), P::dashboard}}},
        {QStringLiteral("Orders"), QStringLiteral("الطلبات"),
         {{QStringLiteral("/orders"), I::invoice, QStringLiteral("Orders"), QStringLiteral("الطلبات"), P::order},
          {QStringLiteral("/returns/sales"), I::exchange, QStringLiteral("Sales Returns"), QStringLiteral("مرتجعات المبيعات"), P::returns},
          {QStringLiteral("/purchase"), I::cart, QStringLiteral("Purchase"), QStringLiteral("المشتريات"), P::purchase},
          {QStringLiteral("/returns/purchase"), I::exchange, QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات"), P::returns},
          {QStringLiteral("/vouchers"), I::invoice, QStringLiteral("Vouchers"), QStringLiteral("القيود"), P::voucher}}},
        {QStringLiteral("Products"), QStringLiteral("المنتجات"),
         {{QStringLiteral("/products"), I::product, QStringLiteral("Products"), QStringLiteral("المنتجات"), P::product},
          {QStringLiteral("/categories"), I::inventory, QStringLiteral("Categories"), QStringLiteral("التصنيفات"), P::category},
          {QStringLiteral("/brands"), I::product, QStringLiteral("Brands"), QStringLiteral("العلامات التجارية"), P::brand},
          {QStringLiteral("/units"), I::grip, QStringLiteral("Units"), QStringLiteral("الوحدات"), P::unit},
          {QStringLiteral("/stock"), I::inventory, QStringLiteral("Stock Management"), QStringLiteral("إدارة المخزون"), P::stock},
          {QStringLiteral("/warehouses"), I::inventory, QStringLiteral("Warehouses"), QStringLiteral("المستودعات"), P::stock},
          {QStringLiteral("/stock-take"), I::check, QStringLiteral("Stock Take"), QStringLiteral("الجرد"), P::stockTake},
          // The same text in both languages, as on the module hub.
          {QStringLiteral("/opening-inventory"), I::inventory, QStringLiteral("فاتورة أول المدة"), QStringLiteral("فاتورة أول المدة"), P::product},
          {QStringLiteral("/service-items"), I::edit, QStringLiteral("Service Items"), QStringLiteral("عناصر الخدمة"), always}}},
        {QStringLiteral("Accounts"), QStringLiteral("الحسابات"),
         {{QStringLiteral("/accounts"), I::cash, QStringLiteral("Accounts"), QStringLiteral("الحسابات"), P::account},
          {QStringLiteral("/currency"), I::exchange, QStringLiteral("Currency"), QStringLiteral("العملات"), P::currency},
          {QStringLiteral("/tax"), I::report, QStringLiteral("Tax"), QStringLiteral("الضرائب"), P::account},
          {QStringLiteral("/fixed-assets"), I::inventory, QStringLiteral("Fixed Assets"), QStringLiteral("الأصول الثابتة"), P::asset}}},
        {QStringLiteral("Contacts"), QStringLiteral("جهات الاتصال"),
         {{QStringLiteral("/contacts"), I::user, QStringLiteral("Contacts"), QStringLiteral("جهات الاتصال"), P::contact},
          {QStringLiteral("/partners"), I::user, QStringLiteral("Partners"), QStringLiteral("الشركاء"), P::partner},
          {QStringLiteral("/hr"), I::user, QStringLiteral("HR & Payroll"), QStringLiteral("الموارد البشرية"), P::hr},
          {QStringLiteral("/users"), I::user, QStringLiteral("Users"), QStringLiteral("المستخدمين"), P::employeeRole}}},
        {QStringLiteral("Reports"), QStringLiteral("تقارير"),
         {{QStringLiteral("/reports"), I::report, QStringLiteral("Reports"), QStringLiteral("التقارير"), P::report}}},
        {QStringLiteral("Settings"), QStringLiteral("الإعدادات"),
         {{QStringLiteral("/settings"), I::settings, QStringLiteral("Settings"), QStringLiteral("الإعدادات"), P::setting}}},
    };
    return groups;
}

QString ShellNavigation::selectedRoute(const QString &currentPath)
{
    // The longest route that begins the path: "/stock-take/new" belongs to Stock Take, not to Stock
    // Management, while "/purchase" still covers "/purchase-orders".
    QString best;
    // Searches the full list, not the groups visible to the user. On "/stock-take/new" a user
    // without the stock take right gets no highlighted tile, instead of a wrong one on Stock
    // Management.
    for (const NavGroup &g : navGroups()) {
        for (const SidebarItem &item : g.items) {
            // For "/stock-take/new", "/stock" with 6 characters matches first and then gives way
            // to "/stock-take" with 11. If nothing matches, the result stays empty, and
            // isSelected() is then false for any route.
            if (currentPath.startsWith(item.route) && item.route.size() > best.size())
                best = item.route;
        }
    }
    return best;
}

QList<NavGroup> ShellNavigation::visibleGroups(const CurrentUserProfile &profile)
{
    QList<NavGroup> visible;
    for (const NavGroup &g : navGroups()) {
        // Starts with the titles alone and collects copies of the permitted items, so the shared
        // list stays as it is.
        NavGroup kept{g.english, g.arabic, {}};
        for (const SidebarItem &item : g.items) {
            if (item.visibleTo(profile))
                kept.items.append(item);
        }
        if (!kept.items.isEmpty())
            visible.append(kept);
    }
    return visible;
}

int ShellNavigation::currentNavIndex(const QString &path)
{
    // Tested in order, and the first hit decides. A path that no prefix here or below begins, such
    // as "/dashboard" or an empty one, counts as tab 0.
    if (path.startsWith(QLatin1String("/orders")))
        return 1;
    if (path.startsWith(QLatin1String("/accounts")))
        return 2;
    static const QStringList moreTab{
        QStringLiteral("/more"),       QStringLiteral("/products"),   QStringLiteral("/contacts"),
        QStringLiteral("/vouchers"),   QStringLiteral("/purchase"),   QStringLiteral("/reports"),
        QStringLiteral("/stock-take"), QStringLiteral("/hr"),         QStringLiteral("/fixed-assets"),
        QStringLiteral("/partners"),   QStringLiteral("/currency"),   QStringLiteral("/tax"),
        QStringLiteral("/users"),      QStringLiteral("/service-items"), QStringLiteral("/settings"),
    };
    // A plain text comparison without regard to path segments: "/purchase" also covers
    // "/purchase-orders/3", which gives 3.
    for (const QString &prefix : moreTab) {
        if (path.startsWith(prefix))
            return 3;
    }
    return 0;
}

std::optional<QString> ShellNavigation::tabRoute(int index)
{
    // The counterpart of currentNavIndex(): each route returned here must map back to its own
    // index there, or a tapped tab would not be the one highlighted. "/accounts", for one, gives 2
    // again.
    switch (index) {
    case 0:
        return QStringLiteral("/dashboard");
    case 1:
        return QStringLiteral("/orders");
    case 2:
        return QStringLiteral("/accounts");
    case 3:
        return QStringLiteral("/more");
    default:
        return std::nullopt;
    }
}

QString ShellNavigation::badgeText(int count)
{
    // A negative count is treated like 0 and gives no badge.
    if (count <= 0)
        return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

ShellNavigation::PhoneBar ShellNavigation::phoneBarFor(const CurrentUserProfile &profile)
{
    // Filled by position, so the order must follow the fields of PhoneBar: showPos, showOrders,
    // showAccounts. All three are bool, so a swap would still compile.
    return {profile.hasPermission(ModulePermission::pos), profile.hasPermission(ModulePermission::order),
            profile.hasPermission(ModulePermission::account)};
}

} // namespace velmora
