#include "features/reports/data/sold_goods_repository.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"

#include <algorithm>
#include <exception>

namespace velmora {

QCoro::Task<std::optional<QString>> reportLocalId(std::shared_ptr<AppDatabase> db, QString table, QString id, ReportSource source)
{
    // The table name comes from this fixed list only.
    static const QStringList tables{QStringLiteral("orders"), QStringLiteral("products"), QStringLiteral("purchase_invoices")};
    if (!tables.contains(table) || id.isEmpty())
        co_return std::nullopt;
    const QString byServer = QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ? LIMIT 1");
    auto serverQuery = db->customSelect(byServer, {id}, TableSet{table});
    const std::optional<QueryRow> match = co_await serverQuery.getSingleOrNull();
    if (match)
        co_return match->read<QString>(u"id");
    if (source == ReportSource::server)
        co_return std::nullopt;
    auto localQuery = db->customSelect(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id = ? LIMIT 1"), {id},
                                       TableSet{table});
    const std::optional<QueryRow> local = co_await localQuery.getSingleOrNull();
    if (local)
        co_return local->read<QString>(u"id");
    co_return std::nullopt;
}

QCoro::Task<SoldGoodsData> SoldGoodsRepository::getSoldGoods(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    if (_sources.isOnline()) {
        try {
            auto fetching = _fetchFromServer(from, to);
            SoldGoodsData data = co_await fetching;
            co_return data;
        } catch (...) {
            debugLog(QStringLiteral("SoldGoods"), QStringLiteral("server fetch failed, using local DB: ") + exceptionText(std::current_exception()));
        }
    }
    auto computing = _computeLocal(from, to);
    SoldGoodsData data = co_await computing;
    co_return data;
}

QCoro::Task<void> SoldGoodsRepository::editLine(QString lineId, double quantity) const
{
    const QString path = reportLinePath(QStringLiteral("sold-goods"), lineId);
    auto patching = _sources.patch(path, Json{{"quantity", quantity}});
    co_await patching;
}

QCoro::Task<std::optional<QString>> SoldGoodsRepository::localOrderId(QString orderId, ReportSource source) const
{
    auto finding = reportLocalId(_sources.local.db("SoldGoodsRepository"), QStringLiteral("orders"), orderId, source);
    co_return co_await finding;
}

QCoro::Task<std::optional<QString>> SoldGoodsRepository::localProductId(QString productId, ReportSource source) const
{
    auto finding = reportLocalId(_sources.local.db("SoldGoodsRepository"), QStringLiteral("products"), productId, source);
    co_return co_await finding;
}

QCoro::Task<SoldGoodsData> SoldGoodsRepository::_fetchFromServer(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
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
    if (const Json *rows = listAt(body, "data", what)) {
        data.items.reserve(rows->size());
        for (const Json &row : *rows) {
            if (!row.is_object())
                throw ReportAnswerShapeError(QStringLiteral("a sold goods row is not an object"));
            SoldGoodsItem item;
            item.id = textOr(row, "id");
            item.productId = textOr(row, "product_id");
            item.productName = textOr(row, "product_name");
            item.customerName = text(row, "customer_name");
            item.source = text(row, "source");
            item.quantity = strictNumber(row, "quantity").value_or(0);
            item.price = money(strictNumber(row, "price").value_or(0), scale);
            item.date = textOr(row, "date");
            item.orderNumber = textOr(row, "order_number");
            item.orderId = textOr(row, "order_id");
            item.orderStatus = textOr(row, "order_status", QStringLiteral("completed"));
            data.items.push_back(std::move(item));
        }
    }
    const Json empty = Json::object();
    const Json *summary = objectAt(body, "summary", what);
    const Json &s = summary ? *summary : empty;
    const std::optional<double> count = strictNumber(s, "total_items");
    data.totalItems = count ? truncated(*count) : qint64(data.items.size());
    data.totalQty = strictNumber(s, "total_qty").value_or(0);
    data.totalRevenue = money(strictNumber(s, "total_revenue").value_or(0), scale);
    return data;
}

QCoro::Task<SoldGoodsData> SoldGoodsRepository::_computeLocal(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    auto db = _sources.local.db("SoldGoodsRepository");
    const int scale = _sources.local.scale();
    SqlArgs bounds;
    QString where = QStringLiteral(" WHERE COALESCE(o.order_status, '') <> 'cancelled' AND COALESCE(o.pending_deletion, 0) = 0");
    if (from) {
        where += QStringLiteral(" AND +o.created_at >= ?");
        bounds.push_back(exactFromSeconds(*from));
    }
    if (to) {
        where += QStringLiteral(" AND +o.created_at <= ?");
        bounds.push_back(reportDayEnd(*to).toSecsSinceEpoch());
    }
    const TableSet tables{QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("contacts")};
    // An order's own figures are read once, not once per line: every line of it then shares the
    // same texts, which halves what the database thread decodes and what is freed afterwards. The
    // unary plus keeps SQLite from walking the orders in date order through an index, so both
    // queries walk them in the table's own order, each order's lines in theirs.
    auto orderQuery = db->customSelect(
        QStringLiteral("SELECT o.rowid AS order_row, COALESCE(NULLIF(o.server_id, ''), o.id) AS order_id, o.order_status AS order_status, "
                       "o.source AS source, o.created_at AS created_at, c.name AS customer_name "
                       "FROM orders o LEFT JOIN contacts c ON c.id = o.customer_id")
            + where + QStringLiteral(" ORDER BY o.rowid"),
        bounds, tables);
    // The lines are asked for at once, so that the orders' own figures become rows here while the
    // database thread reads them. CROSS JOIN keeps the orders the outer loop.
    SqlArgs lineArgs{minorUnitFactor(scale)};
    lineArgs.insert(lineArgs.end(), bounds.begin(), bounds.end());
    auto lineQuery = db->customSelect(
        QStringLiteral("SELECT o.rowid AS order_row, oi.id AS id, oi.product_id AS product_id, oi.product_name AS product_name, "
                       "oi.quantity AS quantity, oi.price AS price, CAST(ROUND((COALESCE(oi.price, 0) * COALESCE(oi.quantity, 0) "
                       "- COALESCE(oi.discount, 0)) * ?) AS INTEGER) AS line_minor "
                       "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id")
            + where + QStringLiteral(" ORDER BY o.rowid, oi.rowid"),
        std::move(lineArgs), tables);
    auto orderReading = orderQuery.get();
    auto lineReading = lineQuery.get();
    const std::vector<QueryRow> orderRows = co_await orderReading;

    struct OrderFields {
        qint64 row = 0;
        std::optional<QString> customerName;
        std::optional<QString> source;
        QString date;
        QString orderId;
        QString orderStatus;
    };
    std::vector<OrderFields> orders;
    orders.reserve(orderRows.size());
    {
        LocalDayCache days;
        const ResultCells oCells(orderRows);
        const int o_row = oCells.index(u"order_row");
        const int o_order_id = oCells.index(u"order_id");
        const int o_order_status = oCells.index(u"order_status");
        const int o_source = oCells.index(u"source");
        const int o_created_at = oCells.index(u"created_at");
        const int o_customer_name = oCells.index(u"customer_name");
        for (const QueryRow &row : orderRows) {
            OrderFields order;
            order.row = ResultCells::get<qint64>(row, o_row).value_or(0);
            order.customerName = ResultCells::get<QString>(row, o_customer_name);
            order.source = ResultCells::get<QString>(row, o_source);
            if (const std::optional<qint64> created = ResultCells::get<qint64>(row, o_created_at))
                order.date = days.day(*created);
            order.orderId = ResultCells::get<QString>(row, o_order_id).value_or(QString());
            order.orderStatus = ResultCells::get<QString>(row, o_order_status).value_or(QString());
            orders.push_back(std::move(order));
        }
    }

    const std::vector<QueryRow> rows = co_await lineReading;
    SoldGoodsData data;
    data.items.reserve(rows.size());
    qint64 revenueMinor = 0;
    ParentCursor<OrderFields> cursor(orders);
    const ResultCells cCells(rows);
    const int c_order_row = cCells.index(u"order_row");
    const int c_id = cCells.index(u"id");
    const int c_product_id = cCells.index(u"product_id");
    const int c_product_name = cCells.index(u"product_name");
    const int c_quantity = cCells.index(u"quantity");
    const int c_price = cCells.index(u"price");
    const int c_line_minor = cCells.index(u"line_minor");
    for (const QueryRow &row : rows) {
        // A line whose order changed between the reads is left out, as if read a moment later.
        const OrderFields *order = cursor.find(ResultCells::get<qint64>(row, c_order_row).value_or(0));
        if (!order)
            continue;
        SoldGoodsItem item;
        item.id = ResultCells::get<QString>(row, c_id).value_or(QString{});
        item.productId = ResultCells::get<QString>(row, c_product_id).value_or(QString());
        item.productName = ResultCells::get<QString>(row, c_product_name).value_or(QString());
        item.customerName = order->customerName;
        item.source = order->source;
        item.quantity = ResultCells::get<double>(row, c_quantity).value_or(0);
        item.price = reportMoney(ResultCells::get<double>(row, c_price).value_or(0), scale);
        item.date = order->date;
        item.orderNumber = item.orderId = order->orderId;
        item.orderStatus = order->orderStatus;
        revenueMinor += ResultCells::get<qint64>(row, c_line_minor).value_or(0);
        data.totalQty += item.quantity;
        data.items.push_back(std::move(item));
    }
    data.totalItems = qint64(data.items.size());
    data.totalRevenue = minorUnits(revenueMinor, scale);
    co_return data;
}

} // namespace velmora
