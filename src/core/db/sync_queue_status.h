#pragma once

// The texts the outbound queue (sync_queue) and its archive (sync_archive) store, and the rules
// that classify an entry by them. Custom SQL elsewhere compares these columns with the same
// literals, so the texts never change.

#include <QDateTime>
#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// sync_queue.status. A new entry is Pending; a push claims it (InProgress) and ends it Completed,
// Failed, or back at Pending when it is put back without giving up; retry actions and payload
// merges return Failed entries to Pending.
enum class SyncQueueStatus { Pending, InProgress, Completed, Failed };

// "pending", "in_progress", "completed", "failed".
QString syncQueueStatusText(SyncQueueStatus status);
// The status a stored text names, or nothing for a text no writer stores.
std::optional<SyncQueueStatus> syncQueueStatusFromText(QStringView text);

// retry_count at which an entry is exhausted: a failed entry with this many attempts is no longer
// sent and goes to the archive at the next push. A failure judged permanent sets it at once.
inline constexpr int kSyncMaxRetries = 10;

// priority: lower is sent first.
inline constexpr int kSyncPriorityFirst = 0;   // document creates that others refer to
inline constexpr int kSyncPriorityDefault = 1;
inline constexpr int kSyncPriorityLast = 2;    // follow-ups queued right after their record's create

// An active entry still owes the server its call: pending, in progress, or failed (even exhausted).
// At most one active create exists per record (uq_sync_queue_active_create), and the backup counts
// active entries as unsent.
constexpr bool isActiveSyncStatus(SyncQueueStatus status)
{
    return status != SyncQueueStatus::Completed;
}

// What the screens count as waiting: pending, or failed with attempts left.
constexpr bool isWaitingSyncEntry(SyncQueueStatus status, qint64 retryCount)
{
    return status == SyncQueueStatus::Pending || (status == SyncQueueStatus::Failed && retryCount < kSyncMaxRetries);
}

// A failed entry whose attempts have run out; archiving moves exactly these.
constexpr bool isExhaustedSyncEntry(SyncQueueStatus status, qint64 retryCount)
{
    return status == SyncQueueStatus::Failed && retryCount >= kSyncMaxRetries;
}

// A push may claim the entry now: waiting, and its next attempt (null means at once) is due.
bool isClaimableSyncEntry(SyncQueueStatus status, qint64 retryCount, const std::optional<QDateTime> &nextAttemptAt,
                          const QDateTime &now);

// The active statuses as an SQL list, "('pending','in_progress','failed')", for custom statements.
QString activeSyncStatusesSql();

// sync_queue.operation and sync_archive.operation. Approvals, cancellations and status changes of
// most documents are queued as updates; only these three document verbs have operations of their own.
namespace SyncOperation {
inline constexpr QLatin1String create{"create"};
inline constexpr QLatin1String update{"update"};
inline constexpr QLatin1String remove{"delete"};
inline constexpr QLatin1String approve{"approve"}; // sales and purchase returns
inline constexpr QLatin1String reverse{"reverse"}; // sales and purchase returns
inline constexpr QLatin1String dispose{"dispose"}; // fixed assets
} // namespace SyncOperation

// Why an entry was given up, stored as sync_archive.error_code.
enum class SyncArchiveReason {
    RetriesExhausted, // "": the default, a failed entry whose attempts ran out
    Corrupt,          // "CORRUPT": the queue clean-up found its payload unusable
    FkTimeout,        // "FK_TIMEOUT": the clean-up gave up on a reference unresolved for two hours
    Abandoned,        // "ABANDONED": the user gave it up in the reconciliation
};

QString syncArchiveErrorCode(SyncArchiveReason reason);
std::optional<SyncArchiveReason> syncArchiveReasonFromCode(QStringView code);

// sync_archive.error_message of the clean-up's and the reconciliation's archive rows.
// "auto-cleanup: " + the failed test's text.
QString syncArchiveCorruptMessage(const QString &failedTest);
// "auto-cleanup: FK stuck >2h — " + the entry's last error (the empty text when it had none).
QString syncArchiveFkTimeoutMessage(const std::optional<QString> &entryError);
// "abandoned by user via reconciliation — parent FK unreachable".
QString syncArchiveAbandonedMessage();

} // namespace velmora
