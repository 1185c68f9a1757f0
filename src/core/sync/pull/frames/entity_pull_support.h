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

// Updates the row with `localId`, or inserts `row` under a new version-4 UUID when there is none;
// yields the local id written. `table` is a descriptor of the caller's database, which the caller
// keeps alive.
template <typename Table>
QCoro::Task<QString> updateOrInsert(QueryExecutor on, const Table *table, typename Table::Companion row, std::optional<QString> localId)
{
    if (localId) {
        auto update = on.update(*table);
        update.where(table->id.equals(*localId));
        auto write = update.write(row);
        co_await write;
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
