#include "features/reports/data/sales_performance_repository.h"

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velmora {

namespace {

// Rows of id, name and code.
void takeNames(QHash<QString, NamedRecord> &records, RowBatch &batch)
{
    for (std::size_t r = 0; r < batch.rows(); ++r) {
        if (std::optional<QString> id = batch.get<QString>(r, 0))
            records.insert(std::move(*id), NamedRecord{batch.get<QString>(r, 1).value_or(QString()), batch.get<QString>(r, 2)});
    }
}

// Orders the items by revenue, items of equal revenue keeping their order: a pair of numbers per
// item is sorted and the items are then moved along the cycles of that order, so no second list
// of items is made.
void rankByRevenue(std::vector<SalesPerformanceItem> &items, bool ascending)
{
    std::vector<std::pair<qint64, std::uint32_t>> ranking;
    ranking.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        ranking.emplace_back(items[i].revenue.minorUnits(), std::uint32_t(i));
    std::sort(ranking.begin(), ranking.end(), [ascending](const auto &a, const auto &b) {
        if (a.first != b.first)
            return ascending ? a.first < b.first : b.first < a.first;
        return a.second < b.second;
    });
    // Position p takes the item that was at ranking[p].second; a position done points at itself.
    std::vector<std::uint32_t> from(items.size());
    for (std::size_t p = 0; p < ranking.size(); ++p)
        from[p] = ranking[p].second;
    for (std::uint32_t start = 0; start < from.size(); ++start) {
        if (from[start] == start)
            continue;
        SalesPerformanceItem held = std::move(items[start]);
        std::uint32_t at = start;
        while (from[at] != start) {
            const std::uint32_t next = from[at];
            items[at] = std::move(items[next]);
            from[at] = at;
            at = next;
        }
        items[at] = std::move(held);
        from[at] = at;
    }
}

} // namespace

QCoro::Task<SalesPerformanceData> SalesPerformanceRepository::getSalesPerformance(QDateTime from, QString sort, QDateTime to) const
{
    return serverElseLocal<SalesPerformanceData>(
        _sources.isOnline(), QStringLiteral("SalesPerformance"), [self = shared_from_this(), this, from, sort, to] { return _fetchFromServer(from, sort, to); },
        [self = shared_from_this(), this, from, sort, to] { return _computeLocal(from, sort, to); });
}

QCoro::Task<SalesPerformanceData> SalesPerformanceRepository::_fetchFromServer(QDateTime from, QString sort, QDateTime to) const
{
    const int scale = _sources.local.scale();
    HttpQuery query{{QStringLiteral("from"), ServerReportClient::_queryDate(from)},
                    {QStringLiteral("to"), ServerReportClient::_queryDate(to)},
                    {QStringLiteral("sort"), sort}};
    auto getting = _sources.getObject(QStringLiteral("/report/sales-performance"), std::move(query));
    const Json body = co_await getting;
    co_return _readAnswer(body, scale);
}

SalesPerformanceData SalesPerformanceRepository::_readAnswer(const Json &body, int scale)
{
    using namespace ReportJson;
    const char *what = "the sales performance";
    SalesPerformanceData data;
    readDataRows(body, what, "a sales performance row", data.items, [scale](const Json &row) {
        SalesPerformanceItem item;
        item.name = textOr(row, "name");
        item.code = textOr(row, "code");
        item.quantity = lenientInt(member(row, "total_qty"), 0, true);
        item.transactionCount = lenientInt(member(row, "transaction_count"), 0, true);
        item.revenue = money(lenientDouble(member(row, "total_revenue")), scale);
        return item;
    });
    const Json &s = summaryOf(body, what);
    data.totalRevenue = money(lenientDouble(member(s, "grand_total_revenue")), scale);
    data.totalQuantity = lenientInt(member(s, "grand_total_qty"), 0, true);
    data.totalTransactions = lenientInt(member(s, "grand_transaction_count"), 0, true);
    return data;
}

QCoro::Task<SalesPerformanceData> SalesPerformanceRepository::_computeLocal(QDateTime from, QString sort, QDateTime to) const
{
    auto db = _sources.local.db("SalesPerformanceRepository");
    const int scale = _sources.local.scale();
    const int sumScale = reportSumScale(scale);
    const qint64 start = reportDayStart(from).toSecsSinceEpoch();
    const qint64 end = reportDayEnd(to).toSecsSinceEpoch();
    // Each line's price × quantity is taken exactly (at the finer sum scale, by the money type: the
    // binary product of a fractional quantity can land a unit off) and the lines are summed there;
    // an item's revenue and the total are each rounded once, from their exact sums.
    const QString sql = QStringLiteral(
        "SELECT oi.product_id, oi.variant_id, SUM(oi.quantity), "
        "SUM(money_times_minor(oi.price, oi.quantity, ?) - money_minor(oi.discount, ?)), "
        "COUNT(DISTINCT oi.order_id) FROM order_items oi JOIN orders o ON oi.order_id = o.id "
        "WHERE oi.product_id <> '' AND o.order_status = 'completed' AND COALESCE(o.pending_deletion, 0) = 0 "
        "AND o.created_at >= ? AND o.created_at <= ? GROUP BY oi.product_id, oi.variant_id");
    // Every product and variant is read first, and hashed here while the database thread goes on
    // to the grouped query: its groups, which only come once all its lines are summed, are then
    // made into items as they arrive, and what is left after the last is the ranking.
    struct Reading {
        QHash<QString, NamedRecord> products;
        QHash<QString, NamedRecord> variants;
        SalesPerformanceData data;
        qint64 totalMinor = 0;
    };
    auto reading = std::make_shared<Reading>();
    // Room for the names and the groups is made before they come. A group is a product or a
    // variant sold, or a product sold that is no longer on the device, and none has fewer than one
    // line.
    auto sizing = streamRows(db,
                             QStringLiteral("SELECT (SELECT COUNT(*) FROM products), (SELECT COUNT(*) FROM product_variants), "
                                            "(SELECT COUNT(*) FROM order_items)"),
                             {}, [reading](const RowBatch &counts) {
                                 if (counts.rows() == 0)
                                     return;
                                 const qint64 products = counts.get<qint64>(0, 0).value_or(0);
                                 const qint64 variants = counts.get<qint64>(0, 1).value_or(0);
                                 const qint64 lines = counts.get<qint64>(0, 2).value_or(0);
                                 reading->products.reserve(qsizetype(products));
                                 reading->variants.reserve(qsizetype(variants));
                                 reading->data.items.reserve(std::size_t(std::max<qint64>(0, std::min(lines, products + variants + 64))));
                             });
    auto productNaming = streamRows(db, QStringLiteral("SELECT id, name, code FROM products"), {},
                                    [reading](RowBatch &batch) { takeNames(reading->products, batch); });
    auto variantNaming = streamRows(db, QStringLiteral("SELECT id, name, code FROM product_variants"), {},
                                    [reading](RowBatch &batch) { takeNames(reading->variants, batch); });
    auto streaming = streamRows(db, sql, {qint64(sumScale), qint64(sumScale), start, end}, [reading, scale, sumScale](RowBatch &batch) {
        enum { kProductId, kVariantId, kQuantity, kRevenue, kOrders };
        const QHash<QString, NamedRecord> &products = reading->products;
        const QHash<QString, NamedRecord> &variants = reading->variants;
        SalesPerformanceData &data = reading->data;
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            QString productId = batch.get<QString>(r, kProductId).value_or(QString());
            const std::optional<QString> variantId = batch.get<QString>(r, kVariantId);
            const qint64 revenueMinor = batch.get<qint64>(r, kRevenue).value_or(0);
            SalesPerformanceItem &item = data.items.emplace_back();
            const auto product = products.constFind(productId);
            const auto variant = variantId ? variants.constFind(*variantId) : variants.cend();
            const bool knownProduct = product != products.cend();
            const bool knownVariant = variant != variants.cend();
            item.name = knownProduct ? product->name : std::move(productId);
            if (knownVariant)
                item.name += QStringLiteral(" - ") + variant->name;
            if (knownVariant && variant->code)
                item.code = *variant->code;
            else if (knownProduct)
                item.code = product->code.value_or(QString());
            item.quantity = ReportJson::truncated(batch.get<double>(r, kQuantity).value_or(0));
            item.revenue = roundedSum(revenueMinor, sumScale, scale);
            item.transactionCount = batch.get<qint64>(r, kOrders).value_or(0);
            reading->totalMinor += revenueMinor;
            data.totalQuantity += item.quantity;
            data.totalTransactions += item.transactionCount;
        }
    });
    co_await sizing;
    co_await productNaming;
    co_await variantNaming;
    co_await streaming;
    SalesPerformanceData data = std::move(reading->data);
    releaseSpareItems(data.items);
    data.totalRevenue = roundedSum(reading->totalMinor, sumScale, scale);
    rankByRevenue(data.items, sort == QLatin1String("asc"));
    co_return data;
}

} // namespace velmora
