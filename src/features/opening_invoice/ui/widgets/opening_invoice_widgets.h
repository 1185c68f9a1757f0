#pragma once

// What the opening inventory screens share: the status label and colour, the way quantities and
// amounts are written, and a date field with its calendar, which the fixed-asset and partner
// sheets use as well.

#include "core/theme/kit_colors.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class OutlinedBox;
class VStatusBadge;
class VText;

// "معتمدة", "ملغاة", else "مسودّة".
QString openingInvoiceStatusLabel(const QString &status);
// Green, red, else blue.
QColor openingInvoiceStatusColor(const QString &status, const KitColors &kit);
VStatusBadge *openingInvoiceStatusBadge(const QString &status, QWidget *parent);

// "1,234.5": grouped, at most two decimals, no trailing zeros.
QString openingNumberText(double value);

struct DatePickFieldOptions {
    QString label;
    QString emptyText; // shown, muted, while there is no date
    std::optional<MaterialIcon> icon;
    // The calendar's range and its start for no date, worked out when it opens.
    std::function<QDate()> first;
    std::function<QDate()> last;
    std::function<QDate()> initialForNone;
    std::function<void(QDate)> onPicked;
    bool enabled = true;
};

// A box showing a date as "yyyy-MM-dd" that opens a calendar when tapped.
class DatePickField : public QWidget {
    Q_OBJECT
public:
    explicit DatePickField(DatePickFieldOptions options, QWidget *parent = nullptr);

    void setDate(std::optional<QDate> date);
    std::optional<QDate> date() const { return _date; }
    QString shownText() const;
    bool isPickable() const { return _options.enabled; }
    // Opens the calendar; a picked day is shown and handed on.
    QCoro::Task<void> pick();

private:
    DatePickFieldOptions _options;
    std::optional<QDate> _date;
    OutlinedBox *_box;
    VText *_value;
};

// The field of the day a record began (a partner joined, an asset was bought): a day from 1 January
// 2000 to today, today when there is none, showing the day of `*moment`. A picked day replaces that
// day, its time kept; `moment` is a member of `owner`, which the field does not outlive.
DatePickField *startDayField(QWidget *owner, QString label, QDateTime *moment, bool enabled, QWidget *parent);

} // namespace velmora
