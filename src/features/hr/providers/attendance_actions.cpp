/*
 * Turns taps on an employee's card into attendance entries and moves the selected day or month.
 * The entry builders are pure: they take the card's state and the current time and return an entry
 * for the caller to record. step and picked work out a date without storing it, while selectDate
 * and toggleView write the shared date, month, year and view mode providers.
 */
#include "features/hr/providers/attendance_actions.h"

#include "core/db/ledger_values.h"
#include "features/hr/providers/hr_providers.h"

#include <QStringList>

namespace velmora {

namespace {

QDateTime midnight(QDate date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// Carries over the day and both times but no hours, so an entry has its default hours unless
// checkOut fills them in.
AttendanceEntry entryFor(const AttendanceCardState &card, QString status)
{
    return {.contactId = card.contactId, .date = card.day, .status = std::move(status), .checkIn = card.checkIn,
            .checkOut = card.checkOut};
}

} // namespace

QString AttendanceActions::clockText(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

double AttendanceActions::hoursSince(const std::optional<QString> &checkIn, QTime now)
{
    if (!checkIn)
        return 0;
    const QStringList parts = checkIn->split(QLatin1Char(':'));
    // A text with seconds, such as "09:30:00", splits into three parts and yields 0.
    if (parts.size() != 2)
        return 0;
    const int hour = parts[0].toInt();
    const int minute = parts[1].toInt();
    // The minute difference may be negative and then takes from the hours: 08:45 to 10:15 gives 2
    // + (-30 / 60) = 1.5. Seconds are ignored.
    const double hours = double(now.hour() - hour) + double(now.minute() - minute) / 60.0;
    return hours < 0 ? 0 : hours;
}

AttendanceEntry AttendanceActions::status(const AttendanceCardState &card, QString status, QTime now)
{
    // The status is copied, not moved, because the next line still compares it.
    AttendanceEntry entry = entryFor(card, status);
    if (!card.status && status == AttendanceStatus::present)
        entry.checkIn = clockText(now);
    return entry;
}

AttendanceEntry AttendanceActions::checkIn(const AttendanceCardState &card, QTime now)
{
    AttendanceEntry entry = entryFor(card, card.status.value_or(AttendanceStatus::present));
    entry.checkIn = clockText(now);
    return entry;
}

AttendanceEntry AttendanceActions::checkOut(const AttendanceCardState &card, QTime now)
{
    AttendanceEntry entry = entryFor(card, card.status.value_or(AttendanceStatus::present));
    entry.checkOut = clockText(now);
    entry.hoursWorked = hoursSince(card.checkIn, now);
    return entry;
}

// Calendar days rather than 86,400 seconds: across a daylight-saving change a day has 23 or 25
// hours, and a fixed step from midnight would land on the wrong day.
QDateTime AttendanceActions::step(const QDateTime &shown, bool monthly, int direction)
{
    const QDate day = shown.toLocalTime().date();
    if (monthly) {
        // Going to day 1 first keeps month lengths out of the step: 31 January becomes 1 January,
        // then 1 February.
        const QDate first(day.year(), day.month(), 1);
        return midnight(first.addMonths(direction));
    }
    return midnight(day.addDays(direction));
}

QDateTime AttendanceActions::picked(QDate date, bool monthly)
{
    return midnight(monthly ? QDate(date.year(), date.month(), 1) : date);
}

void AttendanceActions::selectDate(ProviderScope &scope, QDateTime date)
{
    scope.notifier(attendanceDateProvider)->set(date);
    // In the daily view the month and year are left as they were; toggleView brings them up to
    // date on entering the monthly view.
    if (scope.read(attendanceViewModeProvider) == AttendanceViewMode::monthly) {
        const QDate day = date.toLocalTime().date();
        scope.notifier(attendanceMonthProvider)->set(day.month());
        scope.notifier(attendanceYearProvider)->set(day.year());
    }
}

void AttendanceActions::toggleView(ProviderScope &scope)
{
    if (scope.read(attendanceViewModeProvider) == AttendanceViewMode::daily) {
        const QDate day = scope.read(attendanceDateProvider).toLocalTime().date();
        scope.notifier(attendanceMonthProvider)->set(day.month());
        scope.notifier(attendanceYearProvider)->set(day.year());
        // The mode changes last, so whoever reacts to it finds the month and year already set.
        scope.notifier(attendanceViewModeProvider)->set(AttendanceViewMode::monthly);
    } else {
        scope.notifier(attendanceViewModeProvider)->set(AttendanceViewMode::daily);
    }
}

} // namespace velmora
