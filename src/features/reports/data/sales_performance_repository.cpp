#include "features/reports/data/sales_performance_repository.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace velmora {

QCoro::Task<SalesPerformanceData> SalesPerformanceRepository::getSalesPerformance(QDateTime from, QString sort, QDateTime to) const
{
    if (_sources.isOnline()) {
        try {
            auto fetching = _fetchFromServer(from, sort, to);
            SalesPerformanceData data = co_await fetching;
            co_return data;
        } catch (...) {
            debugLog(QStringLiteral("SalesPerformance"),
                     QStringLiteral("server fetch failed, using local DB: ") + exceptionText(std::current_exception()));
        }
    }
    auto computing = _computeLocal(from, sort, to);
    SalesPerformanceData data = co_await computing;
    co_return data;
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
    if (const Json *rows = listAt(body, "data", what)) {
        data.items.reserve(rows->size());
        for (const Json &row : *rows) {
            if (!row.is_object())
                throw ReportAnswerShapeError(QStringLiteral("a sales performance row is not an object"));
            SalesPerformanceItem item;
            item.name = textOr(row, "name");
            item.code = textOr(row, "code");
            item.quantity = lenientInt(member(row, "total_qty"), 0, true);
            item.transactionCount = lenientInt(member(row, "transaction_count"), 0, true);
            item.revenue = money(lenientDouble(member(row, "total_revenue")), scale);
            data.items.push_back(std::move(item));
        }
    }
    const Json empty = Json::object();
    const Json *summary = objectAt(body, "summary", what);
    const Json &s = summary ? *summary : empty;
    data.totalRevenue = money(lenientDouble(member(s, "grand_total_revenue")), scale);
    data.totalQuantity = lenientInt(member(s, "grand_total_qty"), 0, true);
    data.totalTransactions = lenientInt(member(s, "grand_transaction_count"), 0, true);
    return data;
}

QCoro::Task<SalesPerformanceData> SalesPerformanceRepository::_computeLocal(QDateTime from, QString sort, QDateTime to) const
{
    auto db = _sources.local.db("SalesPerformanceRepository");
    const int scale = _sources.local.scale();
    const qint64 start = reportDayStart(from).toSecsSinceEpoch();
    const qint64 end = reportDayEnd(to).toSecsSinceEpoch();
    // Each line's revenue is taken to minor units before it is summed, so the sums are exact.
    const QString sql = QStringLiteral(
        "SELECT oi.product_id, oi.variant_id, SUM(oi.quantity), "
        "SUM(CAST(ROUND((COALESCE(oi.price, 0) * COALESCE(oi.quantity, 0) - COALESCE(oi.discount, 0)) * ?) AS INTEGER)), "
        "COUNT(DISTINCT oi.order_id) FROM order_items oi JOIN orders o ON oi.order_id = o.id "
        "WHERE oi.product_id <> '' AND o.order_status = 'completed' AND COALESCE(o.pending_deletion, 0) = 0 "
        "AND o.created_at >= ? AND o.created_at <= ? GROUP BY oi.product_id, oi.variant_id");
    struct Group {
        QString productId;
        std::optional<QString> variantId;
        double quantity = 0;
        qint64 revenueMinor = 0;
        qint64 orders = 0;
    };
    struct Reading {
        std::vector<Group> groups;
        QSet<QString> productIds;
        QSet<QString> variantIds;
    };
    auto reading = std::make_shared<Reading>();
    auto streaming = streamRows(db, sql, {minorUnitFactor(scale), start, end}, [reading](const RowBatch &batch) {
        enum { kProductId, kVariantId, kQuantity, kRevenue, kOrders };
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            Group &group = reading->groups.emplace_back();
            group.productId = batch.get<QString>(r, kProductId).value_or(QString());
            group.variantId = batch.get<QString>(r, kVariantId);
            group.quantity = batch.get<double>(r, kQuantity).value_or(0);
            group.revenueMinor = batch.get<qint64>(r, kRevenue).value_or(0);
            group.orders = batch.get<qint64>(r, kOrders).value_or(0);
            if (reading->productIds.size() <= kFewRecords)
                reading->productIds.insert(group.productId);
            if (group.variantId && reading->variantIds.size() <= kFewRecords)
                reading->variantIds.insert(*group.variantId);
        }
    });
    co_await streaming;
    // The names are looked up afterwards, for the groups rather than for every line: few by id,
    // many by reading the table once.
    const auto idsOf = [](const QSet<QString> &ids) -> std::optional<SqlArgs> {
        if (ids.size() > kFewRecords)
            return std::nullopt;
        return SqlArgs(ids.cbegin(), ids.cend());
    };
    auto productNaming = namesById(db, QStringLiteral("products"), idsOf(reading->productIds), true);
    auto variantNaming = namesById(db, QStringLiteral("product_variants"), idsOf(reading->variantIds), true);
    const QHash<QString, NamedRecord> products = co_await productNaming;
    const QHash<QString, NamedRecord> variants = co_await variantNaming;

    SalesPerformanceData data;
    qint64 totalMinor = 0;
    data.items.reserve(reading->groups.size());
    for (const Group &group : reading->groups) {
        SalesPerformanceItem item;
        const auto product = products.constFind(group.productId);
        const auto variant = group.variantId ? variants.constFind(*group.variantId) : variants.cend();
        const bool knownProduct = product != products.cend();
        const bool knownVariant = variant != variants.cend();
        item.name = knownProduct ? product->name : group.productId;
        if (knownVariant)
            item.name += QStringLiteral(" - ") + variant->name;
        const std::optional<QString> variantCode = knownVariant ? variant->code : std::nullopt;
        item.code = variantCode ? *variantCode : knownProduct ? product->code.value_or(QString()) : QString();
        item.quantity = ReportJson::truncated(group.quantity);
        item.revenue = minorUnits(group.revenueMinor, scale);
        item.transactionCount = group.orders;
        totalMinor += group.revenueMinor;
        data.totalQuantity += item.quantity;
        data.totalTransactions += item.transactionCount;
        data.items.push_back(std::move(item));
    }
    data.totalRevenue = minorUnits(totalMinor, scale);
    const bool ascending = sort == QLatin1String("asc");
    std::stable_sort(data.items.begin(), data.items.end(), [ascending](const SalesPerformanceItem &a, const SalesPerformanceItem &b) {
        return ascending ? a.revenue < b.revenue : b.revenue < a.revenue;
    });
    co_return data;
}

} // namespace velmora
