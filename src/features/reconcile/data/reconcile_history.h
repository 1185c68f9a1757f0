#pragma once

// What the reconciliation screen remembers for the life of the program: the last scan report it
// recorded and the repair runs it started, oldest first. Nothing here reaches the database or the
// preference store; the report exporter writes it out on request.
//
//     auto history = ProviderScope::of(this)->notifier(reconcileHistoryProvider);
//     history->recordAttempt({.startedAt = started, .duration = took, .trigger = kReconcileTriggerApplyAllSafe,
//                             .items = results, .succeeded = ok, .failed = bad, .skipped = deferred});
//     history->recordReport(state.report);

#include "core/platform/provider_scope.h"
#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/divergence_reconciler.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The triggers the screen writes into an attempt.
inline const QString kReconcileTriggerApplyAllSafe = QStringLiteral("applyAllSafe");
inline const QString kReconcileTriggerFixAll = QStringLiteral("fixAllServerAuthoritative");

// One repair run.
struct ReconcileAttempt {
    QDateTime startedAt; // local time
    std::chrono::milliseconds duration{0};
    QString trigger;
    bool userConfirmed = false; // false for the safe batch, true for the fix-all run
    std::vector<ReconcileResult> items; // one per divergence handled
    int succeeded = 0;
    int failed = 0;
    int skipped = 0;
};

struct ReconcileHistoryState {
    // At most this many attempts are kept; a newer one pushes the oldest out.
    static constexpr int maxAttempts = 25;

    // Oldest first. Shared, so that publishing a new state copies no run's items.
    std::vector<std::shared_ptr<const ReconcileAttempt>> attempts;
    // The last report recorded; null until one is. Shared with the report state it came from.
    std::shared_ptr<const DivergenceReport> lastReport;

    // An absent (or null) argument keeps the current value: the report can be replaced, never cleared.
    ReconcileHistoryState copyWith(std::optional<std::vector<std::shared_ptr<const ReconcileAttempt>>> newAttempts = std::nullopt,
                                   std::shared_ptr<const DivergenceReport> newReport = nullptr) const;
};

class ReconcileHistoryNotifier : public StateNotifier<ReconcileHistoryState> {
public:
    ReconcileHistoryNotifier() : StateNotifier<ReconcileHistoryState>(ReconcileHistoryState{}) {}

    // Replaces the last report and keeps the attempts. A null report changes nothing.
    void recordReport(std::shared_ptr<const DivergenceReport> report);
    void recordReport(DivergenceReport report);
    // Appends the attempt, dropping the oldest beyond maxAttempts.
    void recordAttempt(ReconcileAttempt attempt);

protected:
    // Every record publishes, even one that leaves the state looking the same.
    bool updateShouldNotify(const ReconcileHistoryState &, const ReconcileHistoryState &) const override { return true; }
};

inline const StateNotifierProvider<ReconcileHistoryNotifier> reconcileHistoryProvider{
    "reconcileHistoryProvider", [](Ref &) { return std::make_shared<ReconcileHistoryNotifier>(); }};

} // namespace velmora
