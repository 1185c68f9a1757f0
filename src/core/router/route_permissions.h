#pragma once

#include "core/auth/current_user_profile.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {

// Which module right guards which paths. A holder of one constant table; no instances.
class RoutePermissions {
public:
    RoutePermissions() = delete;

    // (path prefix, permission), in the order in which they are tried.
    static const QList<std::pair<QString, ModulePermission>> &table();

    // The permission of the first prefix that equals the path or that, followed by "/", begins it;
    // none when no prefix covers the path. "/stock-take/new" is the stock take's, not the stock's.
    static std::optional<ModulePermission> requiredPermissionFor(const QString &path);
};

} // namespace velmora
