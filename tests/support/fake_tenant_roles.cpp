/*
 * Decides whether a signed-in user's role may make a request on the fake tenant. A path is matched
 * against an ordered table of prefix rules, and the rule found is then weighed against the user's
 * profile JSON, the HTTP method and, for some records, the item type. Batch operations have no
 * path of their own, so their entity type is first turned into a create path that goes through the
 * same table. The only shared state is constant tables built on first use.
 */
#include "support/fake_tenant_roles.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace velmora::test {

namespace {

using P = ModulePermission;

// Whole segments only: "/product" covers "/product" and "/product/store", but not
// "/product-variant", where the character after the prefix is '-' and not '/'.
bool covers(const QString &prefix, const QString &path)
{
    // The size test comes first so that at() is never asked for an index past the end.
    return path == prefix || (path.size() > prefix.size() && path.startsWith(prefix) && path.at(prefix.size()) == QLatin1Char('/'));
}

// Brings a module key to plain text so that 12 and "12" compare equal; null gives an empty string.
QString keyText(const Json &item)
{
    // Strings are taken as they are, since dump() would wrap them in quotes and the comparison
    // would fail.
    if (item.is_string())
        return QString::fromStdString(item.get<std::string>());
    return item.is_null() ? QString() : QString::fromStdString(item.dump());
}

} // namespace

const std::vector<TenantRoleRule> &tenantRoleRules()
{
    // The modules follow the screens that make each request (the program's route guard): a
    // request is the module's whose screen sends it, and a request sent from the counter's flow
    // (a sale, its multi-currency receipt, a refund from the order list) opens to the counter's
    // modules as well. The prefixes before their shorter kin where both could match.
    static const std::vector<TenantRoleRule> rules{
        // The session, the sync machinery and the number pool: every signed-in user.
        {QStringLiteral("/login")},
        {QStringLiteral("/logout")},
        {QStringLiteral("/refresh-token")},
        {QStringLiteral("/config")},
        {QStringLiteral("/profile")},
        {QStringLiteral("/sync")},
        {QStringLiteral("/number-pool")},
        {QStringLiteral("/broadcasting")},
        {QStringLiteral("/tenant")},

        // The catalogue.
        {QStringLiteral("/product/stock-adjustment"), {P::productAdjustment, P::product, P::stock}},
        {QStringLiteral("/product"), {P::product}, false, false, "service"},
        {QStringLiteral("/product-variant"), {P::product}},
        {QStringLiteral("/category"), {P::category}},
        {QStringLiteral("/sub/category"), {P::category}},
        {QStringLiteral("/brand"), {P::brand}},
        {QStringLiteral("/unit"), {P::unit}},
        {QStringLiteral("/tax-configurations"), {P::account}},
        {QStringLiteral("/warehouses"), {P::stock}},

        // Parties and the ledger.
        {QStringLiteral("/contacts"), {P::contact}},
        {QStringLiteral("/accounts"), {P::account}},
        {QStringLiteral("/cost-centers"), {P::account, P::voucher}},
        {QStringLiteral("/vouchers/multi-currency-receipt"), {P::pos, P::voucher}},
        {QStringLiteral("/vouchers"), {P::voucher}},
        // Only the account's owner sets the exchange rates.
        {QStringLiteral("/currency/update-rate"), {}, false, true},
        {QStringLiteral("/currency"), {P::currency}},
        {QStringLiteral("/report"), {P::report}, true},

        // Sales and what follows them.
        {QStringLiteral("/pos"), {P::pos}},
        {QStringLiteral("/order/refund"), {P::order}},
        {QStringLiteral("/order"), {P::order, P::pos}},
        {QStringLiteral("/sales-returns"), {P::returns}},
        {QStringLiteral("/sales-return"), {P::returns}},
        {QStringLiteral("/purchase-returns"), {P::returns}},
        {QStringLiteral("/purchase-return"), {P::returns}},

        // Purchasing and stock.
        {QStringLiteral("/purchase"), {P::purchase}},
        {QStringLiteral("/stock-transfers"), {P::stock}},
        {QStringLiteral("/stock-takes"), {P::stockTake}},
        {QStringLiteral("/stock-take"), {P::stockTake}},
        {QStringLiteral("/opening-inventory"), {P::product}},

        // People: users and roles, and the payroll side, whose lists a cashier is not served.
        {QStringLiteral("/employee"), {P::employeeRole, P::employee}},
        {QStringLiteral("/role"), {P::employeeRole}},
        {QStringLiteral("/hr"), {P::hr}, true},

        // The small registers.
        {QStringLiteral("/asset"), {P::asset}},
        {QStringLiteral("/partner"), {P::partner}},
        {QStringLiteral("/subscriptions"), {P::customer}},
    };
    return rules;
}

