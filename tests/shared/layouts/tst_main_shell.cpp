/*
 * Drives the main shell inside a window, at phone and at tablet widths, and checks what a user
 * would see there. Each test builds its own SessionFixture, goes to a location through it, then
 * looks up widgets below the shell by type or object name and compares their labels, state or the
 * router's location. State that would come from the app at work is put in directly through the
 * fixture's scope: a published count, a sync state, rows of the sync queue, an overridden engine.
 * Lookups are mostly repeated instead of kept, because navigation may replace the widgets they
 * return.
 */
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_providers.h"
#include "features/orders/providers/order_providers.h"
#include "shared/layouts/main_shell.h"
#include "shared/layouts/phone_shell.h"
#include "shared/layouts/sync_status_row.h"
#include "shared/layouts/tablet_shell.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_toast.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace velmora;
using test::settle;
using test::SessionFixture;

using Permissions = QList<ModulePermission>;
// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so the list type has to
// be known there before a row can hold it.
Q_DECLARE_METATYPE(Permissions)

namespace {

// Stands in for the sync engine and does no work. The count goes up as soon as fullSync() is
// called, because a QCoro task starts running at the call, so a test can compare it straight after
// the trigger.
class CountingSyncEngine : public SyncEngine {
public:
    int fullSyncs = 0;
    QCoro::Task<void> fullSync() override
    {
        // Counted before co_return: the coroutine never suspends, so the returned task is already
        // finished when the caller gets it.
        ++fullSyncs;
        co_return;
    }
};

// Keeps the order of the bar, so comparing the result checks the position of each tab as well as
// its presence.
QStringList labelsOf(const QList<BottomNavItem *> &tabs)
{
    QStringList labels;
    for (auto *t : tabs)
        labels << t->label();
    return labels;
}

// Asks the view each time instead of keeping the pointer. The result is null at a location outside
// the shell, such as the login page, so callers use it only while a shell page is shown.
MainShell *shellOf(const SessionFixture &f)
{
    return f.view()->shell();
}

} // namespace

