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
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;

const ScreenRegistration usersScreens{
    {"/users", [](const RouteMatch &) -> QWidget * { return new UsersScreen; }},
};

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

UsersScreen::UsersScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("users"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(QStringLiteral("users"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3,
                                          ListViewMode::compact},
                                         _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);

    _tabCtrl = new QTabBar(this);
    _tabCtrl->setObjectName(QStringLiteral("usersTabs"));
    _tabCtrl->setExpanding(true);
    _tabCtrl->setDrawBase(false);
    _tabCtrl->addTab(QString());
    _tabCtrl->addTab(QString());
    layout->addWidget(_tabCtrl);

    _pages = new QStackedWidget(this);
    layout->addWidget(_pages, 1);

    // Users tab: the search, then the list or its empty state. The field starts empty each time
    // the screen opens, while the list stays narrowed by the text the provider holds.
    auto *usersPage = new QWidget(_pages);
    auto *usersColumn = new QVBoxLayout(usersPage);
    usersColumn->setContentsMargins(0, 0, 0, 0);
    usersColumn->setSpacing(0);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    _search = new VSearchBar(
        [this](const QString &text) {
            if (_scope)
                _scope->notifier(userSearchProvider)->set(text);
        },
        {.debounceMs = 300}, usersPage);
    _search->setObjectName(QStringLiteral("usersSearch"));
    searchRow->addWidget(_search);
    usersColumn->addLayout(searchRow);
    _usersBody = new QStackedWidget(usersPage);
    auto *grid = new AdaptiveItemGrid<AppUser>(
        QStringLiteral("users"), {},
        [this](const AppUser &user, QWidget *parent) -> QWidget * {
            std::shared_ptr<UserRepository> repository = _repository();
            const QString roleName = repository ? repository->getRoleName(user.roleId) : QStringLiteral("Unknown");
            UserCardActions actions{
                .onEdit = whileAlive(this, [this](const AppUser &u) { _showAddEditUserSheet(u); }),
                .onToggleActive = whileAlive(this, [this](const AppUser &u) {
                    if (auto r = _repository())
                        r->toggleUserActive(u.id);
                }),
                .onDelete = whileAlive(this, [this](const AppUser &u) { _confirmRemoveUser(u); }),
            };
            return new UserCard(user, roleName, _arabic(), std::move(actions), parent);
        },
        QMarginsF(16, 12, 16, 88), std::nullopt, _usersBody);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("usersGrid"));
    _usersBody->addWidget(_grid);
    _usersEmpty = new VEmptyState(QString(), {.icon = MaterialIcon::people}, _usersBody);
    _usersEmpty->setObjectName(QStringLiteral("usersEmpty"));
    _usersBody->addWidget(_usersEmpty);
    usersColumn->addWidget(_usersBody, 1);
    _pages->addWidget(usersPage);

    // Roles tab.
    _rolesBody = new QStackedWidget(_pages);
    auto *scroll = new QScrollArea(_rolesBody);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _rolesList = new QWidget;
    _rolesList->setObjectName(QStringLiteral("rolesList"));
    _rolesLayout = new QVBoxLayout(_rolesList);
    _rolesLayout->setContentsMargins(16, 12, 16, 88);
    _rolesLayout->setSpacing(8);
    scroll->setWidget(_rolesList);
    _rolesBody->addWidget(scroll);
    _rolesEmpty = new VEmptyState(QString(), {.icon = MaterialIcon::shield}, _rolesBody);
    _rolesEmpty->setObjectName(QStringLiteral("rolesEmpty"));
    _rolesBody->addWidget(_rolesEmpty);
    _pages->addWidget(_rolesBody);

    connect(_tabCtrl, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);

    _add = new VButton(QString(), [this] { _onAdd(); }, {.variant = VButtonVariant::primary, .size = VButtonSize::lg,
                                                         .icon = MaterialIcon::add},
                       this);
    _add->setObjectName(QStringLiteral("usersAdd"));
    _add->setFixedSize(56, 56);
    _add->raise();

    if (_scope) {
        _scope->watch(this, filteredUsersProvider, whileAlive(this, [this](const std::vector<AppUser> &) { _refreshUsers(); }));
        _scope->watch(this, rolesProvider, whileAlive(this, [this](const std::vector<UserRole> &) {
            _refreshRoles();
            // Role names show on the user cards.
            _refreshUsers();
        }));
        _scope->watch(this, userCountByRoleProvider, whileAlive(this, [this](const QHash<QString, int> &) { _refreshRoles(); }));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _refreshUsers();
            _refreshRoles();
        }));
    }
    _retranslate();
    _refreshUsers();
    _refreshRoles();
}