// The pointer leads into the static table, so it stays valid after the call. A null result has to
// be handled before roleMayUse, which takes a reference.
const TenantRoleRule *tenantRoleRuleFor(const QString &path)
{
    // First match wins, not the longest: "/order/refund/5" stops at "/order/refund" and never
    // reaches "/order", which would also admit pos.
    for (const TenantRoleRule &rule : tenantRoleRules()) {
        if (covers(rule.prefix, path))
            return &rule;
    }
    return nullptr;
}

bool profileHolds(const Json &profile, ModulePermission permission)
{
    if (!profile.is_object())
        return false;
    // value() throws on anything but an object, hence the check above; a missing id becomes null
    // and equals neither form of 1.
    const Json roleId = profile.value("role_id", Json());
    if (roleId == Json(1) || roleId == Json("1"))
        return true;
    const Json role = profile.value("role", Json());
    Json modules = role.is_object() ? role.value("modules", Json()) : Json();
    // The list may arrive as JSON text inside a string. Text that doesn't parse becomes null and
    // ends as "not held" below.
    if (modules.is_string())
        modules = parseJson(QByteArray::fromStdString(modules.get<std::string>())).value_or(Json());
    if (!modules.is_array())
        return false;
    const QString key = modulePermissionKey(permission);
    return std::any_of(modules.begin(), modules.end(), [&key](const Json &m) { return keyText(m) == key; });
}

bool roleMayUse(const TenantRoleRule &rule, const Json &profile, const QByteArray &method, const QString &itemType)
{
    // Reads are settled before ownership, so a GET under an owner-only prefix passes for everyone
    // unless the rule sets reads. Any other method counts as a write.
    if (method == "GET" && !rule.reads)
        return true;
    const Json roleId = profile.is_object() ? profile.value("role_id", Json()) : Json();
    const bool owner = roleId == Json(1) || roleId == Json("1");
    // Must precede the empty-list test: "/currency/update-rate" names no modules and would
    // otherwise open to every role.
    if (rule.ownerOnly)
        return owner;
    if (rule.anyOf.empty() || owner)
        return true;
    // With the default empty itemType this doesn't match "service", so the caller must pass the
    // type for the exemption to apply.
    if (rule.openItemType && itemType == QLatin1String(rule.openItemType))
        return true;
    return std::any_of(rule.anyOf.begin(), rule.anyOf.end(), [&profile](ModulePermission p) { return profileHolds(profile, p); });
}

// The result is meant for tenantRoleRuleFor: "grn" gives "/purchase/grn/store", which falls under
// "/purchase" and so needs the purchase module. Names are matched exactly, case included.
std::optional<QString> batchCreatePath(const QString &entityType)
{
    static const std::map<QString, QString> kPaths{
        {QStringLiteral("product"), QStringLiteral("/product/store")},
        {QStringLiteral("category"), QStringLiteral("/category/store")},
        {QStringLiteral("brand"), QStringLiteral("/brand/store")},
        {QStringLiteral("unit"), QStringLiteral("/unit/store")},
        {QStringLiteral("product_variant"), QStringLiteral("/product-variant/store")},
        {QStringLiteral("variant"), QStringLiteral("/product-variant/store")},
        {QStringLiteral("refund"), QStringLiteral("/order/refund")},
        {QStringLiteral("grn"), QStringLiteral("/purchase/grn/store")},
        {QStringLiteral("goods_received_note"), QStringLiteral("/purchase/grn/store")},
    };
    const auto it = kPaths.find(entityType);
    return it == kPaths.end() ? std::nullopt : std::optional<QString>(it->second);
}

} // namespace velmora::test
