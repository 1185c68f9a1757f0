#pragma once

// The repairs of the divergences a scan found: one at a time (applyOne, from the reconciliation
// screen), many at once in a fixed order of groups (applyAllSafe, applyConfirmed), and the merge of
// duplicate local rows with the table of references it re-points.
//
// A repair pulls an entity again, resets, revives or archives queue entries, merges or deletes
// local rows, or has the pull service undo a rejected document. It holds the sync engine back
// while it runs, through a hold of its own that the pushes it starts may pass; another holder's
// pause (a checkout) is never passed: such a push waits for it and the repair counts it as not
// done. A repair that does not succeed answers a result saying so; it does not throw.
//
// Everything runs on the UI thread; the SQL runs on the database thread and is awaited. Waits
// (the idle wait, the limits on a batch's pulls and push) run on the engine's clock.

#include "core/db/query_executor.h"
#include "core/platform/provider_scope.h"
#include "features/reconcile/data/divergence_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AppDatabase;
class Clock;
class PullService;
class SyncEngine;
class SyncTimestamps;

enum class ReconcileOutcome {
    success,
    skippedEngineBusy,    // nothing done: the engine was pushing, pulling or running a cycle
    skippedNeedsConfirm,  // nothing done: the repair needs the user's confirmation
    skippedManualOnly,    // nothing done: a person must repair it
    skippedUnknownEntity, // nothing done: the entity has no merge route
    failed,
};

// "ReconcileOutcome.success".
QString reconcileOutcomeText(ReconcileOutcome outcome);

struct ReconcileResult {
    Divergence divergence;
    ReconcileOutcome outcome = ReconcileOutcome::failed;
    // On every failed result and on some skippedManualOnly ones.
    std::optional<QString> error;

    bool operator==(const ReconcileResult &) const = default;
};

struct ReconcileProgress {
    int done = 0; // never above total
    int total = 0;
    QString label;

    bool operator==(const ReconcileProgress &) const = default;
};

struct ReconcileBatchResult {
    std::vector<ReconcileResult> results; // in the order they were produced
    int succeeded = 0;
    int failed = 0;
    // Why the server gave no answer, when a step of the run found it so; the steps that need the
    // server were not tried after it (each says so).
    std::optional<QString> serverSilence;
};

using ReconcileProgressCallback = std::function<void(const ReconcileProgress &)>;

class DivergenceReconciler : public std::enable_shared_from_this<DivergenceReconciler> {
public:
    // What the reconciler reads; each reader gives the current value at every use.
    struct Services {
        Reader<std::shared_ptr<SyncEngine>> engine;
        Reader<std::shared_ptr<PullService>> pull;
        Reader<std::shared_ptr<AppDatabase>> database;
        Reader<std::shared_ptr<SyncTimestamps>> cursors;
        // The undo of a rejected document (the pull service's rollback); tests may put their own.
        std::function<QCoro::Task<void>(QString entityType, QString localId)> rollback;
        // Whether the server answers at all: none when it does, why not otherwise. Asked after a
        // step that needs the server did not do its work; unset: the server is taken to answer.
        std::function<QCoro::Task<std::optional<QString>>()> checkServer;
    };

    static constexpr std::chrono::milliseconds kIdlePoll{250};
    static constexpr std::chrono::seconds kIdleWait{10};
    static constexpr std::chrono::seconds kPullLimit{90};
    static constexpr std::chrono::seconds kPushLimit{60};

    // The documents the pull service can undo; any other type answers skippedManualOnly.
    static const QStringList &rollbackTypes();

    // What a run says once the server has stopped answering: at once (the progress), for the step
    // that found it, and for each step that needs the server and was not tried after it.
    static QString serverSilentLabel();
    static QString serverSilentText(const QString &why);
    static QString notTriedText(const QString &why);
    // A push of a record that has nothing queued: nothing is sent, and the item stays a person's.
    static QString nothingQueuedText();
    // The 17 entities a retry pulls first, in the order they are pulled.
    static const QStringList &parentPullList();

    explicit DivergenceReconciler(Services services);

    // ---- single fixes ----

    // The suggested fix of one divergence. Never throws for a repair that fails.
    QCoro::Task<ReconcileResult> applyOne(Divergence divergence, bool confirmed = false);

    // ---- batches ----

    QCoro::Task<ReconcileBatchResult> applyAllSafe(std::vector<Divergence> divergences,
                                                   ReconcileProgressCallback onProgress = {});
    QCoro::Task<ReconcileBatchResult> applyConfirmed(std::vector<Divergence> divergences);

