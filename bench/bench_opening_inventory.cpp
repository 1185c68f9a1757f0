// Approving an opening inventory document at catalogue size, beside the bare statements doing the
// same work: 1,000 lines among 100,000 products, each line's stock and weighted cost read and
// written back, the document marked and its approve call queued, against one transaction of the
// same reads and writes.
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/opening_invoice/data/opening_invoice_repository.h"
#include "core/db/database_test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Times the repository's approval of an opening inventory document against one hand-written
// transaction with similar reads and writes. Each benchmark fills its own Store, so both start
// from the same stock and costs. In each iteration a draft is created with the timer paused, then
// approved with it running. The round number picks a fresh block of products for each draft.
constexpr int kProducts = 100'000;
constexpr int kLines = 1'000;

// The directory is declared first and so destroyed last, after the destructor has waited for the
// database to close. The queue holds the database only weakly and does not keep it alive.
struct Store {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncQueueDao> queue;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();

    Store()
    {
        const QString file = dir.filePath(QStringLiteral("opening.db"));
        db = std::make_shared<AppDatabase>(DatabaseConnection::lazy([file] { return file; }));
        auto weak = std::weak_ptr<AppDatabase>(db);
        queue = std::make_shared<SyncQueueDao>([weak] { return weak.lock(); }, clock);
        // The limit in the SQL is a literal and must change together with kProducts, since
        // linesOf() picks ids up to that number. Stock is i % 50, so p-7 starts with 7 and p-50
        // with 0.
        finish(db->customStatement(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO products (id, name, code, selling_price, purchase_price, quantity, active) "
            "SELECT 'p-' || i, 'Product ' || i, 'C' || i, 10, 4, i % 50, 1 FROM n")));
    }
    ~Store() { finish(db->close()); }

    // Without a number pool: drafts take the offline numbers.
    std::shared_ptr<OpeningInvoiceRepository> repository()
    {
        // The callbacks capture copies of the shared pointers rather than the Store itself, so the
        // repository keeps the database and queue objects alive on its own.
        auto shared = db;
        auto q = queue;
        OpeningInvoiceRepository::Services services;
        services.database = [shared] { return shared; };
        services.queue = [q] { return q; };
        services.numberPool = [] { return std::shared_ptr<NumberPoolService>(); };
        services.bump = [] {};
        services.clock = clock;
        return std::make_shared<OpeningInvoiceRepository>(std::move(services));
    }
};

std::vector<OpeningInvoiceLineInput> linesOf(int round)
{
    std::vector<OpeningInvoiceLineInput> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        OpeningInvoiceLineInput l;
        // Consecutive rounds take consecutive blocks: round 0 gives p-1 to p-1000, round 1 gives
        // p-1001 to p-2000. The modulo wraps round 100 back to p-1.
        l.productId = QStringLiteral("p-") + QString::number(((round * kLines) + i) % kProducts + 1);
        l.productName = QStringLiteral("Product");
        l.quantity = 3;
        l.unitCost = 5;
        lines.push_back(std::move(l));
    }
    return lines;
}

void approveOpeningInventory(benchmark::State &state)
{
    Store store;
    std::shared_ptr<OpeningInvoiceRepository> repository = store.repository();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = result(repository->create(QDateTime::currentDateTime(), std::nullopt, linesOf(round++), std::nullopt,
                                                    std::nullopt, std::nullopt));
        state.ResumeTiming();
        finish(repository->approve(id));
    }
}

// The parameters are taken by value so that they live in the coroutine's own frame; references
// could dangle once it suspends at a co_await.
QCoro::Task<void> sameWrites(Transaction tx, std::vector<OpeningInvoiceLineInput> lines, QString id, qint64 now)
{
    for (const OpeningInvoiceLineInput &line : lines) {
        auto read = tx.customSelect(QStringLiteral("SELECT quantity, purchase_price FROM products WHERE id = ? LIMIT 1"),
                                    {line.productId})
                        .getSingle();
        const QueryRow row = co_await read;
        const double quantity = row.at(0).real();
        const double cost = row.at(1).real();
        const double total = quantity + line.quantity;
        // Average cost weighted by quantity. For p-7, 7 in stock at 4 plus 3 at 5 gives (28 + 15)
        // / 10 = 4.3. For p-50, with no stock, it is 15 / 3 = 5. A total of zero or less takes the
        // line's cost and avoids the division.
        const double average = total > 0 ? (quantity * cost + line.quantity * line.unitCost) / total : line.unitCost;
        auto write = tx.customUpdate(QStringLiteral("UPDATE products SET quantity = ?, purchase_price = ?, synced = 0 WHERE id = ?"),
                                     {total, average, line.productId});
        co_await write;
    }
    auto mark = tx.customUpdate(QStringLiteral("UPDATE opening_inventories SET status = 'approved', synced = 0, updated_at = ? "
                                               "WHERE id = ?"),
                                {now, id});
    co_await mark;
    // Queued in the same transaction as the stock changes and the status, so they are committed
    // together or not at all.
    auto queued = tx.customUpdate(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, "
                                                 "method, status, priority, idempotency_key, created_at) VALUES "
                                                 "('opening_inventory', ?, 'update', '{}', '/opening-inventory/9/approve', 'POST', "
                                                 "'pending', 0, ?, ?)"),
                                  {id, newUuidV4(), now});
    co_await queued;
}

void bareApproveTransaction(benchmark::State &state)
{
    Store store;
    std::shared_ptr<OpeningInvoiceRepository> repository = store.repository();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<OpeningInvoiceLineInput> lines = linesOf(round++);
        // Passes a copy of the lines, because the timed transaction below still needs them and
        // moves them away.
        const QString id = result(repository->create(QDateTime::currentDateTime(), std::nullopt, lines, std::nullopt, std::nullopt,
                                                    std::nullopt));
        state.ResumeTiming();
        finish(store.db->transaction("bench.sameWrites", &sameWrites, std::move(lines), id, QDateTime::currentSecsSinceEpoch()));
    }
}

} // namespace

// Twenty rounds of 1,000 lines touch 20,000 of the 100,000 products, so no product is approved
// twice within a benchmark. More than 100 iterations would start to reuse products whose stock and
// cost have already changed.
BENCHMARK(approveOpeningInventory)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(bareApproveTransaction)->Unit(benchmark::kMillisecond)->Iterations(20);
