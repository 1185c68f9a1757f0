#pragma once

// One removable chip per criterion of the dues report's applied filter and a last one that clears
// them all; nothing while the filter is empty. Each chip hands the changed filter to the callback.

#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/ui/widgets/supplier_active_chips.h"

namespace velmora {

class SupplierDuesActiveChips : public SupplierActiveChips<SupplierDuesFilterState> {
    Q_OBJECT
public:
    SupplierDuesActiveChips(SupplierDuesFilterState filter, std::function<void(SupplierDuesFilterState)> onChange, QWidget *parent = nullptr);

protected:
    void _addChips(Chips &chips, const SupplierDuesFilterState &filter) override;
};

} // namespace velmora
