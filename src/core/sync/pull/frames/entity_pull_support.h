#pragma once

// Small pieces that several entity pulls share beyond the frame in entity_pull_service.h: writing a
// server row to the local row its match found or to a new one, a list request whose failure is
// only logged, and the caches the stock pulls resolve their references with.

#include "core/platform/uuid.h"
#include "core/sync/pull/service/entity_pull_service.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velmora {

// Writes `row` over the row with `id`; yields the rows written (0: the row has gone). `table` is a
// descriptor of the caller's database, which the caller keeps alive.
template <typename Table, typename Id>
QCoro::Task<int> updateRowById(QueryExecutor on, const Table *table, Id id, typename Table::Companion row)
{
    auto update = on.update(*table);
    update.where(table->id.equals(id));
    auto write = update.write(row);
    co_return co_await write;
}

// Updates the row with `localId`, or inserts `row` under a new version-4 UUID when there is none;
// yields the local id written. `table` is a descriptor of the caller's database, which the caller
// keeps alive.
template <typename Table>
QCoro::Task<QString> updateOrInsert(QueryExecutor on, const Table *table, typename Table::Companion row, std::optional<QString> localId)
{
    if (localId) {
        auto update = updateRowById(on, table, *localId, std::move(row));
        co_await update;
        co_return *localId;
    }
    const QString id = newUuidV4();
    row.id = id;
    auto insert = on.into(*table).insert(row);
    co_await insert;
    co_return id;
}

// GET `path` with "updated_since" = the cursor when there is one. A failure of the tenant client is
// printed as "DataSync: " + `failure` + the error and gives none; any other failure passes.
QCoro::Task<std::optional<HttpResponse>> getListOrLog(std::shared_ptr<EntityPullService> service, QString path, HttpQuery query,
                                                      std::optional<QString> cursor, QString failure, PullRun call);

// The product, variant and warehouse caches, each filled from its table when it is empty.
QCoro::Task<void> ensureStockCaches(std::shared_ptr<EntityPullService> service);

} // namespace velmora
