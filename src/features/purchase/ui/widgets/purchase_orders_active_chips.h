#pragma once

// The active criteria of the purchase order list as one line of removable chips under its saved
// filter strip, in a fixed order and ending in "Clear all"; absent while the filter is empty.
// Removing a chip hands the changed filter to the list at once; the list applies it and shows the
// row its new filter (setFilter).

#include "features/purchase/data/purchase_orders_filter_state.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"

#include <functional>

namespace velmora {

class PurchaseOrdersActiveChips : public PurchaseFilterChipRow {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 200;

    PurchaseOrdersActiveChips(PurchaseOrdersFilterState filter, std::function<void(PurchaseOrdersFilterState)> onChange,
                              QWidget *parent = nullptr);

    void setFilter(PurchaseOrdersFilterState filter);
    const PurchaseOrdersFilterState &filter() const { return _filter; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    PurchaseOrdersFilterState _filter;
    std::function<void(PurchaseOrdersFilterState)> _onChange;
};

} // namespace velmora
