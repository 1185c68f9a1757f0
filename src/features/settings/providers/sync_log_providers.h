#pragma once

// What the sync log lists: the outbound queue as a watched query, with the in-memory activity log
// beside it, cut into the Recent, Failed and Stuck lists; and the repairs the log offers (retry one,
// retry all, archive all, force or archive a stuck entry), each an operation of the queue.

#include "core/db/stream_notifier.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_activity.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncLog {
public:
    SyncLog() = delete;

    static constexpr int kRecentLimit = 200;
    static constexpr qint64 kStuckAfterSecs = 7200;
    static constexpr int kErrorChars = 150;

    // A queue entry as a log entry: a push, timed at its creation, with no items counted.
    static SyncLogEntry entryOf(const SyncQueueData &row);

    // Queue rows that are not failed, with every activity entry, newest first, without pulls that
    // brought nothing and did not fail, at most 200.
    static std::vector<SyncLogEntry> recent(const std::vector<SyncQueueData> &rows,
                                            const std::vector<SyncLogEntry> &activity);
    // Pending or in-progress rows created more than two hours before `now`, oldest first.
    static std::vector<SyncQueueData> stuck(const std::vector<SyncQueueData> &rows, const QDateTime &now);
    // Failed rows of every retry count, in the queue's order (newest first).
    static std::vector<SyncLogEntry> failed(const std::vector<SyncQueueData> &rows);

    // "Just now", "5m ago", "3h ago", "2d ago", then the plain date "7/3/2026"; Arabic alike.
    static QString timeAgo(const QDateTime &at, const QDateTime &now, bool arabic);
    // A stuck row's age in minutes under an hour, else in whole hours, however many.
    static QString stuckAge(const QDateTime &createdAt, const QDateTime &now, bool arabic);
    // The classifier's explanation when the message carries an HTTP status of 400 or more, else the
    // message itself, cut to 150 characters and "...".
    static QString friendlyError(const QString &message, bool arabic);
    // "Synced", "Failed", "Syncing", "Pending", or the status text itself.
    static QString statusLabel(const QString &status, bool arabic);
    // "Sync" for a pull, else the classifier's operation label.
    static QString operationLabel(const SyncLogEntry &entry, bool arabic);

    // Resets the newest failed entry of the record (the queue lists newest first). False when the
    // record has no failed entry any more.
    static QCoro::Task<bool> retryNewestFailedOf(std::shared_ptr<SyncQueueDao> queue, QString entityId);
    // Moves every failed entry, whatever its retry count, to the archive in one transaction: each
    // as an exhausted entry is archived. Yields how many moved.
    static QCoro::Task<int> archiveAllFailed(std::shared_ptr<SyncQueueDao> queue);
};

// One delivery of the queue, shared and never changed: a queue of any length is handed to the
// three lists (and compared between deliveries) without being copied.
using SyncQueueRows = std::shared_ptr<const std::vector<SyncQueueData>>;

// Every queue row, newest first, delivered again at every change of the table.
inline const StateNotifierProvider<StreamNotifier<SyncQueueRows>> syncLogStreamProvider{
    "syncLogStreamProvider", [](Ref &ref) {
        auto queue = ref.watch(syncQueueDaoProvider);
        return StreamNotifier<SyncQueueRows>::create([queue](std::function<void(SyncQueueRows)> onData, WatchErrorHandler) {
            return queue->watchAll([onData = std::move(onData)](std::vector<SyncQueueData> rows) {
                onData(std::make_shared<const std::vector<SyncQueueData>>(std::move(rows)));
            });
        });
    }};

namespace detail {
// The derived lists carry the stream's loading and error states through unchanged.
template <typename T, typename Fn> StreamSnapshot<T> deriveSyncLog(const StreamSnapshot<SyncQueueRows> &rows, Fn make)
{
    StreamSnapshot<T> out;
    out.error = rows.error;
    if (rows.data && *rows.data && !rows.error)
        out.data = make(**rows.data);
    return out;
}
} // namespace detail

inline const Provider<StreamSnapshot<std::vector<SyncLogEntry>>> recentSyncProvider{
    "recentSyncProvider", [](Ref &ref) {
        const auto rows = ref.watch(syncLogStreamProvider);
        const auto activity = ref.watch(syncActivityProvider);
        return detail::deriveSyncLog<std::vector<SyncLogEntry>>(
            rows, [&activity](const std::vector<SyncQueueData> &r) { return SyncLog::recent(r, activity); });
    }};

// The moment is taken at each delivery: a row that passes two hours while the queue stands still
// joins at the next change or refresh.
inline const Provider<StreamSnapshot<std::vector<SyncQueueData>>> stuckQueueProvider{
    "stuckQueueProvider", [](Ref &ref) {
        const auto rows = ref.watch(syncLogStreamProvider);
        const QDateTime now = ref.read(clockProvider)->now();
        return detail::deriveSyncLog<std::vector<SyncQueueData>>(
            rows, [&now](const std::vector<SyncQueueData> &r) { return SyncLog::stuck(r, now); });
    }};

inline const Provider<StreamSnapshot<std::vector<SyncLogEntry>>> failedSyncProvider{
    "failedSyncProvider", [](Ref &ref) {
        const auto rows = ref.watch(syncLogStreamProvider);
        return detail::deriveSyncLog<std::vector<SyncLogEntry>>(
            rows, [](const std::vector<SyncQueueData> &r) { return SyncLog::failed(r); });
    }};

} // namespace velmora
