/*
 * Checks which page the splash opens, when it decides, and when it offers to restore a backup
 * first. Two plain functions are checked by value; the other tests run a real controller and
 * router over a fake backup service, a clock moved by hand and a Screen that plays the user and
 * records each request. What is stored in the test environment and set on the fakes before the
 * controller starts decides the outcome, which is then read from the router's location and from
 * those records. The environment is therefore filled before the scope is made, and the router is
 * started before the controller.
 */
#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/sync/engine/sync_providers.h"
#include "features/splash/splash_controller.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Counts the calls and syncs nothing. A QCoro task starts running when it is called, so fullSyncs
// rises even if the caller does not await the result.
class CountingSyncEngine : public SyncEngine {
public:
    int fullSyncs = 0;
    int periodicStarts = 0;
    QCoro::Task<void> fullSync() override
    {
        ++fullSyncs;
        co_return;
    }
    void startPeriodicSync(int) override { ++periodicStarts; }
};

// Each value settles both what listBackups() returns and what checkRestore() says of each file.
// Apart from none and failing, every case lists two files, even the one called one.
enum class Backups { none, one, oneWithoutManifest, failing, newestDamaged, noneGood, newestTooNew };

// Answers from its two fields instead of from a folder. The base class gets only null and empty
// arguments, so code under test must stay with the three methods overridden here.
class FakeBackupService : public LocalBackupService {
public:
    FakeBackupService() : LocalBackupService(nullptr, QString(), QString(), QString()) {}
    bool fresh = true;
    Backups backups = Backups::one;
    // Lists the newest backup first, the order in which the splash tries them. The failing case
    // throws inside the coroutine, so the error reaches the caller when it awaits the task.
    QCoro::Task<QList<BackupEntry>> listBackups() override
    {
        if (backups == Backups::failing)
            throw std::runtime_error("backup folder unreadable");
        if (backups == Backups::none)
            co_return QList<BackupEntry>{};
        std::optional<BackupManifest> manifest;
        if (backups != Backups::oneWithoutManifest)
            manifest = BackupManifest{.createdAt = QDateTime(QDate(2024, 3, 7), QTime(9, 5)), .pendingSyncCount = 3};
        // Has another date and count than the newest one, so the details text shows which of the
        // two was offered: "Unsynced items: 1" here, 3 for the newest.
        const std::optional<BackupManifest> older =
            BackupManifest{.createdAt = QDateTime(QDate(2024, 3, 6), QTime(18, 40)), .pendingSyncCount = 1};
        co_return QList<BackupEntry>{{QStringLiteral("/backups/newest.db"), manifest},
                                     {QStringLiteral("/backups/older.db"), older}};
    }
    QCoro::Task<bool> looksLikeFreshInstall() override { co_return fresh; }
    // Each backup's verdict: the newest fails in the rows that say so; in noneGood every one does.
    QCoro::Task<RestoreCheck> checkRestore(QString file) override
    {
        checked.append(file);
        const bool newest = file.endsWith(QLatin1String("newest.db"));
        // The two files fail for different reasons, so the message that follows shows whose reason
        // the splash reports.
        if (backups == Backups::noneGood)
            co_return RestoreCheck{false, newest ? QStringLiteral("foreign") : QStringLiteral("corrupt"), std::nullopt};
        if (newest && backups == Backups::newestDamaged)
            co_return RestoreCheck{false, QStringLiteral("corrupt"), std::nullopt};
        if (newest && backups == Backups::newestTooNew)
            co_return RestoreCheck{false, QStringLiteral("schemaTooNew"), std::nullopt};
        // The older file gets here in the newestDamaged and newestTooNew cases, which is what lets
        // the splash fall back to it.
        co_return RestoreCheck{true, QString(), std::nullopt};
    }
    QStringList checked;
};

// What the splash asked of its screen and of the restore.
struct Screen {
    // What the user says to the restore question: true accepts it.
    bool answer = false;
    QStringList askedDetails;
    QStringList snackBars;
    QStringList restoredFiles;
    QString restoreReason; // empty: the restore passes its check
    // When set, the answer comes 150 ms after the question on this clock.
    std::shared_ptr<Clock> slowAnswer;

    // Records the question before any wait, so a test can see that the dialog is open while the
    // answer is still to come.
    QCoro::Task<bool> ask(QString details)
    {
        askedDetails.append(details);
        if (slowAnswer) {
            auto wait = slowAnswer->sleep(150ms);
            co_await wait;
        }
        co_return answer;
    }
    // Succeeds only when restoreReason is empty. This is the result of the restore itself, apart
    // from the earlier verdict of checkRestore(), so a file can pass there and still fail here.
    QCoro::Task<RestoreCheck> restore(QString file)
    {
        restoredFiles.append(file);
        co_return RestoreCheck{restoreReason.isEmpty(), restoreReason};
    }
};

