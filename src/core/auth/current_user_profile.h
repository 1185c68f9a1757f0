#pragma once

#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

// The modules a role can grant, in their declared order. The key of each is what the server sends
// in a role's module list and what the cache stores.
enum class ModulePermission {
    dashboard,
    pos,
    order,
    salesDashboard,
    coupon,
    product,
    category,
    brand,
    unit,
    stock,
    stockTake,
    productAdjustment,
    purchase,
    returns,
    customer,
    supplier,
    contact,
    account,
    voucher,
    report,
    currency,
    asset,
    partner,
    hr,
    employee,
    employeeRole,
    onlineStore,
    setting,
    language,
    counter,
};

// Every value in declared order.
const QList<ModulePermission> &allModulePermissions();
// "dashboard_section", ..., "return_section" for returns.
QString modulePermissionKey(ModulePermission p);
// The value's own name ("stockTake").
QString modulePermissionName(ModulePermission p);
// "ModulePermission." + name.
QString modulePermissionText(ModulePermission p);
// The value whose key equals the text exactly (no trimming, no case folding).
std::optional<ModulePermission> modulePermissionFromKey(const QString &key);

// A profile value of the wrong type in a "/profile" answer or in the cache.
class ProfileTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The signed-in user as the tenant's "/profile" answer describes them.
struct CurrentUserProfile {
    std::optional<qint64> serverId;
    QString name;
    QString email;
    std::optional<QString> phone;
    std::optional<QString> image;
    std::optional<qint64> roleId;
    // Unique, in the order they were read.
    QList<ModulePermission> permissions;

    // Throws ProfileTypeError when a value has the wrong type.
    static CurrentUserProfile fromApiResponse(const Json &answer);
    static CurrentUserProfile fromJson(const Json &cached);
    Json toJson() const;

    // Role 1 holds every permission.
    bool hasPermission(ModulePermission p) const;

    // Permissions compare as sets.
    bool operator==(const CurrentUserProfile &other) const;
};

// Holds the signed-in user's profile: the cached one at first, then each one the server sends.
class CurrentUserProfileNotifier : public StateNotifier<CurrentUserProfile>,
                                   public std::enable_shared_from_this<CurrentUserProfileNotifier> {
public:
    // Makes the holder with the empty profile and starts reading the cache.
    static std::shared_ptr<CurrentUserProfileNotifier> create();
    CurrentUserProfileNotifier();

    // Publishes the profile read from a "/profile" answer, then caches it. Throws ProfileTypeError
    // (publishing and caching nothing) when the answer has a value of the wrong type.
    QCoro::Task<void> setFromApiResponse(Json answer);
    // Publishes the empty profile and deletes the cache.
    QCoro::Task<void> clear();

private:
    QCoro::Task<void> _loadCached();
    // Counts publications from the server or clear(); a cache read that started before one of them
    // must not bring the older profile back.
    quint64 _generation = 0;
};

inline const StateNotifierProvider<CurrentUserProfileNotifier> currentUserProfileProvider{
    "currentUserProfileProvider", [](Ref &) { return CurrentUserProfileNotifier::create(); }};

} // namespace velmora
