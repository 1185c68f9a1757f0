#pragma once

// The management screen of the tenant's users and roles, in two tabs, with a sheet to add or edit
// either. It reads and writes only through the user repository and its providers.

#include "features/users/data/user_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class VButton;
class VEmptyState;
class VSearchBar;

class UsersScreen : public QWidget {
    Q_OBJECT
public:
    explicit UsersScreen(QWidget *parent = nullptr);
    ~UsersScreen() override;

    // Index 0 Users, 1 Roles.
    QTabBar *tabBar() const { return _tabCtrl; }
    VButton *addButton() const { return _add; }
    VSearchBar *searchBar() const { return _search; }
    AdaptiveItemGridBase *usersGrid() const;
    VEmptyState *usersEmptyState() const { return _usersEmpty; }
    VEmptyState *rolesEmptyState() const { return _rolesEmpty; }
    PageAppBar *appBar() const { return _bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _showAddEditUserSheet(std::optional<AppUser> user = std::nullopt);
    void _showAddEditRoleSheet(std::optional<UserRole> role = std::nullopt);
    void _onAdd();
    QCoro::Task<void> _confirmRemoveUser(AppUser user);
    QCoro::Task<void> _confirmRemoveRole(UserRole role);
    void _retranslate();
    void _refreshUsers();
    void _refreshRoles();
    void _placeAddButton();
    std::shared_ptr<UserRepository> _repository() const;
    bool _arabic() const;

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    ListViewModeAction *_modeAction = nullptr;
    QTabBar *_tabCtrl = nullptr;
    QStackedWidget *_pages = nullptr;
    VSearchBar *_search = nullptr;
    QStackedWidget *_usersBody = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VEmptyState *_usersEmpty = nullptr;
    QStackedWidget *_rolesBody = nullptr;
    QWidget *_rolesList = nullptr;
    QVBoxLayout *_rolesLayout = nullptr;
    VEmptyState *_rolesEmpty = nullptr;
    VButton *_add = nullptr;
};

} // namespace velmora
