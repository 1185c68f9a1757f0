/*
 * Fills the table of operations through which the scan and the repairs are started. Each repair
 * entry passes its arguments to a small coroutine, which resolves the scope's reconciler, holds it
 * and waits for its answer. The scan entry goes straight to runDivergenceScan with the caller's
 * scope.
 */
#include "features/reconcile/providers/reconcile_operations.h"

#include "core/platform/scope_reader.h"
#include "features/reconcile/providers/divergence_providers.h"

#include <stdexcept>

namespace velmora {

namespace {

using ReconcilerReader = std::function<std::shared_ptr<DivergenceReconciler>()>;

// The reconciler is held for the whole repair, so a scope rebuilt meanwhile cannot pull it away.
std::shared_ptr<DivergenceReconciler> need(const ReconcilerReader &read)
{
    // Runs inside the coroutines below, so a missing reconciler surfaces where the returned task
    // is awaited, not where the operation is called.
    auto reconciler = read();
    if (!reconciler)
        throw std::runtime_error("the reconciler is gone with its scope");
    return reconciler;
}

// Parameters are taken by value here and in the coroutines below, because they must outlive the
// call that started the task.
QCoro::Task<ReconcileResult> applyOneWith(ReconcilerReader read, Divergence divergence, bool confirmed)
{
    auto reconciler = need(read);
    auto task = reconciler->applyOne(std::move(divergence), confirmed);
    co_return co_await task;
}

QCoro::Task<ReconcileBatchResult> applyAllSafeWith(ReconcilerReader read, std::vector<Divergence> divergences,
                                                   ReconcileProgressCallback onProgress)
{
    auto reconciler = need(read);
    auto task = reconciler->applyAllSafe(std::move(divergences), std::move(onProgress));
    co_return co_await task;
}

QCoro::Task<FixAllPlan> planWith(ReconcilerReader read, std::vector<Divergence> divergences, DivergenceSummary summary)
{
    auto reconciler = need(read);
    auto task = reconciler->planFixAll(std::move(divergences), std::move(summary));
    co_return co_await task;
}

QCoro::Task<FixAllResult> fixAllWith(ReconcilerReader read, FixAllPlan plan, ReconcileProgressCallback onProgress)
{
    auto reconciler = need(read);
    // The reconciler takes the callback first and the plan second, the reverse of the table's
    // order.
    auto task = reconciler->fixAllServerAuthoritative(std::move(onProgress), std::move(plan));
    co_return co_await task;
}

} // namespace

std::shared_ptr<const ReconcileOperations> makeReconcileOperations(Ref &ref)
{
    // One reader is copied into the four repair entries and resolved anew at each call, so
    // building the table does not create the reconciler.
    ReconcilerReader reconciler = scopeReader(ref, divergenceReconcilerProvider);
    auto ops = std::make_shared<ReconcileOperations>();
    // Captures nothing, since the scope to scan comes with each call.
    ops->scan = [](ProviderScope &scope) { return runDivergenceScan(scope); };
    ops->applyOne = [reconciler](Divergence divergence, bool confirmed) {
        return applyOneWith(reconciler, std::move(divergence), confirmed);
    };
    ops->applyAllSafe = [reconciler](std::vector<Divergence> divergences, ReconcileProgressCallback onProgress) {
        return applyAllSafeWith(reconciler, std::move(divergences), std::move(onProgress));
    };
    ops->planFixAll = [reconciler](std::vector<Divergence> divergences, DivergenceSummary summary) {
        return planWith(reconciler, std::move(divergences), std::move(summary));
    };
    ops->fixAllServerAuthoritative = [reconciler](FixAllPlan plan, ReconcileProgressCallback onProgress) {
        return fixAllWith(reconciler, std::move(plan), std::move(onProgress));
    };
    // Handed out as a pointer to const, so holders can call the entries but not replace them.
    return ops;
}

} // namespace velmora
