// The fix-all's two bulk steps on a migrated database, each beside the least the same work needs.
//
// - The plan of 100,000 unsynced orders, each with a queue entry whose payload names a synced
//   customer and a synced product on a line, beside a bare read of the queue and its archive (the
//   two selects the plan cannot do without). The plan reads both once, decodes every payload,
//   resolves the references it names in chunks of ids and classifies each divergence.
// - 10,000 local deletes of vouchers with three lines and a queued create each, one transaction
//   per item as the run makes them, beside the same deletes (lines, row, queue entries), one bare
//   transaction per item. The rest is the item's existence check and its reference checks.
//
// Counters: items_per_s.
#include "core/db/app_database.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/fix_all_plan.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>

#include <memory>
#include <stdexcept>

using namespace velmora;

namespace {

// Both the number of queue entries filled and the number of divergences planned. The bare read and
// the plan check their results against it.
constexpr int kPlanned = 100'000;
constexpr int kDeleted = 10'000;
// The number of customers, and also of products. With 100,000 entries each customer is named by
// 100 of them, so the plan meets the same references again and again.
constexpr int kParents = 1'000;

// Blocks the caller, running an event loop, until the task has finished, so the plain benchmark
// functions can drive coroutines. It serves Task<void> too, since a void expression may be
// returned.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The kind letter stands in the first place and n fills the last twelve: uuidOf('c', 42) gives
// c0000000-0000-4000-8000-000000000042. The letter keeps ids of different tables apart, which
// bareDelete relies on when it clears the queue by entity_id alone.
QString uuidOf(char kind, int n)
{
    return QString(QLatin1Char(kind)) + QStringLiteral("0000000-0000-4000-8000-") + QString::number(n).rightJustified(12, QLatin1Char('0'));
}

// Members are built top down and destroyed bottom up, so env exists before the constructor copies
// the database file and goes last, after the scope and the database handles.
struct Program {
    test::TestEnvironment env;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<DivergenceReconciler> reconciler;

    Program()
    {
        if (!test::copyMigratedDatabase())
            throw std::runtime_error("no database file");
        scope = std::make_unique<ProviderScope>();
        db = scope->read(appDatabaseProvider);
        DivergenceReconciler::Services services;
        std::shared_ptr<AppDatabase> database = db;
        // The lambda holds its own shared pointer, so the reconciler keeps the database object
        // alive independently of db. The destructor therefore has to release both.
        services.database = [database] { return database; };
        reconciler = std::make_shared<DivergenceReconciler>(std::move(services));
    }
    // The close is waited for while the scope and the handles still exist. The reconciler, with
    // the pointer in its lambda, and db are then released before the scope is disposed.
    ~Program()
    {
        wait(db->close());
        reconciler.reset();
        db.reset();
        scope->disposeAll();
    }

