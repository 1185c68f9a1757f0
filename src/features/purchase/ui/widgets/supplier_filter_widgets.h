#pragma once

// The pieces the supplier payment, dues and transaction filters share: the app-bar filter button
// of the three screens, a coloured choice chip, the removable chips of an applied filter, the date
// row with its presets and a two-calendar range dialog, the supplier pick row, and the frame every
// one of their sheets is built in. Their texts follow the layout direction (right to left: Arabic).

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/supplier_filter_dates.h"
#include "shared/filters/filter_vocabulary.h"
#include "shared/filters/ui/filter_app_bar_action.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDate>
#include <QScrollArea>
#include <QLineEdit>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QCalendarWidget;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace velmora {

class FilterAccordionRow;
class FilterMultiPickListBase;
class FilterSheetFooter;
class FilterSheetHeader;
class FilterTextConditionInput;
class FlowLayout;
class VIconButton;

// A choice chip that may carry its own colour: that colour on a light tint of it, filled with it
// and drawn white while selected; the kit's chip colours without one. A dot may stand before the
// label instead of an icon.
class ToneChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        std::optional<MaterialIcon> icon;
        std::optional<QColor> color;
        std::optional<QColor> dot;
    };
    ToneChoiceChip(QString label, Look look, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QColor fillColor() const;
    QColor inkColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
    bool _selected;
};

// One criterion of an applied filter: its icon, its label (one line, cut beyond 200) and a small
// round button that removes it.
class ActiveFilterChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 200;

    ActiveFilterChip(MaterialIcon icon, QString label, std::function<void()> onRemove, bool danger = false, QWidget *parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString &label);
    bool isDanger() const { return _danger; }
    QAbstractButton *removeButton() const { return _remove; }
    // Removes the criterion, as the button does.
    void remove();

private:
    void _restyle();
    QString _label;
    bool _danger;
    std::function<void()> _onRemove;
    class VText *_text;
    class MaterialIconView *_icon;
    QAbstractButton *_remove;
};

// A line of active chips that scrolls sideways and takes no room while empty.
class ActiveFilterChipRow : public QScrollArea {
    Q_OBJECT
public:
    explicit ActiveFilterChipRow(QWidget *parent = nullptr);

    // Replaces every chip; the row hides itself when there is none.
    void setChips(const QList<ActiveFilterChip *> &chips);
    QList<ActiveFilterChip *> chips() const;
    QStringList labels() const;
    ActiveFilterChip *chipLabelled(const QString &prefix) const;

private:
    QWidget *_line;
    QHBoxLayout *_row;
};

// The preset chips of a date criterion and a last chip for a range of the user's own, which opens
// the range dialog. The presets are worked out from the clock each time the row is drawn.
class FilterDateBody : public QWidget {
    Q_OBJECT
public:
    using Presets = std::function<std::vector<FilterDatePreset>()>;

    FilterDateBody(Presets presets, DateRange value, std::function<void(DateRange)> onChange, QWidget *parent = nullptr);

    void setValue(const DateRange &value);
    const DateRange &value() const { return _value; }
    QList<ToneChoiceChip *> presetChips() const { return _presetChips; }
    ToneChoiceChip *customChip() const { return _custom; }
    // What tapping the custom chip does: asks for a range and applies a chosen one.
    QCoro::Task<void> pickCustom();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild();
    Presets _presets;
    DateRange _value;
    std::function<void(DateRange)> _onChange;
    FlowLayout *_flow;
    QList<ToneChoiceChip *> _presetChips;
    ToneChoiceChip *_custom = nullptr;
};

// From and To on two calendars side by side; OK ends it with the two days, the To day never
// before the From day.
class DateRangeDialog : public QWidget {
    Q_OBJECT
public:
    DateRangeDialog(QDate first, QDate last, std::optional<std::pair<QDate, QDate>> initial, QWidget *parent = nullptr);

    QCalendarWidget *fromCalendar() const { return _from; }
    QCalendarWidget *toCalendar() const { return _to; }
    void confirm();

    // The days the dialog offers, as the date presets see them: from 1 January five years back to
    // 1 January next year.
    static QDate firstDay(const QDate &today) { return QDate(today.year() - 5, 1, 1); }
    static QDate lastDay(const QDate &today) { return QDate(today.year() + 1, 1, 1); }

private:
    QCalendarWidget *_from;
    QCalendarWidget *_to;
};

// Opens the range dialog; the two days picked, or none when it is cancelled.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangeDialog(QWidget *context, DateRange current);

// The supplier row of a filter sheet: a name condition and, under it, the supplier contacts to
// pick from (the picked first, then those the name lets through, 8 rows at most), following the
// contacts table while the sheet is open.
class SupplierPickBody : public QWidget {
    Q_OBJECT
public:
    SupplierPickBody(std::shared_ptr<AppDatabase> db, QStringList pickedIds, TextFilter name,
                     std::function<void(QStringList)> onPicked, std::function<void(TextFilter)> onName, QWidget *parent = nullptr);

    // Shows a new value; the field's text is replaced only when it differs (after Reset).
    void setValue(const QStringList &pickedIds, const TextFilter &name);
    QLineEdit *nameField() const { return _field; }
    FilterTextConditionInput *nameInput() const { return _input; }
    FilterMultiPickListBase *pickList() const { return _list; }
    void toggle(const QString &id);

private:
    QStringList _picked;
    std::function<void(QStringList)> _onPicked;
    QLineEdit *_field;
    FilterTextConditionInput *_input;
    FilterMultiPickListBase *_list;
    WatchSubscription _watch;
};

