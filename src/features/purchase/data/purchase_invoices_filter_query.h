#pragma once

// The purchase invoices a PurchaseInvoicesFilterState selects, as watched reads of the local
// tables, and how often each product occurs on invoice lines. Soft-deleted invoices are never
// listed. The criteria on the invoice row become conditions of one watched select of
// purchase_invoices; the supplier and product criteria are first resolved to a set of invoice ids
// restricting it.
//
// Every subscription runs its own reads; nothing is cached between them. The supplier set is read
// once per subscription, so invoices of those suppliers created later join only a new subscription
// (the list makes one whenever its filter changes); with a product criterion, line changes apply
// only until the first set that is not empty is followed. Changes to purchase_invoices itself
// always reach a followed list.

#include "features/purchase/data/purchase_document_list_query.h"
#include "features/purchase/data/purchase_invoices_filter_state.h"

#include <QCoroTask>
#include <QHash>

#include <memory>

namespace velmora {

extern template class PurchaseDocumentListQuery<PurchaseInvoicesFilterState, PurchaseInvoice>;

// The matching invoices come newest created first, or by total when the state sorts by it.
class PurchaseInvoicesFilterQuery : public PurchaseDocumentListQuery<PurchaseInvoicesFilterState, PurchaseInvoice> {
public:
    // Product id → the number of purchase invoice lines naming it, in one read; lines without a
    // product are left out, and so are products on no line.
    static QCoro::Task<QHash<QString, int>> fetchProductUsageCounts(std::shared_ptr<AppDatabase> db);
};

} // namespace velmora
