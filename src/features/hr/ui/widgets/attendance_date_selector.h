#pragma once

// The bar above the attendance views: the previous and next buttons around the selected day (or,
// in the monthly view, its month), whose label opens a calendar.

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QCalendarWidget;

namespace velmora {

class VButton;
class VIconButton;
class VText;

class AttendanceDateSelector : public QWidget {
    Q_OBJECT
public:
    // Hands every new date to `onDate`; the selector shows what it is given back with setDate.
    explicit AttendanceDateSelector(std::function<void(QDateTime)> onDate, QWidget *parent = nullptr);

    void setDate(const QDateTime &date, bool monthly);
    QDateTime date() const { return _date; }
    bool isMonthly() const { return _monthly; }
    QString label() const;
    VIconButton *previousButton() const { return _previous; }
    VIconButton *nextButton() const { return _next; }
    QWidget *labelButton() const { return _labelButton; }

    // The calendar from 1 January 2020 to a year from now, with the shown date selected; a picked
    // date goes to the callback (in the monthly view as day 1 of its month).
    QCoro::Task<void> pickDate();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _step(int direction);
    void _refresh();
    QDateTime _now() const;

    std::function<void(QDateTime)> _onDate;
    QDateTime _date;
    bool _monthly = false;
    VIconButton *_previous;
    VIconButton *_next;
    QWidget *_labelButton;
    VText *_label;
};

// The calendar of the date selector, with Cancel and OK; OK (or a double click on a day) ends its
// dialog with the selected date.
class AttendanceDatePicker : public QWidget {
    Q_OBJECT
public:
    AttendanceDatePicker(QDate selected, QDate first, QDate last, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return _calendar; }
    VButton *okButton() const { return _ok; }
    VButton *cancelButton() const { return _cancel; }

private:
    void _finish(std::optional<QDate> date);

    QCalendarWidget *_calendar;
    VButton *_ok;
    VButton *_cancel;
};

} // namespace velmora
