#pragma once

// The management screen of the tenant's users and roles, in two tabs, with a sheet to add or edit
// either. It reads and writes only through the user repository and its providers.

#include "features/users/data/user_repository.h"
#include "shared/widgets/master_grid_frame.h"
#include "shared/widgets/v_floating_button.h"

#include <QCoroTask>

#include <optional>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velmora {

class ListViewModeAction;

class UsersScreen : public MasterGridFrame {
    Q_OBJECT
public:
    explicit UsersScreen(QWidget *parent = nullptr);
    ~UsersScreen() override;

    // Index 0 Users, 1 Roles.
    QTabBar *tabBar() const { return _tabs; }
    VSearchBar *searchBar() const { return _users.search; }
    AdaptiveItemGridBase *usersGrid() const { return _users.grid; }
    VEmptyState *usersEmptyState() const { return _users.empty; }
    VEmptyState *rolesEmptyState() const { return _rolesEmpty; }

protected:
    void retranslate() override;
    void refresh() override;
    void openAddSheet() override;

private:
    QWidget *_buildUserCard(const AppUser &user, QWidget *parent);
    QWidget *_buildRolesPage();
    void _showAddEditUserSheet(std::optional<AppUser> user = std::nullopt);
    void _showAddEditRoleSheet(std::optional<UserRole> role = std::nullopt);
    QCoro::Task<void> _confirmRemoveUser(AppUser user);
    QCoro::Task<void> _confirmRemoveRole(UserRole role);
    void _refreshRoles();
    std::shared_ptr<UserRepository> _repository() const;
    bool _arabic() const;

    ListViewModeAction *_modeAction = nullptr;
    QTabBar *_tabs = nullptr;
    MasterGridList _users;
    QStackedWidget *_rolesBody = nullptr;
    QWidget *_rolesList = nullptr;
    QVBoxLayout *_rolesLayout = nullptr;
    VEmptyState *_rolesEmpty = nullptr;
};

} // namespace velmora
