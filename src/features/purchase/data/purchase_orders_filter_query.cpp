#include "features/purchase/data/purchase_orders_filter_query.h"

#include "features/purchase/data/purchase_filter_support.h"

#include <algorithm>

namespace velmora {

namespace pf = purchase_filter;

namespace {

const PurchaseOrdersTable &orders()
{
    return tableOf<PurchaseOrdersTable>();
}

// The conditions on the order row, each only when its criterion is set; both ends of every range
// inclusive, date-times compared as stored in whole seconds.
SqlExpression _buildBase(const PurchaseOrdersFilterState &s)
{
    const auto &o = orders();
    SqlExpression where;
    if (s.status)
        where = where && o.status.equals(*s.status);
    if (s.invoiceStatus)
        where = where && o.invoiceStatus.equals(*s.invoiceStatus);
    if (s.dateRange.from)
        where = where && o.date.greaterOrEqual(*s.dateRange.from);
    if (s.dateRange.to)
        where = where && o.date.lessOrEqual(*s.dateRange.to);
    // An order without an expected date meets no bound on it (NULL compares to nothing).
    if (s.expectedDateRange.from)
        where = where && o.expectedDate.greaterOrEqual(*s.expectedDateRange.from);
    if (s.expectedDateRange.to)
        where = where && o.expectedDate.lessOrEqual(*s.expectedDateRange.to);
    if (s.amountRange.min)
        where = where && o.totalAmount.greaterOrEqual(*s.amountRange.min);
    if (s.amountRange.max)
        where = where && o.totalAmount.lessOrEqual(*s.amountRange.max);
    if (s.syncFlag == TernaryFlag::yes)
        where = where && o.synced.equals(true);
    else if (s.syncFlag == TernaryFlag::no)
        where = where && o.synced.equals(false);
    if (const SqlExpression number = s.poNumber.condition(o.poNumber.sql()); !number.isEmpty())
        where = where && number;
    return where;
}

pf::IdSet idsOf(const std::vector<QueryRow> &rows)
{
    pf::IdSet out;
    out.reserve(qsizetype(rows.size()));
    for (const QueryRow &r : rows)
        out.insert(r.at(0).isText() ? r.at(0).text() : QString());
    return out;
}

QCoro::Task<pf::IdSet> _resolveSupplierIds(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState s)
{
    const QStringList chosen = s.supplierIds;
    if (!s.supplierName.isActive())
        co_return pf::IdSet(chosen.begin(), chosen.end());
    const auto &c = tableOf<ContactsTable>();
    const SqlExpression where = c.isSupplier.equals(true) && s.supplierName.condition(c.name.sql());
    auto query = db->customSelect(QStringLiteral("SELECT id FROM contacts WHERE ") + where.sql(), where.args());
    const std::vector<QueryRow> rows = co_await query.get();
    pf::IdSet found = idsOf(rows);
    if (!chosen.isEmpty())
        found.intersect(pf::IdSet(chosen.begin(), chosen.end()));
    co_return found;
}

QCoro::Task<pf::IdSet> _resolveProductIds(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState s)
{
    const QStringList chosen = s.productIds;
    if (!s.productName.isActive() && s.categoryIds.isEmpty() && s.brandIds.isEmpty() && s.unitIds.isEmpty())
        co_return pf::IdSet(chosen.begin(), chosen.end());
    const auto &p = tableOf<ProductsTable>();
    SqlExpression where = s.productName.condition(p.name.sql());
    if (!s.categoryIds.isEmpty())
        where = where && pf::idIn(p.categoryId.sql(), s.categoryIds);
    if (!s.brandIds.isEmpty())
        where = where && pf::idIn(p.brandId.sql(), s.brandIds);
    if (!s.unitIds.isEmpty())
        where = where && pf::idIn(p.unitId.sql(), s.unitIds);
    auto query = db->customSelect(QStringLiteral("SELECT id FROM products WHERE ") + where.sql(), where.args());
    const std::vector<QueryRow> rows = co_await query.get();
    pf::IdSet found = idsOf(rows);
    if (!chosen.isEmpty())
        found.intersect(pf::IdSet(chosen.begin(), chosen.end()));
    co_return found;
}

WatchSubscription _productItemsStream(std::shared_ptr<AppDatabase> db, QStringList productIds,
                                      std::function<void(pf::IdSet)> onOrders, WatchErrorHandler onError)
{
    const auto &i = tableOf<PurchaseOrderItemsTable>();
    const SqlExpression where = pf::idIn(i.productId.sql(), productIds);
    auto query = db->customSelect(QStringLiteral("SELECT DISTINCT purchase_order_id FROM purchase_order_items WHERE ") + where.sql(),
                                  where.args(), {i});
    return query.watch([onOrders = std::move(onOrders)](std::vector<QueryRow> rows) { onOrders(idsOf(rows)); },
                       std::move(onError));
}

QCoro::Task<pf::IdSet> _poBySupplierIds(std::shared_ptr<AppDatabase> db, QStringList supplierIds)
{
    if (supplierIds.isEmpty())
        co_return pf::IdSet{};
    const SqlExpression where = pf::idIn(orders().supplierId.sql(), supplierIds);
    auto query = db->customSelect(QStringLiteral("SELECT id FROM purchase_orders WHERE ") + where.sql(), where.args());
    const std::vector<QueryRow> rows = co_await query.get();
    co_return idsOf(rows);
}

pf::IdSources _buildIdStream(const std::shared_ptr<AppDatabase> &db, const PurchaseOrdersFilterState &s)
{
    pf::IdSources sources;
    sources.supplierActive = s.supplierIsActive();
    sources.productActive = !s._productIsEmpty();
    sources.resolveSupplierIds = [db, s] { return _resolveSupplierIds(db, s); };
    sources.resolveProductIds = [db, s] { return _resolveProductIds(db, s); };
    sources.followLines = [db](QStringList products, std::function<void(pf::IdSet)> onOrders, WatchErrorHandler onError) {
        return _productItemsStream(db, std::move(products), std::move(onOrders), std::move(onError));
    };
    sources.documentsOfSuppliers = [db](QStringList suppliers) { return _poBySupplierIds(db, std::move(suppliers)); };
    return sources;
}

std::vector<PurchaseOrder> _sort(std::vector<PurchaseOrder> rows, AmountSort sort)
{
    if (sort == AmountSort::desc)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const PurchaseOrder &a, const PurchaseOrder &b) { return a.totalAmount > b.totalAmount; });
    else if (sort == AmountSort::asc)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const PurchaseOrder &a, const PurchaseOrder &b) { return a.totalAmount < b.totalAmount; });
    return rows;
}