// QTest feeds a slot from the slot of the same name ending in _data. Column names and exact types
// must match the QFETCH lines, which is why role ids are written as qint64(5) and not as plain 5.
// The other slots run once, and no state passes from one slot to the next through this class.
class MainShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phoneTabsFollowRights_data()
    {
        QTest::addColumn<qint64>("roleId");
        QTest::addColumn<Permissions>("permissions");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("posButton");
        // Role 5 has just the permissions listed in its row; Home and more stay without any.
        QTest::newRow("no rights") << qint64(5) << Permissions{} << QStringList{"Home", "more"} << false;
        // Role 1 gets every tab with an empty permission list: the role itself grants the rights.
        QTest::newRow("all rights") << qint64(1) << Permissions{} << QStringList{"Home", "Orders", "Accounts", "more"} << true;
        QTest::newRow("orders and pos") << qint64(5) << Permissions{ModulePermission::order, ModulePermission::pos}
                                        << QStringList{"Home", "Orders", "more"} << true;
        QTest::newRow("accounts only") << qint64(5) << Permissions{ModulePermission::account}
                                       << QStringList{"Home", "Accounts", "more"} << false;
    }

    void phoneTabsFollowRights()
    {
        QFETCH(qint64, roleId);
        QFETCH(Permissions, permissions);
        QFETCH(QStringList, tabs);
        QFETCH(bool, posButton);
        // A width of 400 is below the switch at 600, so the phone layout is built.
        SessionFixture f({.roleId = roleId, .permissions = permissions, .width = 400});
        f.go(QStringLiteral("/dashboard"));
        auto *phone = shellOf(f)->findChild<PhoneShell *>();
        QVERIFY(phone);
        QVERIFY(!shellOf(f)->isTabletLayout());
        QCOMPARE(labelsOf(phone->bottomBar()->tabs()), tabs);
        // The button is not created at all without the right, instead of being hidden, and the
        // bar's notch has to come and go with it.
        QCOMPARE(phone->posButton() != nullptr, posButton);
        QCOMPARE(phone->bottomBar()->hasNotch(), posButton);
        // The row's tag becomes part of the picture's name with its spaces replaced: "orders and
        // pos" gives "phone-orders-and-pos".
        f.screenshot(QStringLiteral("phone-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    void phoneTabsNavigateAndMarkTheCurrentOne()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/categories"));
        // Gives the label of the first selected tab, or an empty string when none is selected, so
        // a missing selection fails the comparison instead of passing unseen.
        auto selected = [&f]() -> QString {
            for (auto *t : shellOf(f)->findChild<PhoneShell *>()->bottomBar()->tabs())
                if (t->isSelected())
                    return t->label();
            return {};
        };
        // The categories page has no tab of its own, and such paths fall back to the first tab.
        QCOMPARE(selected(), QStringLiteral("Home"));
        f.go(QStringLiteral("/purchase-orders"));
        // "/purchase-orders" belongs to the last tab, although its name also contains "orders".
        QCOMPARE(selected(), QStringLiteral("more"));
        // Tabs are named by their index, so tab1 is Orders. It exists here because the fixture's
        // default user has role 1.
        auto *orders = shellOf(f)->findChild<BottomNavItem *>(QStringLiteral("tab1"));
        QTest::mouseClick(orders, Qt::LeftButton);
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/orders"));
        QCOMPARE(f.router().pages().size(), 1); // replaced, not pushed
        QCOMPARE(selected(), QStringLiteral("Orders"));
        QTest::mouseClick(shellOf(f)->findChild<PosFab *>(), Qt::LeftButton);
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/pos"));
    }

    void ordersBadgeShowsThePendingCount()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/dashboard"));
        // The label is read from a fresh lookup on each call, so the checks below don't depend on
        // the bar keeping the same item.
        auto badge = [&f] { return shellOf(f)->findChild<BottomNavItem *>(QStringLiteral("tab1"))->badgeText(); };
        QCOMPARE(badge(), QString()); // no count yet
        auto counts = f.scope().notifier(pendingOrdersCountProvider);
        // The count is published by hand, without an order in the database. The badge is compared
        // with no wait in between, so it has to follow the notifier at once.
        counts->publish(99);
        QCOMPARE(badge(), QStringLiteral("99"));
        // 99 is the last count written out; from 100 on the text stays "99+".
        counts->publish(100);
        QCOMPARE(badge(), QStringLiteral("99+"));
        f.screenshot(QStringLiteral("phone-badge"));
        // Zero clears the badge instead of showing "0".
        counts->publish(0);
        QCOMPARE(badge(), QString());
    }

    // Walks the whole chain on one window: from another tab back to the dashboard, from the
    // dashboard to a hint, and from a recent hint to closing. The order matters, since each step
    // starts from the state the one before it left.
    void backRequestsOnThePhone()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/orders"));
        f.view()->handleBackRequest();
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/dashboard"));

        // Counts every toast still below the window, so an earlier hint is included and the second
        // one brings the number to 2.
        auto toasts = [&f] { return f.window()->findChildren<VToast *>().size(); };
        f.view()->handleBackRequest();
        QCOMPARE(toasts(), 1);
        QCOMPARE(f.window()->findChild<VToast *>()->message(), QStringLiteral("Press again to exit"));
        QVERIFY(f.window()->isVisible());

        // A second request more than 2 seconds after the hint only hints again.
        auto *phone = shellOf(f)->findChild<PhoneShell *>();
        // Moves the time of the last hint 2500 ms into the past, beyond the 2-second limit, so the
        // test need not sleep.
        phone->setLastHint(QDateTime::currentDateTimeUtc().addMSecs(-2500));
        f.view()->handleBackRequest();
        QCOMPARE(toasts(), 2);
        QVERIFY(f.window()->isVisible());

        // Within 2 seconds: the window closes.
        f.view()->handleBackRequest();
        // The request before this one renewed the time of the hint, so this one falls inside the
        // limit.
        QVERIFY(!f.window()->isVisible());
    }

    void aPushedPageIsPoppedBeforeTheShellDecides()
    {
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/orders"));
        // The task is held and not awaited: the page is still open at this point, and it is the
        // back request below that takes it away.
        auto task = f.router().push(QStringLiteral("/orders/5"));
        settle();
        f.view()->handleBackRequest();
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/orders"));
    }

    void tabletSidebarFollowsRights_data()
    {
        QTest::addColumn<qint64>("roleId");
        QTest::addColumn<Permissions>("permissions");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<bool>("posButton");
        // The products group stays for a user without rights because it holds one entry that needs
        // none.
        QTest::newRow("no rights") << qint64(5) << Permissions{} << QStringList{"PRODUCTS"} << 1 << false;
        QTest::newRow("all rights") << qint64(1) << Permissions{}
                                    << QStringList{"DASHBOARD", "ORDERS", "PRODUCTS", "ACCOUNTS", "CONTACTS", "REPORTS", "SETTINGS"}
                                    << 25 << true;
        // The pos right adds the button but no tile: the two tiles are the free one under PRODUCTS
        // and the one under REPORTS.
        QTest::newRow("pos and reports") << qint64(5) << Permissions{ModulePermission::pos, ModulePermission::report}
                                         << QStringList{"PRODUCTS", "REPORTS"} << 2 << true;
    }

    void tabletSidebarFollowsRights()
    {
        QFETCH(qint64, roleId);
        QFETCH(Permissions, permissions);
        QFETCH(QStringList, titles);
        QFETCH(int, tiles);
        QFETCH(bool, posButton);
        SessionFixture f({.roleId = roleId, .permissions = permissions, .width = 1000});
        // This entry is visible without any right, so the same location suits every row.
        f.go(QStringLiteral("/service-items"));
        auto *tablet = shellOf(f)->findChild<TabletShell *>();
        QVERIFY(tablet);
        QCOMPARE(tablet->groupTitles(), titles);
        QCOMPARE(tablet->navigationTiles().size(), tiles);
        QCOMPARE(tablet->findChild<QWidget *>(QStringLiteral("sidebarPos")) != nullptr, posButton);
        QCOMPARE(tablet->sidebar()->width(), 260);
        f.screenshot(QStringLiteral("tablet-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    void sidebarMarksAndNavigates()
    {
        SessionFixture f({.width = 1000});
        f.go(QStringLiteral("/purchase-orders/3"));
        // Sidebar tiles carry their route in the object name, so a tile is found without knowing
        // its title or group.
        auto tile = [&f](const QString &route) {
            return shellOf(f)->findChild<SidebarTile *>(QStringLiteral("sidebarTile:") + route);
        };
        // "/purchase-orders/3" begins with the text "/purchase", and no slash is needed after it;
        // "/orders" occurs only later in the path and so does not count.
        QVERIFY(tile(QStringLiteral("/purchase"))->isSelected()); // a plain prefix
        QVERIFY(!tile(QStringLiteral("/orders"))->isSelected());
        QTest::mouseClick(tile(QStringLiteral("/reports")), Qt::LeftButton);
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/reports"));
        QVERIFY(tile(QStringLiteral("/reports"))->isSelected());
    }

    // A page far down the list keeps its entry in view, and the list keeps its place when the
    // page changes.
    void sidebarShowsTheCurrentEntry()
    {
        // The height is chosen so that the entries don't all fit. The checks on the scroll bar
        // below make sure of it; with a list that fits, every entry would be in view and the test
        // would prove nothing.
        SessionFixture f({.width = 1280, .height = 800});
        f.go(QStringLiteral("/settings"));
        // The list is made anew with each page: looked up each time.
        auto list = [&f] { return shellOf(f)->findChild<QScrollArea *>(QStringLiteral("sidebarGroups")); };
        auto tile = [&f](const QString &route) {
            return shellOf(f)->findChild<SidebarTile *>(QStringLiteral("sidebarTile:") + route);
        };
        // Maps the tile's rectangle into the viewport's coordinates and asks for all of it to lie
        // inside: a tile cut off at an edge counts as out of view.
        auto inView = [&](const QString &route) {
            QWidget *w = tile(route);
            const QRect shown(w->mapTo(list()->viewport(), QPoint()), w->size());
            return list()->viewport()->rect().contains(shown);
        };
        QVERIFY(list()->verticalScrollBar()->maximum() > 0);
        QVERIFY(list()->verticalScrollBar()->isVisible());
        // Retried, because the list may scroll only after the page is shown.
        QTRY_VERIFY(inView(QStringLiteral("/settings")));
        QTest::mouseClick(tile(QStringLiteral("/users")), Qt::LeftButton);
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/users"));
        QTRY_VERIFY(inView(QStringLiteral("/users")));
        // A list rebuilt at its top would have the value 0, so this shows that the place was kept
        // or restored.
        QVERIFY(list()->verticalScrollBar()->value() > 0);
        f.screenshot(QStringLiteral("tablet-sidebar-scrolled"));
    }

    void syncPillReadsTheQueue()
    {
        SessionFixture f({.width = 1000});
        f.go(QStringLiteral("/dashboard"));
        settle();
        auto pill = [&f] { return shellOf(f)->findChild<SyncStatusRow *>(); };
        QTRY_COMPARE(pill()->text(), QStringLiteral("Sync Complete"));

        auto queue = f.scope().read(syncQueueDaoProvider);
        auto db = f.scope().read(appDatabaseProvider);
        std::vector<qint64> ids;
        for (const char *id : {"o1", "o2", "o3"}) {
            test::finish(queue->enqueue(*db, QStringLiteral("order"), QString::fromLatin1(id), QStringLiteral("create"),
                                        QStringLiteral("{}"), QStringLiteral("/order/store"), QStringLiteral("POST")));
            // The new row's id is read back as the highest one in the table right after each
            // insert, so ids[0], ids[1] and ids[2] belong to o1, o2 and o3.
            ids.push_back(test::result(db->customSelect(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).getSingle())
                              .read<qint64>(u"id"));
        }
        QTRY_COMPARE(pill()->text(), QStringLiteral("Pending Sync: 3"));
        QVERIFY(pill()->isPending());
        f.screenshot(QStringLiteral("tablet-pending-sync"));

        // Sent entries and entries whose retries ran out no longer wait.
        test::finish(queue->markStatus(ids[0], SyncQueueStatus::Completed));
        // Failed together with the full number of retries: nothing will send this entry again.
        // With o1 completed as well, only o3 is left to count.
        test::finish(queue->setRetryState(ids[1], QStringLiteral("HTTP 422"), kSyncMaxRetries, SyncQueueStatus::Failed));
        QTRY_COMPARE(pill()->text(), QStringLiteral("Pending Sync: 1"));
        // One being sent is still to send until its answer settles it (a push claims a whole
        // import at once).
        test::finish(queue->markStatus(ids[2], SyncQueueStatus::InProgress));
        // The fourth entry makes the text change. Marking o3 alone would leave "Pending Sync: 1"
        // on the pill, which would match even before it had read the queue again; 2 is reached
        // only if o3 still counts beside o4.
        test::finish(queue->enqueue(*db, QStringLiteral("order"), QStringLiteral("o4"), QStringLiteral("create"), QStringLiteral("{}"),
                                    QStringLiteral("/order/store"), QStringLiteral("POST")));
        QTRY_COMPARE(pill()->text(), QStringLiteral("Pending Sync: 2"));
        // Removing o4 and completing o3 empties the count, so the pill has to return to its
        // resting text.
        test::finish(db->customStatement(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = 'o4'")));
        test::finish(queue->markStatus(ids[2], SyncQueueStatus::Completed));
        QTRY_COMPARE(pill()->text(), QStringLiteral("Sync Complete"));
        QVERIFY(!pill()->isPending());
    }

    void syncPillShowsARunningSync()
    {
        SessionFixture f({.width = 1000});
        f.go(QStringLiteral("/dashboard"));
        settle();
        auto *row = shellOf(f)->findChild<SyncStatusRow *>();
        QTRY_COMPARE(row->text(), QStringLiteral("Sync Complete"));
        QVERIFY(!row->progressBar()->isVisible());
        // States are set on the notifier directly, so the test picks each one and no sync has to
        // run. The row is compared right after each set, without a wait.
        auto state = f.scope().notifier(syncStateProvider);

        SyncState running;
        running.isSyncing = true;
        running.phase = QStringLiteral("products");
        running.progress = 40;
        state->set(running);
        QCOMPARE(row->text(), QStringLiteral("Syncing 40%"));
        QVERIFY(row->progressBar()->isVisible());
        QCOMPARE(row->progressBar()->value(), 40);
        // While a sync runs the tooltip names the phase; after a failure it holds the error text.
        QCOMPARE(row->toolTip(), QStringLiteral("products"));
        f.screenshot(QStringLiteral("tablet-syncing"));

        // A new state instead of a changed one: isSyncing is back at its default, which is what
        // takes the progress bar away.
        SyncState failed;
        failed.error = QStringLiteral("connection refused");
        state->set(failed);
        QCOMPARE(row->text(), QStringLiteral("Sync failed"));
        QVERIFY(!row->progressBar()->isVisible());
        QCOMPARE(row->toolTip(), QStringLiteral("connection refused"));

        SyncState done;
        done.progress = 100;
        done.lastSyncAt = QDateTime::currentDateTime();
        state->set(done);
        QCOMPARE(row->text(), QStringLiteral("Sync Complete"));
    }

    void layoutSwitchesAtSixHundred()
    {
        // 599 is the widest phone layout and 600 the narrowest tablet one, so the first resize
        // crosses the limit by a single pixel.
        SessionFixture f({.width = 599});
        f.go(QStringLiteral("/dashboard"));
        // Kept to compare addresses after the switch: a page built anew would lose what the user
        // had typed or scrolled to.
        QWidget *page = shellOf(f)->currentPage();
        QVERIFY(!shellOf(f)->isTabletLayout());
        f.window()->resize(600, 700);
        settle();
        QVERIFY(shellOf(f)->isTabletLayout());
        QCOMPARE(shellOf(f)->currentPage(), page); // the routed page is kept
        // Goes back below the limit, as the switch has to work in both directions.
        f.window()->resize(480, 700);
        settle();
        QVERIFY(!shellOf(f)->isTabletLayout());
    }

    void logoutAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }

    void logoutAsksFirst()
    {
        QFETCH(bool, confirm);
        SessionFixture f({.width = 1000});
        f.go(QStringLiteral("/dashboard"));
        QTest::mouseClick(shellOf(f)->findChild<SidebarTile *>(QStringLiteral("logoutTile")), Qt::LeftButton);
        // Looked up with no wait after the click, so the dialog has to be there as soon as the
        // press is handled.
        auto *dialog = f.window()->findChild<VConfirmDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->confirmButton()->label(), QStringLiteral("Logout"));
        QCOMPARE(dialog->cancelButton()->label(), QStringLiteral("Cancel"));
        // The wait serves only the picture, so runs without a screenshot folder skip it.
        if (!qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
            QTest::qWait(300); // the dialog fades in
        f.screenshot(QStringLiteral("tablet-logout-dialog"));
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        // The log-out is background work of the run: once it has ended, the answer has had its effect.
        QTRY_VERIFY(f.scope().read(backgroundTasksProvider)->isIdle());
        settle();
        if (confirm) {
            QTRY_COMPARE(f.router().currentLocation(), QStringLiteral("/login"));
            // Logging out has to clear the profile as well as the session, or the next user could
            // meet the old role. The shell is gone too, since the login page lies outside it.
            QCOMPARE(f.scope().read(currentUserProfileProvider).roleId, std::nullopt);
            QTRY_VERIFY(!f.scope().read(authStateProvider).isSignedIn());
            QVERIFY(!f.view()->shell());
        } else {
            // Cancelling leaves location, session and role as they were; role 1 is the fixture's
            // default.
            QCOMPARE(f.router().currentLocation(), QStringLiteral("/dashboard"));
            QVERIFY(f.scope().read(authStateProvider).isSignedIn());
            QCOMPARE(f.scope().read(currentUserProfileProvider).roleId, std::optional<qint64>(1));
        }
    }

    void resumingStartsASyncCycle()
    {
        auto engine = std::make_shared<CountingSyncEngine>();
        SessionFixture f({.width = 1000, .overrides = {syncEngineProvider.overrideWithValue(engine)}});
        f.go(QStringLiteral("/dashboard"));
        // AppLifecycle is a single instance for the whole process, so the test reports the states
        // itself. Going inactive must not start a sync; only the return does.
        AppLifecycle::instance().report(AppLifecycleState::inactive);
        QCOMPARE(engine->fullSyncs, 0);
        AppLifecycle::instance().report(AppLifecycleState::resumed);
        QCOMPARE(engine->fullSyncs, 1);
        // Outside the shell nothing starts.
        f.go(QStringLiteral("/login"));
        AppLifecycle::instance().report(AppLifecycleState::inactive);
        AppLifecycle::instance().report(AppLifecycleState::resumed);
        // Still 1: the second resume came while the login page was shown.
        QCOMPARE(engine->fullSyncs, 1);
    }

    void arabicTabletRunsRightToLeft()
    {
        SessionFixture f({.language = QStringLiteral("ar"), .width = 1000});
        f.go(QStringLiteral("/dashboard"));
        auto *tablet = shellOf(f)->findChild<TabletShell *>();
        QCOMPARE(tablet->layoutDirection(), Qt::RightToLeft);
        // The sidebar stands at the start side: the right.
        QVERIFY(tablet->sidebar()->geometry().left() > tablet->width() / 2);
        // Index 1 is the second group, the one titled ORDERS in English: the order of the groups
        // does not turn with the layout direction.
        QCOMPARE(tablet->groupTitles().at(1), QStringLiteral("الطلبات"));
        f.screenshot(QStringLiteral("tablet-arabic"));
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its generated .moc included at the end, or
// the test does not link.
VELMORA_TEST_MAIN(MainShellTest)
#include "tst_main_shell.moc"
