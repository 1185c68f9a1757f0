#pragma once

// A record's payload as its fields' description makes it from the stored row: a create carries
// every field the create sends, an update every field as the device now holds it (the user's
// change among them) and, for a field sent only when changed, the change alone. A link goes as the
// linked record's server id, read here, or its local id for the push to swap.

#include "core/db/query_executor.h"
#include "core/db/queued_entity.h"
#include "core/platform/json.h"
#include "core/sync/entities/record_fields.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/push/edited_fields.h"

#include <QCoroTask>

#include <optional>

namespace velmora {

template <typename Row>
QCoro::Task<Json> describedPayload(QueryExecutor executor, Row row, std::optional<Row> before, RecordUse use)
{
    WireLinks links;
    recordFields::links(row, links);
    auto resolving = links.resolve(executor);
    co_await resolving;
    Json out = Json::object();
    recordFields::write(row, before ? &*before : nullptr, use, links, out);
    co_return out;
}

// The payload of a record whose description names no link, made at once from the row.
template <typename Row>
Json describedFields(const Row &row, RecordUse use, const Row *before = nullptr)
{
    Json out = Json::object();
    recordFields::write(row, before, use, WireLinks(), out);
    return out;
}

// The members of `fields` added to `payload` after what it holds (an existing member takes the
// described value).
inline void addFields(Json &payload, const Json &fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        payload[it.key()] = it.value();
}

// Stores the row and queues its create: `head`, then the described fields as stored, then `tail`
// (what only the record knows how to send; it takes the place of a described value).
template <typename Table, typename Companion>
QCoro::Task<void> insertDescribed(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id,
                                  Companion row, Json head, Json tail = Json::object())
{
    const auto &table = tableOf<Table>();
    auto insert = tx.into(table).insert(row);
    co_await insert;
    auto readBack = rowWithId(tx, table, id);
    const std::optional<typename Table::Row> stored = co_await readBack;
    if (stored) {
        auto described = describedPayload(tx, *stored, std::optional<typename Table::Row>(), RecordUse::Create);
        addFields(head, co_await described);
    }
    addFields(head, tail);
    auto enqueue = entity.queueCreate(tx, std::move(queue), std::move(id), std::move(head));
    co_await enqueue;
}

// Writes the change and queues the update: `head`, then every described field as the device now
// holds it (the change among them), then `tail`. A record whose server keeps versions carries
// the version the edit was made on (unless `tail` gives one), by which the server knows an update
// is stale, and its entry names the fields the user changed, so that a stale update is merged
// field by field rather than sending back, over another device's edit, what this one merely held.
template <typename Table, typename Companion>
QCoro::Task<void> updateDescribed(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id,
                                  Companion change, Json head, Json tail = Json::object())
{
    const auto &table = tableOf<Table>();
    const bool versioned = EditedFields::keepsVersions(entity.type);
    Json storedBefore = Json::object();
    if (versioned) {
        auto heldBefore = EditedFields::storedRow(tx, table.tableName(), id);
        storedBefore = co_await heldBefore;
    }
    auto readBefore = rowWithId(tx, table, id);
    const std::optional<typename Table::Row> before = co_await readBefore;
    auto written = writeById(tx, table, id, change);
    co_await written;
    auto readAfter = rowWithId(tx, table, id);
    const std::optional<typename Table::Row> after = co_await readAfter;
    if (after) {
        auto described = describedPayload(tx, *after, before, RecordUse::Update);
        addFields(head, co_await described);
    }
    addFields(head, tail);
    if (versioned) {
        auto naming = EditedFields::namingTheEdit(tx, entity.type, table.tableName(), id, std::move(storedBefore), std::move(head));
        head = co_await naming;
    }
    auto enqueue = entity.queueUpdate(tx, std::move(queue), std::move(id), std::move(head));
    co_await enqueue;
}

} // namespace velmora
