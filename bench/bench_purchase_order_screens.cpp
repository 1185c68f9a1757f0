// The purchase order screens over large books, offscreen:
//
// - The order list scrolling over 100,000 orders of 2,000 suppliers in each view mode. One
//   iteration is one frame: the scroll bar moved, the cards that came into view built (each starts
//   reading its supplier's name), and the posted events handled. Beside it, the bare side: the
//   same grid over the same orders with a plain label per card and no name read. The counters give
//   the 50th and 99th percentile of a frame in ms (against a 16 ms frame) and the cards built, so
//   the names read are those of the cards in view only.
// - The line sheet's product search over 100,000 products: one iteration types a new search and
//   waits until the sheet lists its answer. Beside it, the bare side: the catalogue's own live
//   search (the store alone, no sheet). p50 and p99 in ms.
//
// Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/products/data/product_repository.h"
#include "features/purchase/ui/screens/purchase_order_list_screen.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int kOrders = 100'000;
constexpr int kSuppliers = 2'000;
constexpr int kProducts = 100'000;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
void wait(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void percentiles(benchmark::State &state, const std::string &name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[name + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[name + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

struct Book {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PurchaseOrderListScreen *screen = nullptr;
    AdaptiveItemGrid<PurchaseOrder> *bare = nullptr;

    Book()
    {
        auto db = scope->read(appDatabaseProvider);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        wait(db->customStatement(series + QStringLiteral("INSERT INTO contacts (id, name, is_supplier) "
                                                         "SELECT printf('s-%05d', i), printf('Supplier %05d', i), 1 FROM n"),
                                 {qint64(kSuppliers)}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount) "
                                    "SELECT printf('po-%06d', i), printf('PO-%06d', i), printf('s-%05d', (i * 7) % ?), "
                                    "CASE i % 5 WHEN 0 THEN 'draft' WHEN 1 THEN 'approved' WHEN 2 THEN 'received' "
                                    "WHEN 3 THEN 'partial' ELSE 'cancelled' END, ? - i * 60, (i % 997) * 3.25 FROM n"),
            {qint64(kOrders), qint64(kSuppliers), now}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO products (id, name, code, selling_price, purchase_price, quantity) "
                                    "SELECT printf('p-%06d', i), printf('Product %06d', i), printf('C-%06d', i), 2, 1.5, i % 40 FROM n"),
            {qint64(kProducts)}));
        scope->bind(window.get());
        window->resize(1280, 800);
        screen = new PurchaseOrderListScreen(window.get());
        screen->resize(window->size());
        window->show();
        while (screen->orders().size() < size_t(kOrders))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        drain();
    }
    ~Book()
    {
        window.reset();
        drain();
        wait(scope->read(appDatabaseProvider)->close());
        scope->disposeAll();
    }
};

std::unique_ptr<Book> g_book;

void setMode(const QString &key, ListViewMode mode)
{
    ListViewModeAction action(key);
    action.choose(mode);
    drain();
}

void scrollGrid(benchmark::State &state, AdaptiveItemGridBase *grid)
{
    QScrollBar *bar = grid->verticalScrollBar();
    std::vector<double> frames;
    QElapsedTimer clock;
    int value = 0;
    for (auto _ : state) {
        value += 80;
        if (value > bar->maximum())
            value = 0;
        clock.start();
        bar->setValue(value);
        drain();
        frames.push_back(clock.nsecsElapsed() / 1e6);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    percentiles(state, "frame", std::move(frames));
    state.counters["built"] = double(grid->builtIndexes().size());
}

void orderListScroll(benchmark::State &state)
{
    const auto mode = static_cast<ListViewMode>(state.range(0));
    setMode(PurchaseOrderListScreen::screenKey, mode);
    scrollGrid(state, g_book->screen->grid());
}

// The same grid, the same orders, a plain label per card and no name to read.
void bareGridScroll(benchmark::State &state)
{
    Book &book = *g_book;
    const auto mode = static_cast<ListViewMode>(state.range(0));
    if (!book.bare) {
        book.bare = new AdaptiveItemGrid<PurchaseOrder>(
            QStringLiteral("bench_bare_orders"), book.screen->orders(),
            [](const PurchaseOrder &order, QWidget *parent) -> QWidget * { return new QLabel(order.poNumber, parent); },
            QMarginsF(16, 4, 16, 8), std::nullopt, book.window.get());
        book.bare->resize(book.window->size());
        book.bare->show();
        book.screen->hide();
        drain();
    }
    setMode(QStringLiteral("bench_bare_orders"), mode);
    scrollGrid(state, book.bare);
    book.bare->hide();
    book.screen->show();
    drain();
}

const QStringList kSearches = {QStringLiteral("Product 0123"), QStringLiteral("C-0456"), QStringLiteral("9999"),
                               QStringLiteral("Product 07"), QStringLiteral("nothing like it")};

QString searchOf(int i)
{
    return kSearches[i % kSearches.size()] + QString::number(i % 7);
}

void sheetProductSearch(benchmark::State &state)
{
    Book &book = *g_book;
    auto *sheet = new PoItemSheet(book.scope->read(productRepositoryProvider), std::nullopt, std::nullopt, false, book.window.get());
    sheet->resize(640, 680);
    sheet->show();
    while (!sheet->hasProducts())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<double> answers;
    QElapsedTimer clock;
    int i = 0;
    for (auto _ : state) {
        const QString search = searchOf(i++);
        clock.start();
        sheet->_setSearch(search);
        while (sheet->listedSearch() != search)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        drain();
        answers.push_back(clock.nsecsElapsed() / 1e6);
    }
    percentiles(state, "answer", std::move(answers));
    delete sheet;
    drain();
}

// The catalogue's live search alone: from the watch to its first list.
void bareProductSearch(benchmark::State &state)
{
    std::shared_ptr<ProductRepository> products = g_book->scope->read(productRepositoryProvider);
    std::vector<double> answers;
    QElapsedTimer clock;
    int i = 0;
    for (auto _ : state) {
        const QString search = searchOf(i++);
        bool done = false;
        clock.start();
        WatchSubscription watch = products->watchAll(search, [&](std::vector<Product> rows) {
            benchmark::DoNotOptimize(rows.data());
            done = true;
        }, [&](std::exception_ptr) { done = true; });
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        answers.push_back(clock.nsecsElapsed() / 1e6);
        watch.close();
    }
    percentiles(state, "answer", std::move(answers));
}

void modes(benchmark::internal::Benchmark *b)
{
    b->ArgName("mode");
    for (auto m : {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact})
        b->Arg(static_cast<int>(m));
    b->Unit(benchmark::kMillisecond)->Iterations(300);
}

} // namespace

BENCHMARK(orderListScroll)->Apply(modes);
BENCHMARK(bareGridScroll)->Apply(modes);
BENCHMARK(sheetProductSearch)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(bareProductSearch)->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_book = std::make_unique<Book>();
    benchmark::RunSpecifiedBenchmarks();
    g_book.reset();
    benchmark::Shutdown();
    return 0;
}
