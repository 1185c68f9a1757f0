/*
 * Turns a server's profile answer or its cached copy into one profile value, answers permission
 * questions about it, and publishes and caches it. One table ties each permission to its name and
 * key, and the conversions between them go through it. Both readers can throw ProfileTypeError,
 * and do so before anything is published. The holder starts with an empty profile and a cache read
 * that runs on by itself. Setting or clearing the profile raises a counter, and the read publishes
 * only if that counter has not moved while it waited.
 */
#include "core/auth/current_user_profile.h"

#include "core/platform/debug_log.h"
#include "core/platform/strict_json.h"
#include "core/platform/secure_storage.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

const QString kCacheKey = QStringLiteral("current_user_profile");
const QString kComponent = QStringLiteral("CurrentUserProfile");

struct PermissionInfo {
    ModulePermission value;
    const char *name;
    const char *key;
};

// Rows must stand in the order the enumerators are declared, because infoOf uses the enumerator's
// number as the index: stockTake is number 10 and so sits at index 10. A new enumerator needs its
// row at the matching position and a larger array size.
constexpr std::array<PermissionInfo, 30> kPermissions{{
    {ModulePermission::dashboard, "dashboard", "dashboard_section"},
    {ModulePermission::pos, "pos", "pos_section"},
    {ModulePermission::order, "order", "order_section"},
    {ModulePermission::salesDashboard, "salesDashboard", "sales_dashboard_section"},
    {ModulePermission::coupon, "coupon", "coupon_section"},
    {ModulePermission::product, "product", "product_section"},
    {ModulePermission::category, "category", "category_section"},
    {ModulePermission::brand, "brand", "brand_section"},
    {ModulePermission::unit, "unit", "unit_section"},
    {ModulePermission::stock, "stock", "stock_section"},
    {ModulePermission::stockTake, "stockTake", "stock_take_section"},
    {ModulePermission::productAdjustment, "productAdjustment", "product_adjustment_section"},
    {ModulePermission::purchase, "purchase", "purchase_section"},
    {ModulePermission::returns, "returns", "return_section"},
    {ModulePermission::customer, "customer", "customer_section"},
    {ModulePermission::supplier, "supplier", "supplier_section"},
    {ModulePermission::contact, "contact", "contact_section"},
    {ModulePermission::account, "account", "account_section"},
    {ModulePermission::voucher, "voucher", "voucher_section"},
    {ModulePermission::report, "report", "report_section"},
    {ModulePermission::currency, "currency", "currency_section"},
    {ModulePermission::asset, "asset", "asset_section"},
    {ModulePermission::partner, "partner", "partner_section"},
    {ModulePermission::hr, "hr", "hr_section"},
    {ModulePermission::employee, "employee", "employee_section"},
    {ModulePermission::employeeRole, "employeeRole", "employee_role_section"},
    {ModulePermission::onlineStore, "onlineStore", "online_store_section"},
    {ModulePermission::setting, "setting", "setting_section"},
    {ModulePermission::language, "language", "language_section"},
    {ModulePermission::counter, "counter", "counter_section"},
}};

// The index is not checked, so p must be a declared enumerator.
const PermissionInfo &infoOf(ModulePermission p)
{
    return kPermissions[static_cast<std::size_t>(p)];
}

