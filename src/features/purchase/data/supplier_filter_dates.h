#pragma once

// The date presets of the supplier filter sheets, worked out from the local time now, and the
// rules by which a chosen range reads as one of them. Days are calendar days: a day runs from
// 00:00:00 to 23:59:59 also on the days the clocks change.

#include "shared/filters/filter_vocabulary.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace velmora {

struct FilterDatePreset {
    QString english;
    QString arabic;
    DateRange range;
};

// "All time", "Today", "Week" (Saturday to Friday), "Month", "Last 30", in this order.
std::vector<FilterDatePreset> paymentDatePresets(const QDateTime &now);
// "All time", "Today", "Month", "Last 30", in this order.
std::vector<FilterDatePreset> transactionDatePresets(const QDateTime &now);

// The Saturday that starts the week of the day.
QDate weekStartOf(const QDate &day);
// The day at 00:00:00 and at 23:59:59, local time.
QDateTime startOfDay(const QDate &day);
QDateTime endOfDay(const QDate &day);
// What a range picked from day to day stands for: from the first at 00:00:00 to the last at 23:59:59.
DateRange pickedDayRange(const QDate &first, const QDate &last);

// Both without any bound, or both with both bounds whose starts fall on one day and whose ends
// fall on one day.
bool sameDateRange(const DateRange &a, const DateRange &b);
// Both bounds set and no preset the same range.
bool isCustomDateRange(const DateRange &range, const std::vector<FilterDatePreset> &presets);

// "MM/dd".
QString monthDayText(const QDateTime &value);

} // namespace velmora
