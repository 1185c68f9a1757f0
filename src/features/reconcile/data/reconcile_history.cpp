/*
 * Records reports and attempts by copying the current state, changing one part and publishing the
 * copy, so a state already handed out keeps its contents.
 */
#include "features/reconcile/data/reconcile_history.h"

#include <algorithm>
#include <utility>

namespace velmora {

ReconcileHistoryState ReconcileHistoryState::copyWith(
    std::optional<std::vector<std::shared_ptr<const ReconcileAttempt>>> newAttempts,
    std::shared_ptr<const DivergenceReport> newReport) const
{
    ReconcileHistoryState next = *this;
    if (newAttempts)
        next.attempts = std::move(*newAttempts);
    if (newReport)
        next.lastReport = std::move(newReport);
    return next;
}

void ReconcileHistoryNotifier::recordReport(std::shared_ptr<const DivergenceReport> report)
{
    if (!report)
        return;
    setState(state().copyWith(std::nullopt, std::move(report)));
}

void ReconcileHistoryNotifier::recordReport(DivergenceReport report)
{
    // The pointer made here is never null, so this overload always publishes.
    recordReport(std::make_shared<const DivergenceReport>(std::move(report)));
}

void ReconcileHistoryNotifier::recordAttempt(ReconcileAttempt attempt)
{
    // Copies only the pointers; the attempts stay shared with the published state.
    auto attempts = state().attempts;
    attempts.push_back(std::make_shared<const ReconcileAttempt>(std::move(attempt)));
    const auto limit = std::size_t(ReconcileHistoryState::maxAttempts);
    // Checked after the append: with 25 kept, a new one makes 26 and the first is erased.
    if (attempts.size() > limit)
        attempts.erase(attempts.begin(), attempts.begin() + std::ptrdiff_t(attempts.size() - limit));
    setState(state().copyWith(std::move(attempts)));
}

} // namespace velmora
