// The order reads at a busy shop's size: 100,000 orders with a line each over the last 23 days.
// Today's figures beside the bare aggregate that counts and sums the same rows, and the order list
// searched by a product-name fragment beside the same query read once through the database
// without the list's watch and row mapping. Times are wall-clock per call, since the reads run on
// the database thread. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/orders/data/order_repository.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QDateTime>
#include <QEventLoop>

#include <memory>

using namespace velmora;

namespace {

constexpr int kOrders = 100'000;
const QString kSearch = QStringLiteral("tea 0012");

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<OrderRepository> orders;
    qint64 todayStart = 0;

    Shop()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // One order every 20 seconds back from now: about 4,300 a day, the rest of the month before.
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO orders (id, order_amount, order_status, created_at) "
                           "SELECT printf('ord-%06d', i), (i % 997) / 10.0 + 1, 'completed', ? - i * 20 FROM n"),
            {qint64(kOrders), now}));
        wait(db->customStatement(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                                "SELECT id || '-1', id, 'p', printf('Tea %05d', rowid % 20000), 1, order_amount FROM orders")));
        todayStart = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
        orders = scope->read(orderRepositoryProvider);
    }
    ~Shop()
    {
        wait(db->close());
        orders.reset();
        db.reset();
        scope->disposeAll();
    }
};

void todayStats(benchmark::State &state)
{
    Shop shop;
    TodayOrderStats stats;
    for (auto _ : state)
        stats = wait(shop.orders->getTodayStats());
    state.counters["orders"] = stats.orderCount;
}

void bareTodayAggregate(benchmark::State &state)
{
    Shop shop;
    qint64 count = 0;
    for (auto _ : state) {
        auto query = shop.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n, SUM(order_amount) AS total FROM orders "
                                                          "WHERE created_at >= ? AND created_at < ?"),
                                           {shop.todayStart, shop.todayStart + 86'400});
        count = wait(query.getSingle()).read<qint64>(u"n");
    }
    state.counters["orders"] = double(count);
}

void searchedOrderList(benchmark::State &state)
{
    Shop shop;
    size_t found = 0;
    for (auto _ : state) {
        QEventLoop loop;
        auto subscription = shop.orders->watchAll(std::nullopt, std::nullopt, kSearch, std::nullopt, [&](std::vector<Order> rows) {
            found = rows.size();
            loop.quit();
        });
        loop.exec();
    }
    state.counters["rows"] = double(found);
}

void bareSearchQuery(benchmark::State &state)
{
    Shop shop;
    const QString pattern = QLatin1Char('%') + kSearch + QLatin1Char('%');
    size_t found = 0;
    for (auto _ : state) {
        auto query = shop.db->customSelect(QStringLiteral("SELECT * FROM orders WHERE lower(id) LIKE ? OR id IN "
                                                          "(SELECT order_id FROM order_items WHERE lower(product_name) LIKE ?) "
                                                          "ORDER BY created_at DESC"),
                                           {pattern, pattern});
        found = wait(query.get()).size();
    }
    state.counters["rows"] = double(found);
}

} // namespace

BENCHMARK(todayStats)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(bareTodayAggregate)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(searchedOrderList)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(bareSearchQuery)->Unit(benchmark::kMillisecond)->Iterations(30);
