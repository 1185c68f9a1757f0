#pragma once

// The fix-all with the server as the reference: every divergence of a report sorted into one action
// (the plan the user confirms), and what carrying the plan out did to each item (the result the
// reconciliation screen records). Both are values: the planner and the run build them, nobody
// changes them afterwards.

#include "features/reconcile/data/divergence_model.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

enum class FixAllAction {
    pull,        // only the server has it
    overwrite,   // both have it, the values differ: the server's win
    merge,       // several local rows for one server record
    deleteLocal, // the local row goes, under the server's authority
    pushQueued,  // a queue entry whose references all resolve
    reEnqueue,   // no queue entry: the create is rebuilt from the row and queued
    fkRetry,     // a queue (or archived) entry whose references are re-resolved before it is revived
    abandon,     // the queue entry is dropped
    rollback,    // a document the server refused is undone
    manual,      // a person decides; the item says why
};

enum class FixAllItemOutcome {
    success,
    failed,
    skippedBusy,
    skippedNeedsConfirm,
    manual,
};

enum class ReconcileOutcome;

// A single repair's outcome as the batch counts it, and the batch's as a repair's: an entity with
// no merge route counts as a failure.
FixAllItemOutcome fixAllOutcomeOf(ReconcileOutcome outcome);
ReconcileOutcome reconcileOutcomeOf(FixAllItemOutcome outcome);

const std::vector<FixAllAction> &allFixAllActions();
// The identifier ("deleteLocal") and the text form ("FixAllAction.deleteLocal").
QString fixAllName(FixAllAction value);
QString fixAllText(FixAllAction value);
QString fixAllName(FixAllItemOutcome value);
QString fixAllText(FixAllItemOutcome value);

struct FixAllItem {
    // As classified; for some actions a copy re-graded so that the batch runner, which dispatches on
    // the suggested fix and skips by severity, does what the action says.
    Divergence divergence;
    FixAllAction action = FixAllAction::manual;
    std::optional<QString> reason; // why it is manual; none for every other action

    bool operator==(const FixAllItem &) const = default;
};

struct FixAllPlan {
    std::vector<FixAllItem> items; // one per divergence planned, in the same order

    int countOf(FixAllAction action) const;
    int pullCount() const { return countOf(FixAllAction::pull); }
    int mergeCount() const { return countOf(FixAllAction::merge); }
    int overwriteCount() const { return countOf(FixAllAction::overwrite); }
    int pushCount() const;
    int deleteCount() const { return countOf(FixAllAction::deleteLocal); }
    int abandonCount() const;
    int manualCount() const { return countOf(FixAllAction::manual); }
    int actionableCount() const { return int(items.size()) - manualCount(); }
    // Whether carrying it out changes or removes local data that cannot be had back.
    bool hasDestructive() const;

    bool operator==(const FixAllPlan &) const = default;
};

struct FixAllItemResult {
    FixAllItem item;
    FixAllItemOutcome outcome = FixAllItemOutcome::failed;
    std::optional<QString> error; // the failure's text; for a manual item its reason

    bool operator==(const FixAllItemResult &) const = default;
};

struct FixAllResult {
    std::vector<FixAllItemResult> items;
    bool wasDeferred = false;
    // Why the server did not answer, when the run found it so; the phases that need the server
    // were not run after it (their items failed, each saying so).
    std::optional<QString> serverSilence;

    // A run that did not start: the sync engine stayed busy.
    static FixAllResult deferred() { return {{}, true, std::nullopt}; }

    // Successes of items with that action.
    int succeeded(FixAllAction action) const;
    int pulled() const { return succeeded(FixAllAction::pull); }
    int merged() const { return succeeded(FixAllAction::merge); }
    int overwritten() const { return succeeded(FixAllAction::overwrite); }
    int pushed() const;
    int deletedLocal() const { return succeeded(FixAllAction::deleteLocal); }
    int abandoned() const;
    int fixed() const;
    int failed() const { return countOf(FixAllItemOutcome::failed); }
    int manual() const { return countOf(FixAllItemOutcome::manual); }
    int countOf(FixAllItemOutcome outcome) const;
    std::vector<FixAllItemResult> manualResults() const;

    bool operator==(const FixAllResult &) const = default;
};

} // namespace velmora
