// The order list screen scrolling over 100,000 orders (300,000 lines), offscreen, in each view
// mode (in kanban its longest column); VELMORA_BENCH_ORDERS sets another number of orders (10010:
// a shop's year at the counter). One iteration is one
// frame: the scroll bar moved, the cards that came into view built, and the posted events handled,
// which include the deletions and the window's own repaint (the frames counted in "painted" are
// the ones whose viewport was drawn). The cards' figures (line count, profit, first product)
// arrive from the database thread afterwards and are drained between frames. The counters give
// the 50th and 99th percentile of a frame in ms, against a 16 ms frame, and stall_max_ms the
// longest the event loop was held over the whole run, the cards built again with their figures
// between frames included.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/orders/providers/orders_view_mode.h"
#include "features/orders/ui/screens/order_list_screen.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"
#include "support/ui_stall.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

const int kOrders = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VELMORA_BENCH_ORDERS", &ok);
    return ok && n > 0 ? n : 100'000;
}();
constexpr int kLinesPerOrder = 3;
constexpr int kCustomers = 5'000;
constexpr int kProducts = 10'000;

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

struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    OrderListScreen *screen = nullptr;

    Shop()
    {
        auto db = scope->read(appDatabaseProvider);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        wait(db->customStatement(series + QStringLiteral("INSERT INTO contacts (id, name, is_customer) "
                                                         "SELECT printf('c-%05d', i), printf('Customer %05d', i), 1 FROM n"),
                                 {qint64(kCustomers)}));
        wait(db->customStatement(series + QStringLiteral("INSERT INTO products (id, name, selling_price) "
                                                         "SELECT printf('p-%05d', i), printf('Product %05d', i), 1 FROM n"),
                                 {qint64(kProducts)}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO orders (id, server_id, order_amount, order_status, customer_id, payment_method, "
                                    "created_at) SELECT printf('o-%06d', i), CASE WHEN i % 3 = 0 THEN NULL ELSE i END, "
                                    "(i % 997) / 10.0 + 1, CASE i % 4 WHEN 0 THEN 'pending' WHEN 1 THEN 'confirmed' "
                                    "ELSE 'completed' END, printf('c-%05d', (i * 7) % ?), 'cash', ? - i * 20 FROM n"),
            {qint64(kOrders), qint64(kCustomers), now}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, "
                                    "purchase_price) SELECT printf('l-%07d', i), printf('o-%06d', i / ?), "
                                    "printf('p-%05d', (i * 7919) % ?), printf('Product %05d', (i * 7919) % ?), 1, 2, 1 FROM n"),
            {qint64(kOrders * kLinesPerOrder), qint64(kLinesPerOrder), qint64(kProducts), qint64(kProducts)}));
        scope->bind(window.get());
        window->resize(1280, 800);
        screen = new OrderListScreen(window.get());
        screen->resize(window->size());
        window->show();
        while (screen->orders().size() < size_t(kOrders) || !screen->body())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~Shop()
    {
        window.reset();
        drain();
        wait(scope->read(appDatabaseProvider)->close());
        scope->disposeAll();
    }
};

std::unique_ptr<Shop> g_shop;

AdaptiveItemGridBase *showMode(OrdersViewMode mode)
{
    Shop &shop = *g_shop;
    wait(shop.scope->notifier(ordersViewModeProvider)->setMode(mode));
    // In kanban the longest column scrolls: "completed", the first, holds half of the orders.
    const auto grid = [&shop, mode]() -> AdaptiveItemGridBase * {
        _OrdersBodyByViewMode *body = shop.screen->body();
        if (!body || body->mode() != mode)
            return nullptr;
        if (mode != OrdersViewMode::kanban)
            return body->grid();
        const QList<_KanbanColumn *> columns = body->kanbanColumns();
        return columns.isEmpty() ? nullptr : columns.front()->findChild<AdaptiveItemGridBase *>();
    };
    while (!grid())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    drain();
    return grid();
}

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

void percentiles(benchmark::State &state, const std::string &name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[name + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[name + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void scroll(benchmark::State &state, bool page)
{
    AdaptiveItemGridBase *grid = showMode(static_cast<OrdersViewMode>(state.range(0)));
    QScrollBar *bar = grid->verticalScrollBar();
    const int step = page ? grid->viewport()->height() : 80;
    PaintCounter paints;
    grid->viewport()->installEventFilter(&paints);
    std::vector<double> frames;
    QElapsedTimer clock;
    int value = 0, painted = 0;
    bench::StallMeter stalls;
    stalls.start();
    for (auto _ : state) {
        value += step;
        if (value > bar->maximum())
            value = 0;
        const int before = paints.paints;
        clock.start();
        bar->setValue(value);
        drain();
        frames.push_back(clock.nsecsElapsed() / 1e6);
        painted += paints.paints > before ? 1 : 0;
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    stalls.stop();
    grid->viewport()->removeEventFilter(&paints);
    percentiles(state, "frame", std::move(frames));
    state.counters["stall_max_ms"] = stalls.longestMs();
    state.counters["orders"] = kOrders;
    bench::reportLoad(state);
    state.counters["painted"] = double(painted);
    state.counters["built"] = double(grid->builtIndexes().size());
}

void scrollStep(benchmark::State &state)
{
    scroll(state, false);
}
void pageDown(benchmark::State &state)
{
    scroll(state, true);
}

void modes(benchmark::internal::Benchmark *b)
{
    b->ArgName("mode");
    for (auto m : {OrdersViewMode::list, OrdersViewMode::grid2, OrdersViewMode::grid3, OrdersViewMode::kanban, OrdersViewMode::compact})
        b->Arg(static_cast<int>(m));
    b->Unit(benchmark::kMillisecond)->Iterations(300);
}

} // namespace

BENCHMARK(scrollStep)->Apply(modes);
BENCHMARK(pageDown)->Apply(modes);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_shop = std::make_unique<Shop>();
    benchmark::RunSpecifiedBenchmarks();
    g_shop.reset();
    benchmark::Shutdown();
    return 0;
}