    // ---- merge routes and identifiers ----

    struct _Fk {
        QString table;  // the child table holding the reference
        QString column; // the child column holding the parent row's local id

        bool operator==(const _Fk &) const = default;
    };

    struct _MergeRoute {
        QString table; // the parent table
        std::vector<_Fk> fks; // in the order they are re-pointed
        bool hasUpdatedAt = false; // duplicates ordered by updated_at before their insertion order

        bool operator==(const _MergeRoute &) const = default;
    };

    // None for a table without a route.
    static std::optional<_MergeRoute> _mergeRoute(const QString &table);
    // The name between double quotes; std::invalid_argument "unsafe identifier: " + name for
    // anything but [A-Za-z_][A-Za-z0-9_]*.
    static QString _q(const QString &name);
    // The queue's entity type of a table ("categories" -> "category").
    static QString _entityPluralToSingular(const QString &entity);

    // Merges the divergence's duplicate group inside the caller's transaction; throws on any
    // failure (the caller's transaction then leaves nothing of it).
    static QCoro::Task<void> _mergeOneInTxn(QueryExecutor tx, _MergeRoute route, Divergence divergence);

    // ---- the repairs (each answers its result, never throws for its own failures) ----

    QCoro::Task<ReconcileResult> _pullFromServer(Divergence divergence);
    QCoro::Task<ReconcileResult> _pushToServer(Divergence divergence);
    QCoro::Task<ReconcileResult> _mergeDuplicates(Divergence divergence);
    QCoro::Task<ReconcileResult> _overwriteFromServer(Divergence divergence);
    QCoro::Task<ReconcileResult> _rollbackRejected(Divergence divergence);
    QCoro::Task<ReconcileResult> _retryWithParent(Divergence divergence);
    QCoro::Task<ReconcileResult> _abandonQueueItem(Divergence divergence);

private:
    // One run's working state.
    struct _BatchRun {
        std::vector<ReconcileResult> results;
        int succeeded = 0;
        int skipped = 0;
        int failed = 0;
        int total = 0;
        int done = 0;
        ReconcileProgressCallback onProgress;
        // Entity -> its divergences, the entities in the order they first appear.
        std::vector<std::pair<QString, std::vector<Divergence>>> pulls;
        std::vector<std::pair<QString, std::vector<Divergence>>> overwrites;
        std::vector<std::pair<QString, std::vector<Divergence>>> merges;
        std::vector<Divergence> rollbacks;
        std::vector<Divergence> retries;
        std::vector<Divergence> abandons;
        std::vector<Divergence> pushes;
        // Why the server did not answer, once a step found it so: the later steps that need it
        // are not tried.
        std::optional<QString> silence;

        void succeed(const Divergence &divergence);
        void fail(const Divergence &divergence, const QString &error);
        void skip(const Divergence &divergence, ReconcileOutcome outcome);
        // What one record's repair answered: succeeded, failed (with `failedWithoutReason` when it
        // gave none) or skipped with its own result.
        void settle(const Divergence &divergence, const ReconcileResult &result, const QString &failedWithoutReason);
        void tick(const QString &label, int count = 1);
        // Notes the silence and says so at once through the progress.
        void silenced(const QString &why);
    };

    // How a wait under a limit ended: in time (and how), or not in time.
    struct _Timed {
        bool inTime = false;
        std::exception_ptr error; // the work's failure, when it ended in time by failing
    };

    // ---- the batch (divergence_reconciler.cpp) ----

    QCoro::Task<ReconcileBatchResult> _runBatch(std::vector<Divergence> divergences, ReconcileProgressCallback onProgress,
                                                bool confirmed);
    QCoro::Task<void> _runGroups(std::shared_ptr<_BatchRun> run);
    QCoro::Task<void> _runPullGroups(std::shared_ptr<_BatchRun> run, bool overwrite);
    QCoro::Task<void> _runMergeGroups(std::shared_ptr<_BatchRun> run);
    // Each divergence of `list` repaired in turn by `repair`, settled, and counted under `label`.
    QCoro::Task<void> _runEach(std::shared_ptr<_BatchRun> run, std::vector<Divergence> list, QString label,
                               std::function<QCoro::Task<ReconcileResult>(Divergence)> repair, QString failedWithoutReason);
    QCoro::Task<void> _runRollbacks(std::shared_ptr<_BatchRun> run);
    QCoro::Task<void> _runRetries(std::shared_ptr<_BatchRun> run);
    QCoro::Task<void> _runAbandons(std::shared_ptr<_BatchRun> run);
    QCoro::Task<void> _runPushes(std::shared_ptr<_BatchRun> run);
    // Marks each divergence of one pulled group by whether a local row carries its server id.
    static QCoro::Task<void> _markByLocalPresence(QueryExecutor db, QString entity, std::vector<Divergence> divergences,
                                                  std::function<void(const Divergence &, const QString &)> markFailed,
                                                  std::function<void(const Divergence &)> markSucceeded, QString reason);

