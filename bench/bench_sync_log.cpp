// The sync log over 100,000 queue rows, offscreen. bareQuery: the queue's watched SQL run bare on
// the calling thread, every row stepped and every column read. listsAfterChange: from a committed
// change of the queue to the Recent, Failed and Stuck lists delivered anew through the program's
// providers. scrollStep: one 80 px step of the Recent tab (its 200 newest entries, built a page at
// a time as it is scrolled) and its paint, as a frame. The counters p50_ms and p99_ms are the median and the 99th percentile of the runs.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/settings/providers/sync_log_providers.h"
#include "features/settings/ui/screens/sync_log_screen.h"
#include "support/test_environment.h"

#include "support/percentiles.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

// Sets both the number of rows seeded and the floors checked afterwards: the bare query must see
// at least this many, and the failed list at least a fifth of them.
constexpr int kRows = 100'000;

constexpr const char *kQueueSql = "SELECT * FROM sync_queue ORDER BY created_at DESC, id DESC";

// Runs the event loop until the task finishes and hands back its result, so other events, such as
// stream deliveries, can be handled during the call. The task is moved because it cannot be
// copied.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The seeded database and the window shared by the three benchmarks. Members are built in the
// order declared, so the folder is there before the scope that opens the database.
struct Store {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    QWidget window;
    int added = 0;

    Store()
    {
        auto db = scope->read(appDatabaseProvider);
        // Picked by i % 5, so every fifth row is failed: 20,000 of the 100,000.
        const QStringList statuses{QStringLiteral("completed"), QStringLiteral("pending"), QStringLiteral("completed"),
                                   QStringLiteral("failed"), QStringLiteral("in_progress")};
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // One transaction holds all the inserts; otherwise each would commit on its own and
        // seeding would take far longer.
        wait(db->customStatement(QStringLiteral("BEGIN")));
        for (int i = 0; i < kRows; ++i) {
            const QString status = statuses.at(i % statuses.size());
            // Row 3, for example, is p-3, failed, with retry count 3, an error message and a time
            // 111 seconds back. Since 5 and 11 share no factor, every status meets every retry
            // count from 0 to 10 within 55 rows. Times fall as i grows, so no two seeded rows tie
            // on created_at.
            wait(db->customStatement(
                QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, "
                               "retry_count, error_message, created_at) VALUES ('product', ?, 'update', '{}', '/product/update', "
                               "'PUT', ?, ?, ?, ?)"),
                SqlArgs{QString(QStringLiteral("p-") + QString::number(i)), status, qint64(i % 11),
                        status == QLatin1String("failed") ? SqlValue(QString(QStringLiteral("HTTP 422: {\"message\": \"bad\"}"))) : SqlValue(),
                        now - qint64(i) * 37}));
        }
        wait(db->customStatement(QStringLiteral("COMMIT")));
        scope->bind(&window);
        window.resize(420, 900);
        window.show();
    }

    // Adds exactly one row and returns once the insert is done. The counter gives each row its own
    // entity id, and the longer queue is what listsAfterChange looks for.
    void change()
    {
        auto db = scope->read(appDatabaseProvider);
        // Through the typed layer, as every writer of the queue does, so the watched query hears of it.
        const auto row = SyncQueueCompanion::insert(QStringLiteral("product"), QString(QStringLiteral("new-") + QString::number(++added)),
                                                    QStringLiteral("update"), QStringLiteral("{}"), QStringLiteral("/product/update"),
                                                    QStringLiteral("PUT"));
        wait(db->into(db->syncQueue()).insert(row));
    }
};

// Built on first use, which must come after main has made the QApplication, as the store holds a
// widget. Rows added by one benchmark stay for those that run later.
Store &store()
{
    static Store *s = new Store; // lives to the end of the run
    return *s;
}

using bench::percentiles;

