#pragma once

#include "features/purchase/data/supplier_payments_filter_state.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace velmora {

// One removable chip per criterion of the applied filter and a last one that clears them all;
// nothing while the filter is empty. It never changes the filter itself: each chip hands the
// changed filter to the callback.
class SupplierPaymentsActiveChips : public QWidget {
    Q_OBJECT
public:
    SupplierPaymentsActiveChips(SupplierPaymentsFilterState filter, std::function<void(SupplierPaymentsFilterState)> onChange,
                                QWidget *parent = nullptr);

    void setFilter(SupplierPaymentsFilterState filter);
    ActiveFilterChipRow *row() const { return _row; }
    QStringList labels() const;

private:
    void _rebuild();
    QCoro::Task<void> _lookUpSupplier(QString id, int generation);

    SupplierPaymentsFilterState _filter;
    std::function<void(SupplierPaymentsFilterState)> _onChange;
    ActiveFilterChipRow *_row;
    int _generation = 0;
};

} // namespace velmora
