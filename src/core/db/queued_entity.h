#pragma once

// A synced record kind as its repository writes it: the entity type its queue entries carry and
// the server's route for each of its operations, described once, and the writes every such
// repository makes (store a row, change a row, hide a row) each joined to its queue entry.
//
// A repository describes its record once:
//
//     const QueuedEntity kBrand{QStringLiteral("brand"), {QStringLiteral("/brand/store")},
//                               {QStringLiteral("/brand/update")}, {QStringLiteral("/brand/delete"), kGet}};
//
// and writes inside the body it hands RepositorySources::write, so the row and its entry share the
// transaction:
//
//     auto stored = insertQueued<BrandsTable>(tx, queue, kBrand, id, row, payload);
//     co_await stored;
//
// What differs from record to record (the payload's fields, how a record the server never had is
// deleted) stays in the repository; only the plumbing is here. A route's method defaults to POST.

#include "core/db/query_executor.h"
#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class SyncQueueDao;
struct SyncEnqueueOptions;

inline constexpr QLatin1String kQueuedPost{"POST"};
inline constexpr QLatin1String kQueuedGet{"GET"};
inline constexpr QLatin1String kQueuedPut{"PUT"};

struct QueuedRoute {
    QString endpoint;
    QString method = kQueuedPost;
};

// Adds one entry to the outbound queue on `executor` (an open transaction): the payload as JSON
// text, the options as given (none: a fresh idempotency key, the default priority).
QCoro::Task<void> enqueueRecord(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString entityType,
                                QString id, QString operation, QueuedRoute route, Json payload);
QCoro::Task<void> enqueueRecord(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString entityType,
                                QString id, QString operation, QueuedRoute route, Json payload,
                                SyncEnqueueOptions options);

struct QueuedEntity {
    QString type;
    QueuedRoute create;
    QueuedRoute update;
    QueuedRoute remove;

    // The entry of each operation for the record `id`. They copy what they need before the first
    // suspension, so the description may be a temporary.
    QCoro::Task<void> queueCreate(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id,
                                  Json payload) const
    {
        return enqueueRecord(executor, std::move(queue), type, std::move(id), QString(SyncOperation::create), create,
                             std::move(payload));
    }
    // The create of a record that keeps its own idempotency key (or goes at a priority of its own).
    QCoro::Task<void> queueCreate(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id, Json payload,
                                  SyncEnqueueOptions options) const;
    QCoro::Task<void> queueUpdate(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id,
                                  Json payload) const
    {
        return enqueueRecord(executor, std::move(queue), type, std::move(id), QString(SyncOperation::update), update,
                             std::move(payload));
    }
    QCoro::Task<void> queueRemove(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id,
                                  Json payload) const
    {
        return enqueueRecord(executor, std::move(queue), type, std::move(id), QString(SyncOperation::remove), remove,
                             std::move(payload));
    }
};

// Stores `row` in Table and queues its create with `payload`.
template <typename Table, typename Companion>
QCoro::Task<void> insertQueued(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id,
                               Companion row, Json payload)
{
    auto insert = tx.into(tableOf<Table>()).insert(row);
    co_await insert;
    auto enqueue = entity.queueCreate(tx, std::move(queue), std::move(id), std::move(payload));
    co_await enqueue;
}

// Writes `change` to the row `id` of Table and queues its update with `payload`.
template <typename Table, typename Companion>
QCoro::Task<void> updateQueued(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id,
                               Companion change, Json payload)
{
    auto written = writeById(tx, tableOf<Table>(), id, change);
    co_await written;
    auto enqueue = entity.queueUpdate(tx, std::move(queue), std::move(id), std::move(payload));
    co_await enqueue;
}

// Hides the row `id` of Table (inactive, and unsynced until the server has the delete) and queues
// the delete naming it by its local id, which the push swaps for the server's.
template <typename Table, typename Companion>
QCoro::Task<void> hideQueued(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id)
{
    auto hidden = writeById(tx, tableOf<Table>(), id, Companion{.active = false, .synced = false});
    co_await hidden;
    const Json payload = {{"id", id.toStdString()}};
    auto enqueue = entity.queueRemove(tx, std::move(queue), std::move(id), payload);
    co_await enqueue;
}

// For a record the server never had, deleted here: takes back what it queued, so no push makes it
// on the server. True when its create was already on its way: the server will have the record, so
// its delete is queued naming it by its local id (the push swaps in the server's), and the row must
// stay, hidden, until the server has the delete.
QCoro::Task<bool> withdrawUnsent(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id);

// Deletes the row `id` of Table and, when the server has the record (`serverId`) and there is a
// queue, queues its delete naming it by the server's id. Yields whether it queued one.
template <typename Table>
QCoro::Task<bool> deleteQueued(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id,
                               std::optional<QString> serverId)
{
    const auto &table = tableOf<Table>();
    auto remove = tx.deleteFrom(table);
    remove.where(table.id.equals(id));
    auto removed = remove.go();
    co_await removed;
    if (!serverId || !queue)
        co_return false;
    const Json payload = {{"id", wire::id(*serverId)}};
    auto enqueue = entity.queueRemove(tx, std::move(queue), std::move(id), payload);
    co_await enqueue;
    co_return true;
}

} // namespace velmora
