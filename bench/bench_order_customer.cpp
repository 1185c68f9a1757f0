// The customer section of the order detail screen for a customer with 100,000 orders, in a table
// of 200,000: the contact, the balance and the open count as the section asks for them (all three
// providers at once, read afresh each iteration) beside one bare aggregate SELECT of the count
// and the two totals over the same rows through the same database thread. Times are wall-clock
// per call, since the reads run on the database thread; compare to the bare aggregate of the same
// run (ratio_to_bare). Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/orders/providers/order_customer_providers.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QElapsedTimer>

#include <memory>

using namespace velmora;

namespace {

constexpr int kCustomerOrders = 100'000;
const QString kBigCustomer = QStringLiteral("c-big");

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

    Shop()
    {
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        // Every second row is the big customer's; the others belong to 1,000 smaller ones.
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO orders (id, customer_id, order_amount, paid_amount, order_status, created_at) "
                                    "SELECT printf('o-%06d', i), CASE i % 2 WHEN 0 THEN ? ELSE printf('c-%04d', i % 1000) END, "
                                    "(i % 997) / 10.0 + 1, (i % 991) / 10.0, CASE i % 5 WHEN 0 THEN 'pending' WHEN 1 THEN 'confirmed' "
                                    "WHEN 2 THEN 'cancelled' ELSE 'completed' END, i FROM n"),
            {qint64(2 * kCustomerOrders), kBigCustomer}));
        wait(db->customStatement(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer) VALUES ('ct-big', ?, 'Big', 1)"),
                                 {kBigCustomer}));
    }
    ~Shop()
    {
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
};

std::unique_ptr<Shop> g_shop;
double g_bareMicros = 0;

QCoro::Task<int> sectionFigures(ProviderScope *scope, QString id)
{
    QFuture<std::optional<Contact>> contact = scope->read(_customerContactProvider(id));
    QFuture<_CustomerBalance> balance = scope->read(_customerOutstandingProvider(id));
    QFuture<int> open = scope->read(_customerOpenOrdersProvider(id));
    co_await contact;
    const _CustomerBalance b = co_await balance;
    co_await open;
    co_return b.orderCount;
}

void bareAggregate(benchmark::State &state)
{
    Shop &shop = *g_shop;
    qint64 count = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        auto query = shop.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n, SUM(order_amount) AS invoiced, SUM(paid_amount) AS paid "
                                                          "FROM orders WHERE customer_id = ? AND order_status != 'cancelled'"),
                                           {kBigCustomer});
        count = wait(query.getSingle()).read<qint64>(u"n");
    }
    g_bareMicros = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    state.counters["orders"] = double(count);
}

void customerSection(benchmark::State &state)
{
    Shop &shop = *g_shop;
    int count = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        count = wait(sectionFigures(shop.scope.get(), kBigCustomer));
        // Read afresh next time, as a newly opened screen does.
        shop.scope->invalidate(_customerOrderFiguresProvider(kBigCustomer));
        shop.scope->invalidate(_customerContactProvider(kBigCustomer));
    }
    const double micros = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    state.counters["orders"] = count;
    if (g_bareMicros > 0)
        state.counters["ratio_to_bare"] = micros / g_bareMicros;
}

// Both sides in turn within each iteration, so that a machine whose load changes during the run
// weighs on both alike: ratio_to_bare is the section's total time over the bare query's.
void sectionBesideBare(benchmark::State &state)
{
    Shop &shop = *g_shop;
    qint64 sectionNs = 0;
    qint64 bareNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        wait(sectionFigures(shop.scope.get(), kBigCustomer));
        shop.scope->invalidate(_customerOrderFiguresProvider(kBigCustomer));
        shop.scope->invalidate(_customerContactProvider(kBigCustomer));
        sectionNs += timer.nsecsElapsed();
        timer.restart();
        auto query = shop.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n, SUM(order_amount) AS invoiced, SUM(paid_amount) AS paid "
                                                          "FROM orders WHERE customer_id = ? AND order_status != 'cancelled'"),
                                           {kBigCustomer});
        benchmark::DoNotOptimize(wait(query.getSingle()).read<qint64>(u"n"));
        bareNs += timer.nsecsElapsed();
    }
    state.counters["section_ms"] = double(sectionNs) / 1e6 / double(state.iterations());
    state.counters["bare_ms"] = double(bareNs) / 1e6 / double(state.iterations());
    state.counters["ratio_to_bare"] = double(sectionNs) / double(bareNs);
}

// The one read behind the balance and the open count, without the providers or the contact.
void figuresRead(benchmark::State &state)
{
    Shop &shop = *g_shop;
    int count = 0;
    for (auto _ : state)
        count = wait(readCustomerOrderFigures(shop.db, kBigCustomer)).balance.orderCount;
    state.counters["orders"] = count;
}

} // namespace

BENCHMARK(figuresRead)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(bareAggregate)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(customerSection)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(sectionBesideBare)->Unit(benchmark::kMillisecond)->Iterations(60);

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