SqlExpression restricted(SqlExpression where, const std::optional<pf::IdSet> &ids)
{
    if (!ids)
        return where;
    return where && pf::idIn(orders().id.sql(), pf::toList(*ids));
}

} // namespace

WatchSubscription PurchaseOrdersFilterQuery::watchMatching(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                                                           RowsHandler onRows, WatchErrorHandler onError)
{
    const SqlExpression base = _buildBase(state);
    const AmountSort sort = state.sort;
    auto follow = [db, base, sort, onRows, onError](std::optional<pf::IdSet> ids) {
        auto query = db->select(orders());
        query.where(restricted(base, ids)).orderBy({orders().date.desc()});
        return query.watch([onRows, sort](std::vector<PurchaseOrder> rows) { onRows(_sort(std::move(rows), sort)); }, onError);
    };
    return pf::watchUnderIds(_buildIdStream(db, state), std::move(follow), [onRows] { onRows({}); }, onError);
}

WatchSubscription PurchaseOrdersFilterQuery::watchMatchCount(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                                                             CountHandler onCount, WatchErrorHandler onError)
{
    const SqlExpression base = _buildBase(state);
    auto follow = [db, base, onCount, onError](std::optional<pf::IdSet> ids) {
        const SqlExpression where = restricted(base, ids);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM purchase_orders");
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.sql();
        auto query = db->customSelect(sql, where.args(), {orders()});
        return query.watch([onCount](std::vector<QueryRow> rows) { onCount(rows.empty() ? 0 : int(rows.front().at(0).integer())); },
                           onError);
    };
    return pf::watchUnderIds(_buildIdStream(db, state), std::move(follow), [onCount] { onCount(0); }, onError);
}

} // namespace velmora
