#pragma once

// What the signed-in user's role may do on the tenant. A server checks the role of every request
// whatever the device's own guard let through: a cashier's token that sends a contact update or a
// journal voucher is answered 403, and a cashier is served no salaries, attendance or payroll.
//
// The rules stand beside the routes (fake_tenant_routes.cpp, fake_tenant_documents.cpp): one per
// path prefix, matched segment by segment in table order as the program's own route guard matches
// its screens ("/product-variant" is not "/product"), naming the modules any one of which opens
// it. A rule guards the writes under its prefix, and the reads too where it says so. Every write
// route of the tenant has a rule (an open one where every signed-in user may use it); a route no
// rule covers is answered as before, so a test's own route is never refused.

#include "core/auth/current_user_profile.h"
#include "core/platform/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace velmora::test {

struct TenantRoleRule {
    QString prefix;                         // "/vouchers", relative to the tenant base
    std::vector<ModulePermission> anyOf;    // empty: every signed-in user
    bool reads = false;                     // GETs need the module too
    bool ownerOnly = false;                 // role 1 alone (the exchange rate update)
    // A record of this kind is open to every role ("service" items are the products every role
    // keeps); the body's "item_type", or the stored record's when the body lacks it.
    const char *openItemType = nullptr;
};

// The rules, in the order they are tried.
const std::vector<TenantRoleRule> &tenantRoleRules();

// The rule of a request's path (relative to the tenant base, "/vouchers/12/approve"), or none.
const TenantRoleRule *tenantRoleRuleFor(const QString &path);

// Whether the profile (a "/profile" answer: "role_id", "role": {"modules": [...]}) holds the module.
bool profileHolds(const Json &profile, ModulePermission permission);

// Whether the rule lets the profile make the request; `itemType` is the record's "item_type" when
// the rule asks for it.
bool roleMayUse(const TenantRoleRule &rule, const Json &profile, const QByteArray &method, const QString &itemType = {});

// What a server answers a request the role may not make.
inline constexpr const char *kRoleRefusal = "This action is unauthorized.";

// The route whose rule a batch operation on the entity type answers to (its own create route, so
// the batch opens no more than the route does); none for a type no route creates.
std::optional<QString> batchCreatePath(const QString &entityType);

} // namespace velmora::test
