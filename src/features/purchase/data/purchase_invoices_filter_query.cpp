#include "features/purchase/data/purchase_invoices_filter_query.h"

#include "features/purchase/data/purchase_filter_support.h"

#include <algorithm>

namespace velmora {

namespace pf = purchase_filter;

namespace {

const PurchaseInvoicesTable &invoices()
{
    return tableOf<PurchaseInvoicesTable>();
}

// The invoice's own number, or the supplier's when it has one. For notContains an invoice is left
// out when either number contains the text.
SqlExpression invoiceNumberCondition(const TextFilter &filter)
{
    const auto pattern = filter.likePattern();
    if (!pattern)
        return {};
    const auto &i = invoices();
    const QString own = QStringLiteral("lower(") + i.invoiceNumber.sql() + QStringLiteral(") LIKE ?");
    const QString suppliers = QStringLiteral("lower(") + i.supplierInvoiceNumber.sql() + QStringLiteral(") LIKE ?");
    const QString supplierColumn = i.supplierInvoiceNumber.sql();
    if (filter.mode == TextMatchMode::notContains)
        return SqlExpression(QStringLiteral("(NOT (") + own + QStringLiteral(") AND (") + supplierColumn
                                 + QStringLiteral(" IS NULL OR NOT (") + suppliers + QStringLiteral(")))"),
                             {*pattern, *pattern});
    return SqlExpression(QStringLiteral("(") + own + QStringLiteral(" OR (") + supplierColumn + QStringLiteral(" IS NOT NULL AND ")
                             + suppliers + QStringLiteral("))"),
                         {*pattern, *pattern});
}

// The conditions on the invoice row; a deleted invoice is never listed. Both ends of every range
// inclusive, date-times compared as stored in whole seconds. No condition on the sync state.
SqlExpression _buildBase(const PurchaseInvoicesFilterState &s)
{
    const auto &i = invoices();
    SqlExpression where = i.deletedAt.isNull();
    if (s.status)
        where = where && i.status.equals(*s.status);
    if (s.dateRange.from)
        where = where && i.invoiceDate.greaterOrEqual(*s.dateRange.from);
    if (s.dateRange.to)
        where = where && i.invoiceDate.lessOrEqual(*s.dateRange.to);
    if (s.amountRange.min)
        where = where && i.total.greaterOrEqual(*s.amountRange.min);
    if (s.amountRange.max)
        where = where && i.total.lessOrEqual(*s.amountRange.max);
    if (const SqlExpression number = invoiceNumberCondition(s.invoiceNumber); !number.isEmpty())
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

QCoro::Task<pf::IdSet> _resolveSupplierIds(std::shared_ptr<AppDatabase> db, PurchaseInvoicesFilterState s)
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

void addRange(SqlExpression &where, const TypedExpression<double> &column, const AmountRange &range)
{
    if (range.min)
        where = where && column.greaterOrEqual(*range.min);
    if (range.max)
        where = where && column.lessOrEqual(*range.max);
}

QCoro::Task<pf::IdSet> _resolveProductIds(std::shared_ptr<AppDatabase> db, PurchaseInvoicesFilterState s)
{
    const QStringList chosen = s.productIds;
    if (!s.productNeedsRead())
        co_return pf::IdSet(chosen.begin(), chosen.end());
    const auto &p = tableOf<ProductsTable>();
    SqlExpression where = s.productName.condition(p.name.sql());
    addRange(where, p.sellingPrice, s.productSellingPrice);
    addRange(where, p.purchasePrice, s.productPurchasePrice);
    if (!s.categoryIds.isEmpty())
        where = where && pf::idIn(p.categoryId.sql(), s.categoryIds);
    if (!s.brandIds.isEmpty())
        where = where && pf::idIn(p.brandId.sql(), s.brandIds);
    if (!s.unitIds.isEmpty())
        where = where && pf::idIn(p.unitId.sql(), s.unitIds);
    if (s.hasVariantsFlag != TernaryFlag::any)
        where = where && p.hasVariants.equals(s.hasVariantsFlag == TernaryFlag::yes);
    if (s.hasExpiryFlag == TernaryFlag::yes)
        where = where && p.expiryDate.isNotNull();
    else if (s.hasExpiryFlag == TernaryFlag::no)
        where = where && p.expiryDate.isNull();
    addRange(where, p.quantity, s.productQuantityRange);
    if (const QString stock = stockFlagSql(s.stockFlag); !stock.isEmpty())
        where = where && SqlExpression(stock);
    auto query = db->customSelect(QStringLiteral("SELECT id FROM products WHERE ") + where.sql(), where.args());
    const std::vector<QueryRow> rows = co_await query.get();
    pf::IdSet found = idsOf(rows);
    if (!chosen.isEmpty())
        found.intersect(pf::IdSet(chosen.begin(), chosen.end()));
    co_return found;
}

WatchSubscription _productItemsStream(std::shared_ptr<AppDatabase> db, QStringList productIds,
                                      std::function<void(pf::IdSet)> onInvoices, WatchErrorHandler onError)
{
    const auto &i = tableOf<PurchaseInvoiceItemsTable>();
    const SqlExpression where = pf::idIn(i.productId.sql(), productIds);
    auto query = db->customSelect(QStringLiteral("SELECT DISTINCT purchase_invoice_id FROM purchase_invoice_items WHERE ") + where.sql(),
                                  where.args(), {i});
    return query.watch([onInvoices = std::move(onInvoices)](std::vector<QueryRow> rows) { onInvoices(idsOf(rows)); },
                       std::move(onError));
}

// Deleted invoices too: the base query leaves them out anyway.
QCoro::Task<pf::IdSet> _invoicesBySupplierIds(std::shared_ptr<AppDatabase> db, QStringList supplierIds)
{
    if (supplierIds.isEmpty())
        co_return pf::IdSet{};
    const SqlExpression where = pf::idIn(invoices().supplierId.sql(), supplierIds);
    auto query = db->customSelect(QStringLiteral("SELECT id FROM purchase_invoices WHERE ") + where.sql(), where.args());
    const std::vector<QueryRow> rows = co_await query.get();
    co_return idsOf(rows);
}

pf::IdSources _buildIdStream(const std::shared_ptr<AppDatabase> &db, const PurchaseInvoicesFilterState &s)
{
    pf::IdSources sources;
    sources.supplierActive = s.supplierIsActive();
    sources.productActive = !s._productIsEmpty();
    sources.resolveSupplierIds = [db, s] { return _resolveSupplierIds(db, s); };
    sources.resolveProductIds = [db, s] { return _resolveProductIds(db, s); };
    sources.followLines = [db](QStringList products, std::function<void(pf::IdSet)> onInvoices, WatchErrorHandler onError) {
        return _productItemsStream(db, std::move(products), std::move(onInvoices), std::move(onError));
    };
    sources.documentsOfSuppliers = [db](QStringList suppliers) { return _invoicesBySupplierIds(db, std::move(suppliers)); };
    return sources;
}

std::vector<PurchaseInvoice> _sort(std::vector<PurchaseInvoice> rows, AmountSort sort)
{
    if (sort == AmountSort::desc)
        std::stable_sort(rows.begin(), rows.end(), [](const PurchaseInvoice &a, const PurchaseInvoice &b) { return a.total > b.total; });
    else if (sort == AmountSort::asc)
        std::stable_sort(rows.begin(), rows.end(), [](const PurchaseInvoice &a, const PurchaseInvoice &b) { return a.total < b.total; });
    return rows;
}

SqlExpression restricted(SqlExpression where, const std::optional<pf::IdSet> &ids)
{
    if (!ids)
        return where;
    return where && pf::idIn(invoices().id.sql(), pf::toList(*ids));
}

} // namespace

WatchSubscription PurchaseInvoicesFilterQuery::watchMatching(std::shared_ptr<AppDatabase> db, PurchaseInvoicesFilterState state,
                                                             RowsHandler onRows, WatchErrorHandler onError)
{
    const SqlExpression base = _buildBase(state);
    const AmountSort sort = state.sort;
    auto follow = [db, base, sort, onRows, onError](std::optional<pf::IdSet> ids) {
        auto query = db->select(invoices());
        query.where(restricted(base, ids)).orderBy({invoices().createdAt.desc()});
        return query.watch([onRows, sort](std::vector<PurchaseInvoice> rows) { onRows(_sort(std::move(rows), sort)); }, onError);
    };
    return pf::watchUnderIds(_buildIdStream(db, state), std::move(follow), [onRows] { onRows({}); }, onError);
}

WatchSubscription PurchaseInvoicesFilterQuery::watchMatchCount(std::shared_ptr<AppDatabase> db, PurchaseInvoicesFilterState state,
                                                               CountHandler onCount, WatchErrorHandler onError)
{
    const SqlExpression base = _buildBase(state);
    auto follow = [db, base, onCount, onError](std::optional<pf::IdSet> ids) {
        const SqlExpression where = restricted(base, ids);
        auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) FROM purchase_invoices WHERE ") + where.sql(), where.args(),
                                      {invoices()});
        return query.watch([onCount](std::vector<QueryRow> rows) { onCount(rows.empty() ? 0 : int(rows.front().at(0).integer())); },
                           onError);
    };
    return pf::watchUnderIds(_buildIdStream(db, state), std::move(follow), [onCount] { onCount(0); }, onError);
}

QCoro::Task<QHash<QString, int>> PurchaseInvoicesFilterQuery::fetchProductUsageCounts(std::shared_ptr<AppDatabase> db)
{
    auto query = db->customSelect(
        QStringLiteral("SELECT product_id, COUNT(*) AS usage FROM purchase_invoice_items GROUP BY product_id"));
    const std::vector<QueryRow> rows = co_await query.get();
    QHash<QString, int> counts;
    for (const QueryRow &r : rows) {
        const SqlValue &product = r.at(0);
        if (!product.isText() || product.text().isEmpty())
            continue;
        counts.insert(product.text(), int(r.at(1).integer()));
    }
    co_return counts;
}

} // namespace velmora
