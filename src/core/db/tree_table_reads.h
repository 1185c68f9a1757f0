#pragma once

// The reads every table of a tree shares, whose rows name their parent by parent_id: how many live
// rows stand right under one, and the ids of every row below it however deep.

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace velmora {

// The active rows whose parent is `parentId`.
template <typename Table>
QCoro::Task<int> countActiveChildrenOn(QueryExecutor executor, const Table &table, QString parentId)
{
    auto query = executor.selectOnly(table);
    const auto count = table.id.count();
    query.addColumns({count}).where(table.parentId.equals(parentId) && table.active.equals(true));
    auto read = query.getSingle();
    const TypedResult row = co_await read;
    co_return int(row.read(count).value_or(0));
}

// Every row below `id` in `table` (a table name of the schema, never text from outside), inactive
// ones included. A loop already in the table still ends the walk.
QCoro::Task<std::vector<QString>> descendantIdsIn(QueryExecutor executor, const QString &table, QString id);

} // namespace velmora
