#pragma once

// Reads the order stores share, on the database or inside a write's transaction.

#include "core/db/query_executor.h"
#include "core/db/tables/orders_table.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// The server's id of the row of `table` (a fixed name, never outside input) whose id is `id`,
// trimmed; none while the server has given it none, or when no row has the id.
QCoro::Task<std::optional<QString>> serverIdOf(QueryExecutor db, QString table, QString id);

// The order's lines in the table's own order.
QCoro::Task<std::vector<OrderItem>> orderLines(QueryExecutor db, QString orderId);

} // namespace velmora
