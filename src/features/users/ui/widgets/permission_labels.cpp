/*
 * Holds one table that pairs a module permission with its two labels and its icon, and answers
 * both public functions from it. Each call searches the table by permission and then picks the
 * field it needs, so label and icon come from the same row. A new permission needs a row here to
 * get a look of its own.
 */
#include "features/users/ui/widgets/permission_labels.h"

namespace velmora {

namespace {

// Plain literals and numbers, which is what lets the whole table be constexpr. The texts stay as
// raw bytes until permissionLabel() decodes them as UTF-8.
struct PermissionLook {
    ModulePermission permission;
    const char *english;
    const char *arabic;
    char32_t icon;
};

// In the permissions' declared order. The font holds the filled form of each icon.
constexpr PermissionLook kLooks[] = {
    {ModulePermission::dashboard, "Dashboard", "لوحة القيادة", 0xe871},
    {ModulePermission::pos, "POS", "نقطة البيع", 0xf17e},
    {ModulePermission::order, "Orders", "الطلبات", 0xef6e},
    {ModulePermission::salesDashboard, "Sales Dashboard", "لوحة المبيعات", 0xe8e5},
    {ModulePermission::coupon, "Coupons", "الكوبونات", 0xe54e},
    {ModulePermission::product, "Products", "المنتجات", 0xe1a1},
    {ModulePermission::category, "Categories", "التصنيفات", 0xe574},
    {ModulePermission::brand, "Brands", "العلامات التجارية", 0xe06b},
    {ModulePermission::unit, "Units", "الوحدات", 0xe41c},
    {ModulePermission::stock, "Stock", "المخزون", 0xebb8},
    {ModulePermission::stockTake, "Stock Take", "الجرد", 0xf0c5},
    {ModulePermission::productAdjustment, "Adjustment", "تعديل المنتجات", 0xe429},
    {ModulePermission::purchase, "Purchase", "المشتريات", 0xe8cc},
    {ModulePermission::returns, "Returns", "المرتجعات", 0xe860},
    {ModulePermission::customer, "Customers", "العملاء", 0xea21},
    {ModulePermission::supplier, "Suppliers", "الموردون", 0xe558},
    {ModulePermission::contact, "Contacts", "جهات الاتصال", 0xe0ba},
    {ModulePermission::account, "Accounts", "الحسابات", 0xe97a},
    {ModulePermission::voucher, "Vouchers", "القيود", 0xe873},
    {ModulePermission::report, "Reports", "التقارير", 0xe26b},
    {ModulePermission::currency, "Currency", "العملات", 0xeb70},
    {ModulePermission::asset, "Fixed Assets", "الأصول الثابتة", 0xe0af},
    {ModulePermission::partner, "Partners", "الشركاء", 0xebcb},
    {ModulePermission::hr, "HR", "الموارد البشرية", 0xe7fc},
    {ModulePermission::employee, "Employees", "الموظفون", 0xea67},
    {ModulePermission::employeeRole, "Employee Roles", "أدوار الموظفين", 0xe85e},
    {ModulePermission::onlineStore, "Online Store", "المتجر الإلكتروني", 0xea12},
    {ModulePermission::setting, "Settings", "الإعدادات", 0xe8b8},
    {ModulePermission::language, "Language", "اللغة", 0xe894},
    {ModulePermission::counter, "Counters", "العدادات", 0xf045},
};

// Rows are matched by their permission, not by position, so moving a row does not change the
// result. The reference points into the constant table and stays valid for the whole run.
const PermissionLook &lookOf(ModulePermission permission)
{
    for (const PermissionLook &look : kLooks)
        if (look.permission == permission)
            return look;
    // A permission without a row borrows the first one and so appears as Dashboard; moving another
    // row to the top would change this fallback.
    return kLooks[0];
}

} // namespace

QString permissionLabel(ModulePermission permission, bool arabic)
{
    // For ModulePermission::pos the second row matches, giving "POS" when arabic is false and
    // "نقطة البيع" when it is true.
    const PermissionLook &look = lookOf(permission);
    return QString::fromUtf8(arabic ? look.arabic : look.english);
}

MaterialIcon permissionIcon(ModulePermission permission)
{
    // The icon is made straight from the row's number, so the table does not rely on named icon
    // constants.
    return MaterialIcon(lookOf(permission).icon);
}

} // namespace velmora
