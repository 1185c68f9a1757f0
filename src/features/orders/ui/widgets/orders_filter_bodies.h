#pragma once

// The bodies of the order filter sheet's sections. Each is rebuilt from the sheet's pending filter
// after every change and keeps nothing of its own but the text being typed in a name field: it is
// given the criterion's current value and a handler that takes the new one. Chips wrap onto
// further lines; labels are Arabic while the layout runs right to left.

#include "features/orders/data/orders_filter_state.h"
#include "shared/filters/ui/filter_criterion_editors.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace velmora {

class FilterMultiPickListBase;
class FilterTextCondition;
class VChip;

// The chips of a body, in their order.
class _ChipBody : public QWidget {
    Q_OBJECT
public:
    explicit _ChipBody(QWidget *parent = nullptr);
    QList<VChip *> chips() const { return _chips; }
    VChip *chip(const QString &value) const;

protected:
    void _add(VChip *chip);

private:
    QList<VChip *> _chips;
};

// The dot of a status the filter offers; none for any other.
std::optional<QColor> orderStatusChoiceDot(const QString &status);

// Single choice of a status ("All" for none); a tap, also on the chosen chip, reports its value.
class _StatusBody : public _ChipBody {
    Q_OBJECT
public:
    _StatusBody(std::optional<QString> value, std::function<void(std::optional<QString>)> onChange, QWidget *parent = nullptr);
};

// Single choice of a return state; "none" (nothing returned) differs from no criterion ("All").
class _ReturnBody : public _ChipBody {
    Q_OBJECT
public:
    _ReturnBody(std::optional<QString> value, std::function<void(std::optional<QString>)> onChange, QWidget *parent = nullptr);
};

class _SortBody : public _ChipBody {
    Q_OBJECT
public:
    _SortBody(AmountSort value, std::function<void(AmountSort)> onChange, QWidget *parent = nullptr);
};

// Multiple choice: a tap removes the value when chosen, else appends it, so the list keeps the
// order of choosing.
class _PaymentMethodBody : public _ChipBody {
    Q_OBJECT
public:
    _PaymentMethodBody(QStringList value, std::function<void(QStringList)> onChange, QWidget *parent = nullptr);
};

class _SourceBody : public _ChipBody {
    Q_OBJECT
public:
    _SourceBody(QStringList value, std::function<void(QStringList)> onChange, QWidget *parent = nullptr);
};

// Five presets with a week from Saturday, then the custom range. A tap on the chosen preset hands
// its range again; only "All time" switches the dates off.
class _DateBody : public _ChipBody {
    Q_OBJECT
public:
    _DateBody(DateRange value, QDateTime now, std::function<void(DateRange)> onChange, QWidget *parent = nullptr);
    // All time, today, week (from Saturday), month, last 30 days, computed from `now`.
    static QList<std::pair<QString, DateRange>> presets(const QDateTime &now, bool rtl);
    // Month first: 5 to 12 March reads 03/05 → 03/12.
    static QString customLabel(const DateRange &value, const QDateTime &now, bool rtl);
    VChip *customChip() const { return _custom; }
    QCoro::Task<void> _pickCustom();

private:
    DateRange _value;
    QDateTime _now;
    std::function<void(DateRange)> _onChange;
    VChip *_custom = nullptr;
};

// A name condition above a live pick list; the field keeps what is typed and takes a query from
// outside (a reset) that differs from its text.
class _PickBody : public QWidget {
    Q_OBJECT
public:
    _PickBody(TextFilter name, QStringList picked, QString hint, QString emptyText, FilterLookupMultiSelectBase::Source source,
              std::function<void(TextFilter)> onName, std::function<void(QStringList)> onPicked, QWidget *parent);
    void setValue(const TextFilter &name, const QStringList &picked);
    QLineEdit *field() const;
    FilterTextCondition *condition() const { return _name; }

private:
    QStringList _picked;
    std::function<void(QStringList)> _onPicked;
    FilterTextCondition *_name;
    FilterMultiPickListBase *_list;
    WatchSubscription _subscription;
};

class _CustomerBody : public _PickBody {
    Q_OBJECT
public:
    _CustomerBody(const OrdersFilterState &filter, FilterLookupMultiSelectBase::Source customers,
                  std::function<void(TextFilter)> onName, std::function<void(QStringList)> onPicked, QWidget *parent = nullptr);
    QLineEdit *_ctrl() const { return field(); }
};

// The product name and picked products, then the categories, brands and units.
class _ProductBody : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        FilterLookupMultiSelectBase::Source products, categories, brands, units;
    };
    struct Handlers {
        std::function<void(TextFilter)> name;
        std::function<void(QStringList)> products, categories, brands, units;
    };
    _ProductBody(const OrdersFilterState &filter, Sources sources, Handlers handlers, QWidget *parent = nullptr);
    QLineEdit *_nameCtrl() const { return _pick->field(); }
    _PickBody *pick() const { return _pick; }

private:
    _PickBody *_pick;
};

} // namespace velmora
