// The figures an order card reads at a busy shop's size (100,000 orders, 300,000 lines): the three
// figures of one visible card (its profit, item count and first product, each read from the
// order's lines through its provider, all three asked for at once as the card does) beside one
// bare indexed SELECT of the same order's lines through the same database thread; and the pending
// count of the phone bar's badge, first delivered and delivered again after a new pending order,
// beside the bare count. Each iteration takes an order no card has read yet. Times are wall-clock
// per call, since the reads run on the database thread; compare figures to the bare read of the
// same run (ratio_to_bare). Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/orders/data/order_repository.h"
#include "features/orders/providers/order_providers.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>

using namespace velmora;

namespace {

constexpr int kOrders = 100'000;
constexpr int kLinesPerOrder = 3;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
void wait(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    int next = 0;

    Shop()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) SELECT printf('o-%06d', i), "
                                    "(i % 997) / 10.0 + 1, CASE i % 4 WHEN 0 THEN 'pending' WHEN 1 THEN 'confirmed' "
                                    "ELSE 'completed' END, ? - i * 20 FROM n"),
            {qint64(kOrders), now}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, "
                                    "purchase_price, discount) SELECT printf('l-%07d', i), printf('o-%06d', i / ?), 'p', "
                                    "printf('Product %05d', i % 10000), 1 + i % 3, 2.5, 1, 0.5 FROM n"),
            {qint64(kOrders * kLinesPerOrder), qint64(kLinesPerOrder)}));
    }
    ~Shop()
    {
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
    QString nextOrder() { return QString::asprintf("o-%06d", (next++ * 7919) % kOrders); }
};

std::unique_ptr<Shop> g_shop;

QCoro::Task<void> threeFigures(ProviderScope *scope, QString id)
{
    QFuture<Money> profit = scope->read(_orderProfitProvider(id));
    QFuture<double> count = scope->read(orderItemCountProvider(id));
    QFuture<std::optional<QString>> first = scope->read(_firstProductProvider(id));
    co_await profit;
    co_await count;
    co_await first;
}

void cardFigures(benchmark::State &state)
{
    Shop &shop = *g_shop;
    for (auto _ : state)
        wait(threeFigures(shop.scope.get(), shop.nextOrder()));
    QCoreApplication::processEvents(); // lets the figures no card watches go
}

// The same read without the providers, to tell their cost from the query's.
void cardFiguresRead(benchmark::State &state)
{
    Shop &shop = *g_shop;
    auto orders = shop.scope->read(orderRepositoryProvider);
    double items = 0;
    for (auto _ : state)
        items = wait(orders->getCardFigures(shop.nextOrder())).itemCount;
    state.counters["items"] = items;
}

void bareLineSelect(benchmark::State &state)
{
    Shop &shop = *g_shop;
    size_t lines = 0;
    for (auto _ : state) {
        auto query = shop.db->customSelect(QStringLiteral("SELECT * FROM order_items WHERE order_id = ?"), {shop.nextOrder()});
        lines = wait(query.get()).size();
    }
    state.counters["lines"] = double(lines);
}

// The live count as the badge gets it: first delivery, then again after a new pending order.
void pendingCountFirst(benchmark::State &state)
{
    Shop &shop = *g_shop;
    int count = 0;
    for (auto _ : state) {
        QEventLoop loop;
        WatchSubscription watch = watchPendingOrderCount(shop.db, [&](int n) {
            count = n;
            loop.quit();
        });
        loop.exec();
    }
    state.counters["pending"] = count;
}

void pendingCountAfterInsert(benchmark::State &state)
{
    Shop &shop = *g_shop;
    int count = -1;
    QEventLoop *waiting = nullptr;
    WatchSubscription watch = watchPendingOrderCount(shop.db, [&](int n) {
        count = n;
        if (waiting)
            waiting->quit();
    });
    while (count < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int n = 0;
    for (auto _ : state) {
        const int before = count;
        QEventLoop loop;
        waiting = &loop;
        const QString id = QStringLiteral("new-") + QString::number(n++);
        wait(shop.db->customUpdate(QStringLiteral("INSERT INTO orders (id, order_amount, order_status) VALUES (?, 1, 'pending')"),
                                   {id}, TableSet{QStringLiteral("orders")}));
        if (count == before)
            loop.exec();
        waiting = nullptr;
    }
    state.counters["pending"] = count;
    wait(shop.db->customUpdate(QStringLiteral("DELETE FROM orders WHERE id LIKE 'new-%'"), {}, TableSet{QStringLiteral("orders")}));
}

void bareInsertThenCount(benchmark::State &state)
{
    Shop &shop = *g_shop;
    qint64 count = 0;
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bare-") + QString::number(n++);
        wait(shop.db->customStatement(QStringLiteral("INSERT INTO orders (id, order_amount, order_status) VALUES (?, 1, 'pending')"), {id}));
        auto query = shop.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE order_status = 'pending'"));
        count = wait(query.getSingle()).read<qint64>(u"n");
    }
    state.counters["pending"] = double(count);
    wait(shop.db->customStatement(QStringLiteral("DELETE FROM orders WHERE id LIKE 'bare-%'")));
}

} // namespace

BENCHMARK(cardFigures)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(cardFiguresRead)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(bareLineSelect)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(pendingCountFirst)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(pendingCountAfterInsert)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(bareInsertThenCount)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_shop = std::make_unique<Shop>();
    benchmark::RunSpecifiedBenchmarks();
    g_shop.reset();
    benchmark::Shutdown();
    return 0;
}