    // ---- engine access and waits ----

    std::shared_ptr<SyncEngine> _engine() const;
    std::shared_ptr<PullService> _pull() const;
    std::shared_ptr<AppDatabase> _db() const;
    Clock &_clock() const;
    // Holds the engine back for this reconciler; the hold's number, passed to _pushPastOwnHold.
    quint64 _holdEngine();
    void _releaseEngine(quint64 hold);
    // The engine's push past this reconciler's own hold, never past another holder's pause (it
    // waits for that one to end). True when it pushed.
    QCoro::Task<bool> _pushPastOwnHold(quint64 hold);
    // The hold of the repair or batch under way; 0 outside one.
    quint64 _currentHold = 0;
    // Runs `work` and waits for it at most `limit`; work that overruns goes on and may end later.
    QCoro::Task<_Timed> _waitAtMost(std::function<QCoro::Task<void>()> work, std::chrono::milliseconds limit);
    // Waits up to kIdleWait for an idle engine; true when it is idle.
    QCoro::Task<bool> _waitForIdleEngine();
    // One entity pulled through the pull service, with no time limit; throws as the pull does.
    QCoro::Task<void> _pullEntity(QString entity);
    // The parent pull list pulled in order; a failing pull is written with `logPrefix` and the
    // next one is pulled.
    QCoro::Task<void> _pullParents(QString logPrefix);
    // Why the server is not answering, after a step that needed it failed (with `failure`, or
    // without an error of its own): a failure that got no answer at all says so itself, else the
    // server is asked. None when it answers.
    QCoro::Task<std::optional<QString>> _whyServerSilent(std::exception_ptr failure);

    // ---- retry and abandon helpers ----

    // Resets every queue entry of the record to pending, retry count 0, no error.
    static QCoro::Task<int> _resetQueueEntries(QueryExecutor on, QString localUuid);
    // The divergence left to a person when its document's money stays here (with why); none
    // otherwise. Reads the open database.
    QCoro::Task<std::optional<ReconcileResult>> _keptForMoney(Divergence divergence) const;
public:
    // Why no repair may delete or roll back the record: a document that carries money and was
    // completed on this device (a sale, a supplier payment, an approved voucher or return, a
    // purchase invoice), whose money and stock would go with it. None for any other record.
    static QCoro::Task<std::optional<QString>> _deviceMoneyReason(QueryExecutor on, QString table, QString localUuid);
    // Whether the local row of the divergence now holds the server's values in every compared
    // column; the differing columns otherwise ("name: 12 ≠ 10"). A row that has gone fails.
    static QCoro::Task<std::optional<QString>> _stillDiffers(QueryExecutor on, Divergence divergence);
private:
    // Puts the record's archived entry (the first found) back into the queue, or resets its queue
    // entries when it has none; inside the caller's transaction. The revived entry carries the
    // row's idempotency key, else that of a queued entry of the record, else a new one.
    static QCoro::Task<void> _requeueInTxn(Transaction tx, QString entity, QString localUuid);
    // Archives every queue entry of the record as abandoned and deletes the local row of a record
    // that never reached the server; inside the caller's transaction.
    static QCoro::Task<void> _abandonInTxn(Transaction tx, QString entity, QString localUuid, QDateTime now);
    // Deletes the record's never-synced draft row and, for a document, its lines; an unsynced sale
    // is undone as a rejected one is (its stock and its vouchers go back).
    static QCoro::Task<void> _deleteUnsyncedDraft(QueryExecutor tx, QString entity, QString localUuid, QDateTime now);
    // The line tables whose rows go with a document of the table, with their parent column.
    static std::vector<_Fk> _lineTablesOf(const QString &table);
    // Whether the record's queue entries are all gone or completed after a push; the first
    // remaining entry's status and error otherwise.
    static QCoro::Task<std::optional<QString>> _pushOutcome(QueryExecutor on, QString localUuid);
    // The archived entry of the record, if any (its id).
    static QCoro::Task<std::optional<qint64>> _archivedEntryId(QueryExecutor on, QString localUuid);

    Services _services;

    // Fix-all (divergence_reconciler_fix_all.cpp)
    // The plan's types are in fix_all_plan.h; named here by their class-key alone, this header
    // does not need it.
public:
    static constexpr std::chrono::seconds kFinalSyncLimit{180};

