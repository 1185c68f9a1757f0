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
    where = pf::withinRange(where, o.date, s.dateRange);
    // An order without an expected date meets no bound on it (NULL compares to nothing).
    where = pf::withinRange(where, o.expectedDate, s.expectedDateRange);
    where = pf::withinRange(where, o.totalAmount, s.amountRange);
    if (s.syncFlag == TernaryFlag::yes)
        where = where && o.synced.equals(true);
    else if (s.syncFlag == TernaryFlag::no)
        where = where && o.synced.equals(false);
    if (const SqlExpression number = s.poNumber.condition(o.poNumber.sql()); !number.isEmpty())
        where = where && number;
    return where;
}

pf::DocumentTables orderTables()
{
    const auto &o = orders();
    const auto &i = tableOf<PurchaseOrderItemsTable>();
    return {o.tableName(), o.id.sql(), o.supplierId.sql(), i.tableName(), i.purchaseOrderId.sql(), i.productId.sql()};
}

QCoro::Task<pf::IdSet> _resolveProductIds(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState s)
{
    if (!s.productName.isActive() && s.categoryIds.isEmpty() && s.brandIds.isEmpty() && s.unitIds.isEmpty())
        co_return pf::IdSet(s.productIds.begin(), s.productIds.end());
    auto reading =
        pf::productsMatching(db, s.productIds, pf::productCatalogueCondition(s.productName, s.categoryIds, s.brandIds, s.unitIds));
    co_return co_await reading;
}

pf::IdSources _buildIdStream(const std::shared_ptr<AppDatabase> &db, const PurchaseOrdersFilterState &s)
{
    return pf::documentIdSources(
        db, orderTables(), s.supplierIsActive(), !s._productIsEmpty(),
        [db, s] { return pf::suppliersMatching(db, s.supplierIds, s.supplierName); }, [db, s] { return _resolveProductIds(db, s); });
}

} // namespace

WatchSubscription PurchaseOrdersFilterQuery::watchMatching(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                                                           RowsHandler onRows, WatchErrorHandler onError)
{
    const SqlExpression base = _buildBase(state);
    const AmountSort sort = state.sort;
    auto follow = [db, base, sort, onRows, onError](std::optional<pf::IdSet> ids) {
        auto query = db->select(orders());
        query.where(pf::restrictedTo(base, orders().id.sql(), ids)).orderBy({orders().date.desc()});
        return query.watch(
            [onRows, sort](std::vector<PurchaseOrder> rows) {
                onRows(pf::sortedByAmount(std::move(rows), sort, [](const PurchaseOrder &o) { return o.totalAmount; }));
            },
            onError);
    };
    return pf::watchUnderIds(_buildIdStream(db, state), std::move(follow), [onRows] { onRows({}); }, onError);
}

WatchSubscription PurchaseOrdersFilterQuery::watchMatchCount(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                                                             CountHandler onCount, WatchErrorHandler onError)
{
    return pf::watchDocumentCount(db, orderTables(), _buildBase(state), _buildIdStream(db, state), std::move(onCount),
                                  std::move(onError));
}

} // namespace velmora
