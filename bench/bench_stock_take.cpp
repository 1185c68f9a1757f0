// Stock takes over a large catalogue. fullStockTake: a stock take of every one of 100,000 active
// products made through the store (its row, its lines and its queue entry in one transaction);
// bareInsertSelect: the same lines written bare by one INSERT … SELECT in a transaction of its
// own, the side the store is held against. countFilter: one keystroke of the count screen's
// search over 10,000 lines, the list narrowed, laid out and its viewport painted, as a frame. The
// counters p50_ms and p99_ms are the median and the 99th percentile of the single runs.
// countOpen: the count screen over the same 10,000 lines, from building it to its first painted
// cards (first_rows_ms), then 300 ms idle, with the longest stall of the event loop (stall_ms);
// countTyping: counts typed into five cards a key every 100 ms (and in bursts of no pause), every
// key stored and each line given back, with the longest stall while typing and whether every
// line ends with exactly what was typed (kept, 1 when all did). The bare side of both is
// bareCountRead, the lines read bare as the watch reads them after every key.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/ui/screens/stock_take_count_screen.h"
#include "support/test_environment.h"

#include "shared/widgets/v_text_field.h"
#include "support/bare_sqlite.h"
#include "support/percentiles.h"
#include "support/ui_stall.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

constexpr int kProducts = 100'000;
constexpr int kCountLines = 10'000;

// The store's own line statement for products without variants, with a random UUID per line.
constexpr const char *kBareLinesSql =
    "INSERT INTO stock_take_items (id, stock_take_id, product_id, variant_id, product_name, system_quantity, "
    "counted_quantity, variance, synced, counted_at) SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) "
    "|| '-4' || substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (abs(random()) % 4), 1) "
    "|| substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))), 'bare', p.id, NULL, p.name, "
    "coalesce(p.quantity, 0.0), 0.0, 0.0 - coalesce(p.quantity, 0.0), 0, NULL FROM products p "
    "WHERE p.active = 1 AND coalesce(p.has_variants, 0) = 0";

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

using bench::percentiles;

struct Store {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    QWidget window;
    QString countId; // a stock take of kCountLines lines, for the count screen

    Store()
    {
        auto db = scope->read(appDatabaseProvider);
        wait(db->customStatement(QStringLiteral("BEGIN")));
        for (int i = 0; i < kProducts; ++i) {
            const int n = int((qint64(i) * 7919) % kProducts);
            wait(db->customStatement(QStringLiteral("INSERT INTO products (id, name, code, selling_price, quantity, category_id) "
                                                    "VALUES (?, ?, ?, 10, ?, ?)"),
                                     SqlArgs{QString(QStringLiteral("p-") + QString::number(i)),
                                             QString(QStringLiteral("Product ") + QString::number(n)),
                                             QString(QStringLiteral("628") + QString::number(1000000000LL + i)), double(i % 40),
                                             // A tenth of the catalogue in one category: the count screen's stock take.
                                             QString(i % 10 == 0 ? QStringLiteral("c-count") : QStringLiteral("c-rest"))}));
        }
        wait(db->customStatement(QStringLiteral("COMMIT")));
        countId = wait(scope->read(stockTakeRepositoryProvider)
                           ->create(QDateTime::currentDateTime(), std::nullopt, QStringLiteral("ST-COUNT"),
                                    QStringLiteral("category"), QStringLiteral("c-count"), std::nullopt));
        scope->bind(&window);
        window.resize(1100, 800);
        window.show();
    }
};

Store &store()
{
    static Store *s = new Store; // lives to the end of the run, past the application
    return *s;
}

// Leaves only the count screen's stock take, so every run writes into the same tables.
void dropOthers(Store &s)
{
    auto db = s.scope->read(appDatabaseProvider);
    wait(db->customStatement(QStringLiteral("DELETE FROM stock_take_items WHERE stock_take_id <> ?"), {s.countId}));
    wait(db->customStatement(QStringLiteral("DELETE FROM stock_takes WHERE id <> ?"), {s.countId}));
    wait(db->customStatement(QStringLiteral("DELETE FROM sync_queue")));
}

