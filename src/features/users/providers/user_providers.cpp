/*
 * Narrows the user list to a search text and counts the users per role, working from the arguments
 * alone, so the providers can run both again whenever the state they watch changes.
 */
#include "features/users/providers/user_providers.h"

namespace velmora {

std::vector<AppUser> filterUsers(const std::vector<AppUser> &users, const QString &search)
{
    const QString needle = search.toLower();
    if (needle.isEmpty())
        return users;
    std::vector<AppUser> out;
    for (const AppUser &user : users) {
        // The phone is compared as stored: figures have no case.
        if (user.name.toLower().contains(needle) || user.email.toLower().contains(needle)
            || (user.phone && user.phone->contains(needle)))
            out.push_back(user);
    }
    return out;
}

QHash<QString, int> countUsersByRole(const UserManagementState &state)
{
    QHash<QString, int> counts;
    for (const AppUser &user : state.users) {
        // A user whose role is not found is left out, and a role without users gets no entry.
        if (const std::optional<UserRole> role = UserRepository::findRole(state.roles, user.roleId))
            counts[role->id] += 1;
    }
    return counts;
}

} // namespace velmora
