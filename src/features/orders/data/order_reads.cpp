/*
 * Fetches a row's server id and an order's lines on whichever executor is passed in, so a caller
 * inside a transaction sees its own earlier writes, and builds and recognises the marker that ties
 * a refund to its sale.
 */
#include "features/orders/data/order_reads.h"

#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/row_support.h"
#include "core/db/table_info.h"

namespace velmora {

QCoro::Task<std::optional<QString>> serverIdOf(QueryExecutor db, QString table, QString id)
{
    // SQL cannot bind a table name as a parameter, so it is joined into the text, while the id is
    // bound.
    auto read = db.customSelect(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ? LIMIT 1"), {id}).get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    const std::optional<QString> text = rows.front().readNullable<QString>(u"server_id");
    co_return wire::presentServerId(text);
}

QCoro::Task<std::vector<OrderItem>> orderLines(QueryExecutor db, QString orderId)
{
    const auto &items = tableOf<OrderItemsTable>();
    return rowsWhere(std::move(db), items, items.orderId, std::move(orderId));
}

namespace {
const QString kRefundPrefix = QStringLiteral("refund:");
} // namespace

QString refundCustomerOf(const QString &saleId)
{
    return kRefundPrefix + saleId;
}

bool isRefundCustomer(const QString &customerId)
{
    return customerId.startsWith(kRefundPrefix);
}

bool isRefundOrder(const Order &order)
{
    // An order without a customer is read as an empty id, which lacks the prefix and so is no
    // refund.
    return isRefundCustomer(order.customerId.value_or(QString()));
}

} // namespace velmora
