// The sync log and the sync diagnostics offscreen: the three tabs over a real queue, their empty
// states, a failed entry's texts and Retry, Archive All through its dialog, a stuck row dismissed
// without an answer, the diagnostics' lists, and pictures of both pages in both languages.
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/engine/sync_engine.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/providers/sync_log_providers.h"
#include "features/settings/ui/screens/sync_debug_screen.h"
#include "features/settings/ui/screens/sync_log_screen.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

using namespace velmora;
using test::SessionFixture;
using test::settle;

namespace {

// Sends nothing: a push started by a repair would race the test for the rows it looks at.
class StandInEngine : public SyncEngine {};

// A session with a hand-filled sync queue. Tests call queue() before push(), so the page finds the
// rows at its first read, and call rows() afterwards to see what the page did to the table.
struct Log {
    std::unique_ptr<SessionFixture> fixture;

    explicit Log(QString language = QStringLiteral("en"))
    {
        fixture = std::make_unique<SessionFixture>(SessionFixture::Options{
            .language = std::move(language),
            .width = 420,
            .height = 900,
            .overrides = {syncEngineProvider.overrideWithValue(std::shared_ptr<SyncEngine>(std::make_shared<StandInEngine>()))}});
    }

    // Reads the clock of the fixture's own scope, so the ages given to queue() count back from the
    // same time that code reading clockProvider sees.
    QDateTime now() { return fixture->scope().read(clockProvider)->now(); }

    // Writes one row straight into the queue table, with a status and a retry count that would
    // otherwise take real sync attempts to reach. The age is turned into a creation time: 5 * 3600
    // means created five hours before now().
    void queue(const QString &id, const QString &status, qint64 ageSecs, qint64 retries = 0, std::optional<QString> error = {})
    {
        auto db = fixture->scope().read(appDatabaseProvider);
        const auto row = SyncQueueCompanion::insert(QStringLiteral("product"), id, QStringLiteral("update"), QStringLiteral("{}"),
                                                    QStringLiteral("/product/update"), QStringLiteral("PUT"),
                                                    {.status = status, .retryCount = retries, .errorMessage = error,
                                                     .createdAt = now().addSecs(-ageSecs)});
        result(db->into(db->syncQueue()).insert(row));
    }

    std::vector<SyncQueueData> rows() { return result(fixture->scope().read(syncQueueDaoProvider)->getAll()); }

    // Opens the settings first and pushes the page on top of them. The result is null when the
    // screen that comes up is not an S, for instance when the router refuses the page, so check it
    // before use.
    template <typename S> S *push(const QString &page)
    {
        fixture->go(QStringLiteral("/settings"));
        settle();
        fixture->router().push(QStringLiteral("/settings"), page);
        settle(3);
        return qobject_cast<S *>(fixture->view()->currentScreen());
    }

    // Gathers the texts of all toasts in the window at this moment. Tests look for their text with
    // contains(), because an earlier toast may still be among them.
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : fixture->window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
};

} // namespace

class SyncLogScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty queue gives each tab its own empty state, and the tab labels carry no number:
    // "Failed", not "Failed  0".
    void anEmptyQueueShowsTheEmptyStates()
    {
        Log log;
        auto *screen = log.push<SyncLogScreen>(QStringLiteral("sync-log"));
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Sync Log"));
        // The queue is read asynchronously, so the first body is waited for. Reading its title at
        // once could dereference a null pointer.
        QTRY_VERIFY(screen->tabBody(0)->findChild<VEmptyState *>());
        QCOMPARE(screen->tabBody(0)->findChild<VEmptyState *>()->titleText()->text(), QStringLiteral("No sync activity"));
        // Visiting a tab is what builds its body. Without these two calls the findChild() results
        // below would be null.
        screen->tabs()->setCurrentIndex(1);
        screen->tabs()->setCurrentIndex(2);
        QCOMPARE(screen->tabBody(1)->findChild<VEmptyState *>()->titleText()->text(), QStringLiteral("All synced!"));
        QCOMPARE(screen->tabBody(2)->findChild<VEmptyState *>()->titleText()->text(), QStringLiteral("No stuck items"));
        QCOMPARE(screen->tabs()->tabText(1), QStringLiteral("Failed"));
        QCOMPARE(screen->tabs()->tabText(2), QStringLiteral("Stuck"));
    }

    // The label is the tab's name, two spaces and the number of failed rows. "3/10" is the retry
    // count of p-fail-1 over the retry limit.
    void theTabsInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("failedTab");
        QTest::addColumn<QString>("retries");
        QTest::newRow("English") << "en" << "Failed  2" << "Retries: 3/10";
        QTest::newRow("Arabic") << "ar" << "الفاشلة  2" << "المحاولات: 3/10";
    }

    // Seeds two failed and two pending rows and checks how they spread over the tabs. Of the
    // pending ones only p-stuck, five hours old, counts as stuck; p-ok, 30 seconds old, does not.
    void theTabsInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, failedTab);
        QFETCH(QString, retries);
        Log log(language);
        log.queue(QStringLiteral("p-fail-1"), QStringLiteral("failed"), 90, 3,
                  QStringLiteral("HTTP 422: {\"message\": \"The name has already been taken.\"}"));
        // The error is 160 characters long so that it passes the limit of 150: the tile must show
        // the first 150 and then "...".
        log.queue(QStringLiteral("p-fail-2"), QStringLiteral("failed"), 26 * 3600, 10, QString(160, u'e'));
        log.queue(QStringLiteral("p-ok"), QStringLiteral("pending"), 30);
        log.queue(QStringLiteral("p-stuck"), QStringLiteral("pending"), 5 * 3600);
        auto *screen = log.push<SyncLogScreen>(QStringLiteral("sync-log"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->recentTiles().size(), 2);
        // The label already counts both failed rows while their tab has no tiles yet, so the
        // number cannot come from the tiles.
        QCOMPARE(screen->tabs()->tabText(1), failedTab);
        // The other tabs are built once shown.
        QVERIFY(screen->failedTiles().isEmpty());
        screen->tabs()->setCurrentIndex(2);
        QCOMPARE(screen->stuckTiles().size(), 1);
        screen->tabs()->setCurrentIndex(1);
        QCOMPARE(screen->failedTiles().size(), 2);
        // Failed entries are listed newest first: p-fail-1 is 90 seconds old and p-fail-2 is 26
        // hours old, so index 0 is p-fail-1.
        const SyncItemTile *newest = screen->failedTiles().at(0);
        QCOMPARE(newest->entry().localEntityId, std::optional<QString>(QStringLiteral("p-fail-1")));
        QVERIFY(newest->retryButton());
        QCOMPARE(newest->badge()->variant(), badgeVariantFor(VBadgeStatus::failed));
        QVERIFY(newest->errorText()->text().contains(QLatin1String("The name has already been taken.")));
        // The retry text is searched for among all texts of the tile, so the check does not depend
        // on where in the tile it stands.
        bool retriesShown = false;
        for (VText *t : newest->findChildren<VText *>())
            retriesShown = retriesShown || t->text() == retries;
        QVERIFY(retriesShown);
        QCOMPARE(screen->failedTiles().at(1)->errorText()->text(), QString(150, u'e') + QStringLiteral("..."));
        // Recent entries offer no Retry.
        for (SyncItemTile *tile : screen->recentTiles())
            QVERIFY(!tile->retryButton());
        // Each tab is made current and settled before its picture is taken. The language ends the
        // file name, so the English and the Arabic run do not overwrite each other's pictures.
        screen->tabs()->setCurrentIndex(0);
        settle();
        log.fixture->screenshot(QStringLiteral("sync-log-recent-") + language);
        screen->tabs()->setCurrentIndex(1);
        settle();
        log.fixture->screenshot(QStringLiteral("sync-log-failed-") + language);
        screen->tabs()->setCurrentIndex(2);
        settle();
        log.fixture->screenshot(QStringLiteral("sync-log-stuck-") + language);
    }

    // Retries one of three failed rows and archives the rest. The ages of 300, 200 and 100 seconds
    // put the tiles in the order c, b, a.
    void retryAndArchiveAll()
    {
        Log log;
        log.queue(QStringLiteral("a"), QStringLiteral("failed"), 300, 2, QStringLiteral("x"));
        log.queue(QStringLiteral("b"), QStringLiteral("failed"), 200, 5, QStringLiteral("y"));
        log.queue(QStringLiteral("c"), QStringLiteral("failed"), 100, 10, QStringLiteral("z"));
        auto *screen = log.push<SyncLogScreen>(QStringLiteral("sync-log"));
        screen->tabs()->setCurrentIndex(1);
        QTRY_COMPARE(screen->failedTiles().size(), 3);
        // Index 0 is c, the newest. It has used 10 retries, and a Retry by hand must work for it
        // all the same.
        screen->failedTiles().at(0)->retryButton()->click();
        QTRY_VERIFY(log.toasts().contains(QStringLiteral("Syncing...")));
        // This wait must come before Archive All: c has to have left the failed rows first, or the
        // archive would take three rows and the toast would not say 2.
        QTRY_COMPARE(screen->failedTiles().size(), 2);
        screen->archiveAllButton()->click();
        settle();
        auto *dialog = log.fixture->window()->findChild<VConfirmDialog *>();
        QVERIFY(dialog);
        dialog->confirmButton()->click();
        QTRY_VERIFY(log.toasts().contains(QStringLiteral("Archive: 2")));
        QTRY_VERIFY(screen->tabBody(1)->findChild<VEmptyState *>());
        const auto left = log.rows();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front().entityId, QStringLiteral("c"));
    }

    // Only one page of tiles is built at first, though the tab label counts all 250 rows.
    // Scrolling to the end adds further pages.
    void aLongFailedListIsBuiltAPageAtATime()
    {
        Log log;
        // Each row is one second older than the one before, from 10 to 259 seconds. That fixes the
        // order: f0 comes first and f249 last.
        for (int i = 0; i < 250; ++i)
            log.queue(QStringLiteral("f%1").arg(i), QStringLiteral("failed"), 10 + i, 1, QStringLiteral("x"));
        auto *screen = log.push<SyncLogScreen>(QStringLiteral("sync-log"));
        screen->tabs()->setCurrentIndex(1);
        QTRY_COMPARE(screen->failedTiles().size(), SyncLogScreen::kPage);
        QCOMPARE(screen->tabs()->tabText(1), QStringLiteral("Failed  250"));
        auto *area = screen->tabBody(1)->findChild<QScrollArea *>();
        settle();
        // The next page is compared without waiting, so it has to be built within the scroll bar's
        // change of value.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCOMPARE(screen->failedTiles().size(), 2 * SyncLogScreen::kPage);
        // Each scroll to the end brings the next page, until all are there.
        for (int i = 0; i < 5 && screen->failedTiles().size() < 250; ++i) {
            // The layout must take in the new tiles before maximum() grows. Setting the old
            // maximum again would change no value, so no signal would ask for another page. The
            // bound of five rounds ends the loop if the list stops growing.
            settle(2);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
        QCOMPARE(screen->failedTiles().size(), 250);
        QCOMPARE(screen->failedTiles().last()->entry().localEntityId, std::optional<QString>(QStringLiteral("f249")));
    }

    // Cancelling must leave the row in the queue and still pending. At three hours old, it is
    // listed as stuck.
    void aDismissedStuckDialogArchivesNothing()
    {
        Log log;
        log.queue(QStringLiteral("s"), QStringLiteral("pending"), 3 * 3600);
        auto *screen = log.push<SyncLogScreen>(QStringLiteral("sync-log"));
        screen->tabs()->setCurrentIndex(2);
        QTRY_COMPARE(screen->stuckTiles().size(), 1);
        screen->stuckTiles().at(0)->archiveButton()->click();
        settle();
        auto *dialog = log.fixture->window()->findChild<VConfirmDialog *>();
        QVERIFY(dialog);
        dialog->cancelButton()->click();
        // Gives an archive started by mistake time to reach the table and show its toast, so that
        // the checks below would catch it.
        settle(2);
        QCOMPARE(log.rows().size(), size_t(1));
        QCOMPARE(log.rows().front().status, QStringLiteral("pending"));
        QVERIFY(!log.toasts().contains(QStringLiteral("Archived")));
    }

    // Five trace files are counted but only the three latest are listed, newest first. The dates
    // in the names make the order plain.
    void theDiagnosticsListTheirFiles()
    {
        Log log;
        // The marker has to be stored before the push, because the router shows the diagnostics
        // only when it is there.
        QVERIFY(QCoro::waitFor(log.fixture->environment().preferences().setString(settingsKeys::syncDebugMarker,
                                                                                  QStringLiteral("shop"))));
        for (int day = 1; day <= 5; ++day) {
            const QString path = QDir(SyncTrace::folderPath()).filePath(QStringLiteral("trace_dev_2026-03-0%1.jsonl").arg(day));
            // QFile::open() creates the file but not its folder, so the folder is made first.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 2048 bytes is exactly what the label shows as "2.0KB". The file is closed at the end
            // of each pass, so the whole size is on disk before the page reads it.
            f.write(QByteArray(2048, 'x'));
        }
        auto *screen = log.push<SyncDebugScreen>(QStringLiteral("sync-debug"));
        QVERIFY(screen);
        // The count label is null until the page has its lists, so this wait guards the uses
        // below.
        QTRY_VERIFY(screen->traceCount());
        QCOMPARE(screen->traceCount()->text(), QStringLiteral("Trace files on disk: 5"));
        QCOMPARE(screen->traceLabels().size(), 3);
        QCOMPARE(screen->traceLabels().at(0)->text(), QStringLiteral("trace_dev_2026-03-05.jsonl · 2.0KB"));
        // A purge button appears only where there is something to purge: there are traces here,
        // but this test makes no snapshots.
        QVERIFY(screen->purgeTraceButton());
        QVERIFY(!screen->purgeSnapshotsButton());
        QCOMPARE(screen->layoutDirection(), Qt::LeftToRight);
        log.fixture->screenshot(QStringLiteral("sync-debug-en"));
        // Clears the trace folder again, since the next test expects to count 0 files.
        QCoro::waitFor(syncTrace.purge());
    }

    // Title and texts stay English under the Arabic language, unlike those of the sync log.
    void theDiagnosticsAreEnglishInArabicToo()
    {
        Log log(QStringLiteral("ar"));
        QVERIFY(QCoro::waitFor(log.fixture->environment().preferences().setString(settingsKeys::syncDebugMarker,
                                                                                  QStringLiteral("shop"))));
        auto *screen = log.push<SyncDebugScreen>(QStringLiteral("sync-debug"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->traceCount());
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Sync Debug"));
        QCOMPARE(screen->traceCount()->text(), QStringLiteral("Trace files on disk: 0"));
        log.fixture->screenshot(QStringLiteral("sync-debug-ar"));
    }

    void theDiagnosticsNeedTheirEntry()
    {
        // No marker: the page is not shown even when its push names it.
        Log log;
        // Takes the same steps as Log::push(), with the marker left out as the only difference.
        log.fixture->go(QStringLiteral("/settings"));
        settle();
        log.fixture->router().push(QStringLiteral("/settings"), QStringLiteral("sync-debug"));
        settle(2);
        QVERIFY(!qobject_cast<SyncDebugScreen *>(log.fixture->view()->currentScreen()));
    }
};

VELMORA_TEST_MAIN(SyncLogScreenTest)
#include "tst_sync_log_screen.moc"
