/*
 * Builds the users and roles tabs and ties them to the user repository. The constructor creates
 * the widgets, names the providers whose changes matter, and then starts the frame; refresh()
 * fills both tabs from those providers. Cards and the add button lead to a sheet, a question or a
 * direct repository call, and the outcome comes back as new provider state instead of being
 * written into the widgets. The repository is looked up afresh for each action. The removal
 * questions are coroutines, so they must allow for the screen being destroyed before the answer
 * arrives.
 */
#include "features/users/ui/screens/users_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/users/providers/user_providers.h"
#include "features/users/ui/widgets/role_card.h"
#include "features/users/ui/widgets/role_sheet.h"
#include "features/users/ui/widgets/user_card.h"
#include "features/users/ui/widgets/user_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Being a namespace-scope object, it ties the path to the screen during static initialisation. The
// factory makes a new screen on each call.
const ScreenRegistration usersScreens{
    {"/users", [](const RouteMatch &) -> QWidget * { return new UsersScreen; }},
};

// A free function with by-value parameters: the coroutine frame holds its own share of the
// repository and its own id, so the removal can finish after the screen has closed. The caller
// drops the task, so a failure would reach nobody if it were not logged here.
QCoro::Task<void> runRoleRemoval(std::shared_ptr<UserRepository> repository, QString id)
{
    try {
        auto removing = repository->removeRole(id);
        co_await removing;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("UsersScreen"), QStringLiteral("removeRole failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

UsersScreen::UsersScreen(QWidget *parent) : MasterGridFrame("users", "usersAdd", parent)
{
    _modeAction = new ListViewModeAction(QStringLiteral("users"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3,
                                          ListViewMode::compact},
                                         appBar());
    appBar()->addTrailing(_modeAction);
    // Tab 0 is Users and tab 1 Roles. retranslate() and openAddSheet() use these numbers, and the
    // two pages are added below in the same order.
    _tabs = addTabs("usersTabs", 2);
    // The field starts empty each time the screen opens, while the list stays narrowed by the text
    // the provider holds.
    _users = addList<AppUser>({.key = "users",
                               .name = "usersGrid",
                               .emptyIcon = MaterialIcon::people,
                               .emptyName = "usersEmpty",
                               .searchName = "usersSearch",
                               .onSearch = searchInto(userSearchProvider),
                               .emptyAdds = false,
                               .topPadding = 12,
                               .bottomPadding = 88},
                              [this](const AppUser &user, QWidget *parent) { return _buildUserCard(user, parent); });
    addPage(_buildRolesPage());
    refreshOn(filteredUsersProvider);
    // Role names show on the user cards, so a change of roles shows both lists again.
    refreshOn(rolesProvider);
    // Role cards show the user count and offer deletion only when it is 0, so a changed count must
    // rebuild them.
    refreshOn(userCountByRoleProvider);
    // This stays last: retranslate() and refresh() use the tabs, the users list and the roles page
    // without null checks, so these must exist before either runs.
    start();
}

QWidget *UsersScreen::_buildUserCard(const AppUser &user, QWidget *parent)
{
    std::shared_ptr<UserRepository> repository = _repository();
    // Without a repository, or when it gives an empty name for the role id, the card shows
    // "Unknown" instead of a blank.
    QString roleName = repository ? repository->getRoleName(user.roleId) : QString();
    if (roleName.isEmpty())
        roleName = ResponsiveContext(this).text(QStringLiteral("Unknown"), QStringLiteral("غير معروف"));
    // The handlers look the repository up when they are pressed instead of capturing the pointer
    // above, so a card does not keep the repository alive.
    UserCardActions actions{
        .onEdit = whileAlive(this, [this](const AppUser &u) { _showAddEditUserSheet(u); }),
        .onToggleActive = whileAlive(this, [this](const AppUser &u) {
            if (auto r = _repository())
                r->toggleUserActive(u.id);
        }),
        .onDelete = whileAlive(this, [this](const AppUser &u) { _confirmRemoveUser(u); }),
    };
    return new UserCard(user, roleName, _arabic(), std::move(actions), parent);
}

QWidget *UsersScreen::_buildRolesPage()
{
    // The order of addWidget() sets the stack's indexes: 0 is the scrolled list, 1 the empty
    // state. _refreshRoles() switches between them by number.
    _rolesBody = new QStackedWidget(pageParent());
    auto *scroll = pageScroll(_rolesBody);
    _rolesList = new QWidget;
    _rolesList->setObjectName(QStringLiteral("rolesList"));
    _rolesLayout = columnIn(_rolesList, QMargins(16, 12, 16, 88), 8);
    scroll->setWidget(_rolesList);
    _rolesBody->addWidget(scroll);
    _rolesEmpty = new VEmptyState(QString(), {.icon = MaterialIcon::shield}, _rolesBody);
    _rolesEmpty->setObjectName(QStringLiteral("rolesEmpty"));
    _rolesBody->addWidget(_rolesEmpty);
    return _rolesBody;
}

UsersScreen::~UsersScreen() = default;

std::shared_ptr<UserRepository> UsersScreen::_repository() const
{
    // Null while the screen has no scope, so callers test the result before using it.
    return scope() ? scope()->notifier(userRepositoryProvider) : nullptr;
}

bool UsersScreen::_arabic() const
{
    return !ResponsiveContext(this).l10n()->isEnglish();
}

// Sets the texts of the fixed parts only. Role cards take their language when they are built, so
// they change it through _refreshRoles().
void UsersScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(_arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    applyTexts({.title = ctx.text(QStringLiteral("Users"), QStringLiteral("المستخدمين")),
                .add = ctx.text(QStringLiteral("Add"), QStringLiteral("إضافة"))});
    _tabs->setTabText(0, ctx.text(QStringLiteral("Users"), QStringLiteral("المستخدمون")));
    _tabs->setTabText(1, ctx.text(QStringLiteral("Roles"), QStringLiteral("الأدوار")));
    _users.empty->titleText()->setText(ctx.text(QStringLiteral("No users found"), QStringLiteral("لا يوجد مستخدمون")));
    _rolesEmpty->titleText()->setText(ctx.text(QStringLiteral("No roles found"), QStringLiteral("لا توجد أدوار")));
}

void UsersScreen::refresh()
{
    // Without a scope both tabs are shown as empty.
    _users.show(scope() ? scope()->read(filteredUsersProvider) : std::vector<AppUser>{});
    _refreshRoles();
}

// Rebuilds the role cards from nothing on each call, since a RoleCard has no way to take new data.
void UsersScreen::_refreshRoles()
{
    while (QLayoutItem *item = _rolesLayout->takeAt(0)) {
        // takeAt() hands the item over, so it is deleted below, but a layout item does not own its
        // widget. The widget goes through deleteLater() because a card's own click may have led
        // here, and its handler must be able to return first. The trailing stretch has no widget,
        // hence the test.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::vector<UserRole> roles = scope() ? scope()->read(rolesProvider) : std::vector<UserRole>{};
    const QHash<QString, int> counts = scope() ? scope()->read(userCountByRoleProvider) : QHash<QString, int>{};
    const bool arabic = _arabic();
    for (const UserRole &role : roles) {
        // A role without users is missing from the counts, so the default 0 stands in; that 0 is
        // also what lets the card offer deletion.
        auto *card = new RoleCard(
            role, counts.value(role.id, 0), arabic,
            whileAlive(this, [this](const UserRole &r) { _showAddEditRoleSheet(r); }),
            whileAlive(this, [this](const UserRole &r) { _confirmRemoveRole(r); }), _rolesList);
        _rolesLayout->addWidget(card);
    }
    // Takes the spare height so that a few cards stay at the top. The loop above removes it on the
    // next refresh, so stretches do not pile up.
    _rolesLayout->addStretch(1);
    _rolesBody->setCurrentIndex(roles.empty() ? 1 : 0);
}

void UsersScreen::openAddSheet()
{
    // The tab is read when the button is pressed.
    if (_tabs->currentIndex() == 1)
        _showAddEditRoleSheet();
    else
        _showAddEditUserSheet();
}

// Without a user the sheet is for adding, with one it is for editing. No repository means no sheet
// opens.
void UsersScreen::_showAddEditUserSheet(std::optional<AppUser> user)
{
    if (std::shared_ptr<UserRepository> repository = _repository())
        UserSheet::open(this, std::move(user), std::move(repository));
}

void UsersScreen::_showAddEditRoleSheet(std::optional<UserRole> role)
{
    if (std::shared_ptr<UserRepository> repository = _repository())
        RoleSheet::open(this, std::move(role), std::move(repository));
}

// The user is taken by value because the coroutine outlives the call: a reference into the card
// could dangle by the time the question is answered.
QCoro::Task<void> UsersScreen::_confirmRemoveUser(AppUser user)
{
    // The screen can be destroyed while the question is open. The QPointer then turns null, so
    // after the co_await members are reached through self, and only once it has been tested.
    QPointer<UsersScreen> self(this);
    auto asking = askRemove(ResponsiveContext(this).text(QStringLiteral("Are you sure you want to delete this user?"),
                                                         QStringLiteral("هل أنت متأكد من حذف هذا المستخدم؟")));
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    if (std::shared_ptr<UserRepository> repository = self->_repository())
        repository->removeUser(user.id);
}

// Follows the same steps as _confirmRemoveUser(). Which roles may be removed is decided by
// RoleCard, which shows its delete button only for a non-system role with no users.
QCoro::Task<void> UsersScreen::_confirmRemoveRole(UserRole role)
{
    QPointer<UsersScreen> self(this);
    auto asking = askRemove(ResponsiveContext(this).text(QStringLiteral("Delete this role?"), QStringLiteral("هل أنت متأكد من حذف هذا الدور؟")));
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // Not waited for: the list changes when the repository has reloaded its roles.
    if (std::shared_ptr<UserRepository> repository = self->_repository())
        runRoleRemoval(repository, role.id);
}

} // namespace velmora
