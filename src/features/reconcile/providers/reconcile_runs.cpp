/*
 * Runs the longer reconciliation jobs from start to end and records them in the history. Safe
 * repairs go through several passes, are recorded as one attempt and are followed by a new scan;
 * the fix of a whole plan is a single run, recorded without a scan of its own. Both take the
 * history reader before their first wait and use it once the work is done.
 */
#include "features/reconcile/providers/reconcile_runs.h"

#include "core/platform/provider_scope.h"
#include "features/reconcile/data/reconcile_history.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/reconcile/providers/reconcile_operations.h"

#include <QDateTime>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace velmora {

namespace {

// With three passes there are at most two pauses between them, 600 ms in all.
constexpr int kBatchPasses = 3;
constexpr std::chrono::milliseconds kPassPause{300};

std::chrono::milliseconds since(const QDateTime &start)
{
    // Wall-clock time can be set back during a run: a start at 12:00:05 and an end at 12:00:03
    // would give -2000 ms, which becomes 0.
    return std::chrono::milliseconds(std::max<qint64>(0, start.msecsTo(QDateTime::currentDateTime())));
}

} // namespace

QCoro::Task<std::shared_ptr<const DivergenceReport>> rescanAndRecord(std::shared_ptr<const ReconcileOperations> ops,
                                                                     ProviderScope *scope)
{
    // Both readers are taken before the wait, so the scope itself is not touched after the scan
    // has started.
    auto history = scope->notifierReader(reconcileHistoryProvider);
    auto reports = scope->reader(divergenceReportProvider);
    auto scanning = ops->scan(*scope);
    co_await scanning;
    // The scan returns nothing itself; its result is read from the shared report state. An absent,
    // loading or failed state gives a null pointer and records nothing.
    const DivergenceReportState state = reports();
    if (!state || !state->hasReport())
        co_return std::shared_ptr<const DivergenceReport>();
    history()->recordReport(state->report);
    co_return state->report;
}

QCoro::Task<SafeRepairsOutcome> runSafeRepairs(std::shared_ptr<const ReconcileOperations> ops, ProviderScope *scope,
                                               std::vector<Divergence> divergences, ReconcileProgressCallback onProgress)
{
    auto history = scope->notifierReader(reconcileHistoryProvider);
    const QDateTime started = QDateTime::currentDateTime();
    SafeRepairsOutcome outcome;
    std::vector<ReconcileResult> results;
    // With an empty list the loop is skipped, yet an attempt without items is still recorded and
    // the new scan still runs.
    std::vector<Divergence> pending = std::move(divergences);
    std::vector<Divergence> stillPending;
    for (int pass = 0; pass < kBatchPasses && !pending.empty(); ++pass) {
        // The list and the callback are passed as copies: the size of pending is compared below,
        // and the next pass needs the callback again.
        auto running = ops->applyAllSafe(pending, onProgress);
        ReconcileBatchResult batch = co_await running;
        outcome.succeeded += batch.succeeded;
        outcome.failed += batch.failed;
        // Collects what deserves another try. If 2 of 5 fail, the next pass gets those 2; if both
        // fail again, 2 >= 2 means no progress, and the run stops with 2 deferred.
        std::vector<Divergence> retry;
        for (const ReconcileResult &r : batch.results) {
            if (r.outcome == ReconcileOutcome::failed || r.outcome == ReconcileOutcome::skippedEngineBusy)
                retry.push_back(r.divergence);
        }
        // Must follow the loop above, which copies divergences out of the results that are moved
        // away here.
        results.insert(results.end(), std::make_move_iterator(batch.results.begin()), std::make_move_iterator(batch.results.end()));
        outcome.serverSilence = batch.serverSilence;
        // Another pass would only wait for a server that does not answer.
        if (retry.size() >= pending.size() || pass + 1 == kBatchPasses || outcome.serverSilence) {
            // No progress, or the last pass: what is left stays pending.
            stillPending = std::move(retry);
            break;
        }
        pending = std::move(retry);
        // Leaves before the pause when nothing is left to retry.
        if (pending.empty())
            break;
        auto pause = QCoro::sleepFor(kPassPause);
        co_await pause;
    }
    outcome.deferred = int(stillPending.size());
    ReconcileAttempt attempt;
    attempt.startedAt = started;
    // Measured before the closing scan, so it covers the passes and their pauses only.
    attempt.duration = since(started);
    attempt.trigger = kReconcileTriggerApplyAllSafe;
    attempt.userConfirmed = false;
    attempt.items = std::move(results);
    attempt.succeeded = outcome.succeeded;
    attempt.failed = outcome.failed;
    attempt.skipped = outcome.deferred;
    // Recorded ahead of the new scan, so the attempt is kept even when that scan brings no report.
    history()->recordAttempt(std::move(attempt));

    // The scope is used again here, after the passes, so the caller must keep it alive until then.
    auto checking = rescanAndRecord(ops, scope);
    outcome.after = co_await checking;
    co_return outcome;
}

QCoro::Task<FixAllResult> runFixAll(std::shared_ptr<const ReconcileOperations> ops, ProviderScope *scope, FixAllPlan plan,
                                    ReconcileProgressCallback onProgress)
{
    auto history = scope->notifierReader(reconcileHistoryProvider);
    const QDateTime started = QDateTime::currentDateTime();
    auto running = ops->fixAllServerAuthoritative(std::move(plan), std::move(onProgress));
    // An exception from the fix leaves through this wait, and then no attempt is recorded.
    FixAllResult result = co_await running;

    ReconcileAttempt attempt;
    attempt.startedAt = started;
    attempt.duration = since(started);
    attempt.trigger = kReconcileTriggerFixAll;
    attempt.userConfirmed = true;
    // Items are copied, not moved, because the result is still counted below and returned to the
    // caller.
    for (const FixAllItemResult &item : result.items)
        attempt.items.push_back(ReconcileResult{item.item.divergence, reconcileOutcomeOf(item.outcome), item.error});
    attempt.succeeded = result.fixed();
    attempt.failed = result.failed();
    attempt.skipped = result.manual();
    history()->recordAttempt(std::move(attempt));
    co_return result;
}

} // namespace velmora
