#pragma once

// What a repair started from the reconciliation page does around the operations it calls: the
// passes of the safe repairs, the attempt each run leaves in the history, and the scan that checks
// what was fixed. The page shows the progress and the outcome; these hold no widget.
//
//     auto repairing = runSafeRepairs(ops, scope, report->divergences, onProgress);
//     const SafeRepairsOutcome outcome = co_await repairing;

#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/fix_all_plan.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProviderScope;
struct ReconcileOperations;

// Scans, and records the new report in the history. The report, or null when the scan left none.
QCoro::Task<std::shared_ptr<const DivergenceReport>> rescanAndRecord(std::shared_ptr<const ReconcileOperations> ops,
                                                                     ProviderScope *scope);

struct SafeRepairsOutcome {
    int succeeded = 0;
    int failed = 0;
    int deferred = 0; // still failing or busy after the last pass
    std::optional<QString> serverSilence;
    std::shared_ptr<const DivergenceReport> after; // the checking scan's report; null without one
};

// The safe repairs in up to three passes, each retrying what failed or found the engine busy; a
// pass that fixes nothing more, or a server that does not answer, ends them. Recorded as one
// attempt, then checked by a scan.
QCoro::Task<SafeRepairsOutcome> runSafeRepairs(std::shared_ptr<const ReconcileOperations> ops, ProviderScope *scope,
                                               std::vector<Divergence> divergences, ReconcileProgressCallback onProgress);

// Every repair of the plan with the server as the reference, recorded as one confirmed attempt.
QCoro::Task<FixAllResult> runFixAll(std::shared_ptr<const ReconcileOperations> ops, ProviderScope *scope, FixAllPlan plan,
                                    ReconcileProgressCallback onProgress);

} // namespace velmora
