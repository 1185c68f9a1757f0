#pragma once

// The scan and the repairs as the reconciliation screen starts them. The screen reaches them
// through this one table, read from the scope, so that a test can answer for the reconciler
// (an engine that stays busy, a fix claimed but not confirmed) while the screen runs unchanged.
//
//     auto ops = ProviderScope::of(this)->read(reconcileOperationsProvider);
//     auto applying = ops->applyOne(divergence, true);

#include "core/platform/provider_scope.h"
#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/fix_all_plan.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

struct ReconcileOperations {
    // Sets the report state to loading, scans, and sets the report or the error; never throws for
    // a failed scan.
    std::function<QCoro::Task<void>(ProviderScope &scope)> scan;
    std::function<QCoro::Task<ReconcileResult>(Divergence divergence, bool confirmed)> applyOne;
    std::function<QCoro::Task<ReconcileBatchResult>(std::vector<Divergence> divergences, ReconcileProgressCallback onProgress)>
        applyAllSafe;
    // Every divergence of the report, with the report's summary (which lists the entities whose
    // server list may be incomplete).
    std::function<QCoro::Task<FixAllPlan>(std::vector<Divergence> divergences, DivergenceSummary summary)> planFixAll;
    std::function<QCoro::Task<FixAllResult>(FixAllPlan plan, ReconcileProgressCallback onProgress)> fixAllServerAuthoritative;
};

// The program's: runDivergenceScan and the scope's divergence reconciler.
std::shared_ptr<const ReconcileOperations> makeReconcileOperations(Ref &ref);

inline const Provider<std::shared_ptr<const ReconcileOperations>> reconcileOperationsProvider{"reconcileOperationsProvider",
                                                                                             &makeReconcileOperations};

} // namespace velmora
