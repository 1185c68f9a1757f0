#pragma once

// Tables whose rows hang under each other by parent_id (the chart of accounts, the categories): the
// walk below a row, and the check that keeps a move from closing a loop.

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace velmora {

// The ids of every row of `table` (a fixed name of the caller) below the row `id`, at any depth. A
// loop already in the table still ends the walk.
QCoro::Task<std::vector<QString>> descendantIdsIn(QueryExecutor executor, QString table, QString id);

// How many active rows of `table` hang directly under `parentId`.
QCoro::Task<int> countActiveChildren(QueryExecutor executor, QString table, QString parentId);

// Whether hanging the row `id` under `parentId` would close a loop: the parent is the row itself or
// one below it.
QCoro::Task<bool> closesLoop(QueryExecutor executor, QString table, QString id, QString parentId);

} // namespace velmora
