#pragma once

// The outbound queue store: the one access class over sync_queue and its archive sync_archive.
// Every feature adds its entries through enqueue(), on the executor of the transaction that writes
// the rows the entry describes, so the rows and their queue entry commit together. The push
// selects, claims, settles and archives entries through the rest; the sync log lists, counts,
// retries and clears them.
//
// Statuses, the retry limit and the archive codes are those of core/db/sync_queue_status.h.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncTrace;

struct SyncEnqueueOptions {
    std::optional<QString> idempotencyKey; // none: a new version-4 UUID
    qint64 priority = kSyncPriorityDefault;
};

// One entry for enqueueEach: what enqueue() takes.
struct SyncQueueEntry {
    QString entityType;
    QString entityId;
    QString operation;
    QString payload;
    QString endpoint;
    QString method;
    SyncEnqueueOptions options;
};

// How a push's accepted call settled its entry (completeSent).
enum class SyncSendOutcome {
    Completed, // the server has the entry's current payload; the record may be marked synced
    Resend,    // a newer payload was folded in while the call was in flight: the entry is pending
               // again with it, and the record must stay unsynced until that one is accepted
    NotFound,  // the entry is no longer in progress (archived or retried meanwhile): nothing changed
};

// When the queue next has something to send (SyncQueueDao::dueWork).
struct SyncDueWork {
    // The earliest next attempt of a live entry (pending, or failed with retries left); an entry
    // without one counts as due at once. None: nothing is left to send.
    std::optional<QDateTime> earliest;
    // Some entry due at once has never been tried (queued while a push ran).
    bool untriedDue = false;
};

// Run on completeSent's transaction once the entry is completed, with the entry's type and record
// id: what the record must show of the acceptance commits with the entry, or neither does (a
// process that died between the two would keep a record the server holds unsynced for good).
using SyncCompletedHook = QCoro::Task<void> (*)(Transaction tx, QString entityType, QString entityId);

class SyncQueueDao {
public:
    // Read at the start of every operation, so the queue follows a database rebuilt after a restore.
    using DatabaseSource = Reader<std::shared_ptr<AppDatabase>>;

    SyncQueueDao(DatabaseSource database, std::shared_ptr<Clock> clock, SyncTrace *trace = nullptr);
    SyncQueueDao(const SyncQueueDao &) = delete;
    SyncQueueDao &operator=(const SyncQueueDao &) = delete;

    // Called after every entry enqueue adds or folds; set by the sync engine. It must return at once.
    std::function<void()> onEnqueued;

    // ---- queuing ----

    // Adds a pending entry on `executor` (the feature's open transaction, or the database). A second
    // create of a record whose create is still live (pending, in progress or failed) is folded into
    // that entry instead, which keeps its own idempotency key, endpoint, method, priority and age.
    // Any other failure of the insert reaches the caller.
    QCoro::Task<void> enqueue(QueryExecutor executor, QString entityType, QString entityId, QString operation,
                              QString payload, QString endpoint, QString method, SyncEnqueueOptions options = {});
    // enqueue() for many entries, inserted in one job on the database thread (a feature queuing
    // thousands at once, such as an import, would otherwise wait for the thread once per entry);
    // a create that meets a live create of its record is folded as enqueue() folds it. The first
    // other failure reaches the caller. onEnqueued is called once.
    QCoro::Task<void> enqueueEach(QueryExecutor executor, std::vector<SyncQueueEntry> entries);
    // Gives the record's pending or failed entries of that operation the new payload, back at
    // pending with no retries, error or back-off. Yields how many changed (0: queue a new entry).
    QCoro::Task<int> updatePendingPayload(QueryExecutor executor, QString entityId, QString entityType,
                                          QString payload, QString operation);

    // ---- the push ----

