#pragma once

// The reads of a purchase order that its store, its receipts and its invoices each make, on any
// executor (inside a write, they see what the write has changed so far).

#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/purchase_orders_table.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

inline QCoro::Task<std::optional<PurchaseOrder>> purchaseOrderOn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<PurchaseOrdersTable>(), std::move(id));
}

// The order's lines in the order they were entered in (the table's own order).
inline QCoro::Task<std::vector<PurchaseOrderItem>> purchaseOrderLinesOn(QueryExecutor ex, QString orderId)
{
    const auto &i = tableOf<PurchaseOrderItemsTable>();
    auto query = ex.select(i);
    query.where(i.purchaseOrderId.equals(orderId)).orderBy({TypedExpression<qint64>(SqlExpression(QStringLiteral("rowid"))).asc()});
    auto rows = query.get();
    co_return co_await rows;
}

} // namespace velmora
