// The settings hub offscreen inside the signed-in shell: the account rows, sync now while a pull
// runs, the pending count and its retry row, automatic sync, the threshold field and stepper, the
// entries it pushes, and pictures of it in both languages.
#include "core/auth/auth_state.h"
#include "core/db/database_test_support.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_state.h"
#include "features/settings/data/about_links.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/screens/print_settings_screen.h"
#include "features/settings/ui/screens/settings_screen.h"
#include "features/settings/ui/screens/sync_log_screen.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "features/warehouses/providers/stock_providers.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using test::SessionFixture;
using test::settle;

namespace {

// Takes the place of the sync engine so that no test runs a real pull: it only notes what the page
// asked for. Everything but the two overrides is inherited from SyncEngine.
class RecordingEngine : public SyncEngine {
public:
    int fullSyncs = 0;
    // One entry for each start, in order, so a test can check both how often polling was started
    // and with which interval.
    QList<int> pollStarts;
    QCoro::Task<void> fullSync() override
    {
        // Counts the call and finishes at once. It leaves the sync state alone, so a test that
        // needs a running pull sets that state itself.
        ++fullSyncs;
        co_return;
    }
    void startPeriodicSync(int initialInterval) override { pollStarts << initialInterval; }
};

// A shell with a recording engine and a link opener that only takes notes. The defaults are
// English, role 1 and no module rights; tests about access pass their own.
struct Session {
    // The engine and the list of opened links come before the fixture, so they exist when its
    // overrides are made and are still there while it is torn down.
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    QList<QUrl> opened;
    std::unique_ptr<SessionFixture> fixture;

    explicit Session(QString language = QStringLiteral("en"), std::optional<qint64> role = 1, QList<ModulePermission> rights = {},
                     int width = 420)
    {
        // The provider holds the base type, so the pointer is converted first. Both pointers share
        // one object, which is how s.engine sees the calls the page makes.
        auto engineValue = std::shared_ptr<SyncEngine>(engine);
        auto *openedList = &opened;
        fixture = std::make_unique<SessionFixture>(SessionFixture::Options{
            .roleId = role,
            .permissions = std::move(rights),
            .language = std::move(language),
            .width = width,
            .height = 1700,
            .overrides = {syncEngineProvider.overrideWithValue(engineValue),
                          urlLauncherProvider.overrideWithValue(UrlLauncher([openedList](const QUrl &url) {
                              openedList->append(url);
                              // Answering true tells the caller that the link was opened, so the
                              // page takes its normal path without starting a browser or mail
                              // program.
                              return true;
                          }))}});
    }

    // Returns null when another screen is current. The pointer belongs to the page shown now, so
    // tests ask the view again after they navigate or sign out.
    SettingsScreen *open()
    {
        fixture->go(QStringLiteral("/settings"));
        settle(2);
        return qobject_cast<SettingsScreen *>(fixture->view()->currentScreen());
    }
    ProviderScope &scope() { return fixture->scope(); }
    // Writes a product entry straight into the queue table as already failed after two retries, so
    // the failed state is reached without a server refusing anything. The page is not told
    // directly, so callers have to wait for the count to change.
    void queueFailed(const QString &id)
    {
        auto db = scope().read(appDatabaseProvider);
        const auto row = SyncQueueCompanion::insert(QStringLiteral("product"), id, QStringLiteral("create"), QStringLiteral("{}"),
                                                    QStringLiteral("/product/store"), QStringLiteral("POST"),
                                                    {.status = QStringLiteral("failed"), .retryCount = qint64(2)});
        result(db->into(db->syncQueue()).insert(row));
    }
};

} // namespace

class SettingsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theHubInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tenantTitle");
        QTest::newRow("English") << "en" << "Settings" << "Tenant Domain";
        QTest::newRow("Arabic") << "ar" << "الإعدادات" << "نطاق المتجر";
    }

    void theHubInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, tenantTitle);
        Session s(language);
        SettingsScreen *screen = s.open();
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), title);
        QCOMPARE(screen->tenantRow()->titleText()->text(), tenantTitle);
        QCOMPARE(screen->tenantRow()->subtitleText()->text(), QStringLiteral("shop.velmora.example"));
        // The e-mail address is masked on the hub, so the row shows asterisks even when someone is
        // signed in.
        QCOMPARE(screen->emailRow()->subtitleText()->text(), QStringLiteral("****"));
        QCOMPARE(screen->layoutDirection(), language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The reconciliation entry is in Arabic in both languages.
        QCOMPARE(screen->reconciliationRow()->titleText()->text(), QStringLiteral("سجل التطابق"));
        // Index 0 is English and index 1 Arabic, the same order as the language buttons, so one
        // expression picks the expected text and the checked button.
        const QStringList versionLine{QStringLiteral("Version 1.0.0  •  Build 1"), QStringLiteral("الإصدار 1.0.0  •  رقم البناء 1")};
        QCOMPARE(screen->aboutRows().first()->subtitleText()->text(), versionLine.at(language == u"ar" ? 1 : 0));
        QVERIFY(screen->languageButtons().at(language == u"ar" ? 1 : 0)->isChecked());
        s.fixture->screenshot(QStringLiteral("settings-") + language);
    }

    void signedOutBothAccountRowsShowADash()
    {
        Session s;
        SettingsScreen *screen = s.open();
        QVERIFY(screen);
        QCoro::waitFor(s.scope().notifier(authStateProvider)->logout());
        settle(2);
        // The view is asked again because signing out may have replaced the page. The check after
        // it also makes sure that the hub is still the current screen.
        screen = qobject_cast<SettingsScreen *>(s.fixture->view()->currentScreen());
        QVERIFY(screen);
        QCOMPARE(screen->tenantRow()->subtitleText()->text(), QStringLiteral("—"));
        QCOMPARE(screen->emailRow()->subtitleText()->text(), QStringLiteral("—"));
    }

    void syncNowIsInertWhileAPullRuns()
    {
        Session s;
        SettingsScreen *screen = s.open();
        auto state = s.scope().notifier(syncStateProvider);
        // Only the state is set and no pull runs, so the page has to go by isSyncing alone. The
        // phase ends up in the subtitle and 40 becomes "40%".
        state->set({.isSyncing = true, .phase = QStringLiteral("Products"), .progress = 40});
        settle();
        QCOMPARE(screen->syncNowRow()->subtitleText()->text(), QStringLiteral("Syncing... Products"));
        QCOMPARE(screen->syncPercent()->text(), QStringLiteral("40%"));
        screen->syncNowRow()->tap();
        settle();
        // The settling before this gives a wrongly started sync the time to be counted.
        QCOMPARE(s.engine->fullSyncs, 0);
        const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 3));
        state->set({.isSyncing = false, .lastSyncAt = at});
        settle();
        QVERIFY(screen->syncPercent()->isHidden());
        screen->syncNowRow()->tap();
        // Exactly one sync after two taps: the tap made during the pull was dropped, not kept for
        // later.
        QTRY_COMPARE(s.engine->fullSyncs, 1);
    }

    void thePendingCountAndItsRetryRow()
    {
        Session s;
        SettingsScreen *screen = s.open();
        // The badge is waited for because the count is read from the database. Zero still shows a
        // badge, in the default variant and without the retry row.
        QTRY_VERIFY(screen->pendingBadge()->isVisibleTo(screen));
        QCOMPARE(screen->pendingBadge()->label(), QStringLiteral("0 pending"));
        QCOMPARE(screen->pendingBadge()->variant(), VBadgeVariant::def);
        QVERIFY(!screen->retryClearRow()->isVisibleTo(screen));
        s.queueFailed(QStringLiteral("p1"));
        // The page follows the queue table by itself: the inserted row turns "0 pending" into "1
        // pending", the badge to danger, and brings up the retry row.
        QTRY_COMPARE(screen->pendingBadge()->label(), QStringLiteral("1 pending"));
        QCOMPARE(screen->pendingBadge()->variant(), VBadgeVariant::danger);
        QVERIFY(screen->retryClearRow()->isVisibleTo(screen));
        // Retry puts the failed entry back at pending and says how many.
        screen->retryButton()->click();
        QTRY_VERIFY(!s.fixture->window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(s.fixture->window()->findChildren<VToast *>().last()->message(), QStringLiteral("Reset 1 items to retry"));
        // The table is read back because the toast only reports a number. The queue holds a single
        // entry, so the front row is the one that was inserted.
        auto rows = result(s.scope().read(syncQueueDaoProvider)->getAll());
        QCOMPARE(rows.front().status, QStringLiteral("pending"));
    }

    void autoSyncSwitchesPolling()
    {
        Session s;
        SettingsScreen *screen = s.open();
        QVERIFY(screen->autoSyncSwitch()->isChecked());
        // The "(60s)" at the end shows only while automatic sync is on; the text after switching
        // off lacks it.
        QCOMPARE(screen->autoSyncRow()->subtitleText()->text(), QStringLiteral("Sync automatically every 60 seconds (60s)"));
        screen->autoSyncSwitch()->click();
        settle();
        QCOMPARE(s.scope().read(autoSyncProvider), false);
        QVERIFY(!s.engine->isPolling());
        QCOMPARE(screen->autoSyncRow()->subtitleText()->text(), QStringLiteral("Sync automatically every 60 seconds"));
        // The list has been empty since the session was built, so neither opening the page nor
        // switching off asked the engine to start polling.
        QVERIFY(s.engine->pollStarts.isEmpty());
        screen->autoSyncSwitch()->click();
        settle();
        // Switching on starts polling exactly once, with the interval of 60 that the subtitle
        // names. The choice is also written to the preferences, not just held in the provider.
        QCOMPARE(s.engine->pollStarts, QList<int>{60});
        QCOMPARE(s.scope().read(autoSyncProvider), true);
        QCOMPARE(s.fixture->environment().preferences().boolean(AutoSyncNotifier::preferenceKey), std::optional<bool>(true));
    }

    void theThresholdStepperAndField_data()
    {
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<bool>("minusEnabled");
        // 1 is the lowest threshold, so minus is off there and on from 2 upwards. Plus is expected
        // to work in each row.
        QTest::newRow("1") << qint64(1) << false;
        QTest::newRow("2") << qint64(2) << true;
        QTest::newRow("10") << qint64(10) << true;
    }

    void theThresholdStepperAndField()
    {
        QFETCH(qint64, threshold);
        QFETCH(bool, minusEnabled);
        Session s;
        SettingsScreen *screen = s.open();
        // Set through the notifier and not the field, so the check below also shows that the field
        // follows a change made elsewhere.
        QCoro::waitFor(s.scope().notifier(lowStockThresholdProvider)->setThreshold(threshold));
        settle();
        QCOMPARE(screen->thresholdMinus()->isEnabled(), minusEnabled);
        QVERIFY(screen->thresholdPlus()->isEnabled());
        QCOMPARE(screen->thresholdField()->text(), QString::number(threshold));
        screen->thresholdPlus()->click();
        // With the row for 10, plus stores 11, typing 0 leaves 11 stored and puts "11" back in the
        // field, and typing 25 stores 25.
        QCOMPARE(s.scope().read(lowStockThresholdProvider), threshold + 1);
        // 0 is not a threshold: nothing is stored and the stored value comes back.
        screen->thresholdField()->setText(QStringLiteral("0"));
        // QLineEdit::setText does not emit editingFinished, so the signal is sent by hand to stand
        // for leaving the field or pressing Enter.
        Q_EMIT screen->thresholdField()->editingFinished();
        QCOMPARE(s.scope().read(lowStockThresholdProvider), threshold + 1);
        QCOMPARE(screen->thresholdField()->text(), QString::number(threshold + 1));
        screen->thresholdField()->setText(QStringLiteral("25"));
        Q_EMIT screen->thresholdField()->editingFinished();
        QCOMPARE(s.scope().read(lowStockThresholdProvider), qint64(25));
    }

    void theSyncDebugEntryNeedsTheMarkerAndTheRight_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<qint64>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no marker") << "" << qint64(1) << false;
        // Upper case here shows that the marker is matched against the tenant without regard to
        // case. The cashier row has a matching marker too, so only the role keeps the entry away.
        QTest::newRow("the tenant carries it") << "VELMORA" << qint64(1) << true;
        QTest::newRow("another tenant's") << "canary" << qint64(1) << false;
        QTest::newRow("a cashier") << "velmora" << qint64(3) << false;
    }

    void theSyncDebugEntryNeedsTheMarkerAndTheRight()
    {
        QFETCH(QString, marker);
        QFETCH(qint64, role);
        QFETCH(bool, shown);
        // Each row gets the settings right, which leaves the marker and the role as the only
        // differences between them.
        Session s(QStringLiteral("en"), role, {ModulePermission::setting});
        if (!marker.isEmpty())
            QVERIFY(QCoro::waitFor(s.fixture->environment().preferences().setString(settingsKeys::syncDebugMarker, marker)));
        SettingsScreen *screen = s.open();
        QVERIFY(screen);
        // Without access the row is not built at all, so the accessor gives null instead of a
        // hidden widget.
        QCOMPARE(screen->syncDebugRow() != nullptr, shown);
        if (shown)
            QCOMPARE(screen->syncDebugRow()->subtitleText()->text(),
                     QStringLiteral("Trace logging + snapshot + export — ") + marker + QStringLiteral(" only"));
    }

    void entriesPushTheirPages()
    {
        Session s;
        SettingsScreen *screen = s.open();
        screen->syncLogRow()->tap();
        settle(2);
        QVERIFY(qobject_cast<SyncLogScreen *>(s.fixture->view()->currentScreen()));
        // Being able to pop shows that the log was pushed on top of the hub and did not replace
        // it, so going back leads to the settings.
        QVERIFY(s.fixture->router().canPop());
        s.fixture->router().pop();
        settle(2);
        // The hub is fetched again after each pop, so no row is tapped through a pointer from
        // before the navigation.
        screen = qobject_cast<SettingsScreen *>(s.fixture->view()->currentScreen());
        QVERIFY(screen);
        screen->printSettingsRow()->tap();
        settle(2);
        QVERIFY(qobject_cast<PrintSettingsScreen *>(s.fixture->view()->currentScreen()));
        s.fixture->router().pop();
        settle(2);
        screen = qobject_cast<SettingsScreen *>(s.fixture->view()->currentScreen());
        screen->reconciliationRow()->tap();
        settle(2);
        // Checked by path, unlike the two pages before it, so this test does not need the type of
        // the reconciliation screen.
        QCOMPARE(s.fixture->router().currentPath(), QStringLiteral("/reconciliation"));
        s.fixture->router().pop();
        settle(2);
        screen = qobject_cast<SettingsScreen *>(s.fixture->view()->currentScreen());
        // Row 0 is the version line. Rows 1 and 2 open links instead of pushing pages, so nothing
        // has to be popped or settled between the taps.
        screen->aboutRows().at(1)->tap();
        screen->aboutRows().at(2)->tap();
        // The order matters: mail first, then the website. The extra parentheses keep the
        // preprocessor from splitting the macro argument at the comma inside the braces.
        QCOMPARE(s.opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:") + AboutLinks::supportEmail()), QUrl(AboutLinks::website())}));
    }
};

VELMORA_TEST_MAIN(SettingsScreenTest)
#include "tst_settings_screen.moc"
