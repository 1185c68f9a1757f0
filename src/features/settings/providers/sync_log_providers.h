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

#include <algorithm>
#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// One delivery of the queue, shared and never changed: a queue of any length is handed to the
// three lists (and compared between deliveries) without being copied.
using SyncQueueRows = std::shared_ptr<const std::vector<SyncQueueData>>;

// A list that every reader of a provider shares: reading the provider, or hearing of its change,
// copies a pointer, not tens of thousands of entries. Its items are either its own or rows of one
// delivery of the queue, which it keeps alive.
template <typename T> class SharedList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<const T *>::const_iterator at) : _at(at) {}
        reference operator*() const { return **_at; }
        pointer operator->() const { return *_at; }
        reference operator[](difference_type n) const { return *_at[n]; }
        const_iterator &operator++() { ++_at; return *this; }
        const_iterator operator++(int) { return const_iterator(_at++); }
        const_iterator &operator--() { --_at; return *this; }
        const_iterator operator--(int) { return const_iterator(_at--); }
        const_iterator &operator+=(difference_type n) { _at += n; return *this; }
        const_iterator &operator-=(difference_type n) { _at -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a._at - b._at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a._at == b._at; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a._at <=> b._at; }

    private:
        typename std::vector<const T *>::const_iterator _at;
    };

    SharedList() : SharedList(std::vector<T>{}) {}
    explicit SharedList(std::vector<T> items)
    {
        auto owned = std::make_shared<Owned>();
        owned->items = std::move(items);
        owned->picked.reserve(owned->items.size());
        for (const T &item : owned->items)
            owned->picked.push_back(&item);
        _picked = std::shared_ptr<const std::vector<const T *>>(owned, &owned->picked);
    }
    // Items that live in `owner`, in this order.
    SharedList(std::shared_ptr<const void> owner, std::vector<const T *> picked)
    {
        auto held = std::make_shared<Held>();
        held->owner = std::move(owner);
        held->picked = std::move(picked);
        _picked = std::shared_ptr<const std::vector<const T *>>(held, &held->picked);
    }

    size_t size() const { return _picked->size(); }
    bool empty() const { return _picked->empty(); }
    const T &operator[](size_t i) const { return *(*_picked)[i]; }
    const T &at(size_t i) const { return *_picked->at(i); }
    const T &front() const { return *_picked->front(); }
    const T &back() const { return *_picked->back(); }
    const_iterator begin() const { return const_iterator(_picked->cbegin()); }
    const_iterator end() const { return const_iterator(_picked->cend()); }
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const SharedList &a, const SharedList &b)
    {
        return a._picked == b._picked || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    struct Owned {
        std::vector<T> items;
        std::vector<const T *> picked;
    };
    struct Held {
        std::shared_ptr<const void> owner;
        std::vector<const T *> picked;
    };
    std::shared_ptr<const std::vector<const T *>> _picked;
};

class SyncLog {
public:
    SyncLog() = delete;

    static constexpr int kRecentLimit = 200;
    static constexpr qint64 kStuckAfterSecs = 7200;
    static constexpr int kErrorChars = 150;

    // One delivery of the queue, shared. The rows are let go of on a worker thread: the hundred
    // thousand strings of a long queue are freed without holding up the next delivery.
    static SyncQueueRows share(std::vector<SyncQueueData> rows);

    // Every queue row, newest first, as SyncQueueDao::watchAll delivers them, with only what the
    // lists show: id, entity type and id, operation, status, retry count, error and creation
    // time (in UTC). The payload, endpoint, method, priority, idempotency key and send times are
    // left empty: a queue of many thousands of entries is read and handed over in about half the
    // time. The rows are made and shared on the database thread.
    [[nodiscard]] static WatchSubscription watchListed(const std::shared_ptr<SyncQueueDao> &queue,
                                                       std::function<void(SyncQueueRows)> onRows);

    // A queue entry as a log entry: a push, timed at its creation, with no items counted.
    static SyncLogEntry entryOf(const SyncQueueData &row);

    // Queue rows that are not failed, with every activity entry, newest first, without pulls that
    // brought nothing and did not fail, at most 200. A completed row that a completed push of the
    // activity log reports (same entity type, id and operation) is listed once, as that push.
    static std::vector<SyncLogEntry> recent(const std::vector<SyncQueueData> &rows,
                                            const std::vector<SyncLogEntry> &activity);
    // Pending or in-progress rows created more than two hours before `now`, oldest first.
    static std::vector<SyncQueueData> stuck(const std::vector<SyncQueueData> &rows, const QDateTime &now);
    // The same list over one delivery of the queue, pointing into it rather than copying its rows.
    static SharedList<SyncQueueData> stuckOf(const SyncQueueRows &rows, const QDateTime &now);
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

// Every queue row, newest first, delivered again at every change of the table; read with the
// columns the lists show only (see SyncLog::watchListed).
inline const StateNotifierProvider<StreamNotifier<SyncQueueRows>> syncLogStreamProvider{
    "syncLogStreamProvider", [](Ref &ref) {
        auto queue = ref.watch(syncQueueDaoProvider);
        return StreamNotifier<SyncQueueRows>::create([queue](std::function<void(SyncQueueRows)> onData, WatchErrorHandler) {
            return SyncLog::watchListed(queue, std::move(onData));
        });
    }};

namespace detail {
// The derived lists carry the stream's loading and error states through unchanged.
template <typename T, typename Fn> StreamSnapshot<SharedList<T>> deriveSyncLog(const StreamSnapshot<SyncQueueRows> &rows, Fn make)
{
    StreamSnapshot<SharedList<T>> out;
    out.error = rows.error;
    if (rows.data && *rows.data && !rows.error)
        out.data = make(*rows.data);
    return out;
}
} // namespace detail

inline const Provider<StreamSnapshot<SharedList<SyncLogEntry>>> recentSyncProvider{
    "recentSyncProvider", [](Ref &ref) {
        const auto rows = ref.watch(syncLogStreamProvider);
        const auto activity = ref.watch(syncActivityProvider);
        return detail::deriveSyncLog<SyncLogEntry>(
            rows, [&activity](const SyncQueueRows &r) { return SharedList<SyncLogEntry>(SyncLog::recent(*r, activity)); });
    }};

// The moment is taken at each delivery: a row that passes two hours while the queue stands still
// joins at the next change or refresh.
inline const Provider<StreamSnapshot<SharedList<SyncQueueData>>> stuckQueueProvider{
    "stuckQueueProvider", [](Ref &ref) {
        const auto rows = ref.watch(syncLogStreamProvider);
        const QDateTime now = ref.read(clockProvider)->now();
        return detail::deriveSyncLog<SyncQueueData>(rows, [&now](const SyncQueueRows &r) { return SyncLog::stuckOf(r, now); });
    }};

inline const Provider<StreamSnapshot<SharedList<SyncLogEntry>>> failedSyncProvider{
    "failedSyncProvider", [](Ref &ref) {
        const auto rows = ref.watch(syncLogStreamProvider);
        return detail::deriveSyncLog<SyncLogEntry>(
            rows, [](const SyncQueueRows &r) { return SharedList<SyncLogEntry>(SyncLog::failed(*r)); });
    }};

} // namespace velmora
