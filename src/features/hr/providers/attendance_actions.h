#pragma once

// What the attendance screen records and how its date selector moves, apart from the widgets: the
// three writes of an employee's card (a status, a check-in, a check-out) as the entries handed to
// AttendanceRepository::recordAttendance, and the selection of the day and the month.

#include "features/hr/data/attendance_repository.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace velmora {

class ProviderScope;

// What an employee's card shows of the selected day.
struct AttendanceCardState {
    QString contactId;
    QDateTime day;
    std::optional<QString> status; // none: nothing recorded that day
    std::optional<QString> checkIn;
    std::optional<QString> checkOut;
};

struct AttendanceActions {
    // "HH:mm", 24-hour, two digits each.
    static QString clockText(QTime time);
    // Decimal hours from the check-in to `now` (7.75 for 09:30 to 17:15); 0 without a check-in,
    // for a check-in that is not "hours:minutes", and when `now` is earlier. An unreadable number
    // counts as 0.
    static double hoursSince(const std::optional<QString> &checkIn, QTime now);

    // A status chip: a first "present" of the day checks in now; otherwise the times stay. The
    // hours go back to 0.
    static AttendanceEntry status(const AttendanceCardState &card, QString status, QTime now);
    // The check-in button: now, with the recorded status or "present".
    static AttendanceEntry checkIn(const AttendanceCardState &card, QTime now);
    // The check-out button: now, with the hours since the check-in.
    static AttendanceEntry checkOut(const AttendanceCardState &card, QTime now);

    // The date selector's previous (-1) and next (+1): a calendar day, or in the monthly view
    // day 1 of the month before or after. Always local midnight.
    static QDateTime step(const QDateTime &shown, bool monthly, int direction);
    // A date picked in the calendar: that day, or in the monthly view day 1 of its month.
    static QDateTime picked(QDate date, bool monthly);

    // The date selector's choice: the day, and in the monthly view the month and year counted.
    static void selectDate(ProviderScope &scope, QDateTime date);
    // The view toggle. Entering the monthly view counts the month of the selected day, so the
    // label and the counts always name the same month.
    static void toggleView(ProviderScope &scope);
};

} // namespace velmora
