#pragma once

// The report's date pickers: a range on two calendars (start and end) or a single day, each with
// Cancel and OK, shown as a dialog over the window.

#include "features/reports/data/date_range_filter.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <optional>
#include <utility>

class QCalendarWidget;

namespace velmora {

class VButton;
class VText;

struct ReportDateRangeChoice {
    QDate from;
    QDate to;
};

// Where the range picker starts while no range is chosen: the first of this month or of this year.
enum class ReportRangeStart { month, year };

class ReportDatePicker : public QWidget {
    Q_OBJECT
public:
    // Two calendars when `range` is set; the end calendar never goes before the start, nor the
    // start after the end.
    ReportDatePicker(bool range, QDate first, QDate last, QDate initialFrom, QDate initialTo, QWidget *parent = nullptr);

    // A range picked, or none when cancelled or dismissed.
    static QCoro::Task<std::optional<ReportDateRangeChoice>> pickRange(QWidget *context, QDate first, QDate last, QDate initialFrom,
                                                                       QDate initialTo);
    static QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate first, QDate last, QDate initial);
    // A report's range from `first` to today, opened on the range chosen (or from `start` to
    // today): the local days picked, from midnight to midnight.
    static QCoro::Task<std::optional<DateRangeFilter>> pickFilter(QWidget *context, QDate first, QDate today, DateRangeFilter chosen,
                                                                  ReportRangeStart start);

    QCalendarWidget *fromCalendar() const { return _from; }
    // Null for a single day.
    QCalendarWidget *toCalendar() const { return _to; }
    VButton *okButton() const { return _ok; }
    VButton *cancelButton() const { return _cancel; }

private:
    void _finish(bool accepted);
    QCalendarWidget *_calendar(QDate first, QDate last, QDate selected);

    bool _range;
    QCalendarWidget *_from;
    QCalendarWidget *_to = nullptr;
    VButton *_ok;
    VButton *_cancel;
};

} // namespace velmora