    // Due entries (pending, or failed with retries left, whose next attempt has come) in sending
    // order: priority, then dependency bucket, then age.
    QCoro::Task<std::vector<SyncQueueData>> getPending();
    // When the next live entry falls due, for the engine's due-work timer.
    QCoro::Task<SyncDueWork> dueWork();
    // In one transaction: every due entry, set in progress with one claim time. Yields them as read.
    QCoro::Task<std::vector<SyncQueueData>> claimPending();
    // 0 (catalogue basics) to 6 (payments, receipts); types not named are 4.
    static int dependencyBucket(const QString &entityType);
    // The sale a give-back entry (a refund or a sales return) gives back from, as an SQL expression
    // over the sync_queue row named `alias`; NULL for any other entry. The server weighs each
    // give-back against those it had before (what is left, each one's share of the line's tax and
    // discount), so the give-backs of one sale must reach it in the order they were made here.
    static QString giveBackSaleSql(const QString &alias);
    QCoro::Task<void> incrementRetry(qint64 id);
    QCoro::Task<std::vector<SyncQueueData>> getExhaustedFailed();
    // Moves the exhausted entries to the archive, all or none. Yields how many.
    QCoro::Task<int> archiveFailed();
    // Puts back at pending the in-progress entries claimed (or, never claimed, queued) more than 30
    // seconds ago. Yields how many.
    QCoro::Task<int> resetOrphanedInProgress();
    // Sets the status and the error (cleared when none); nothing else changes.
    QCoro::Task<void> markStatus(qint64 id, SyncQueueStatus status, std::optional<QString> error = std::nullopt);
    QCoro::Task<void> setRetryState(qint64 id, std::optional<QString> error, qint64 retryCount, SyncQueueStatus status,
                                    std::optional<QDateTime> nextAttemptAt = std::nullopt);
    // Ends an accepted call: completed when the entry still holds the payload that was sent, back to
    // pending (the newer payload to be sent) when a change was folded in while it was in flight.
    QCoro::Task<SyncSendOutcome> completeSent(qint64 id, QString sentPayload, SyncCompletedHook onCompleted = nullptr);
    // Back at pending, of the listed entries, those still in progress. An empty list runs nothing.
    QCoro::Task<int> resetInProgressByIds(std::vector<qint64> ids);
    // Deletes the completed entries queued more than 24 hours ago. Yields how many.
    QCoro::Task<int> clearCompleted();

    // The wait before attempt n+1: 5 s doubling per failure (n clamped to 0..12), at most 900 s.
    static std::chrono::seconds backoffDelay(qint64 retryCount);
    // The time of the next attempt after `retryCount` failures: now + backoffDelay.
    QDateTime backoffFor(qint64 retryCount) const;

    // ---- archive ----

    // Moves one entry to the archive with the reason's code on `executor`: an archive row with the
    // entry's columns and the message, then the entry deleted.
    QCoro::Task<void> moveToArchive(QueryExecutor executor, SyncQueueData entry, SyncArchiveReason reason,
                                    std::optional<QString> errorMessage);

    // ---- the sync log ----

    // Every entry, newest first.
    QCoro::Task<std::vector<SyncQueueData>> getAll();
    [[nodiscard]] WatchSubscription watchAll(std::function<void(std::vector<SyncQueueData>)> onRows);
    // Entries still to send: pending, being sent, or failed with retries left, whatever their next
    // attempt. Delivered now and after every change of the queue.
    [[nodiscard]] WatchSubscription watchPendingCount(std::function<void(int count)> onCount);
    // Back at pending with no retries, error or back-off, whatever the status was.
    QCoro::Task<void> retryOne(qint64 id);
    QCoro::Task<void> forceRetry(qint64 id);
    // The same for every failed entry, exhausted or not. Yields how many.
    QCoro::Task<int> retryAllFailed();
    // Deletes every failed entry. Yields how many.
    QCoro::Task<int> clearAllFailed();
    // Gives the entry up (failed, retries used up, error kept) and archives every exhausted entry.
    QCoro::Task<void> archiveStuck(qint64 id);

    std::shared_ptr<AppDatabase> database() const { return _database(); }
    const std::shared_ptr<Clock> &clock() const { return _clock; }

private:
    DatabaseSource _database;
    std::shared_ptr<Clock> _clock;
    SyncTrace *_trace;
};

// The one queue of the scope, over the scope's current database.
inline const Provider<std::shared_ptr<SyncQueueDao>> syncQueueDaoProvider{
    "syncQueueDaoProvider", [](Ref &ref) {
        return std::make_shared<SyncQueueDao>(ref.reader(appDatabaseProvider), ref.read(clockProvider));
    }};

} // namespace velmora
