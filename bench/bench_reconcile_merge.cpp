// The merge of one duplicate group of 10,000 products on one server id (a database from before the
// unique server-id index), beside the bare statements that do the same work.
// - mergeOf10000DuplicateProducts: the reconciler's single merge repair, in its one transaction:
//   the group read in survivor order, then for each of the 9,999 other rows one UPDATE per child
//   reference of the products route (8) and one DELETE.
// - bareUpdatesAndDeletes: the same 9,999 × 8 UPDATE and 9,999 DELETE statements, their ids known
//   beforehand, in one transaction through the same database object.
// Both run against the same seed: 1,000 order lines and 1,000 variants naming products of the
// group, the other child tables empty. The aim is within 2 times the bare figure.
// Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int kDuplicates = 10'000;
constexpr int kLinesPerTable = 1'000;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

struct SeededGroup {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);

    SeededGroup()
    {
        wait(db->customStatement(QStringLiteral("DROP INDEX IF EXISTS uq_products_server_id")));
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO products (id, server_id, name, selling_price, updated_at) "
                           "SELECT printf('p-%05d', i), '42', 'Tea ' || i, 1, 1600000000 + i FROM n"),
            {qint64(kDuplicates)}));
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                           "SELECT 'l-' || i, 'o-' || (i / 10), printf('p-%05d', i * 7), 'Tea', 1, 1 FROM n"),
            {qint64(kLinesPerTable)}));
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO product_variants (id, product_id, name) "
                           "SELECT 'v-' || i, printf('p-%05d', i * 9), 'Size ' || i FROM n"),
            {qint64(kLinesPerTable)}));
    }
    ~SeededGroup()
    {
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
    int left()
    {
        return int(wait(db->customSelect(QStringLiteral("SELECT COUNT(*) FROM products")).getSingle()).at(0).integer());
    }
};

QCoro::Task<void> bareStatements(Transaction tx, DivergenceReconciler::_MergeRoute route, QString survivor, std::vector<QString> others)
{
    std::vector<QString> updates;
    for (const DivergenceReconciler::_Fk &fk : route.fks)
        updates.push_back(QStringLiteral("UPDATE ") + fk.table + QStringLiteral(" SET ") + fk.column + QStringLiteral(" = ? WHERE ")
                          + fk.column + QStringLiteral(" = ?"));
    for (const QString &other : others) {
        for (size_t f = 0; f < updates.size(); ++f) {
            auto update = tx.customUpdate(updates[f], {survivor, other}, TableSet{route.fks[f].table});
            co_await update;
        }
        auto remove = tx.customUpdate(QStringLiteral("DELETE FROM products WHERE id = ?"), {other}, TableSet{"products"});
        co_await remove;
    }
}

void mergeOf10000DuplicateProducts(benchmark::State &state)
{
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto group = std::make_unique<SeededGroup>();
        DivergenceReconciler::Services services;
        services.database = Reader<std::shared_ptr<AppDatabase>>::of(group->db);
        auto reconciler = std::make_shared<DivergenceReconciler>(std::move(services));
        Divergence duplicate;
        duplicate.entity = QStringLiteral("products");
        duplicate.id = QStringLiteral("42");
        duplicate.suggestedFix = DivergenceFixAction::mergeDuplicates;
        state.ResumeTiming();

        const ReconcileResult result = wait(reconciler->_mergeDuplicates(duplicate));

        state.PauseTiming();
        if (result.outcome != ReconcileOutcome::success)
            state.SkipWithError(result.error.value_or(QStringLiteral("the merge failed")).toStdString().c_str());
        left = group->left();
        reconciler.reset();
        group.reset();
        state.ResumeTiming();
    }
    if (left != 1)
        state.SkipWithError("the group was not merged into one row");
    state.SetItemsProcessed(state.iterations() * (kDuplicates - 1));
}

void bareUpdatesAndDeletes(benchmark::State &state)
{
    const DivergenceReconciler::_MergeRoute route = *DivergenceReconciler::_mergeRoute(QStringLiteral("products"));
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto group = std::make_unique<SeededGroup>();
        std::vector<QString> others;
        for (int i = 1; i < kDuplicates; ++i)
            others.push_back(QStringLiteral("p-%1").arg(i, 5, 10, QLatin1Char('0')));
        const QString survivor = QStringLiteral("p-%1").arg(kDuplicates, 5, 10, QLatin1Char('0'));
        state.ResumeTiming();

        wait(group->db->transaction("bench.bareMerge", &bareStatements, route, survivor, others));

        state.PauseTiming();
        left = group->left();
        group.reset();
        state.ResumeTiming();
    }
    if (left != 1)
        state.SkipWithError("the group was not merged into one row");
    state.SetItemsProcessed(state.iterations() * (kDuplicates - 1));
}

} // namespace

BENCHMARK(bareUpdatesAndDeletes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(mergeOf10000DuplicateProducts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
