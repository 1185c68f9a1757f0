// The stock list over 100,000 products, offscreen. firstRows: from the screen made to its grid
// painted with the first products; bareQuery: the list's first page and count run bare on the
// calling thread, every row stepped and every column read; listRead: the same reads through the
// program's data layer alone. scrollStep: one 80 px step of the list and its paint, as a frame. The counters p50_ms and
// p99_ms are the median and the 99th percentile of the single runs.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/warehouses/providers/stock_providers.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/ui/screens/stock_list_screen.h"
#include "shared/widgets/adaptive_item_grid.h"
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
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

constexpr int kProducts = 100'000;


// Used only to fill the store; the timed loops pump events themselves, so they can stop at the
// condition they measure.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Counts the paint events of the widget it is installed on and lets them through: the base class's
// filter returns false, so the widget still paints. The count rises just before the painting,
// which is done by the time processEvents returns.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// One seeded database, its scope and a shown window, shared by all the benchmarks. The window's
// size is passed on to each screen, so it sets how much of the grid is visible and painted.
struct Store {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    QWidget window;

    Store()
    {
        auto db = scope->read(appDatabaseProvider);
        // One transaction around all the inserts; without it SQLite would commit each of the
        // 100,000 rows on its own.
        wait(db->customStatement(QStringLiteral("BEGIN")));
        for (int i = 0; i < kProducts; ++i) {
            // Names not in insertion order, so the order by name sorts.
            const int n = int((qint64(i) * 7919) % kProducts);
            // 7919 shares no factor with 100,000, so each n occurs once and the names are all
            // different: row 1 is Product 7919, row 13 is Product 2947. The codes have the same
            // length throughout, from 6281000000000 on.
            wait(db->customStatement(QStringLiteral("INSERT INTO products (id, name, code, selling_price, purchase_price, quantity) "
                                                    "VALUES (?, ?, ?, 10, 4, ?)"),
                                     SqlArgs{QString(QStringLiteral("p-") + QString::number(i)),
                                             QString(QStringLiteral("Product ") + QString::number(n)),
                                             QString(QStringLiteral("628") + QString::number(1000000000LL + i)), double(i % 40)}));
        }
        wait(db->customStatement(QStringLiteral("COMMIT")));
        // Done before any screen exists, as openScreen makes its screens children of this window.
        scope->bind(&window);
        window.resize(1100, 800);
        window.show();
    }
};

Store &store()
{
    // The first caller pays for the seeding, so each benchmark calls this before its loop. A
    // static object would be destroyed after main had ended the QApplication, which a QWidget must
    // not outlive; the bare pointer avoids that.
    static Store *s = new Store; // lives to the end of the run
    return *s;
}

using bench::percentiles;

// The process's resident memory in megabytes, or 0 where /proc cannot be read or has no such line.
// The kernel gives kilobytes: "VmRSS: 204800 kB" loses its label, is split at the space and yields
// 204800 / 1024 = 200.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Made anew each time: the scope keeps a list once read, so each run drops it first.
StockListScreen *openScreen(Store &s)
{
    s.scope->invalidate(stockWindowProvider);
    s.scope->invalidate(stockSummaryProvider);
    // The caller ends the screen with closeScreen; the window as parent would otherwise keep it,
    // and its work, into the next run.
    auto *screen = new StockListScreen(&s.window);
    screen->resize(s.window.size());
    // Needed because a child added to a window already on show stays hidden until it is shown
    // itself.
    screen->show();
    return screen;
}