void fullStockTake(benchmark::State &state)
{
    Store &s = store();
    auto repo = s.scope->read(stockTakeRepositoryProvider);
    std::vector<double> ms;
    for (auto _ : state) {
        dropOthers(s);
        QElapsedTimer clock;
        clock.start();
        const QString id = wait(repo->create(QDateTime::currentDateTime(), std::nullopt, QStringLiteral("ST-BENCH"),
                                             QStringLiteral("full"), std::nullopt, std::nullopt));
        const double elapsed = clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(id);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    const auto rows = wait(s.scope->read(appDatabaseProvider)
                               ->customSelect(QStringLiteral("SELECT count(*) FROM stock_take_items WHERE stock_take_id <> ?"),
                                              {s.countId})
                               .get());
    if (rows.empty() || rows.front().at(0).integer() != kProducts)
        state.SkipWithError("the stock take held another number of lines");
    percentiles(state, std::move(ms));
}

void bareInsertSelect(benchmark::State &state)
{
    Store &s = store();
    std::vector<double> ms;
    for (auto _ : state) {
        dropOthers(s);
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the store");
        sqlite3_busy_timeout(db, 5000);
        QElapsedTimer clock;
        clock.start();
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(db, kBareLinesSql, nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        const double elapsed = clock.nsecsElapsed() / 1e6;
        const int lines = sqlite3_changes(db);
        sqlite3_close(db);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        state.counters["lines"] = lines;
    }
    percentiles(state, std::move(ms));
}

void countFilter(benchmark::State &state)
{
    Store &s = store();
    dropOthers(s);
    auto *screen = new StockTakeCountScreen(s.countId, &s.window);
    screen->resize(s.window.size());
    screen->show();
    while (screen->lineList() == nullptr || screen->cards().isEmpty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    // A keystroke repaints the list; the rest of the screen stays as it was.
    QWidget *list = screen->lineList()->viewport();
    QPixmap canvas(list->size());
    // A shopper's typing and deleting: each query finds another share of the lines.
    const QStringList queries{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("product 1"), QStringLiteral("product 12"),
                              QStringLiteral("product 123"), QStringLiteral("product 12"), QStringLiteral("product 1"), QString()};
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        screen->setQuery(queries[step++ % queries.size()]);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    state.counters["lines"] = screen->lineList()->lineCount();
    percentiles(state, std::move(ms));
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void countOpen(benchmark::State &state)
{
    Store &s = store();
    dropOthers(s);
    std::vector<double> firstRows, stalls;
    for (auto _ : state) {
        bench::StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        auto *screen = new StockTakeCountScreen(s.countId, &s.window);
        screen->resize(s.window.size());
        screen->show();
        bench::PaintCounter paints(screen->lineList()->viewport());
        bench::waitUntil([&] { return !screen->cards().isEmpty() && paints.paints > 0; });
        const double elapsed = clock.nsecsElapsed() / 1e6;
        firstRows.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        bench::idleFor(300);
        meter.stop();
        stalls.push_back(meter.longestMs());
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(firstRows.begin(), firstRows.end());
    std::sort(stalls.begin(), stalls.end());
    state.counters["first_rows_p50_ms"] = firstRows[firstRows.size() / 2];
    state.counters["stall_max_ms"] = stalls.back();
    bench::reportLoad(state);
}

void countTyping(benchmark::State &state)
{
    Store &s = store();
    dropOthers(s);
    const int pauseMs = int(state.range(0));
    auto db = s.scope->read(appDatabaseProvider);
    const QStringList counts{QStringLiteral("98765"), QStringLiteral("12"), QStringLiteral("4321"), QStringLiteral("100"),
                             QStringLiteral("7")};
    std::vector<double> stalls;
    int kept = 1;
    for (auto _ : state) {
        wait(db->customStatement(QStringLiteral("UPDATE stock_take_items SET counted_quantity = 0, counted_at = NULL"), {}));
        auto *screen = new StockTakeCountScreen(s.countId, &s.window);
        screen->resize(s.window.size());
        screen->show();
        bench::waitUntil([&] { return screen->cards().size() >= counts.size(); });
        bench::idleFor(200);
        std::vector<QString> ids;
        bench::StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < counts.size(); ++i) {
            CountItemCard *card = screen->cards()[i];
            ids.push_back(card->line().id);
            auto *edit = qobject_cast<QLineEdit *>(card->countField()->editor());
            edit->setFocus();
            edit->selectAll();
            for (const QChar digit : counts[i]) {
                QTest::keyClick(edit, digit.toLatin1());
                if (pauseMs > 0)
                    bench::idleFor(pauseMs);
            }
        }
        // Every line given back with its count.
        const bool settled = bench::waitUntil([&] { return screen->progressText().startsWith(QStringLiteral("5/")); }, 60'000);
        bench::idleFor(300);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        meter.stop();
        stalls.push_back(meter.longestMs());
        for (int i = 0; i < counts.size(); ++i) {
            const auto rows = wait(db->customSelect(QStringLiteral("SELECT counted_quantity FROM stock_take_items WHERE id = ?"),
                                                    {ids[size_t(i)]})
                                       .get());
            const bool stored = !rows.empty() && rows.front().at(0).real() == counts[i].toDouble();
            if (!settled || !stored || screen->cards()[i]->countField()->text() != counts[i])
                kept = 0;
        }
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["stall_p50_ms"] = stalls[stalls.size() / 2];
    state.counters["stall_max_ms"] = stalls.back();
    state.counters["kept"] = kept;
    state.counters["lines"] = kCountLines;
    bench::reportLoad(state);
}

// The count screen's lines as the watch reads them after each key, bare.
void bareCountRead(benchmark::State &state)
{
    Store &s = store();
    dropOthers(s);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    std::vector<double> ms;
    int rows = 0;
    {
        bench::Statement lines(db, "SELECT * FROM stock_take_items WHERE stock_take_id = ? ORDER BY product_name ASC");
        for (auto _ : state) {
            QElapsedTimer clock;
            clock.start();
            lines.text(1, s.countId);
            rows = 0;
            while (lines.step()) {
                for (int c = 0; c < sqlite3_column_count(lines.s); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(lines.s, c));
                ++rows;
            }
            const double elapsed = clock.nsecsElapsed() / 1e6;
            ms.push_back(elapsed);
            state.SetIterationTime(elapsed / 1e3);
        }
    }
    sqlite3_close(db);
    state.counters["lines"] = rows;
    percentiles(state, std::move(ms));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("bareInsertSelect", bareInsertSelect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    benchmark::RegisterBenchmark("fullStockTake", fullStockTake)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    benchmark::RegisterBenchmark("countFilter", countFilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
    benchmark::RegisterBenchmark("bareCountRead", bareCountRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
    benchmark::RegisterBenchmark("countOpen", countOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    benchmark::RegisterBenchmark("countTyping", countTyping)
        ->ArgName("pause_ms")
        ->Arg(100)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
