#pragma once

// One removable chip per criterion of the dues report's applied filter and a last one that clears
// them all; nothing while the filter is empty. Each chip hands the changed filter to the callback.

#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace velmora {

class SupplierDuesActiveChips : public QWidget {
    Q_OBJECT
public:
    SupplierDuesActiveChips(SupplierDuesFilterState filter, std::function<void(SupplierDuesFilterState)> onChange, QWidget *parent = nullptr);

    void setFilter(SupplierDuesFilterState filter);
    ActiveFilterChipRow *row() const { return _row; }
    QStringList labels() const;

private:
    void _rebuild();
    QCoro::Task<void> _lookUpSupplier(QString id, int generation);

    SupplierDuesFilterState _filter;
    std::function<void(SupplierDuesFilterState)> _onChange;
    ActiveFilterChipRow *_row;
    int _generation = 0;
};

} // namespace velmora
