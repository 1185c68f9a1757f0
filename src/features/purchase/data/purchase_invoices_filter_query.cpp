/*
 * Turns the filter state of the purchase invoice list into SQL conditions and hands them to the
 * shared document list query. One builder covers the invoice row itself, another the product
 * catalogue, and a third names the tables and columns that link invoices, suppliers and lines.
 * purchaseDocumentQuery bundles these with the newest-first order and the amount of an invoice,
 * and the template instantiated here is the list query for this state. The builders only compose
 * expressions; the usage count at the end is separate and runs its own read.
 */
#include "features/purchase/data/purchase_invoices_filter_query.h"

#include "features/purchase/data/purchase_document_query.h"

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
    // Without a pattern the result is an empty expression, which _buildBase must test for before
    // joining it.
    if (!pattern)
        return {};
    const auto &i = invoices();
    const QString own = QStringLiteral("lower(") + i.invoiceNumber.sql() + QStringLiteral(") LIKE ?");
    const QString suppliers = QStringLiteral("lower(") + i.supplierInvoiceNumber.sql() + QStringLiteral(") LIKE ?");
    const QString supplierColumn = i.supplierInvoiceNumber.sql();
    // A missing supplier number needs its own branch: NOT (NULL LIKE ?) is NULL in SQL, so the AND
    // would drop an invoice whose own number lacks the text. The pattern is bound twice, once for
    // each placeholder.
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
    // Starting from this condition keeps the expression from being empty, so later ones can simply
    // be joined with &&.
    SqlExpression where = i.deletedAt.isNull();
    if (s.status)
        where = where && i.status.equals(*s.status);
    where = pf::withinRange(where, i.invoiceDate, s.dateRange);
    where = pf::withinRange(where, i.total, s.amountRange);
    if (const SqlExpression number = invoiceNumberCondition(s.invoiceNumber); !number.isEmpty())
        where = where && number;
    return where;
}

// The values are positional: invoice table, its id and supplier, then line table, its invoice
// reference and product.
pf::DocumentTables invoiceTables()
{
    const auto &v = invoices();
    const auto &i = tableOf<PurchaseInvoiceItemsTable>();
    return {v.tableName(), v.id.sql(), v.supplierId.sql(), i.tableName(), i.purchaseInvoiceId.sql(), i.productId.sql()};
}

std::optional<SqlExpression> _catalogue(const PurchaseInvoicesFilterState &s)
{
    // No product criterion gives nullopt, not an empty condition.
    if (!s.productNeedsRead())
        return std::nullopt;
    const auto &p = tableOf<ProductsTable>();
    SqlExpression where = pf::productCatalogueCondition(s.productName, s.categoryIds, s.brandIds, s.unitIds);
    where = pf::withinRange(where, p.sellingPrice, s.productSellingPrice);
    where = pf::withinRange(where, p.purchasePrice, s.productPurchasePrice);
    if (s.hasVariantsFlag != TernaryFlag::any)
        where = where && p.hasVariants.equals(s.hasVariantsFlag == TernaryFlag::yes);
    // Tests only whether the product row has an expiry date, not whether that date has passed.
    if (s.hasExpiryFlag == TernaryFlag::yes)
        where = where && p.expiryDate.isNotNull();
    else if (s.hasExpiryFlag == TernaryFlag::no)
        where = where && p.expiryDate.isNull();
    where = pf::withinRange(where, p.quantity, s.productQuantityRange);
    if (const QString stock = stockFlagSql(s.stockFlag); !stock.isEmpty())
        where = where && SqlExpression(stock);
    return where;
}

} // namespace

// The pointer is unnamed and never read; only its type matters, telling this overload from those
// for other states.
const pf::DocumentQuery<PurchaseInvoicesTable, PurchaseInvoicesFilterState> &purchaseDocumentQuery(const PurchaseInvoicesFilterState *)
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const pf::DocumentQuery<PurchaseInvoicesTable, PurchaseInvoicesFilterState> described{
        .base = _buildBase,
        .tables = invoiceTables,
        .catalogue = _catalogue,
        .newestFirst = [] { return invoices().createdAt.desc(); },
        .amount = [](const PurchaseInvoice &i) { return i.total; },
    };
    return described;
}

// Matches the extern template declaration in the header, which stops including files from
// instantiating the class themselves.
template class PurchaseDocumentListQuery<PurchaseInvoicesFilterState, PurchaseInvoice>;

// Counts line rows without joining the invoices: a product on two lines of one invoice counts 2.
// The database pointer is taken by value, so it stays alive while the read is suspended.
QCoro::Task<QHash<QString, int>> PurchaseInvoicesFilterQuery::fetchProductUsageCounts(std::shared_ptr<AppDatabase> db)
{
    auto query = db->customSelect(
        QStringLiteral("SELECT product_id, COUNT(*) AS usage FROM purchase_invoice_items GROUP BY product_id"));
    const std::vector<QueryRow> rows = co_await query.get();
    QHash<QString, int> counts;
    for (const QueryRow &r : rows) {
        const SqlValue &product = r.at(0);
        // GROUP BY gathers lines with a NULL product into a group of their own, which is skipped
        // here.
        if (!product.isText() || product.text().isEmpty())
            continue;
        counts.insert(product.text(), int(r.at(1).integer()));
    }
    co_return counts;
}

} // namespace velmora
