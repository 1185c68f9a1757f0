#pragma once

// What the users screen reads of the repository: the search, the users it narrows to, the users per
// role and the roles.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/users/data/user_repository.h"

#include <QHash>
#include <QString>

#include <vector>

namespace velmora {

// The users whose lower-cased name or e-mail contains the lower-cased text, or whose phone (as
// stored) contains it; all of them for an empty text. The order holds.
std::vector<AppUser> filterUsers(const std::vector<AppUser> &users, const QString &search);
// Per role (its local id), the users, active or not, whose role id names it.
QHash<QString, int> countUsersByRole(const UserManagementState &state);

// The users search text; it outlasts the screen.
inline const StateProvider<QString> userSearchProvider{"userSearchProvider", QString()};

inline const Provider<std::vector<AppUser>> filteredUsersProvider{"filteredUsersProvider", [](Ref &ref) {
    const QString search = ref.watch(userSearchProvider);
    return filterUsers(ref.watch(userRepositoryProvider).users, search);
}};

inline const Provider<QHash<QString, int>> userCountByRoleProvider{
    "userCountByRoleProvider", [](Ref &ref) { return countUsersByRole(ref.watch(userRepositoryProvider)); }};

inline const Provider<std::vector<UserRole>> rolesProvider{
    "rolesProvider", [](Ref &ref) { return ref.watch(userRepositoryProvider).roles; }};

} // namespace velmora
