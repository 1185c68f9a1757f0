#pragma once

// The active criteria of the purchase invoice list as one line of removable chips under its saved
// filter strip, in a fixed order and ending in "Clear all"; absent while the filter is empty.
// Removing a chip hands the changed filter to the list at once; the list applies it and shows the
// row its new filter (setFilter).

#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"

#include <functional>

namespace velmora {

class PurchaseInvoicesActiveChips : public PurchaseFilterChipRow {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 210;

    PurchaseInvoicesActiveChips(PurchaseInvoicesFilterState filter, std::function<void(PurchaseInvoicesFilterState)> onChange,
                              QWidget *parent = nullptr);

    void setFilter(PurchaseInvoicesFilterState filter);
    const PurchaseInvoicesFilterState &filter() const { return _filter; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    PurchaseInvoicesFilterState _filter;
    std::function<void(PurchaseInvoicesFilterState)> _onChange;
};

} // namespace velmora
