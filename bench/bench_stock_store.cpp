// The stock store's search and the transfer store's confirmation at catalogue size, each set beside
// the bare statements doing the same work: the stock list searched among 100,000 products against
// the LIKE query alone, and a 500-line transfer confirmed among 100,000 warehouse stock rows against
// one transaction of the same writes.
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "core/db/database_test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Each benchmark builds its own Store, a temporary database with 100,000 products, outside the
// measured loop. The search pair runs one text over that table, once through the repository's
// watch and once as a plain query. The transfer pair adds warehouse stock, makes a fresh draft for
// each iteration with the timer paused, and times only the confirmation or its handwritten
// counterpart. The fixtures are tied together by their ids: transferLines and the bare side spell
// out the product and stock ids that the seeding statements generate, so a change to one pattern
// must reach the others.
constexpr int kProducts = 100'000;
constexpr int kLines = 500;
// Found in 19 of the seeded numbers: 9999, then 19999 to 89999 in steps of 10,000, then 99990 to
// 99999.
const QString kSearch = QStringLiteral("9999");

// Members are destroyed in reverse order, so the directory, declared first, outlives the database
// whose file lies in it.
struct Store {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncQueueDao> queue;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();

    Store()
    {
        const QString file = dir.filePath(QStringLiteral("stock.db"));
        db = std::make_shared<AppDatabase>(DatabaseConnection::lazy([file] { return file; }));
        // The queue's reader holds only a weak pointer, so it does not keep the database alive;
        // once the database is gone, lock() gives null.
        auto weak = std::weak_ptr<AppDatabase>(db);
        queue = std::make_shared<SyncQueueDao>([weak] { return weak.lock(); }, clock);
        // The bound written in this SQL has to equal kProducts, because transferLines derives its
        // product ids from that constant.
        finish(db->customStatement(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO products (id, name, name_ar, code, selling_price, purchase_price, quantity, active) "
            "SELECT 'p-' || i, 'Product ' || i, 'صنف ' || i, 'C' || i, 10, 4, i % 50, 1 FROM n")));
    }
    ~Store() { finish(db->close()); }

    StockRepository::DatabaseReader dbReader() const
    {
        auto shared = db;
        return [shared] { return shared; };
    }
    StockRepository::QueueReader queueReader() const
    {
        auto shared = queue;
        return [shared] { return shared; };
    }
};

void watchStockSearch(benchmark::State &state)
{
    Store store;
    StockRepository repository(store.dbReader(), store.queueReader(), store.clock);
    size_t found = 0;
    for (auto _ : state) {
        QEventLoop loop;
        // The subscription is declared after the loop and so ends first, which keeps the
        // callback's reference to the loop valid. The callback must arrive while exec() runs,
        // since a quit() before it has no effect.
        auto subscription = repository.watchStock(kSearch, StockSort::name, [&](std::vector<Product> rows) {
            found = rows.size();
            loop.quit();
        });
        loop.exec();
    }
    state.counters["rows"] = double(found);
}

void bareLikeQuery(benchmark::State &state)
{
    Store store;
    // With a wildcard at the front, an ordinary index cannot narrow the match, so the query tests
    // the products row by row.
    const QString pattern = QLatin1Char('%') + kSearch + QLatin1Char('%');
    size_t found = 0;
    for (auto _ : state) {
        const auto rows = result(store.db->customSelect(QStringLiteral("SELECT * FROM products WHERE active = 1 AND "
                                                                       "(name LIKE ? OR code LIKE ? OR name_ar LIKE ?) "
                                                                       "ORDER BY name"),
                                                        {pattern, pattern, pattern})
                                     .get());
        found = rows.size();
    }
    state.counters["rows"] = double(found);
}

// Two warehouses holding every product: 200,000 rows, the source's half of them 100,000.
void addStock(Store &store)
{
    finish(store.db->customStatement(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES "
                                                    "('w-a', '1', 'A', 'A'), ('w-b', '2', 'B', 'B')")));
    // Only products with an even rowid are stocked: 50,000 in each warehouse. The ids come out as
    // s-w-a-p-2, the form bareConfirmTransaction rebuilds.
    finish(store.db->customStatement(QStringLiteral(
        "INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) "
        "SELECT 's-' || w.id || '-' || p.id, w.id, p.id, NULL, 1000 FROM products p, warehouses w "
        "WHERE p.rowid % 2 = 0")));
}

