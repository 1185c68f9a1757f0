#pragma once

// The active criteria of the purchase order list as one line of removable chips under its saved
// filter strip, in a fixed order and ending in "Clear all"; absent while the filter is empty.

#include "features/purchase/data/purchase_orders_filter_state.h"
#include "features/purchase/ui/widgets/purchase_active_chips.h"

namespace velmora {

class PurchaseOrdersActiveChips : public PurchaseActiveChips<PurchaseOrdersFilterState, PurchaseOrdersFilterChanges> {
    Q_OBJECT
public:
    PurchaseOrdersActiveChips(PurchaseOrdersFilterState filter, std::function<void(PurchaseOrdersFilterState)> onChange,
                              QWidget *parent = nullptr);

protected:
    void _addChips(Chips &chips, const PurchaseOrdersFilterState &filter) override;
};

} // namespace velmora