    // Every divergence sorted into one fix-all action, in list order, reading the local database
    // only. A local row is planned for deletion only when the scan whose summary is given saw the
    // server's whole list of its entity.
    QCoro::Task<struct FixAllPlan> planFixAll(std::vector<Divergence> divergences,
                                              DivergenceSummary scan = DivergenceSummary::empty());
    // Carries out a confirmed plan in phases, the server's data being the reference: what comes
    // from the server, what goes to it, local deletions, what is dropped, then one full sync.
    // Deferred, with nothing changed, when the engine stays busy past kIdleWait.
    QCoro::Task<struct FixAllResult> fixAllServerAuthoritative(ReconcileProgressCallback onProgress, struct FixAllPlan plan);
    // One fkRetry, reEnqueue or deleteLocal item, with the engine paused around it.
    QCoro::Task<ReconcileResult> _applyServerAuthoritativeOne(struct FixAllItem item);
    // The row, its lines and its queue entries; nullable references to it are emptied, a NOT NULL
    // one refuses the whole delete.
    QCoro::Task<ReconcileResult> _deleteLocalServerAuthority(Divergence divergence);
    // Resets the record's queue entries, or rebuilds its create from the row and queues it.
    QCoro::Task<ReconcileResult> _reEnqueueForPush(Divergence divergence);
    // Brings the record's archived entry back when it has no queue entry, and turns the local ids
    // in the entry's payload into server ids.
    QCoro::Task<ReconcileResult> _fkReResolveAndRevive(Divergence divergence);

    // A create request rebuilt from a local row.
    struct _RebuiltPayload {
        QString entityType;
        QString endpoint;
        Json payload;
        QString idempotencyKey;
    };
    // A local id found in a payload: its label, where it sits (a key at the top, or of line
    // `item` under "items") and the table it names.
    struct _FkRef {
        QString label;
        QString key;
        int item = -1;
        QString table;
        QString localId;
    };

    // Parents first: the order items run in within a phase.
    static int _rankOf(const QString &table);
    // The line table deleted with a document of the table.
    static std::vector<_Fk> _serverAuthorityLinePairs(const QString &table);
    // The references to a row of the table: its merge route's, then those no route holds.
    static std::vector<_Fk> _referencesTo(const QString &table);
    // The local ids a payload names, in walking order.
    static std::vector<_FkRef> _fkRefsOf(const QString &entityType, const Json &payload);
    static void _rewriteFkRef(Json &payload, const _FkRef &ref, const QString &serverId);
    // The labels of the references that do not resolve to a server id; with rewrite on, the
    // resolved ones are replaced in the payload.
    static QCoro::Task<QStringList> _walkPayloadFksMap(QueryExecutor db, QString entityType, std::shared_ptr<Json> payload,
                                                       bool rewrite);
    static QCoro::Task<std::optional<QString>> _localServerIdOf(QueryExecutor db, QString table, QString localId);
    // The create the record's own store queued when it was made, made again from the stored row
    // (under the row's idempotency key, made when it has none). None for a table other than
    // contacts, products, accounts and vouchers, a missing row, or a voucher without lines.
    static QCoro::Task<std::optional<_RebuiltPayload>> _rebuildCreatePayload(QueryExecutor db, QString table, QString localId);
    static QCoro::Task<QString> _ensureIdempotencyKey(QueryExecutor db, QString table, QString localId, SqlValue current);
    static bool _truthy(const SqlValue &value);
    // Whether any local row refers to the row.
    static QCoro::Task<bool> _isReferredTo(QueryExecutor db, QString table, QString localId);

    // The plan with one action per record, and no deletion or rollback of a document whose money
    // was completed here: such items become manual, each saying why.
    static QCoro::Task<struct FixAllPlan> _guardPlan(QueryExecutor db, struct FixAllPlan plan);

private:
    struct _FixAllRun;
    static QCoro::Task<struct FixAllItem> _planOrphanVoucher(QueryExecutor db, Divergence divergence);
    // One phase through the confirmed batch; one that needs the server is not run once it has
    // stopped answering (its items fail, saying so).
    QCoro::Task<void> _fixAllBatchPhase(std::shared_ptr<_FixAllRun> run, std::vector<struct FixAllItem> group, QString label,
                                        bool needsServer);
    QCoro::Task<void> _fixAllItemPhase(std::shared_ptr<_FixAllRun> run, std::vector<struct FixAllItem> group, QString prefix);
};

} // namespace velmora