void closeScreen(StockListScreen *screen)
{
    delete screen;
    // Deferred deletions are sent by name, since processEvents called outside a running event loop
    // does not deliver them. With the remaining events handled after that, the old screen leaves
    // no work to fall into the next run's time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void firstRows(benchmark::State &state)
{
    Store &s = store();
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        // Started before the screen is made, so the time takes in its construction as well as the
        // read, the building of the cells and the paint.
        clock.start();
        StockListScreen *screen = openScreen(s);
        PaintCounter paints;
        // Installed on the viewport, as that is the widget a scroll area paints its contents on.
        screen->grid()->viewport()->installEventFilter(&paints);
        // Data, built cells and a paint must all be there. The wait sleeps until an event comes
        // instead of spinning, which leaves the processor to the database's work.
        while (screen->products().empty() || screen->grid()->builtIndexes().empty() || paints.paints == 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        // The library expects seconds here, while the collected values are milliseconds.
        state.SetIterationTime(elapsed / 1e3);
        rows = size_t(screen->count());
        screen->grid()->viewport()->removeEventFilter(&paints);
        // The figures' read, started once the rows are in, ends before the next run starts.
        while (screen->summaryValues().isEmpty())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        closeScreen(screen);
    }
    // Guards against a fast time from an incomplete list: the run is reported as an error unless
    // the count matches the seeding.
    if (rows != size_t(kProducts))
        state.SkipWithError("the list held another number of products");
    state.counters["rows"] = double(rows);
    state.counters["rss_mb"] = residentMb();
    percentiles(state, std::move(ms));
}

void bareQuery(benchmark::State &state)
{
    store(); // the file, written once
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    // The SQL comes from the repository itself, so this benchmark follows any change to the list's
    // queries.
    const auto reads = StockRepository::listReads({});
    sqlite3_stmt *stmt = nullptr;
    sqlite3_stmt *count = nullptr;
    // Prepared once, outside the times; the persistent flag tells SQLite that the statements will
    // be kept and used many times.
    if (sqlite3_prepare_v3(db, reads.page.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, reads.count.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &count, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<double> ms;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The reset must come before the binding, as SQLite refuses to bind to a statement that
        // has been stepped and not reset.
        sqlite3_reset(stmt);
        sqlite3_bind_int(stmt, 1, kStockPageRows);
        sqlite3_bind_int(stmt, 2, 0);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Each column is read as text, so numbers are converted as well; DoNotOptimize keeps
            // the unused results from being dropped.
            for (int col = 0; col < columns; ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
        }
        sqlite3_reset(count);
        if (sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    // Both statements have to be finalized first, or sqlite3_close would refuse and leave the
    // connection open.
    sqlite3_finalize(stmt);
    sqlite3_finalize(count);
    sqlite3_close(db);
    if (rows != kProducts)
        state.SkipWithError("the query found another number of rows");
    state.counters["rows"] = rows;
    percentiles(state, std::move(ms));
}

// The list's rows through the program's data layer alone: subscribe to the watched query, wait
// for its first rows, drop it. What the screen adds is the rest of firstRows.
void listRead(benchmark::State &state)
{
    Store &s = store();
    auto repo = s.scope->read(stockRepositoryProvider);
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        // The callback writes to done and rows by reference, and done lives for this iteration
        // only, so the subscription has to be closed before the iteration ends.
        auto sub = repo->watchStockWindow({}, kStockPageRows, [&](StockWindow found) {
            rows = size_t(found.count);
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Closed before the clock is read, so the time includes dropping the subscription.
        sub.close();
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    if (rows != size_t(kProducts))
        state.SkipWithError("the query found another number of rows");
    percentiles(state, std::move(ms));
}

void scrollStep(benchmark::State &state)
{
    Store &s = store();
    // One screen serves all the steps, so opening it is not part of the times.
    StockListScreen *screen = openScreen(s);
    // Scrolled once all is read, the figures too.
    while (screen->products().empty() || screen->grid()->builtIndexes().empty() || screen->summaryValues().isEmpty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Clears what is still queued from the opening, so that it does not land in the first step.
    QApplication::processEvents();
    AdaptiveItemGridBase *grid = screen->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    QPixmap canvas(grid->viewport()->size());
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += 80;
        // Back to the top once the end is passed. The 500 steps cover at most 40,000 px, so a
        // longer list never wraps.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        // Delivers the work that the move has posted within the timed step; deferred deletions
        // need the second call, as the first leaves them out.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Paints at once into the pixmap, so the step does not depend on when the event loop would
        // schedule a repaint.
        grid->viewport()->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    // The number of cells the grid holds after the last step, to be set against the 100,000
    // products.
    state.counters["built"] = double(grid->builtIndexes().size());
    percentiles(state, std::move(ms));
    closeScreen(screen);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication, which picks its platform plugin when constructed; it
    // replaces any value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Manual time makes the library use the values given to SetIterationTime, so seeding, checks
    // and closing between the clock readings stay out. With 20 runs the 99th percentile lies close
    // to the slowest one; scrollStep's 500 give it more weight.
    benchmark::RegisterBenchmark("bareQuery", bareQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("listRead", listRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("firstRows", firstRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(500);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