UsersScreen::~UsersScreen() = default;

AdaptiveItemGridBase *UsersScreen::usersGrid() const
{
    return _grid;
}

std::shared_ptr<UserRepository> UsersScreen::_repository() const
{
    return _scope ? _scope->notifier(userRepositoryProvider) : nullptr;
}

bool UsersScreen::_arabic() const
{
    return !ResponsiveContext(this).l10n()->isEnglish();
}

void UsersScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(_arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    _bar->setTitle(ctx.text(QStringLiteral("Users"), QStringLiteral("المستخدمين")));
    _tabCtrl->setTabText(0, ctx.text(QStringLiteral("Users"), QStringLiteral("المستخدمون")));
    _tabCtrl->setTabText(1, ctx.text(QStringLiteral("Roles"), QStringLiteral("الأدوار")));
    _add->setToolTip(ctx.text(QStringLiteral("Add"), QStringLiteral("إضافة")));
    _usersEmpty->titleText()->setText(ctx.text(QStringLiteral("No users found"), QStringLiteral("لا يوجد مستخدمون")));
    _rolesEmpty->titleText()->setText(ctx.text(QStringLiteral("No roles found"), QStringLiteral("لا توجد أدوار")));
}

void UsersScreen::_refreshUsers()
{
    std::vector<AppUser> users = _scope ? _scope->read(filteredUsersProvider) : std::vector<AppUser>{};
    const bool empty = users.empty();
    static_cast<AdaptiveItemGrid<AppUser> *>(_grid)->setItems(std::move(users));
    _usersBody->setCurrentWidget(empty ? static_cast<QWidget *>(_usersEmpty) : _grid);
}

void UsersScreen::_refreshRoles()
{
    while (QLayoutItem *item = _rolesLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::vector<UserRole> roles = _scope ? _scope->read(rolesProvider) : std::vector<UserRole>{};
    const QHash<QString, int> counts = _scope ? _scope->read(userCountByRoleProvider) : QHash<QString, int>{};
    const bool arabic = _arabic();
    for (const UserRole &role : roles) {
        auto *card = new RoleCard(
            role, counts.value(role.id, 0), arabic,
            whileAlive(this, [this](const UserRole &r) { _showAddEditRoleSheet(r); }),
            whileAlive(this, [this](const UserRole &r) { _confirmRemoveRole(r); }), _rolesList);
        _rolesLayout->addWidget(card);
    }
    _rolesLayout->addStretch(1);
    _rolesBody->setCurrentIndex(roles.empty() ? 1 : 0);
}

void UsersScreen::_onAdd()
{
    // The tab is read when the button is pressed.
    if (_tabCtrl->currentIndex() == 1)
        _showAddEditRoleSheet();
    else
        _showAddEditUserSheet();
}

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

QCoro::Task<void> UsersScreen::_confirmRemoveUser(AppUser user)
{
    QPointer<UsersScreen> self(this);
    const ResponsiveContext ctx(this);
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this user?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا المستخدم؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    if (std::shared_ptr<UserRepository> repository = self->_repository())
        repository->removeUser(user.id);
}

QCoro::Task<void> UsersScreen::_confirmRemoveRole(UserRole role)
{
    QPointer<UsersScreen> self(this);
    const ResponsiveContext ctx(this);
    auto asking = VConfirmDialog::show(this, ctx.text(QStringLiteral("Delete this role?"), QStringLiteral("هل أنت متأكد من حذف هذا الدور؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // Not waited for: the list changes when the repository has reloaded its roles.
    if (std::shared_ptr<UserRepository> repository = self->_repository())
        runRoleRemoval(repository, role.id);
}

void UsersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void UsersScreen::_placeAddButton()
{
    // At the end corner: bottom right, bottom left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - _add->width() - kFabMargin;
    _add->move(x, height() - _add->height() - kFabMargin);
    _add->raise();
}

} // namespace velmora
