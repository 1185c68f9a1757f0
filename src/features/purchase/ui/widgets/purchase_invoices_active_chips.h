#pragma once

// The active criteria of the purchase invoice list as one line of removable chips under its saved
// filter strip, in a fixed order and ending in "Clear all"; absent while the filter is empty (the
// pick order alone leaves it empty).

#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "features/purchase/ui/widgets/purchase_active_chips.h"

namespace velmora {

class PurchaseInvoicesActiveChips : public PurchaseActiveChips<PurchaseInvoicesFilterState, PurchaseInvoicesFilterChanges> {
    Q_OBJECT
public:
    PurchaseInvoicesActiveChips(PurchaseInvoicesFilterState filter, std::function<void(PurchaseInvoicesFilterState)> onChange,
                                QWidget *parent = nullptr);

protected:
    void _addChips(Chips &chips, const PurchaseInvoicesFilterState &filter) override;
};

} // namespace velmora
