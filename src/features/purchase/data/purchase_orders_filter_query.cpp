#include "features/purchase/data/purchase_orders_filter_query.h"

#include "features/purchase/data/purchase_document_query.h"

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

std::optional<SqlExpression> _catalogue(const PurchaseOrdersFilterState &s)
{
    if (!s.productName.isActive() && s.categoryIds.isEmpty() && s.brandIds.isEmpty() && s.unitIds.isEmpty())
        return std::nullopt;
    return pf::productCatalogueCondition(s.productName, s.categoryIds, s.brandIds, s.unitIds);
}

} // namespace

const pf::DocumentQuery<PurchaseOrdersTable, PurchaseOrdersFilterState> &purchaseDocumentQuery(const PurchaseOrdersFilterState *)
{
    static const pf::DocumentQuery<PurchaseOrdersTable, PurchaseOrdersFilterState> described{
        .base = _buildBase,
        .tables = orderTables,
        .catalogue = _catalogue,
        .newestFirst = [] { return orders().date.desc(); },
        .amount = [](const PurchaseOrder &o) { return o.totalAmount; },
    };
    return described;
}

template class PurchaseDocumentListQuery<PurchaseOrdersFilterState, PurchaseOrder>;

} // namespace velmora
