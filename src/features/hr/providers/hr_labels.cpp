/*
 * Turns attendance statuses, payment frequencies and month numbers into the Arabic or English
 * words to show, and lists the known values in display order. The caller passes the language on
 * every call, so nothing here depends on a current locale. The two lookups treat an unknown value
 * differently: a status comes back unchanged, while a frequency reads as monthly.
 */
#include "features/hr/providers/hr_labels.h"

#include "core/db/ledger_values.h"

#include <QLocale>

namespace velmora {

const QStringList &HrLabels::attendanceStatuses()
{
    // Built once, on the first call, so callers may keep the returned reference.
    static const QStringList statuses{AttendanceStatus::present, AttendanceStatus::absent, AttendanceStatus::late,
                                      AttendanceStatus::halfDay, AttendanceStatus::leave};
    return statuses;
}

QString HrLabels::attendanceStatus(const QString &status, bool english)
{
    if (status == AttendanceStatus::present)
        return english ? QStringLiteral("Present") : QStringLiteral("حاضر");
    if (status == AttendanceStatus::absent)
        return english ? QStringLiteral("Absent") : QStringLiteral("غائب");
    if (status == AttendanceStatus::late)
        return english ? QStringLiteral("Late") : QStringLiteral("متأخر");
    if (status == AttendanceStatus::halfDay)
        return english ? QStringLiteral("Half Day") : QStringLiteral("نصف يوم");
    if (status == AttendanceStatus::leave)
        return english ? QStringLiteral("Leave") : QStringLiteral("إجازة");
    return status;
}

const QStringList &HrLabels::paymentFrequencies()
{
    static const QStringList frequencies{PaymentFrequency::monthly, PaymentFrequency::weekly, PaymentFrequency::biweekly};
    return frequencies;
}

QString HrLabels::paymentFrequency(const QString &frequency, bool english)
{
    if (frequency == PaymentFrequency::weekly)
        return english ? QStringLiteral("Weekly") : QStringLiteral("أسبوعي");
    if (frequency == PaymentFrequency::biweekly)
        return english ? QStringLiteral("Bi-weekly") : QStringLiteral("نصف شهري");
    return english ? QStringLiteral("Monthly") : QStringLiteral("شهري");
}

QString HrLabels::monthName(int month, bool english)
{
    if (month < 1 || month > 12)
        return {};
    static const QLocale arabic(QLocale::Arabic);
    static const QLocale inEnglish(QLocale::English);
    // The standalone form is for a month named without a day; some languages write it differently
    // inside a full date.
    return (english ? inEnglish : arabic).standaloneMonthName(month, QLocale::LongFormat);
}

QString HrLabels::monthYear(int year, int month, bool english)
{
    // An invalid month leaves only the space and the year: month 13 of 2026 gives " 2026".
    // QString::number ignores the locale, which keeps the digits Western.
    return monthName(month, english) + QLatin1Char(' ') + QString::number(year);
}

} // namespace velmora
