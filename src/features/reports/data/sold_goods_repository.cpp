/*
 * Lists the order lines sold in a period, with their count, quantity and revenue. getSoldGoods
 * hands serverElseLocal two ways to get the same SoldGoodsData: the server's report, or a walk
 * over the local order tables. On the server path the totals are the server's own, while the local
 * path adds them up as the rows stream by. Line edits and order id lookups are passed on to shared
 * helpers with this report's names filled in.
 */
#include "features/reports/data/sold_goods_repository.h"

#include "features/orders/data/order_line_sql.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"

#include <algorithm>

namespace velmora {

QCoro::Task<SoldGoodsData> SoldGoodsRepository::getSoldGoods(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    // Each callable holds a shared reference to the repository beside the bare `this`, so the
    // object lives as long as the callable does. This requires the repository to be owned by a
    // shared_ptr, since shared_from_this() throws otherwise.
    return serverElseLocal<SoldGoodsData>(
        _sources.isOnline(), QStringLiteral("SoldGoods"), [self = shared_from_this(), this, from, to] { return _fetchFromServer(from, to); },
        [self = shared_from_this(), this, from, to] { return _computeLocal(from, to); });
}

QCoro::Task<void> SoldGoodsRepository::editLine(QString lineId, double quantity) const
{
    return _editLine(QStringLiteral("sold-goods"), std::move(lineId), Json{{"quantity", quantity}});
}

QCoro::Task<std::optional<QString>> SoldGoodsRepository::localOrderId(QString orderId, ReportSource source) const
{
    return _localId(QStringLiteral("orders"), std::move(orderId), source);
}

QCoro::Task<SoldGoodsData> SoldGoodsRepository::_fetchFromServer(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    // Read before the wait. _readAnswer is static and takes the scale as an argument, so nothing
    // of the repository is needed once the answer is in.
    const int scale = _sources.local.scale();
    auto getting = _sources.getObject(QStringLiteral("/report/sold-goods"), ServerReportClient::_dateRange(from, to));
    const Json body = co_await getting;
    co_return _readAnswer(body, scale);
}

SoldGoodsData SoldGoodsRepository::_readAnswer(const Json &body, int scale)
{
    using namespace ReportJson;
    const char *what = "the sold goods";
    SoldGoodsData data;
    data.source = ReportSource::server;
    readDataRows(body, what, "a sold goods row", data.items, [scale](const Json &row) {
        SoldGoodsItem item;
        item.id = textOr(row, "id");
        item.productId = textOr(row, "product_id");
        item.productName = textOr(row, "product_name");
        // The customer and the source stay optional, unlike the fields around them, which get a
        // default text.
        item.customerName = text(row, "customer_name");
        item.source = text(row, "source");
        item.quantity = strictNumber(row, "quantity").value_or(0);
        item.price = money(strictNumber(row, "price").value_or(0), scale);
        item.date = textOr(row, "date");
        item.orderNumber = textOr(row, "order_number");
        item.orderId = textOr(row, "order_id");
        // A server row without a status counts as completed; a local row without one gets an empty
        // status instead.
        item.orderStatus = textOr(row, "order_status", QStringLiteral("completed"));
        return item;
    });
    const Json &s = summaryOf(body, what);
    const std::optional<double> count = strictNumber(s, "total_items");
    // Only the count falls back on the rows. A missing quantity or revenue total reads as 0 and is
    // not summed from them.
    data.totalItems = count ? truncated(*count) : qint64(data.items.size());
    data.totalQty = strictNumber(s, "total_qty").value_or(0);
    data.totalRevenue = money(strictNumber(s, "total_revenue").value_or(0), scale);
    return data;
}

QCoro::Task<SoldGoodsData> SoldGoodsRepository::_computeLocal(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    auto db = _db();
    const int scale = _sources.local.scale();
    // The query gives each line's amount, price times quantity less its discount, in whole minor
    // units of this scale, so the sum is exact integer arithmetic. With a sum scale of 4 and a
    // report scale of 2, three lines of 0.333 make 9990 units and round to 1.00; rounding each
    // line first would give 0.99.
    const int sumScale = reportSumScale(scale);
    // Orders drive the walk (CROSS JOIN keeps them the outer loop), so rows come order by order in
    // the table's own order with each order's lines in theirs. An order's texts repeat on each of
    // its lines and are decoded once: consecutive equal cells share one string.
    LocalLines lines{
        QStringLiteral("SELECT oi.id, oi.product_id, oi.product_name, oi.quantity, oi.price, "
                       "money_times_minor(oi.price, oi.quantity, ?) - money_minor(")
            + orderLineDiscountSql(QStringLiteral("oi"))
            + QStringLiteral(", ?), COALESCE(NULLIF(o.server_id, ''), o.id), o.order_status, o.source, o.created_at, c.name "
                             "FROM orders o LEFT JOIN contacts c ON c.id = o.customer_id CROSS JOIN order_items oi ON oi.order_id = o.id"),
        QStringLiteral(" WHERE COALESCE(o.order_status, '') <> 'cancelled' AND COALESCE(o.pending_deletion, 0) = 0"),
        QStringLiteral("o.created_at"),
        QStringLiteral("o.rowid, oi.rowid"),
        QStringLiteral("order_items"),
        {qint64(sumScale), qint64(sumScale)}};
    struct Reading {
        SoldGoodsData data;
        qint64 revenueMinor = 0;
        LocalDayCache days;
    };
    // Shared because both callbacks and this coroutine work on the same reading while the rows
    // stream in.
    auto reading = std::make_shared<Reading>();
    // No order has more lines than the table holds.
    const auto reserve = [reading](const RowBatch &count) { reserveItems(reading->data.items, count); };
    auto streaming = _streamLines(db, std::move(lines), std::move(from), std::move(to), reserve, [reading, scale](RowBatch &batch) {
        // These positions must follow the order of the SELECT list above. A column added in the
        // middle there needs its name at the same place here, or every later field reads its
        // neighbour's value.
        enum { kId, kProductId, kProductName, kQuantity, kPrice, kLineMinor, kOrderId, kStatus, kSource, kCreatedAt, kCustomer };
        SoldGoodsData &data = reading->data;
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            SoldGoodsItem &item = data.items.emplace_back();
            item.id = batch.get<QString>(r, kId).value_or(QString());
            item.productId = batch.get<QString>(r, kProductId).value_or(QString());
            item.productName = batch.get<QString>(r, kProductName).value_or(QString());
            // None for an order without a matching contact: the LEFT JOIN keeps such orders in the
            // list.
            item.customerName = batch.get<QString>(r, kCustomer);
            item.source = batch.get<QString>(r, kSource);
            item.quantity = batch.get<double>(r, kQuantity).value_or(0);
            item.price = reportMoney(batch.get<double>(r, kPrice).value_or(0), scale);
            // An order without a creation time leaves the item's date at its default.
            if (const std::optional<qint64> created = batch.get<qint64>(r, kCreatedAt))
                item.date = reading->days.day(*created);
            // The query gives the order's server id when it has a non-empty one, else its local
            // id. The same value also serves as the order number.
            item.orderId = batch.get<QString>(r, kOrderId).value_or(QString());
            item.orderNumber = item.orderId;
            item.orderStatus = batch.get<QString>(r, kStatus).value_or(QString());
            reading->revenueMinor += batch.get<qint64>(r, kLineMinor).value_or(0);
            data.totalQty += item.quantity;
        }
    });
    co_await streaming;
    // Moved out only after the stream has ended, since the row callback writes to it until then.
    // The revenue sum stays behind in the reading and is used below.
    SoldGoodsData data = std::move(reading->data);
    // Room was reserved from a count taken ahead of the rows, so a narrow period can leave much of
    // it unused.
    releaseSpareItems(data.items);
    // Counts order lines, not units: one line with a quantity of 5 adds 1 here and 5 to totalQty.
    data.totalItems = qint64(data.items.size());
    // The lines' exact sum, rounded once: a line's price × quantity is never rounded on its own.
    data.totalRevenue = roundedSum(reading->revenueMinor, sumScale, scale);
    co_return data;
}

} // namespace velmora