    // Many rows in one transaction: the set-up is not what is measured.
    void fill(QCoro::Task<void> (*rows)(Transaction)) { wait(db->transaction("bench.fill", rows)); }
};

// The local id also serves as localUuid and title, so the plan's order check can compare three
// fields that differ from item to item.
Divergence unsyncedOf(const QString &entity, const QString &localId)
{
    Divergence d;
    d.entity = entity;
    d.id = localId;
    d.localUuid = localId;
    d.title = localId;
    d.category = DivergenceCategory::unsyncedLocal;
    d.cause = DivergenceCause::pendingPush;
    d.suggestedFix = DivergenceFixAction::pushToServer;
    d.severity = DivergenceSeverity::needsConfirm;
    return d;
}

// Inserts the parents, then the queue entries in the same order of i in which
// planOfUnsyncedDivergences builds its divergences. No orders rows are inserted; an order exists
// here only as its queue entry.
QCoro::Task<void> fillPlanned(Transaction tx)
{
    for (int i = 0; i < kParents; ++i) {
        auto contact = tx.customStatement(QStringLiteral("INSERT INTO contacts (id, server_id, name) VALUES (?, ?, 'C')"),
                                          {uuidOf('c', i), QString::number(5000 + i)});
        co_await contact;
        auto product = tx.customStatement(
            QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES (?, ?, 'P', 1)"),
            {uuidOf('p', i), QString::number(9000 + i)});
        co_await product;
    }
    for (int i = 0; i < kPlanned; ++i) {
        // Customer and product advance at different steps: entry 150 names customer 150 and
        // product 1050 % 1000 = 50. As 7 and 1000 share no factor, every product is still used.
        // The amount agrees with the line, 2 × 6.25 = 12.5.
        const QString payload = QStringLiteral("{\"customer_id\":\"") + uuidOf('c', i % kParents)
                                + QStringLiteral("\",\"order_amount\":12.5,\"items\":[{\"product_id\":\"")
                                + uuidOf('p', (i * 7) % kParents) + QStringLiteral("\",\"quantity\":2,\"price\":6.25}]}");
        auto entry = tx.customStatement(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, "
                                                       "endpoint, method) VALUES ('order', ?, 'create', ?, '/order/store', 'POST')"),
                                        {uuidOf('o', i), payload});
        co_await entry;
    }
}

// The fill stays outside the loop, so it is not timed, and since reading changes nothing one fill
// serves all iterations.
void bareReadOfQueueAndArchive(benchmark::State &state)
{
    Program program;
    program.fill(&fillPlanned);
    size_t rows = 0;
    for (auto _ : state) {
        auto queue = program.db->customSelect(QStringLiteral("SELECT entity_id, payload FROM sync_queue ORDER BY id"));
        rows = wait(queue.get()).size();
        auto archive = program.db->customSelect(QStringLiteral("SELECT entity_id, payload FROM sync_archive ORDER BY id"));
        rows += wait(archive.get()).size();
    }
    // The fill adds nothing to the archive, so the last iteration must count 100,000 + 0 rows.
    if (rows != size_t(kPlanned))
        state.SkipWithError("the queue does not hold every entry");
    // kIsRate divides by the measured time: 3 iterations taking 1.5 s in total would give 300,000
    // / 1.5 = 200,000 items per second.
    state.counters["items_per_s"] = benchmark::Counter(double(kPlanned) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void planOfUnsyncedDivergences(benchmark::State &state)
{
    Program program;
    program.fill(&fillPlanned);
    std::vector<Divergence> divergences;
    divergences.reserve(kPlanned);
    for (int i = 0; i < kPlanned; ++i)
        divergences.push_back(unsyncedOf(QStringLiteral("orders"), uuidOf('o', i)));
    int pushed = 0;
    bool inOrder = true;
    for (auto _ : state) {
        state.PauseTiming();
        // planFixAll is handed its vector by move, so each iteration needs a fresh copy, made with
        // the clock stopped. The original stays intact for the comparison below.
        std::vector<Divergence> input = divergences;
        state.ResumeTiming();
        const FixAllPlan plan = wait(program.reconciler->planFixAll(std::move(input)));
        pushed = plan.countOf(FixAllAction::pushQueued);
        state.PauseTiming();
        // Each item carries its own divergence, re-graded for the push, in the order given.
        for (size_t i = 0; inOrder && i < plan.items.size() && i < divergences.size(); ++i) {
            const Divergence &d = plan.items[i].divergence;
            // Once false, inOrder ends this loop and skips it in later iterations, so a later good
            // plan cannot hide an earlier mismatch.
            inOrder = d.id == divergences[i].id && d.localUuid == divergences[i].localUuid && d.title == divergences[i].title
                      && d.severity == DivergenceSeverity::needsConfirm && d.suggestedFix == DivergenceFixAction::pushToServer
                      && !plan.items[i].reason;
        }
        state.ResumeTiming();
    }
    if (pushed != kPlanned)
        state.SkipWithError("not every divergence was planned for a push");
    else if (!inOrder)
        state.SkipWithError("an item does not carry the divergence given in its place");
    state.counters["items_per_s"] = benchmark::Counter(double(kPlanned) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Writes 10,000 vouchers, 30,000 lines and 10,000 queue entries. The ids are the same on every
// call, so a repeated fill counts on the previous iteration having deleted its rows.
QCoro::Task<void> fillDeleted(Transaction tx)
{
    for (int i = 0; i < kDeleted; ++i) {
        const QString id = uuidOf('v', i);
        auto voucher = tx.customStatement(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date) "
                                                         "VALUES (?, ?, 'V', 'JV', 0)"),
                                          {id, QString::number(70000 + i)});
        co_await voucher;
        for (int line = 0; line < 3; ++line) {
            // Line ids are the voucher's id plus a suffix from -0 to -2, while voucher_id holds
            // the bare id that bareDelete matches on.
            auto item = tx.customStatement(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit) "
                                                          "VALUES (?, ?, 'a', '', 1)"),
                                           {QString(id + QLatin1Char('-') + QString::number(line)), id});
            co_await item;
        }
        auto entry = tx.customStatement(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, "
                                                       "endpoint, method) VALUES ('voucher', ?, 'update', '{}', '/vouchers', 'POST')"),
                                        {id});
        co_await entry;
    }
}