// A missing key and an explicit null both give nullptr, so callers treat them alike. The pointer
// refers into the given object and is valid only as long as that object is.
const Json *memberOf(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> optionalInt(const Json &object, const char *key)
{
    return strictIntAt<ProfileTypeError>(object, key);
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    return strictTextAt<ProfileTypeError>(object, key);
}

// How a name part of any type reads as text.
QString textForm(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Any other type reads as its JSON text, so the number 7 becomes "7".
    return QString::fromStdString(value.dump());
}

// An absent or null part is empty text; without the check a null would show up in the name as the
// word "null".
QString namePart(const Json &object, const char *key)
{
    const Json *m = memberOf(object, key);
    return m ? textForm(*m) : QString();
}

// Keeps the list unique and in reading order. Keys that match no permission are skipped without an
// error: "pos_section", "x", "pos_section" adds pos once. An item that is not text goes through
// textForm first and is then skipped in the same way.
void addPermissionsFrom(const Json &list, QList<ModulePermission> &out)
{
    for (const auto &item : list) {
        if (auto p = modulePermissionFromKey(textForm(item)); p && !out.contains(*p))
            out.append(*p);
    }
}

// A missing or null role, or a role without modules, means no permissions and is not an error. The
// module list may come as a JSON array or as text that itself holds one.
QList<ModulePermission> permissionsFromAnswer(const Json &answer)
{
    QList<ModulePermission> out;
    const Json *role = memberOf(answer, "role");
    if (!role)
        return out;
    if (!role->is_object())
        throw ProfileTypeError("\"role\" is not an object");
    const Json *modules = memberOf(*role, "modules");
    if (!modules)
        return out;
    if (modules->is_array()) {
        addPermissionsFrom(*modules, out);
    } else if (modules->is_string()) {
        // The text is decoded once more: "[\"pos_section\"]" yields pos, and the text "null"
        // yields an empty list.
        const auto decoded = parseJson(QString::fromStdString(modules->get<std::string>()));
        if (!decoded)
            throw ProfileTypeError("\"modules\" text is not JSON");
        if (decoded->is_array())
            addPermissionsFrom(*decoded, out);
        else if (!decoded->is_null())
            throw ProfileTypeError("\"modules\" text is not a list");
    }
    return out;
}

QString roleIdText(const CurrentUserProfile &p)
{
    return p.roleId ? QString::number(*p.roleId) : QStringLiteral("null");
}

} // namespace

const QList<ModulePermission> &allModulePermissions()
{
    // Built from the table at the first call and kept for the rest of the program, so the returned
    // reference stays valid.
    static const QList<ModulePermission> all = [] {
        QList<ModulePermission> list;
        for (const auto &info : kPermissions)
            list.append(info.value);
        return list;
    }();
    return all;
}

QString modulePermissionKey(ModulePermission p)
{
    return QString::fromLatin1(infoOf(p).key);
}

QString modulePermissionName(ModulePermission p)
{
    return QString::fromLatin1(infoOf(p).name);
}

QString modulePermissionText(ModulePermission p)
{
    return QStringLiteral("ModulePermission.") + modulePermissionName(p);
}

std::optional<ModulePermission> modulePermissionFromKey(const QString &key)
{
    for (const auto &info : kPermissions)
        if (key == QLatin1String(info.key))
            return info.value;
    return std::nullopt;
}

CurrentUserProfile CurrentUserProfile::fromApiResponse(const Json &answer)
{
    if (!answer.is_object())
        throw ProfileTypeError("the profile answer is not an object");
    CurrentUserProfile p;
    p.serverId = optionalInt(answer, "id");
    // Trimming removes the joining space when one part is absent: "Ana" with no last name gives
    // "Ana", and two absent parts give empty text.
    p.name = QString(namePart(answer, "f_name") + QLatin1Char(' ') + namePart(answer, "l_name")).trimmed();
    p.email = optionalText(answer, "email").value_or(QString());
    p.phone = optionalText(answer, "phone");
    p.image = optionalText(answer, "image");
    p.roleId = optionalInt(answer, "role_id");
    p.permissions = permissionsFromAnswer(answer);
    return p;
}

// Reads the layout toJson writes, which differs from the server's: the name is already joined, the
// id is under "server_id", and the permissions are a flat list instead of sitting inside a role.
CurrentUserProfile CurrentUserProfile::fromJson(const Json &cached)
{
    if (!cached.is_object())
        throw ProfileTypeError("the cached profile is not an object");
    CurrentUserProfile p;
    p.serverId = optionalInt(cached, "server_id");
    p.name = optionalText(cached, "name").value_or(QString());
    p.email = optionalText(cached, "email").value_or(QString());
    p.phone = optionalText(cached, "phone");
    p.image = optionalText(cached, "image");
    p.roleId = optionalInt(cached, "role_id");
    if (const Json *list = memberOf(cached, "permissions")) {
        if (!list->is_array())
            throw ProfileTypeError("\"permissions\" is not a list");
        addPermissionsFrom(*list, p.permissions);
    }
    return p;
}

