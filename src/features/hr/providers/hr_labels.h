#pragma once

// The words the HR screens share: month names, attendance statuses and payment frequencies. Months
// are named in Arabic whatever the interface language, as the business's payroll documents do;
// years keep Western digits like every other date the program writes.

#include <QString>
#include <QStringList>

namespace velmora {

struct HrLabels {
    // The five statuses in the order the screens show them.
    static const QStringList &attendanceStatuses();
    static QString attendanceStatus(const QString &status, bool english);
    // "monthly", "weekly", "biweekly" in the order of the salary form's list.
    static const QStringList &paymentFrequencies();
    // Anything but weekly and biweekly reads as monthly.
    static QString paymentFrequency(const QString &frequency, bool english);

    // The name of month 1 to 12 in the language shown; empty for any other number.
    static QString monthName(int month, bool english);
    // The month's name, a space and the year: "March 2026", "مارس 2026".
    static QString monthYear(int year, int month, bool english);
};

} // namespace velmora