// The id is taken by value so that the coroutine frame owns it across the awaits. Lines go before
// their voucher, so no line is left pointing at a deleted row.
QCoro::Task<void> bareDelete(Transaction tx, QString id)
{
    auto lines = tx.customStatement(QStringLiteral("DELETE FROM \"voucher_items\" WHERE \"voucher_id\" = ?"), {id});
    co_await lines;
    auto row = tx.customStatement(QStringLiteral("DELETE FROM \"vouchers\" WHERE \"id\" = ?"), {id});
    co_await row;
    auto queue = tx.customStatement(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {id});
    co_await queue;
}

void bareDeletesOfTheSameRows(benchmark::State &state)
{
    Program program;
    for (auto _ : state) {
        state.PauseTiming();
        program.fill(&fillDeleted);
        state.ResumeTiming();
        // Each pass waits for its own transaction, so the cost of 10,000 separate commits is part
        // of the figure.
        for (int i = 0; i < kDeleted; ++i)
            wait(program.db->transaction("bench.bareDelete", &bareDelete, uuidOf('v', i)));
    }
    state.counters["items_per_s"] = benchmark::Counter(double(kDeleted) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void serverAuthoritativeDeletes(benchmark::State &state)
{
    Program program;
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program.fill(&fillDeleted);
        state.ResumeTiming();
        deleted = 0;
        for (int i = 0; i < kDeleted; ++i) {
            Divergence d = unsyncedOf(QStringLiteral("vouchers"), uuidOf('v', i));
            // Replaces the unsyncedLocal set by unsyncedOf, as these vouchers carry a server_id.
            // The cause and the suggested fix keep their push values.
            d.category = DivergenceCategory::onlyLocal;
            const ReconcileResult r = wait(program.reconciler->_deleteLocalServerAuthority(std::move(d)));
            // The count restarts in each iteration, so the check after the loop needs 10,000
            // successes from the last one alone.
            deleted += r.outcome == ReconcileOutcome::success ? 1 : 0;
        }
    }
    if (deleted != kDeleted)
        state.SkipWithError("not every delete succeeded");
    state.counters["items_per_s"] = benchmark::Counter(double(kDeleted) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Real time is used because the caller spends part of the run waiting on tasks, which its own CPU
// time could miss.
BENCHMARK(bareReadOfQueueAndArchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(planOfUnsyncedDivergences)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Deleting uses up the rows, so each further iteration would cost another untimed fill; one
// iteration already covers 10,000 transactions.
BENCHMARK(bareDeletesOfTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(serverAuthoritativeDeletes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