Json CurrentUserProfile::toJson() const
{
    auto orNull = [](const auto &v) -> Json {
        if (!v)
            return nullptr;
        // One lambda serves both numbers and text, so the choice is made at compile time; only
        // QString needs converting to a standard string.
        if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, QString>)
            return v->toStdString();
        else
            return *v;
    };
    // Permissions are stored as keys, not enumerator numbers, so reordering the enumerators does
    // not change what an existing cache means.
    Json keys = Json::array();
    for (auto p : permissions)
        keys.push_back(modulePermissionKey(p).toStdString());
    return Json{{"server_id", orNull(serverId)}, {"name", name.toStdString()}, {"email", email.toStdString()},
                {"phone", orNull(phone)},        {"image", orNull(image)},     {"role_id", orNull(roleId)},
                {"permissions", keys}};
}

bool CurrentUserProfile::hasPermission(ModulePermission p) const
{
    // An unset role never equals 1, so such a profile depends on its list alone. Role 1 passes
    // even with an empty list, so callers should ask here and not search the list themselves.
    return roleId == 1 || permissions.contains(p);
}

bool CurrentUserProfile::operator==(const CurrentUserProfile &other) const
{
    // Takes the list by value, so sorting leaves both profiles in their own order.
    auto sorted = [](QList<ModulePermission> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    return serverId == other.serverId && name == other.name && email == other.email && phone == other.phone &&
           image == other.image && roleId == other.roleId && sorted(permissions) == sorted(other.permissions);
}

// ---- holder ----

std::shared_ptr<CurrentUserProfileNotifier> CurrentUserProfileNotifier::create()
{
    auto notifier = std::make_shared<CurrentUserProfileNotifier>();
    // Started here and not in the constructor, because the task calls shared_from_this, which
    // needs a shared pointer to own the object already. The caller may get the holder before the
    // cached profile has arrived.
    notifier->_loadCached(); // runs on by itself
    return notifier;
}

CurrentUserProfileNotifier::CurrentUserProfileNotifier() : StateNotifier<CurrentUserProfile>(CurrentUserProfile{}) {}

QCoro::Task<void> CurrentUserProfileNotifier::setFromApiResponse(Json answer)
{
    // Keeps the holder alive while the task is suspended, even if the others let go of it.
    auto self = shared_from_this();
    // Parsed before anything changes: if this throws, the counter and the published profile stay
    // as they were, and a cache read still running may publish.
    CurrentUserProfile profile = CurrentUserProfile::fromApiResponse(answer);
    // Raised before the first wait, so a cache read that resumes during the write below already
    // sees it.
    ++_generation;
    setState(profile);
    auto write = SecureStorage::instance().write(kCacheKey, toJsonText(profile.toJson()));
    co_await write; // a cache that could not be written is rewritten at the next answer
    debugLog(kComponent, QStringLiteral("set from API (role_id=") + roleIdText(profile) + QStringLiteral(", ") +
                             (profile.roleId == 1 ? QStringLiteral("SUPER ADMIN")
                                                  : QStringLiteral("permissions=") + QString::number(profile.permissions.size())) +
                             QStringLiteral(")"));
}

QCoro::Task<void> CurrentUserProfileNotifier::clear()
{
    auto self = shared_from_this();
    // Without this, a cache read begun before a sign-out could publish the previous user's profile
    // after it.
    ++_generation;
    // The empty profile is published first, so the old permissions are gone without waiting for
    // storage.
    setState(CurrentUserProfile{});
    auto remove = SecureStorage::instance().remove(kCacheKey);
    co_await remove;
}

QCoro::Task<void> CurrentUserProfileNotifier::_loadCached()
{
    auto self = shared_from_this();
    // Compared again after the read. If it was 0 here and a server answer raised it to 1
    // meanwhile, the cached profile is dropped.
    const quint64 startedAt = _generation;
    // create() does not wait for this task, so failures are handled here: an unreadable cache is
    // logged and the holder keeps the profile it has.
    try {
        auto read = SecureStorage::instance().read(kCacheKey);
        const std::optional<QString> text = co_await read;
        if (!text)
            co_return;
        const auto decoded = parseJson(*text);
        if (!decoded)
            throw ProfileTypeError("the cached profile is not JSON");
        CurrentUserProfile profile = CurrentUserProfile::fromJson(*decoded);
        // A profile from the server or a clear() came in meanwhile: it is newer than the cache.
        if (_generation != startedAt)
            co_return;
        setState(profile);
        debugLog(kComponent, QStringLiteral("loaded from cache (role_id=") + roleIdText(profile) +
                                 QStringLiteral(", permissions=") + QString::number(profile.permissions.size()) +
                                 QStringLiteral(")"));
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("failed to load cached profile: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace velmora
