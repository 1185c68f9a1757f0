#pragma once

// One row followed by its id, as a detail screen follows the record it shows: the row after every
// change of its table, none once no row has the id.

#include "core/db/query_executor.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

template <typename Table>
WatchSubscription watchRowWithId(QueryExecutor executor, const Table &table, QString id,
                                 std::function<void(std::optional<typename Table::Row>)> onRow, WatchErrorHandler onError)
{
    using Row = typename Table::Row;
    auto query = executor.select(table);
    query.where(table.id.equals(id)).limit(1);
    return query.watch(
        [onRow = std::move(onRow)](std::vector<Row> rows) {
            onRow(rows.empty() ? std::nullopt : std::optional<Row>(std::move(rows.front())));
        },
        std::move(onError));
}

} // namespace velmora