void bareQuery(benchmark::State &state)
{
    // Called only for its effect: the read-only open below does not create a file, and this second
    // connection sees only committed rows.
    store();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db, kQueueSql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<double> ms;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Rewinds the statement so that each run steps from the first row without preparing the
        // SQL again.
        sqlite3_reset(stmt);
        rows = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int col = 0; col < columns; ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
            ++rows;
        }
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        // The library takes seconds, while the percentiles are kept in milliseconds.
        state.SetIterationTime(elapsed / 1e3);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Stepping stops on an error just as at the end, so a short count in the last run marks the
    // result as failed. More rows are fine, since listsAfterChange adds some.
    if (rows < kRows)
        state.SkipWithError("the query found fewer rows");
    state.counters["rows"] = rows;
    percentiles(state, std::move(ms));
}

void listsAfterChange(benchmark::State &state)
{
    Store &s = store();
    ProviderScope &scope = *s.scope;
    // The three lists stay watched, as while the screen is open.
    size_t recent = 0, failed = 0, stuck = 0;
    // The callbacks write to the counters above by reference; these are declared before the
    // handles and so outlive them.
    auto r = scope.listen(recentSyncProvider, [&](const auto &, const auto &v) { recent = v.data ? v.data->size() : 0; }, true);
    auto f = scope.listen(failedSyncProvider, [&](const auto &, const auto &v) { failed = v.data ? v.data->size() : 0; }, true);
    auto k = scope.listen(stuckQueueProvider, [&](const auto &, const auto &v) { stuck = v.data ? v.data->size() : 0; }, true);
    // The loop below dereferences the stream's data, so a first value must have arrived.
    while (!scope.read(syncLogStreamProvider).hasData())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<double> ms;
    for (auto _ : state) {
        // Read before the change, because waiting for the insert runs events and the new rows
        // could arrive during it.
        const size_t before = (*scope.read(syncLogStreamProvider).data)->size();
        s.change();
        QElapsedTimer clock;
        clock.start();
        // Ends when the length differs, which one added row ensures; a change that kept the length
        // the same would wait forever.
        while ((*scope.read(syncLogStreamProvider).data)->size() == before)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Reading the lists before the clock is read keeps any work they still have to do inside
        // the measured time.
        benchmark::DoNotOptimize(scope.read(recentSyncProvider));
        benchmark::DoNotOptimize(scope.read(failedSyncProvider));
        benchmark::DoNotOptimize(scope.read(stuckQueueProvider));
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    // Recent must be exactly at its cap, while failed has a floor of 100,000 / 5 = 20,000.
    if (recent != size_t(SyncLog::kRecentLimit) || failed < size_t(kRows / 5) || stuck == 0)
        state.SkipWithError("the lists held other numbers of rows");
    state.counters["recent"] = double(recent);
    state.counters["failed"] = double(failed);
    state.counters["stuck"] = double(stuck);
    percentiles(state, std::move(ms));
}

void scrollStep(benchmark::State &state)
{
    Store &s = store();
    auto *screen = new SyncLogScreen(&s.window);
    screen->resize(s.window.size());
    screen->show();
    // Scrolling starts only once the first page of tiles exists.
    while (screen->recentTiles().size() < SyncLogScreen::kPage)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    auto *area = screen->tabBody(0)->findChild<QScrollArea *>();
    QScrollBar *bar = area->verticalScrollBar();
    QPixmap canvas(area->viewport()->size());
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += 80;
        // The maximum is read anew at each step because it can grow as pages are added. With a
        // maximum of 1000, the step from 960 to 1040 goes back to 0.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        // Delivers what the scroll has posted, such as layout requests, so that its cost counts
        // and the paint shows the result.
        QCoreApplication::sendPostedEvents();
        area->viewport()->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    state.counters["tiles"] = double(screen->recentTiles().size());
    percentiles(state, std::move(ms));
    delete screen;
    // Deferred deletions are not carried out by a plain processEvents call, so those left by the
    // screen are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, since that is when the platform plugin
    // is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Manual time makes the library use the times set in each loop. Fixed iteration counts give
    // the percentiles a known number of samples.
    benchmark::RegisterBenchmark("bareQuery", bareQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("listsAfterChange", listsAfterChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
    // QApplication has already taken out Qt's own arguments and this call takes out the library's,
    // so whatever remains is unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
