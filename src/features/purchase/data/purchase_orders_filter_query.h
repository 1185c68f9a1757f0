#pragma once

// The purchase orders a PurchaseOrdersFilterState selects, as watched reads of the local tables.
// The criteria on the order row become conditions of one watched select of purchase_orders; the
// supplier and product criteria are first resolved to a set of order ids restricting it.
//
// Every subscription runs its own reads; nothing is cached between them. The supplier set is read
// once per subscription, so orders of those suppliers created later join only a new subscription
// (the list makes one whenever its filter changes); with a product criterion, line changes apply
// only until the first set that is not empty is followed. Changes to purchase_orders itself always
// reach a followed list.

#include "features/purchase/data/purchase_document_list_query.h"
#include "features/purchase/data/purchase_orders_filter_state.h"

namespace velmora {

// The matching orders come newest order date first, or by total when the state sorts by it.
using PurchaseOrdersFilterQuery = PurchaseDocumentListQuery<PurchaseOrdersFilterState, PurchaseOrder>;
extern template class PurchaseDocumentListQuery<PurchaseOrdersFilterState, PurchaseOrder>;

} // namespace velmora
