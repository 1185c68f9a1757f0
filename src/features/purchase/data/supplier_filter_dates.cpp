/*
 * Builds closed local-time day ranges for filters and tells whether a chosen range equals a
 * preset. Each preset list reads its local calendar day once from the given time, so its ranges
 * agree even around midnight. Comparison goes back to local dates, so a bound's time of day does
 * not matter.
 */
#include "features/purchase/data/supplier_filter_dates.h"

#include <algorithm>

namespace velmora {

// Sunday gives (7 + 1) % 7 = 1 day back and Friday (5 + 1) % 7 = 6, so the result is never later
// than the day itself.
QDate weekStartOf(const QDate &day)
{
    // dayOfWeek counts Monday 1 to Sunday 7, so Saturday is 6 and lies (6 + 1) % 7 = 0 days back.
    return day.addDays(-((day.dayOfWeek() + 1) % 7));
}

QDateTime startOfDay(const QDate &day)
{
    return QDateTime(day, QTime(0, 0, 0), Qt::LocalTime);
}

QDateTime endOfDay(const QDate &day)
{
    return QDateTime(day, QTime(23, 59, 59), Qt::LocalTime);
}

DateRange pickedDayRange(const QDate &first, const QDate &last)
{
    return {startOfDay(first), endOfDay(last)};
}

namespace {

FilterDatePreset preset(const char *english, const char *arabic, DateRange range)
{
    return {QString::fromUtf8(english), QString::fromUtf8(arabic), std::move(range)};
}

FilterDatePreset today(const QDate &day)
{
    return preset("Today", "اليوم", pickedDayRange(day, day));
}

FilterDatePreset month(const QDate &day)
{
    // Stepping a month on and a day back finds the last day whatever the month's length: 1
    // February 2024 goes to 1 March, then 29 February.
    const QDate first(day.year(), day.month(), 1);
    return preset("Month", "الشهر", pickedDayRange(first, first.addMonths(1).addDays(-1)));
}

FilterDatePreset last30(const QDate &day)
{
    return preset("Last 30", "30 يوم", pickedDayRange(day.addDays(-30), day));
}

} // namespace

std::vector<FilterDatePreset> paymentDatePresets(const QDateTime &now)
{
    const QDate day = now.toLocalTime().date();
    const QDate saturday = weekStartOf(day);
    return {preset("All time", "الكل", {}), today(day), preset("Week", "الأسبوع", pickedDayRange(saturday, saturday.addDays(6))),
            month(day), last30(day)};
}

std::vector<FilterDatePreset> transactionDatePresets(const QDateTime &now)
{
    const QDate day = now.toLocalTime().date();
    return {preset("All time", "الكل", {}), today(day), month(day), last30(day)};
}

bool sameDateRange(const DateRange &a, const DateRange &b)
{
    if (!a.from && !a.to && !b.from && !b.to)
        return true;
    // One missing bound on either side is enough to make the ranges differ.
    if (!(a.from && a.to && b.from && b.to))
        return false;
    return a.from->toLocalTime().date() == b.from->toLocalTime().date() && a.to->toLocalTime().date() == b.to->toLocalTime().date();
}

bool isCustomDateRange(const DateRange &range, const std::vector<FilterDatePreset> &presets)
{
    // A range open on either side is not custom, even when it matches no preset.
    if (!range.from || !range.to)
        return false;
    return std::none_of(presets.begin(), presets.end(), [&](const FilterDatePreset &p) { return sameDateRange(range, p.range); });
}

QString monthDayText(const QDateTime &value)
{
    return value.toLocalTime().toString(QStringLiteral("MM/dd"));
}

} // namespace velmora
