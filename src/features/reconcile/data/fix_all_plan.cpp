/*
 * Maps outcomes between a single repair and the batch, turns the batch's enums into text, and
 * tallies plans and results. One table serves both directions of the mapping, and the names come
 * from arrays indexed by enum value. Every count is taken afresh from the items on each call, with
 * no cached total to keep in step; the grouped counts add up per-action ones.
 */
#include "features/reconcile/data/fix_all_plan.h"

#include "features/reconcile/data/divergence_reconciler.h"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// Indexed by the enumerator's value, so the order must follow the declaration of FixAllAction:
// deleteLocal has value 3 and reads the fourth name. An enumerator inserted without its name here
// would shift the later ones or read past the end.
const char *const kFixAllActionNames[] = {"pull",      "overwrite", "merge",   "deleteLocal", "pushQueued",
                                          "reEnqueue", "fkRetry",   "abandon", "rollback",    "manual"};
const char *const kFixAllOutcomeNames[] = {"success", "failed", "skippedBusy", "skippedNeedsConfirm", "manual"};

// Each repair outcome beside the batch's; a batch outcome reads back as the first repair outcome
// beside it.
constexpr std::pair<ReconcileOutcome, FixAllItemOutcome> kOutcomes[] = {
    {ReconcileOutcome::success, FixAllItemOutcome::success},
    {ReconcileOutcome::failed, FixAllItemOutcome::failed},
    {ReconcileOutcome::skippedEngineBusy, FixAllItemOutcome::skippedBusy},
    {ReconcileOutcome::skippedNeedsConfirm, FixAllItemOutcome::skippedNeedsConfirm},
    {ReconcileOutcome::skippedManualOnly, FixAllItemOutcome::manual},
    {ReconcileOutcome::skippedUnknownEntity, FixAllItemOutcome::failed},
};

} // namespace

FixAllItemOutcome fixAllOutcomeOf(ReconcileOutcome outcome)
{
    for (const auto &[repair, batch] : kOutcomes) {
        if (repair == outcome)
            return batch;
    }
    // Reached only by an outcome with no row in the table, which then counts as a failure rather
    // than a success.
    return FixAllItemOutcome::failed;
}

// The way back loses detail: skippedUnknownEntity becomes failed in the batch and returns as plain
// failed, because that row stands first.
ReconcileOutcome reconcileOutcomeOf(FixAllItemOutcome outcome)
{
    for (const auto &[repair, batch] : kOutcomes) {
        if (batch == outcome)
            return repair;
    }
    return ReconcileOutcome::failed;
}

const std::vector<FixAllAction> &allFixAllActions()
{
    // Built once, on the first call; manual is the upper bound, so it has to stay the last
    // enumerator.
    static const std::vector<FixAllAction> all = enumValuesUpTo(FixAllAction::manual);
    return all;
}

QString fixAllName(FixAllAction value)
{
    return QString::fromLatin1(kFixAllActionNames[static_cast<int>(value)]);
}

QString fixAllText(FixAllAction value)
{
    return QStringLiteral("FixAllAction.") + fixAllName(value);
}

QString fixAllName(FixAllItemOutcome value)
{
    return QString::fromLatin1(kFixAllOutcomeNames[static_cast<int>(value)]);
}

QString fixAllText(FixAllItemOutcome value)
{
    return QStringLiteral("FixAllItemOutcome.") + fixAllName(value);
}

int FixAllPlan::countOf(FixAllAction action) const
{
    return int(std::count_if(items.begin(), items.end(), [action](const FixAllItem &i) { return i.action == action; }));
}

int FixAllPlan::pushCount() const
{
    return countOf(FixAllAction::pushQueued) + countOf(FixAllAction::reEnqueue) + countOf(FixAllAction::fkRetry);
}

int FixAllPlan::abandonCount() const
{
    return countOf(FixAllAction::abandon) + countOf(FixAllAction::rollback);
}

bool FixAllPlan::hasDestructive() const
{
    return std::any_of(items.begin(), items.end(), [](const FixAllItem &i) {
        switch (i.action) {
        case FixAllAction::overwrite:
        case FixAllAction::merge:
        case FixAllAction::deleteLocal:
        case FixAllAction::abandon:
        case FixAllAction::rollback:
            return true;
        // An action not listed above counts as harmless, so a new one that removes local data must
        // be added there.
        default:
            return false;
        }
    });
}

int FixAllResult::succeeded(FixAllAction action) const
{
    return int(std::count_if(items.begin(), items.end(), [action](const FixAllItemResult &r) {
        return r.item.action == action && r.outcome == FixAllItemOutcome::success;
    }));
}

int FixAllResult::pushed() const
{
    return succeeded(FixAllAction::pushQueued) + succeeded(FixAllAction::reEnqueue) + succeeded(FixAllAction::fkRetry);
}

int FixAllResult::abandoned() const
{
    return succeeded(FixAllAction::abandon) + succeeded(FixAllAction::rollback);
}

int FixAllResult::fixed() const
{
    // Manual items and skipped ones are in no term: two pulls and one rollback that succeeded
    // beside a failed merge give 3.
    return pulled() + overwritten() + merged() + deletedLocal() + pushed() + abandoned();
}

int FixAllResult::countOf(FixAllItemOutcome outcome) const
{
    return int(std::count_if(items.begin(), items.end(), [outcome](const FixAllItemResult &r) { return r.outcome == outcome; }));
}

std::vector<FixAllItemResult> FixAllResult::manualResults() const
{
    std::vector<FixAllItemResult> out;
    // Selects by outcome, not by planned action, and keeps the order of the items.
    std::copy_if(items.begin(), items.end(), std::back_inserter(out),
                 [](const FixAllItemResult &r) { return r.outcome == FixAllItemOutcome::manual; });
    return out;
}

} // namespace velmora
