#pragma once

// The pieces the purchase order and invoice filter sheets and chip rows share: choice chips (with a
// status dot, an icon or a colour of their own), the date presets with their custom range, the
// supplier name and pick list, the removable chips of the chip rows and the row that scrolls them.
// Texts are Arabic when the widget lays out right to left, English otherwise.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "shared/filters/filter_vocabulary.h"
#include "features/purchase/ui/widgets/purchase_filter_chips.h"
#include "shared/widgets/material_icon.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCalendarWidget;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace velmora {

class FilterMultiPickListBase;
class FilterTextConditionInput;
class FlowLayout;
class VButton;

// One choice of a chip row.
struct PurchaseFilterChoice {
    QString label;
    std::optional<QColor> dot;        // a small round dot before the label
    std::optional<MaterialIcon> icon; // before the label: the primary colour when chosen, dimmed otherwise
    // A chip of its own colour: that colour faintly behind its label until chosen, filled when chosen.
    std::optional<QColor> accent;
};

class PurchaseFilterChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    PurchaseFilterChoiceChip(PurchaseFilterChoice choice, bool selected, QWidget *parent = nullptr);

    const PurchaseFilterChoice &choice() const { return _choice; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    void setLabel(const QString &label);
    QColor labelColor() const;
    QColor fillColor() const;
    // The icon's colour, when the chip has one.
    QColor iconColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PurchaseFilterChoice _choice;
    bool _selected;
};

// Chips in wrapping lines, one chosen at a time; every tap reports its index, also the chosen one's.
class PurchaseFilterChoiceRow : public QWidget {
    Q_OBJECT
public:
    PurchaseFilterChoiceRow(std::vector<PurchaseFilterChoice> choices, int selected, std::function<void(int)> onChoose,
                            QWidget *parent = nullptr);

    // -1 selects none.
    void setSelected(int index);
    int selected() const { return _selected; }
    PurchaseFilterChoiceChip *chip(int index) const { return _chips.value(index); }
    int count() const { return int(_chips.size()); }

private:
    QList<PurchaseFilterChoiceChip *> _chips;
    int _selected;
};

// A span of days picked in a calendar: its first and last day.
struct PurchaseFilterPickedDays {
    QDate first;
    QDate last;
};

// A calendar in which the first tap sets the start and the second the end (a tap before the start
// starts anew); OK ends with the span, Cancel or a dismissal with nothing.
class PurchaseDateRangePicker : public QWidget {
    Q_OBJECT
public:
    PurchaseDateRangePicker(std::optional<PurchaseFilterPickedDays> initial, QDate firstDay, QDate lastDay,
                            QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return _calendar; }
    void pick(QDate day);
    std::optional<PurchaseFilterPickedDays> picked() const;
    VButton *okButton() const { return _ok; }
    VButton *cancelButton() const { return _cancel; }

    // Opens the picker as a dialog over the window of `context`.
    static QCoro::Task<std::optional<PurchaseFilterPickedDays>> ask(QWidget *context, std::optional<PurchaseFilterPickedDays> initial,
                                                                    QDate today);

private:
    void _refresh();
    QCalendarWidget *_calendar;
    QLabel *_span;
    VButton *_ok;
    VButton *_cancel;
    QDate _start;
    QDate _end;
};

// The date presets (all time, today, this week from Saturday, this month, the last 30 days) and a
// custom range taken from the picker. The presets are worked out from the scope's clock each time
// the value is shown.
class PurchaseFilterDateBody : public QWidget {
    Q_OBJECT
public:
    PurchaseFilterDateBody(DateRange value, std::function<void(DateRange)> onChange, QWidget *parent = nullptr);

    void setValue(const DateRange &value);
    const DateRange &value() const { return _value; }
    // All time, Today, Week, Month, Last 30.
    PurchaseFilterChoiceChip *presetChip(int index) const { return _presetChips.value(index); }
    PurchaseFilterChoiceChip *customChip() const { return _custom; }
    // Opens the picker; a picked span becomes the range from its first day's start to its last day's end.
    QCoro::Task<void> pickCustom();

private:
    QDateTime _now() const;
    void _refresh();
    DateRange _value;
    std::function<void(DateRange)> _onChange;
    QList<PurchaseFilterChoiceChip *> _presetChips;
    PurchaseFilterChoiceChip *_custom;
};

// The supplier name condition over a pick list of the contacts marked as suppliers, which follows the
// table. The name both narrows the list and stands as a criterion.
class PurchaseFilterSupplierBody : public QWidget {
    Q_OBJECT
public:
    PurchaseFilterSupplierBody(std::shared_ptr<AppDatabase> db, QStringList supplierIds, TextFilter name,
                               std::function<void(QStringList)> onIds, std::function<void(TextFilter)> onName,
                               QWidget *parent = nullptr);

    // Shows a new value; the name field takes the query only when it differs from its text.
    void setValue(const QStringList &supplierIds, const TextFilter &name);
    QLineEdit *nameField() const { return _ctrl; }
    FilterMultiPickListBase *pickList() const { return _list; }

private:
    QLineEdit *_ctrl;
    FilterTextConditionInput *_input;
    FilterMultiPickListBase *_list;
    QStringList _ids;
    std::function<void(QStringList)> _onIds;
    WatchSubscription _suppliers;
};

// The id list with the id added at the end, or taken out when it was there.
QStringList toggledId(QStringList ids, const QString &id);
// A line field's text set only when it differs (the cursor stays where the user left it otherwise).
void syncFieldText(QLineEdit *field, const QString &text);

} // namespace velmora
