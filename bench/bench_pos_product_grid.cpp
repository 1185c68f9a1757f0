// The sale screen's product grid over a big shop's catalogue (390,000 active products in 40
// categories, or VELMORA_BENCH_PRODUCTS of them), offscreen at 1280 x 800, as the cashier meets it:
//
// - clearedSearch: the search field cleared after a narrow search, until the grid has painted the
//   first cards of the whole catalogue (first_rows_ms), beside the bare SQL of the same count and
//   first page on a connection of its own (bare_ms), taken in turns;
// - scrollStep: one wheel step (a third of a card) down the list; a frame is the scroll, the layout
//   and the paint of the viewport (p50_ms, p99_ms), and a card whose page is still being read is
//   drawn empty and painted again once it arrives (refill_ms, the time until every card in view is
//   painted with its product);
// - jump: the scroll bar dragged anywhere in the list, the same figures; bare_ms is the bare read
//   of the page there;
// - categoryChosen: a category chip with its subcategories (three categories, 29,250 products at
//   390,000), until its first cards are painted.
//
// Every benchmark reports rss_mb, the process's resident memory once it has run: the grid holds a
// few pages of products, never the catalogue.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "features/pos/ui/screens/pos_screen.h"
#include "features/pos/ui/widgets/category_tabs.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text_controller.h"
#include "support/percentiles.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

int productCount()
{
    const int asked = qEnvironmentVariableIntValue("VELMORA_BENCH_PRODUCTS");
    return asked > 0 ? asked : 390'000;
}

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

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

// Counts the paints of the grid's viewport and times each (the paint handed on from here).
class PaintCounter : public QObject {
public:
    int paints = 0;
    double lastPaintMs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || _inside)
            return QObject::eventFilter(watched, event);
        ++paints;
        _inside = true;
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(watched, event);
        lastPaintMs = timer.nsecsElapsed() / 1e6;
        _inside = false;
        return true;
    }

private:
    bool _inside = false;
};

struct Counter {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    QWidget window;
    PosScreen *screen = nullptr;
    PaintCounter paints;
    int products = productCount();

    Counter()
    {
        auto db = scope->read(appDatabaseProvider);
        // Ten top categories with three children each; the names' first word changes fastest, so
        // one name's products lie apart in the file, as a shop's do after years of buying.
        wait(db->customStatement(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
            "INSERT INTO categories (id, name, parent_id) SELECT 'c-' || i, 'Category ' || i, "
            "CASE WHEN i < 10 THEN NULL ELSE 'c-' || (i % 10) END FROM n")));
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO products (id, name, name_ar, code, selling_price, quantity, category_id) "
                           "SELECT 'p-' || i, 'W' || (i % 100) || ' Thing' || ((i / 100) % 100) || ' ' || i, "
                           "'منتج ' || i, '628' || (1000000000 + i), 10, 5, 'c-' || ((i * 7) % 40) FROM n"),
            {qint64(products - 1)}));
        scope->bind(&window);
        window.resize(1280, 800);
        screen = new PosScreen(&window);
        screen->resize(window.size());
        window.show();
        view()->viewport()->installEventFilter(&paints);
        waitFor([&] { return grid()->count() == products && held(0); });
    }
    ProductGrid *grid() const { return screen->productGrid(); }
    QAbstractItemView *view() const { return grid()->view(); }
    bool held(int row) const { return !grid()->priceLine(row).isEmpty(); }
    template <typename Done> void waitFor(Done done)
    {
        while (!done())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Every row in view holds its product and has been painted since.
    void waitForFilledView()
    {
        for (;;) {
            bool filled = true;
            for (int row : rowsInView())
                filled = filled && held(row);
            if (filled)
                break;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The repaint the arrival asked for.
        QApplication::processEvents();
    }
    std::vector<int> rowsInView() const
    {
        std::vector<int> rows;
        const QRect area = view()->viewport()->rect();
        const QModelIndex first = view()->indexAt(area.topLeft() + QPoint(12, 12));
        if (!first.isValid())
            return rows;
        for (int row = first.row(); row < grid()->count(); ++row) {
            const QRect cell = view()->visualRect(view()->model()->index(row, 0));
            if (cell.top() > area.bottom())
                break;
            if (cell.intersects(area))
                rows.push_back(row);
        }
        return rows;
    }
    // One frame of a scroll: the scroll itself (the layout moved) and the paint of the viewport
    // that follows it.
    double frame(QScrollBar *bar, int value)
    {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        const double scrolled = timer.nsecsElapsed() / 1e6;
        const int before = paints.paints;
        while (paints.paints == before)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return scrolled + paints.lastPaintMs;
    }
};

Counter &counter()
{
    static Counter *c = new Counter; // lives to the end of the run
    return *c;
}

// The same reads on a connection of their own: the count and a page of the list.
class BarePage {
public:
    explicit BarePage(const PosProductQuery &query)
    {
        if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the catalogue");
        const auto reads = PosRepository::pageReads(query);
        _page = prepare(reads.page.sql);
        _count = prepare(reads.count.sql);
        for (const auto &a : reads.page.args)
            _args.push_back(a.text().toUtf8());
    }
    ~BarePage()
    {
        sqlite3_finalize(_page);
        sqlite3_finalize(_count);
        sqlite3_close(_db);
    }
    BarePage(const BarePage &) = delete;
    BarePage &operator=(const BarePage &) = delete;

    int count() { return int(run(_count, -1, 0)); }
    // The rows of the page, every column read as the program's rows are.
    int page(int offset, int limit) { return int(run(_page, offset, limit)); }

private:
    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(_db));
        return stmt;
    }
    qint64 run(sqlite3_stmt *stmt, int offset, int limit)
    {
        sqlite3_reset(stmt);
        int at = 1;
        for (const QByteArray &a : _args)
            sqlite3_bind_text(stmt, at++, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        if (offset >= 0) {
            sqlite3_bind_int(stmt, at++, limit);
            sqlite3_bind_int(stmt, at++, offset);
        }
        qint64 rows = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int col = 0; col < columns; ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
            rows = offset >= 0 ? rows + 1 : sqlite3_column_int64(stmt, 0);
        }
        return rows;
    }

    sqlite3 *_db = nullptr;
    sqlite3_stmt *_page = nullptr;
    sqlite3_stmt *_count = nullptr;
    std::vector<QByteArray> _args;
};

