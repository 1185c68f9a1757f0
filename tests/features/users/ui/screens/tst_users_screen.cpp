// The users screen in the shell: the user cards with their role names, the role cards with their
// counts and the rule for their delete button, the add button following the tab, and the user
// sheet that cannot be saved without a role.
#include "core/db/database_test_support.h"
#include "core/router/ui/router_view.h"
#include "features/users/data/user_repository.h"
#include "features/users/ui/screens/users_screen.h"
#include "features/users/ui/widgets/role_card.h"
#include "features/users/ui/widgets/role_sheet.h"
#include "features/users/ui/widgets/user_card.h"
#include "features/users/ui/widgets/user_sheet.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "support/ui/box_bevel.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QToolButton>
#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {

// The screen rebuilds in steps.
void settleScreen()
{
    test::settle(3);
}

template <typename T> QList<T *> shown(QWidget *root)
{
    QList<T *> out;
    for (T *w : root->findChildren<T *>())
        if (w->isVisibleTo(root->window()))
            out << w;
    return out;
}

Json employee(int id, const char *first, const char *email, int roleId, int status)
{
    return {{"id", id}, {"f_name", first}, {"email", email}, {"role_id", roleId}, {"status", status}, {"phone", "0500000000"}};
}

// Two pulled roles (the system one and "Cashier", server ids 1 and 4), a role made here, and three
// users: two cashiers, one of them disabled, and one whose name is empty.
void fill(SessionFixture &f)
{
    auto db = f.scope().read(appDatabaseProvider);
    auto repository = f.scope().notifier(userRepositoryProvider);
    const std::vector<AdminRolesCompanion> roles{
        AdminRolesCompanion::insert(QStringLiteral("r-admin"), QStringLiteral("Admin"),
                                    {.serverId = QStringLiteral("1"), .modules = QStringLiteral("[\"dashboard_section\",\"pos_section\"]"), .isSystem = true}),
        AdminRolesCompanion::insert(QStringLiteral("r-cash"), QStringLiteral("Cashier"),
                                    {.serverId = QStringLiteral("4"), .modules = QStringLiteral("[\"pos_section\",\"order_section\",\"customer_section\"]")}),
        AdminRolesCompanion::insert(QStringLiteral("r-night"), QStringLiteral("Night shift"), {.modules = QStringLiteral("[\"stock_section\"]")}),
    };
    test::finish(db->into(db->adminRoles()).insertAll(roles));
    test::finish(repository->_loadRolesFromDb());
    repository->loadEmployeesFromServer(Json::array({employee(11, "Amal", "amal@shop.test", 4, 1),
                                                     employee(12, "Badr", "badr@shop.test", 4, 0),
                                                     employee(13, "", "", 9, 1)}));
    settleScreen();
}

} // namespace

class UsersScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The card's menu button draws its three dots and nothing else: the style's menu arrow stood
    // beside and below them, apart from the dots.
    void aUserMenuButtonIsItsDotsAlone_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    void aUserMenuButtonIsItsDotsAlone()
    {
        QFETCH(QString, language);
        SessionFixture f({.language = language, .width = 1100, .height = 760});
        f.go(QStringLiteral("/users"));
        auto *screen = qobject_cast<UsersScreen *>(f.view()->currentScreen());
        QVERIFY(screen);
        fill(f);
        const QList<UserCard *> users = shown<UserCard>(screen);
        QVERIFY(!users.isEmpty());
        auto *button = users.front()->findChild<QToolButton *>(QStringLiteral("userMenu"));
        QVERIFY(button);
        const QImage picture = button->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QSize icon = button->iconSize();
        // The dots stand in a square of the icon's size at the middle; ink anywhere else is another mark.
        const QRect dots(QPoint((button->width() - icon.width()) / 2, (button->height() - icon.height()) / 2), icon);
        int stray = 0;
        for (int y = 0; y < button->height(); ++y) {
            for (int x = 0; x < button->width(); ++x) {
                if (dots.adjusted(-1, -1, 1, 1).contains(x, y))
                    continue;
                const QRgb pixel = picture.pixel(int(x * ratio), int(y * ratio));
                if (qAlpha(pixel) > 128 && qGray(pixel) < 140)
                    ++stray;
            }
        }
        QCOMPARE(stray, 0);
    }

    void tabsShowUsersAndRoles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    void tabsShowUsersAndRoles()
    {
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        SessionFixture f({.language = language, .width = 1100, .height = 760});
        f.go(QStringLiteral("/users"));
        auto *screen = qobject_cast<UsersScreen *>(f.view()->currentScreen());
        QVERIFY(screen);
        QVERIFY(screen->usersEmptyState()->isVisibleTo(screen));
        fill(f);

        const QList<UserCard *> users = shown<UserCard>(screen);
        QCOMPARE(users.size(), 3);
        QCOMPARE(users[0]->roleText(), QStringLiteral("Cashier"));
        QVERIFY(!users[0]->showsDisabledBadge());
        QVERIFY(users[1]->showsDisabledBadge());
        QCOMPARE(users[1]->menuEntries(), arabic ? (QStringList{"تعديل", "تفعيل", "حذف"}) : (QStringList{"Edit", "Enable", "Delete"}));
        QCOMPARE(users[2]->avatarText(), QStringLiteral("?"));
        QCOMPARE(users[2]->roleText(), arabic ? QStringLiteral("غير معروف") : QStringLiteral("Unknown"));
        f.screenshot(QStringLiteral("users-") + language);

        screen->tabBar()->setCurrentIndex(1);
        settleScreen();
        const QList<RoleCard *> roles = shown<RoleCard>(screen);
        QCOMPARE(roles.size(), 3);
        QCOMPARE(roles[0]->countText(), arabic ? QStringLiteral("0 مستخدمون - 2 صلاحيات") : QStringLiteral("0 users - 2 permissions"));
        QVERIFY(roles[0]->showsSystemBadge());
        // The system role never, a role with users neither, an unused one yes.
        QVERIFY(!roles[0]->hasDeleteButton());
        QCOMPARE(roles[1]->countText(), arabic ? QStringLiteral("2 مستخدمون - 3 صلاحيات") : QStringLiteral("2 users - 3 permissions"));
        QVERIFY(!roles[1]->hasDeleteButton());
        QVERIFY(roles[2]->hasDeleteButton());
        QCOMPARE(roles[1]->permissionLabels(), arabic ? (QStringList{"نقطة البيع", "الطلبات", "العملاء"})
                                                      : (QStringList{"POS", "Orders", "Customers"}));
        f.screenshot(QStringLiteral("users-roles-") + language);

        // The add button reads the tab when pressed.
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        settleScreen();
        auto *roleSheet = f.window()->findChild<RoleSheet *>();
        QVERIFY(roleSheet);
        QVERIFY(!roleSheet->isEditing());
        roleSheet->selectAll();
        QCOMPARE(roleSheet->chosen(), allModulePermissions());
        f.screenshot(QStringLiteral("users-role-sheet-") + language);
    }

    // Roles and users the device already holds show as the screen opens.
    void whatIsHeldShowsAtOnce()
    {
        SessionFixture f({.language = QStringLiteral("en"), .width = 1100, .height = 760});
        fill(f);
        f.go(QStringLiteral("/users"));
        auto *screen = qobject_cast<UsersScreen *>(f.view()->currentScreen());
        QVERIFY(screen);
        settleScreen();
        QCOMPARE(shown<UserCard>(screen).size(), 3);
        screen->tabBar()->setCurrentIndex(1);
        settleScreen();
        QCOMPARE(shown<RoleCard>(screen).size(), 3);
    }

    void systemRoleSheetOnlyShows()
    {
        SessionFixture f({});
        f.go(QStringLiteral("/users"));
        fill(f);
        auto repository = f.scope().notifier(userRepositoryProvider);
        RoleSheet sheet(repository->getRoleById(QStringLiteral("1")), repository, false);
        QVERIFY(sheet.isReadOnly());
        QVERIFY(!sheet.saveButton());
        QVERIFY(sheet.systemNote());
        QVERIFY(!sheet.checkBoxes().first()->isEnabled());
    }

    void addUserSheetNeedsARole()
    {
        SessionFixture f({});
        f.go(QStringLiteral("/users"));
        auto *screen = qobject_cast<UsersScreen *>(f.view()->currentScreen());
        QVERIFY(screen);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        settleScreen();
        auto *sheet = f.window()->findChild<UserSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Add New User"));
        QCOMPARE(sheet->roleBox()->currentIndex(), -1);
        QVERIFY(sheet->passwordField());
        f.screenshot(QStringLiteral("users-user-sheet-en"));
        QCoro::waitFor(sheet->save());
        QCOMPARE(sheet->roleError(), QStringLiteral("This field is required"));
        // Nothing was sent or added.
        QVERIFY(f.scope().read(userRepositoryProvider).users.empty());
    }

    // The role box is the app's rounded box alone: no platform drop-down paints its bevel, a dark
    // edge, along the box's end, in either direction.
    void roleBoxDrawsNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    void roleBoxDrawsNoPlatformBevel()
    {
        QFETCH(QString, language);
        SessionFixture f({.language = language});
        f.go(QStringLiteral("/users"));
        auto *screen = qobject_cast<UsersScreen *>(f.view()->currentScreen());
        QVERIFY(screen);
        fill(f);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        settleScreen();
        auto *sheet = f.window()->findChild<UserSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->roleBox()->currentIndex(), 0);
        QCOMPARE(test::darkPixelAtBoxEnd(sheet->roleBox()), QString());
    }

    // A role id that matches none of the offered roles shows no choice and is kept on saving.
    void editKeepsAnUnknownRole()
    {
        SessionFixture f({});
        f.go(QStringLiteral("/users"));
        fill(f);
        auto repository = f.scope().notifier(userRepositoryProvider);
        const AppUser stranger = f.scope().read(userRepositoryProvider).users.back();
        UserSheet sheet(stranger, repository, false);
        QVERIFY(!sheet.passwordField());
        QCOMPARE(sheet.roleBox()->currentIndex(), -1);
        QCOMPARE(sheet.chosenRoleId(), std::optional<QString>(QStringLiteral("9")));
    }
};

VELMORA_TEST_MAIN(UsersScreenTest)
#include "tst_users_screen.moc"
