#pragma once

// The editors that go inside the rows of a filter sheet (filter_sheet_frame.h), one for each kind
// of criterion: a three-way flag, a from/to number range, a text condition with its match mode,
// a pick list over items the screen gives and a chip list over a live lookup stream. Labels are
// Arabic when the layout runs right to left, English otherwise.
//
// The editors are controlled: they report a change through their action and show a new value
// when the screen passes it back (setValue, setSelectedIds), as the screen's filter state is the
// one source of truth.

#include "core/db/query_executor.h"
#include "shared/filters/filter_vocabulary.h"
#include "shared/filters/ui/filter_pick_editors.h"
#include "shared/filters/ui/flow_layout.h"

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velmora {

class VChip;

// The Arabic or English text of a match mode.
QString textMatchModeLabel(TextMatchMode mode, bool rtl);

// An amount sort as a sheet's summary writes it: "Highest", "Lowest", or the list's natural order
// in the words given ("Date", "All").
QString amountSortSummary(AmountSort sort, bool rtl, const char *naturalEn, const char *naturalAr);

// A text condition as a summary writes it, "Contains 'ab'"; empty while the condition is unset.
QString textConditionLabel(const TextFilter &filter, bool rtl);

// The start of a picker row's summary: "2 picked" when records are picked, then the name condition
// when one is set.
QStringList pickedAndNamedParts(const QStringList &ids, const TextFilter &name, bool rtl);

// Any / yes / no as three chips; every tap reports its value, also the selected one.
class FilterTernaryToggle : public QWidget {
    Q_OBJECT
public:
    FilterTernaryToggle(TernaryFlag value, std::function<void(TernaryFlag)> onChange, QString yesLabel,
                        QString noLabel, QWidget *parent = nullptr);

    TernaryFlag value() const { return _value; }
    void setValue(TernaryFlag value);
    VChip *chip(TernaryFlag flag) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    TernaryFlag _value;
    std::function<void(TernaryFlag)> _onChange;
    VChip *_chips[3];
};

// Two number fields, From and To. Only digits and "." can be entered; every edit runs the change
// action, which reads the fields itself (several points are left to the screen to reject).
class FilterRangeBody : public QWidget {
    Q_OBJECT
public:
    FilterRangeBody(QLineEdit *from, QLineEdit *to, std::function<void()> onChange, QWidget *parent = nullptr);

    QLineEdit *fromField() const { return _from; }
    QLineEdit *toField() const { return _to; }
    QLabel *fromLabel() const { return _fromLabel; }
    QLabel *toLabel() const { return _toLabel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _bind(QLineEdit *field);
    QLineEdit *_from;
    QLineEdit *_to;
    QLabel *_fromLabel;
    QLabel *_toLabel;
    std::function<void()> _onChange;
};

// Shows the current mode's label with a drop-down arrow; its menu offers contains, starts with,
// ends with and equals (not contains is never offered, though a value that has it shows it).
class FilterTextModeButton : public QToolButton {
    Q_OBJECT
public:
    FilterTextModeButton(TextMatchMode mode, std::function<void(TextMatchMode)> onSelect, QWidget *parent = nullptr);

    TextMatchMode mode() const { return _mode; }
    void setMode(TextMatchMode mode);
    // The menu's modes in order.
    static QList<TextMatchMode> offeredModes();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    TextMatchMode _mode;
    std::function<void(TextMatchMode)> _onSelect;
};

// A compact filled search field followed by the mode button, over a field the caller gives.
class FilterTextConditionInput : public QWidget {
    Q_OBJECT
public:
    FilterTextConditionInput(QLineEdit *field, TextFilter value, std::function<void(TextFilter)> onChange,
                             QString hint, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    FilterTextModeButton *modeButton() const { return _mode; }
    const TextFilter &value() const { return _value; }
    void setValue(const TextFilter &value);

private:
    QLineEdit *_field;
    FilterTextModeButton *_mode;
    TextFilter _value;
    std::function<void(TextFilter)> _onChange;
};

// A text condition that owns its field: a new value whose query differs from the field's text
// (after Reset, say) replaces the text.
class FilterTextCondition : public QWidget {
    Q_OBJECT
public:
    FilterTextCondition(TextFilter value, std::function<void(TextFilter)> onChange, QString hint,
                        QWidget *parent = nullptr);

    void setValue(const TextFilter &value);
    const TextFilter &value() const { return _input->value(); }
    QLineEdit *field() const { return _input->field(); }
    FilterTextConditionInput *input() const { return _input; }

private:
    FilterTextConditionInput *_input;
};

} // namespace velmora