void clearedSearch(benchmark::State &state)
{
    Counter &c = counter();
    VSearchBar *search = c.screen->searchBar();
    BarePage bare{PosProductQuery{}};
    std::vector<double> ms, bareMs;
    for (auto _ : state) {
        state.PauseTiming();
        search->controller()->setText(QStringLiteral("W7 Thing3 1"));
        c.waitFor([&] { return c.grid()->count() > 0 && c.grid()->count() < 1000; });
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const int paintsBefore = c.paints.paints;
        search->clear();
        c.waitFor([&] { return c.grid()->count() == c.products && c.held(0) && c.paints.paints > paintsBefore; });
        ms.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        timer.start();
        const int rows = bare.count();
        bare.page(0, kPosProductPageRows);
        bareMs.push_back(timer.nsecsElapsed() / 1e6);
        if (rows != c.products)
            state.SkipWithError("the bare count differs");
        state.ResumeTiming();
    }
    velmora::bench::percentiles(state, ms);
    std::sort(bareMs.begin(), bareMs.end());
    state.counters["bare_ms"] = bareMs[bareMs.size() / 2];
    state.counters["rss_mb"] = residentMb();
}

// Frames of a scroll: the first one, and the time until the cards in view are all filled.
void scrollBy(benchmark::State &state, bool jump)
{
    Counter &c = counter();
    QScrollBar *bar = c.view()->verticalScrollBar();
    BarePage bare{PosProductQuery{}};
    const int cell = c.view()->visualRect(c.view()->model()->index(0, 0)).height();
    const int columns = c.grid()->columns();
    std::vector<double> frames, refills, bareMs;
    quint64 seed = 7919;
    int value = 0;
    for (auto _ : state) {
        if (jump) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            value = int((seed >> 33) % quint64(bar->maximum() + 1));
        } else {
            value += std::max(1, cell / 3);
            if (value > bar->maximum())
                value = 0;
        }
        QElapsedTimer timer;
        timer.start();
        frames.push_back(c.frame(bar, value));
        c.waitForFilledView();
        refills.push_back(timer.nsecsElapsed() / 1e6);
        if (jump) {
            state.PauseTiming();
            const int row = value / std::max(1, cell) * columns;
            timer.start();
            bare.page(row / kPosProductPageRows * kPosProductPageRows, kPosProductPageRows);
            bareMs.push_back(timer.nsecsElapsed() / 1e6);
            state.ResumeTiming();
        }
    }
    velmora::bench::percentiles(state, frames);
    std::sort(refills.begin(), refills.end());
    state.counters["refill_p50_ms"] = refills[refills.size() / 2];
    state.counters["refill_p99_ms"] = refills[std::min(refills.size() - 1, refills.size() * 99 / 100)];
    if (!bareMs.empty()) {
        std::sort(bareMs.begin(), bareMs.end());
        state.counters["bare_ms"] = bareMs[bareMs.size() / 2];
    }
    state.counters["rss_mb"] = residentMb();
}

void scrollStep(benchmark::State &state)
{
    scrollBy(state, false);
}

void jump(benchmark::State &state)
{
    scrollBy(state, true);
}

void categoryChosen(benchmark::State &state)
{
    Counter &c = counter();
    c.waitFor([&] { return c.scope->read(posCategoriesProvider).hasData(); });
    auto category = c.scope->notifier(selectedCategoryProvider);
    c.view()->scrollToTop();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        category->set(std::nullopt);
        c.waitFor([&] { return c.grid()->count() == c.products && c.held(0); });
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const int paintsBefore = c.paints.paints;
        category->set(QStringLiteral("c-3"));
        c.waitFor([&] { return c.grid()->count() < c.products && c.held(0) && c.paints.paints > paintsBefore; });
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    velmora::bench::percentiles(state, ms);
    state.counters["rows"] = c.grid()->count();
    state.counters["rss_mb"] = residentMb();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("clearedSearch", clearedSearch)->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::RegisterBenchmark("jump", jump)->Unit(benchmark::kMillisecond)->Iterations(60);
    benchmark::RegisterBenchmark("categoryChosen", categoryChosen)->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
