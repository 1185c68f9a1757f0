/*
 * Turns a moment into the local day, month or year bounds that reports use. Each function converts
 * to local time before taking the date, so 22:30 UTC counts as the next day at UTC+3.
 */
#include "features/reports/data/date_range_filter.h"

namespace velmora {

DateRangeFilter DateRangeFilter::monthToDate(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    return {QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::LocalTime), now};
}

QDateTime reportDayEnd(const QDateTime &moment)
{
    return QDateTime(moment.toLocalTime().date(), QTime(23, 59, 59), Qt::LocalTime);
}

QDateTime reportDayStart(const QDateTime &moment)
{
    return QDateTime(moment.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

QDateTime reportYearStart(const QDateTime &moment)
{
    return QDateTime(QDate(moment.toLocalTime().date().year(), 1, 1), QTime(0, 0), Qt::LocalTime);
}

} // namespace velmora
