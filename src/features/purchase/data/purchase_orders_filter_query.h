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

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "features/purchase/data/purchase_orders_filter_state.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class PurchaseOrdersFilterQuery {
public:
    using RowsHandler = std::function<void(std::vector<PurchaseOrder>)>;
    using CountHandler = std::function<void(int)>;

    // The matching orders, newest order date first (or by total when the state sorts by it),
    // delivered once the first reads are done and again whenever a watched table changes. A failing
    // read reaches onError.
    [[nodiscard]] static WatchSubscription watchMatching(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                                                         RowsHandler onRows, WatchErrorHandler onError = {});
    // The length of each list watchMatching would deliver, read as a count.
    [[nodiscard]] static WatchSubscription watchMatchCount(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                                                           CountHandler onCount, WatchErrorHandler onError = {});
};

} // namespace velmora
