#pragma once

// The cards of the attendance screen: an employee's day, with five status chips and a check-in or
// check-out button, and an employee's month, with the five counts.

#include "core/db/tables/contacts_table.h"
#include "features/hr/data/attendance_repository.h"
#include "features/hr/providers/attendance_actions.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/widgets/material_icon.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QFont>
#include <QStaticText>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class BusyRing;
class HrAvatar;
class VText;

// The colour of a status on its chips and counts.
QColor attendanceStatusColor(const QString &status);

// A status chip: filled with its colour and a white label when selected, else its label in its
// colour on a faint tint of it.
class AttendanceStatusChip : public QAbstractButton {
    Q_OBJECT
public:
    AttendanceStatusChip(QString status, const QString &label, bool selected, QWidget *parent = nullptr);

    const QString &status() const { return _status; }
    bool isSelected() const { return _selected; }
    QColor color() const { return attendanceStatusColor(_status); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _status;
    bool _selected;
    // Laid out once: a day's list paints dozens of chips on every scroll step.
    QFont _font;
    QStaticText _text;
    QColor _onAccent;
};

// A small pill tinted with its colour, with an icon and a label in that colour; the whole pill is
// the button.
class QuickTimeButton : public QAbstractButton {
    Q_OBJECT
public:
    QuickTimeButton(const QString &label, MaterialIcon icon, QColor color, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return text(); }
    QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialIcon _icon;
    QColor _color;
};

// One employee on the selected day. What it records goes through the attendance repository of its
// scope; the watched day list then brings the new record.
class EmployeeAttendanceCard : public QWidget {
    Q_OBJECT
public:
    EmployeeAttendanceCard(Contact employee, AttendanceCardState state, QWidget *parent = nullptr);

    const Contact &employee() const { return _employee; }
    const AttendanceCardState &state() const { return _state; }
    HrAvatar *avatar() const { return _avatar; }
    // The check-in and check-out line; empty when nothing or no time is recorded.
    QString timesText() const;
    const QList<AttendanceStatusChip *> &chips() const { return _chips; }
    // The check-in or check-out button, or null.
    QuickTimeButton *quickButton() const { return _quick; }

    QCoro::Task<void> setStatus(QString status);
    QCoro::Task<void> recordCheckIn();
    QCoro::Task<void> recordCheckOut();

private:
    QCoro::Task<void> _record(AttendanceEntry entry);
    QTime _now() const;

    Contact _employee;
    AttendanceCardState _state;
    HrAvatar *_avatar;
    VText *_times = nullptr;
    QuickTimeButton *_quick = nullptr;
    QList<AttendanceStatusChip *> _chips;
};

// A count in bold in its colour on a tinted box, over its label in small type, cut on one line.
class SummaryChip : public HrCountChip {
    Q_OBJECT
public:
    SummaryChip(const QString &label, int count, QColor color, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One employee's counts over a month, read once when the card is built; a progress ring until they
// arrive (and when they fail to).
class EmployeeMonthlySummaryCard : public QWidget {
    Q_OBJECT
public:
    EmployeeMonthlySummaryCard(Contact employee, int month, int year, QWidget *parent = nullptr);

    const Contact &employee() const { return _employee; }
    HrAvatar *avatar() const { return _avatar; }
    bool isLoaded() const { return !_chips.isEmpty(); }
    const QList<SummaryChip *> &chips() const { return _chips; }

private:
    QCoro::Task<void> _load(int month, int year);
    void _show(const AttendanceMonthSummary &summary);

    Contact _employee;
    HrAvatar *_avatar;
    QWidget *_body;
    BusyRing *_ring;
    QList<SummaryChip *> _chips;
};

} // namespace velmora