// Builds the controller and starts it at once, so the minimum time runs from this call. The
// callbacks keep the bare Screen pointer, so the Screen must outlive the controller; the parent
// owns the controller and ends it.
SplashController *makeController(ProviderScope *scope, Screen *screen, std::chrono::milliseconds minimum, QObject *parent)
{
    SplashController::Ui ui{[screen](QString d) { return screen->ask(std::move(d)); },
                            [screen](QString m) { screen->snackBars.append(m); }};
    auto *c = new SplashController(scope, ui, minimum,
                                   [screen](ProviderScope *, QString file) { return screen->restore(std::move(file)); }, parent);
    c->start();
    return c;
}

// A language read that ends 1200 ms after it began, on the given clock, finding none stored.
QCoro::Task<std::optional<QString>> lateLanguageRead(std::shared_ptr<Clock> clock)
{
    auto wait = clock->sleep(1200ms);
    co_await wait;
    co_return std::nullopt;
}

} // namespace

// Lets Backups be used as a column in start_data(). The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(Backups)

class SplashControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty locale means that no language is stored. The rows also fix the order of the rules:
    // an unfinished read comes first, then a missing language, and only then the sign-in.
    void destination_data()
    {
        QTest::addColumn<bool>("authLoading");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("localeLoaded");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("expected");
        const int wait = int(SplashDestination::wait), picker = int(SplashDestination::languagePicker),
                  dash = int(SplashDestination::dashboard), signIn = int(SplashDestination::signIn);
        QTest::newRow("sign-in still read") << true << false << true << "en" << wait;
        // An unread language looks just like a missing one. It must give wait and not the picker,
        // or a user who chose a language long ago would be asked again.
        QTest::newRow("language still read") << false << true << false << "" << wait;
        QTest::newRow("first start") << false << false << true << "" << picker;
        QTest::newRow("first start beats a stored sign-in") << false << true << true << "" << picker;
        QTest::newRow("stored sign-in") << false << true << true << "ar" << dash;
        QTest::newRow("nobody signed in") << false << false << true << "en" << signIn;
    }

    void destination()
    {
        QFETCH(bool, authLoading);
        QFETCH(bool, signedIn);
        QFETCH(bool, localeLoaded);
        QFETCH(QString, locale);
        QFETCH(int, expected);
        // Signed in means that both the token and the domain are there; the rows set both or
        // neither.
        AuthState auth{signedIn ? std::optional<QString>(QStringLiteral("t")) : std::nullopt,
                       signedIn ? std::optional<QString>(QStringLiteral("d.example")) : std::nullopt, authLoading};
        const std::optional<Locale> l = locale.isEmpty() ? std::nullopt : std::optional<Locale>(Locale(locale));
        QCOMPARE(int(splashDestination(auth, localeLoaded, l)), expected);
    }

    // The flag picks English when true and Arabic when false. Without a manifest the text is
    // empty, so an offer can be made with no details. Hours and minutes are padded: 9:05 gives
    // "09:05".
    void restoreDetails()
    {
        QCOMPARE(restoreDetailsText(std::nullopt, true), QString());
        const BackupManifest m{.createdAt = QDateTime(QDate(2024, 3, 7), QTime(9, 5)), .pendingSyncCount = 3};
        QCOMPARE(restoreDetailsText(m, true), QStringLiteral("\n\n2024-03-07 09:05\nUnsynced items: 3"));
        QCOMPARE(restoreDetailsText(m, false), QStringLiteral("\n\n2024-03-07 09:05\nعناصر غير مُزامَنة: 3"));
    }

    // Each row gives the stored state, the user's answer and the restore's result, then the page
    // and the messages expected. In askedDetails, "-" means no question at all, while an empty
    // text means a question without details.
    void start_data()
    {
        QTest::addColumn<QString>("storedLocale"); // empty: first start
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("backupsEnabled");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<Backups>("backups");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("restoreReason");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("askedDetails"); // "-": no offer made
        QTest::addColumn<QString>("snackBar");
        const QString details = QStringLiteral("\n\n2024-03-07 09:05\nUnsynced items: 3");
        QTest::newRow("first start") << "" << false << true << true << Backups::one << false << "" << "/language-picker" << "-" << "";
        // The answer is true in the rows without an offer as well, so an offer made by mistake
        // would go on to a restore and show up twice.
        QTest::newRow("stored sign-in, empty database: no offer") << "en" << true << true << true << Backups::one << true << "" << "/dashboard" << "-" << "";
        QTest::newRow("offer cancelled") << "en" << false << true << true << Backups::one << false << "" << "/login" << details << "";
        QTest::newRow("offer without manifest") << "en" << false << true << true << Backups::oneWithoutManifest << false << "" << "/login" << "" << "";
        QTest::newRow("restored") << "en" << false << true << true << Backups::one << true << "" << "/login" << details << "Backup restored";
        QTest::newRow("restored, Arabic") << "ar" << false << true << true << Backups::one << true << "" << "/login"
                                          << QStringLiteral("\n\n2024-03-07 09:05\nعناصر غير مُزامَنة: 3") << QStringLiteral("تمت استعادة النسخة الاحتياطية");
        // The service's check passes here and the restore itself reports the reason. So the
        // question is asked first, and the snack bar explains the failure afterwards.
        QTest::newRow("newer schema") << "en" << false << true << true << Backups::one << true << "schemaTooNew" << "/login" << details
                                      << "This backup is from a newer app version and cannot be restored";
        QTest::newRow("corrupt") << "en" << false << true << true << Backups::one << true << "corrupt" << "/login" << details << "Backup failed";
        QTest::newRow("database not empty") << "en" << false << true << false << Backups::one << true << "" << "/login" << "-" << "";
        QTest::newRow("automatic backups off") << "en" << false << false << true << Backups::one << true << "" << "/login" << "-" << "";
        QTest::newRow("no backup") << "en" << false << true << true << Backups::none << true << "" << "/login" << "-" << "";
        QTest::newRow("listing fails") << "en" << false << true << true << Backups::failing << true << "" << "/login" << "-" << "";
        // A newest backup that cannot come back must not hide an older good one.
        const QString olderDetails = QStringLiteral("\n\n2024-03-06 18:40\nUnsynced items: 1");
        QTest::newRow("newest damaged: the older one is offered") << "en" << false << true << true << Backups::newestDamaged << true << ""
                                                               << "/login" << olderDetails << "Backup restored";
        // The offer of the older backup is declined here, and no message about the newest one
        // follows.
        QTest::newRow("newest too new: the older one is offered") << "en" << false << true << true << Backups::newestTooNew << false << ""
                                                               << "/login" << olderDetails << "";
        QTest::newRow("none can be restored: no offer, the newest's reason") << "en" << false << true << true << Backups::noneGood << true << ""
                                                                          << "/login" << "-" << "This file is not a Velmora backup; your data was kept";
    }

    // Runs one whole start. The location is compared last in the controller's path, so the
    // questions, messages and restores are complete by then.
    void start()
    {
        QFETCH(QString, storedLocale);
        QFETCH(bool, signedIn);
        QFETCH(bool, backupsEnabled);
        QFETCH(bool, fresh);
        QFETCH(Backups, backups);
        QFETCH(bool, answer);
        QFETCH(QString, restoreReason);
        QFETCH(QString, location);
        QFETCH(QString, askedDetails);
        QFETCH(QString, snackBar);

        test::TestEnvironment env;
        if (!storedLocale.isEmpty())
            QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), storedLocale)));
        // Written only to turn backups off. The other rows leave the setting unset and some still
        // get an offer, so unset counts as on.
        if (!backupsEnabled)
            QVERIFY(QCoro::waitFor(env.preferences().setBool(QStringLiteral("local_backup_enabled"), false)));
        if (signedIn) {
            QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("tok"))));
            QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), QStringLiteral("shop.velmora.example"))));
        }
        auto engine = std::make_shared<CountingSyncEngine>();
        auto service = std::make_shared<FakeBackupService>();
        service->fresh = fresh;
        service->backups = backups;
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({syncEngineProvider.overrideWithValue(engine),
                             localBackupServiceProvider.overrideWithValue(service), clockProvider.overrideWithValue(clock)});
        auto router = scope.read(routerProvider);
        router->start();
        Screen screen;
        screen.answer = answer;
        screen.restoreReason = restoreReason;
        // Declared after the scope and the Screen, so it is destroyed before them and takes the
        // controller along while both still exist.
        QObject owner;
        auto *controller = makeController(&scope, &screen, 50ms, &owner);
        // Ends the minimum time exactly. From here only the asynchronous reads and the restore
        // offer can hold the navigation back, so the location is waited for.
        clock->advance(50ms);

        QTRY_COMPARE(router->currentLocation(), location);
        QVERIFY(controller->hasDecided());
        QCOMPARE(screen.askedDetails, askedDetails == QLatin1String("-") ? QStringList() : QStringList{askedDetails});
        QCOMPARE(screen.snackBars, snackBar.isEmpty() ? QStringList() : QStringList{snackBar});
        // A restore needs a question that was asked and a yes to it; the default yes of a row
        // without an offer must restore nothing.
        const bool restoreAttempted = answer && askedDetails != QLatin1String("-");
        const bool olderOffered = backups == Backups::newestDamaged || backups == Backups::newestTooNew;
        const QString offered = olderOffered ? QStringLiteral("/backups/older.db") : QStringLiteral("/backups/newest.db");
        QCOMPARE(screen.restoredFiles, restoreAttempted ? QStringList{offered} : QStringList());
        // Only a start that reaches the dashboard syncs: one full sync and one start of the
        // periodic sync. A start that ends at the sign-in or the language picker does neither.
        QCOMPARE(engine->fullSyncs, signedIn && !storedLocale.isEmpty() ? 1 : 0);
        QCOMPARE(engine->periodicStarts, engine->fullSyncs);
        scope.disposeAll();
    }

    // Pins the minimum time to the millisecond: undecided at 1499 ms, decided at 1500 ms. The
    // database counts as not fresh, so no restore offer comes in between.
    void waitsForTheMinimumTimeAndDecidesOnce()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), QStringLiteral("en"))));
        auto service = std::make_shared<FakeBackupService>();
        service->fresh = false;
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({localBackupServiceProvider.overrideWithValue(service), clockProvider.overrideWithValue(clock)});
        auto router = scope.read(routerProvider);
        router->start();
        Screen screen;
        QObject owner;
        auto *controller = makeController(&scope, &screen, 1500ms, &owner);
        // Both reads must be finished before the clock moves, so that the time is the only thing
        // still holding the decision back.
        QTRY_VERIFY(!scope.read(authStateProvider).isLoading && scope.notifier(localeProvider)->isLoaded());
        clock->advance(1499ms);
        QVERIFY(!controller->hasDecided());
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
        clock->advance(1ms);
        QVERIFY(controller->hasDecided());
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));

        // A sign-in after the decision does not lead anywhere else: the decision listens no more.
        router->go(QStringLiteral("/register"));
        // This sign-in would lead to the dashboard if the controller still listened. The location
        // must stay where the test has put it.
        QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(QStringLiteral("d.example"), QStringLiteral("t")));
        QCOMPARE(router->currentLocation(), QStringLiteral("/register"));
        scope.disposeAll();
    }

    // The language holder finishes reading only after the minimum time: its notice alone must
    // lead to the decision.
    void aLateLanguageReadStillDecides()
    {
        test::TestEnvironment env;
        auto clock = std::make_shared<ManualClock>();
        // The replaced language read takes 1200 ms on the same manual clock, so the test decides
        // when it ends.
        ProviderScope scope({clockProvider.overrideWithValue(clock), localeProvider.overrideWith([clock](Ref &) {
                                 return std::make_shared<LocaleNotifier>([clock] { return lateLanguageRead(clock); });
                             })});
        auto router = scope.read(routerProvider);
        router->start();
        Screen screen;
        QObject owner;
        auto *controller = makeController(&scope, &screen, 20ms, &owner);
        QTRY_VERIFY(!scope.read(authStateProvider).isLoading);
        // The minimum time is over and the sign-in is read, but the language is not, so there must
        // be no decision yet.
        clock->advance(20ms);
        QVERIFY(!scope.notifier(localeProvider)->isLoaded());
        QVERIFY(!controller->hasDecided());
        // 20 + 1180 makes the 1200 ms of the language read. No timer of the splash is left to run,
        // so the decision can come only from the end of that read, and finding no language leads
        // to the picker.
        clock->advance(1180ms);
        QVERIFY(controller->hasDecided());
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/language-picker"));
        scope.disposeAll();
    }

    // The service keeps its defaults, a fresh database and good backups, so the restore question
    // is asked and its answer is held back for 150 ms.
    void aSplashGoneBeforeTheAnswerNavigatesNowhere()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), QStringLiteral("en"))));
        auto service = std::make_shared<FakeBackupService>();
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({localBackupServiceProvider.overrideWithValue(service), clockProvider.overrideWithValue(clock)});
        auto router = scope.read(routerProvider);
        router->start();
        Screen screen;
        screen.answer = true;
        screen.slowAnswer = clock;
        // Held by pointer so that the test can destroy the controller in the middle of the
        // question. The Screen lives on, since its coroutine is still asleep.
        auto owner = std::make_unique<QObject>();
        makeController(&scope, &screen, 10ms, owner.get());
        clock->advance(10ms);
        // The question must be open before the owner goes; destroyed earlier, the controller would
        // never have asked.
        QTRY_COMPARE(screen.askedDetails.size(), 1);
        owner.reset(); // the dialog is still open when the splash goes away
        clock->advance(150ms); // the answer comes now, to a splash that is gone
        // Nothing sleeps on the clock any more, so the answer really was given. Without this check
        // the two below could pass just because it was still to come.
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(screen.restoredFiles.isEmpty());
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
        scope.disposeAll();
    }
};

// Needs no GUI application: the Screen struct takes the place of the dialog and the snack bars,
// and no test here creates a widget.
VELMORA_TEST_GUILESS_MAIN(SplashControllerTest)
#include "tst_splash_controller.moc"