std::vector<TransferLine> transferLines(int round)
{
    std::vector<TransferLine> lines;
    lines.reserve(kLines);
    // Gives even product numbers only, the ones addStock stocks as long as rowids follow insertion
    // order. Round 0 runs from p-2 to p-1000 and round 1 starts at p-1002; products repeat only
    // after 100 rounds.
    for (int i = 0; i < kLines; ++i)
        lines.push_back({QStringLiteral("p-") + QString::number(2 * (((round * kLines) + i) % (kProducts / 2) + 1)),
                         std::nullopt, 1});
    return lines;
}

// Without a number pool: drafts take placeholder numbers, as offline.
StockTransferRepository transferRepositoryOf(Store &store)
{
    return StockTransferRepository(store.dbReader(), store.queueReader(), [] { return std::shared_ptr<NumberPoolService>(); },
                                   store.clock);
}

void confirmTransfer(benchmark::State &state)
{
    Store store;
    addStock(store);
    StockTransferRepository repository = transferRepositoryOf(store);
    int round = 0;
    for (auto _ : state) {
        // A confirmation uses up its draft, so each iteration needs a new one, and making it must
        // not count.
        state.PauseTiming();
        const StockTransfer draft =
            result(repository.createTransfer(QStringLiteral("w-a"), QStringLiteral("w-b"), transferLines(round++)));
        state.ResumeTiming();
        finish(repository.confirmTransfer(draft.id));
    }
}

// The parameters are taken by value because a coroutine keeps its own copies across each co_await,
// while a reference could outlive its target. For 500 lines it runs 1,002 statements: a read and
// an update per line, then the status and the queue entry.
QCoro::Task<void> sameWrites(Transaction tx, std::vector<QString> rowIds, QString transferId, qint64 now)
{
    for (const QString &id : rowIds) {
        auto read = tx.customSelect(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE id = ?"), {id}).getSingle();
        const QueryRow row = co_await read;
        // The new quantity is worked out here from the row just read, one less because every line
        // from transferLines carries quantity 1.
        auto write = tx.customUpdate(QStringLiteral("UPDATE warehouse_stocks SET quantity = ?, synced = 0, updated_at = ? WHERE id = ?"),
                                     {row.at(0).real() - 1, now, id});
        co_await write;
    }
    auto status = tx.customUpdate(QStringLiteral("UPDATE stock_transfers SET status = 'in_transit', synced = 0 WHERE id = ?"),
                                  {transferId});
    co_await status;
    auto queued = tx.customUpdate(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, "
                                                 "method, status, priority, idempotency_key, created_at) VALUES "
                                                 "('stock_transfer', ?, 'update', '{}', '/stock-transfers/9/confirm', 'POST', "
                                                 "'pending', 0, ?, ?)"),
                                  {transferId, newUuidV4(), now});
    co_await queued;
}

void bareConfirmTransaction(benchmark::State &state)
{
    Store store;
    addStock(store);
    StockTransferRepository repository = transferRepositoryOf(store);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TransferLine> lines = transferLines(round++);
        const StockTransfer draft = result(repository.createTransfer(QStringLiteral("w-a"), QStringLiteral("w-b"), lines));
        // Rebuilt in every iteration, since the list is moved into the transaction below.
        std::vector<QString> ids;
        for (const auto &line : lines)
            ids.push_back(QStringLiteral("s-w-a-") + line.productId);
        state.ResumeTiming();
        finish(store.db->transaction("bench.sameWrites", &sameWrites, std::move(ids), draft.id,
                                     QDateTime::currentSecsSinceEpoch()));
    }
}

} // namespace

BENCHMARK(watchStockSearch)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(bareLikeQuery)->Unit(benchmark::kMillisecond)->Iterations(30);
// Twenty rounds of 500 lines touch 10,000 of the 50,000 stocked products, so no stock row is
// confirmed twice in a run.
BENCHMARK(confirmTransfer)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(bareConfirmTransaction)->Unit(benchmark::kMillisecond)->Iterations(20);