// The frame of the supplier filter sheets: the header with the title and the pending filter's
// count, the grouped card of criterion rows, and the footer. A sheet adds its rows, says what each
// summarises and whether its pending filter is empty, and calls _refresh after every change.
class SupplierFilterSheetFrame : public QWidget {
    Q_OBJECT
public:
    FilterSheetHeader *header() const { return _header; }
    FilterSheetFooter *footer() const { return _footer; }
    FilterAccordionRow *row(int section) const;
    bool isExpanded(int section) const;
    // The header tap: opens or closes the row.
    void toggle(int section);
    // Reset and Apply, as their buttons do.
    void reset();
    void apply();

protected:
    SupplierFilterSheetFrame(const QString &title, QWidget *parent);
    void _addRow(int section, MaterialIcon icon, const QString &title, QWidget *body, bool last = false);
    void _refresh();
    virtual QString _summary(int section) const = 0;
    virtual int _pendingActiveCount() const = 0;
    // Empties the pending filter and the fields that mirror it.
    virtual void _resetPending() = 0;
    // Ends the sheet with the pending filter.
    virtual void _finish() = 0;
    // Closes the sheet's layer with the result its caller awaits.
    void _finishWith(std::any result);

private:
    FilterSheetHeader *_header;
    QVBoxLayout *_rowsColumn;
    QWidget *_card;
    FilterSheetFooter *_footer;
    std::map<int, FilterAccordionRow *> _rows;
};

// The shortest text of a bound ("12.0" for twelve, "12.5"), as the range fields start with.
QString boundFieldText(std::optional<double> value);
// A range field's text as a bound: blank or not a number gives none.
std::optional<double> boundFromField(const QString &text);

// One chip of a row of choices: its value, its English and Arabic label and its look.
template <typename Value> using ToneChoiceEntry = std::tuple<Value, const char *, const char *, ToneChoiceChip::Look>;

// A sheet of one list's filter: the copy of the filter it edits (nothing reaches the list until
// Apply), the amount range fields every such sheet has and its sort chips. Reset empties the copy
// and the fields; Apply hands the copy over.
template <typename Filter>
class SupplierFilterSheet : public SupplierFilterSheetFrame {
public:
    const Filter &pending() const { return _pending; }
    // Replaces the pending filter and shows it.
    virtual void update(Filter next) = 0;
    QList<ToneChoiceChip *> sortChips() const { return _sorts; }

protected:
    SupplierFilterSheet(const QString &title, Filter pending, QWidget *parent)
        : SupplierFilterSheetFrame(title, parent), _pending(std::move(pending))
    {
    }

    int _pendingActiveCount() const override { return _pending.activeCount(); }
    void _resetPending() override
    {
        _from->clear();
        _to->clear();
        update(Filter());
    }
    void _finish() override { _finishWith(_pending); }

    // A row of chips, one per entry in order, each handing its value to `onTap`; the chips join
    // `into` in the same order.
    template <typename Value>
    QWidget *_choiceChips(QList<ToneChoiceChip *> &into, const std::vector<ToneChoiceEntry<Value>> &entries,
                          std::function<void(Value)> onTap)
    {
        auto *box = new QWidget(this);
        auto *flow = new FlowLayout(box, 8);
        for (const auto &[value, en, ar, look] : entries) {
            auto *chip = new ToneChoiceChip(sheetText(this, en, ar), look, false, [onTap, v = value] { onTap(v); }, box);
            into << chip;
            flow->addWidget(chip);
        }
        return box;
    }
    // The last row: the natural order, then the highest and the lowest first.
    void _addSortRow(int section, const std::vector<ToneChoiceEntry<AmountSort>> &entries)
    {
        _addRow(section, Glyphs::swapVert, sheetText(this, "Sort", "الترتيب"),
                _choiceChips<AmountSort>(_sorts, entries, whileAlive(this, [this](AmountSort v) { update(_pending.copyWith({.sort = v})); })),
                true);
    }
    // The two range fields, named `fromName` and `toName` and starting at `range`; every edit runs
    // `commit`, which reads them.
    QWidget *_rangeBody(const AmountRange &range, const char *fromName, const char *toName, std::function<void()> commit)
    {
        _from = new QLineEdit(boundFieldText(range.min));
        _from->setObjectName(QString::fromLatin1(fromName));
        _to = new QLineEdit(boundFieldText(range.max));
        _to->setObjectName(QString::fromLatin1(toName));
        return new FilterRangeBody(_from, _to, whileAlive(this, std::move(commit)), this);
    }
    // The range the fields hold now.
    AmountRange _fieldsRange() const { return AmountRange{boundFromField(_from->text()), boundFromField(_to->text())}; }

    void _showSort()
    {
        for (int i = 0; i < _sorts.size(); ++i)
            _sorts[i]->setSelected(int(_pending.sort) == i);
    }

    Filter _pending;
    QLineEdit *_from = nullptr;
    QLineEdit *_to = nullptr;
    QList<ToneChoiceChip *> _sorts;
};

// A number with no decimals ("2000", "13").
QString wholeNumberText(double value);
// The lists' sort words: "Highest" / "Lowest" and the like are the screen's own.
QString textModeLabel(TextMatchMode mode, bool rtl);

} // namespace velmora
