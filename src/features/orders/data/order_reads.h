#pragma once

// Reads the order stores share, on the database or inside a write's transaction, and how a refund
// names the sale it gives back.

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

// A refund is stored as an order whose customer is "refund:" + its sale's local id.
QString refundCustomerOf(const QString &saleId);
bool isRefundCustomer(const QString &customerId);
bool isRefundOrder(const Order &order);

} // namespace velmora
