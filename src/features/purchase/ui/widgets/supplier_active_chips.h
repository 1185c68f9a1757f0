#pragma once

// The applied filter of a supplier list (the dues report, the supplier payments) as one line of
// removable chips and a last one that clears them all; nothing while the filter is empty. The row
// never changes the filter itself: each chip hands the changed filter to the callback. A list's row
// says only which chips its filter has, in order (_addChips); the supplier criteria and the sort
// read alike in both.

#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/filters/filter_vocabulary.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

namespace velmora {

class SupplierActiveChipsBase : public QWidget {
    Q_OBJECT
public:
    ActiveFilterChipRow *row() const { return _row; }
    QStringList labels() const;

protected:
    using Chips = QList<ActiveFilterChip *>;
    explicit SupplierActiveChipsBase(QWidget *parent);

    // One supplier is named once its name is read; several are counted.
    void _addSuppliers(Chips &chips, const QStringList &ids, std::function<void()> clear);
    void _addSupplierName(Chips &chips, const TextFilter &name, std::function<void()> clear);
    void _addSort(Chips &chips, AmountSort sort, const char *highest, const char *lowest, std::function<void()> clear);
    void _show(Chips chips, std::function<void()> clearAll);

    int _generation = 0;

private:
    QCoro::Task<void> _lookUpSupplier(QString id, int generation);

    ActiveFilterChipRow *_row;
};

template <typename Filter>
class SupplierActiveChips : public SupplierActiveChipsBase {
public:
    void setFilter(Filter filter)
    {
        _filter = std::move(filter);
        _rebuild();
    }

protected:
    SupplierActiveChips(Filter filter, std::function<void(Filter)> onChange, QWidget *parent)
        : SupplierActiveChipsBase(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
    {
    }

    // Hands `next` to the list when the chip is removed.
    std::function<void()> _give(Filter next)
    {
        return whileAlive(this, [this, next] {
            if (_onChange)
                _onChange(next);
        });
    }
    virtual void _addChips(Chips &chips, const Filter &filter) = 0;
    // Called at the end of the row's constructor, once _addChips can answer.
    void _rebuild()
    {
        ++_generation;
        setVisible(!_filter.isEmpty());
        if (_filter.isEmpty()) {
            row()->setChips({});
            return;
        }
        Chips chips;
        _addChips(chips, _filter);
        _show(chips, _give(Filter()));
    }

private:
    Filter _filter;
    std::function<void(Filter)> _onChange;
};

} // namespace velmora
