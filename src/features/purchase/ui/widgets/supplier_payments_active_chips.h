#pragma once

#include "features/purchase/data/supplier_payments_filter_state.h"
#include "features/purchase/ui/widgets/supplier_active_chips.h"

namespace velmora {

// One removable chip per criterion of the applied filter and a last one that clears them all;
// nothing while the filter is empty. It never changes the filter itself: each chip hands the
// changed filter to the callback.
class SupplierPaymentsActiveChips : public SupplierActiveChips<SupplierPaymentsFilterState> {
    Q_OBJECT
public:
    SupplierPaymentsActiveChips(SupplierPaymentsFilterState filter, std::function<void(SupplierPaymentsFilterState)> onChange,
                                QWidget *parent = nullptr);

protected:
    void _addChips(Chips &chips, const SupplierPaymentsFilterState &filter) override;
};

} // namespace velmora
