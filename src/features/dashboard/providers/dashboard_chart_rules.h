#pragma once

// What the dashboard's charts and cards show, apart from how they draw it: the value scale and its
// quarter labels, the curve through a day's or a week's points, the totals and their change, the
// labels of the period navigation and the axes, the colours and labels of the order statuses and
// the texts of the cards. The widgets only draw what these give.

#include "features/dashboard/data/dashboard_repository.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

class AppLocalizations;

// ---- value scale ----

struct ChartTick {
    double value = 0.0;
    QString label;

    bool operator==(const ChartTick &) const = default;
};

struct ChartScale {
    double top = 1.0;
    std::vector<ChartTick> ticks; // a quarter, a half, three quarters and the top; none at 0

    // 1.25 × the largest value, and 1 when that is below 1; ticks labelled as compact amounts with
    // the currency symbol as prefix.
    static ChartScale of(double largest, const QString &symbol);
    bool operator==(const ChartScale &) const = default;
};

// ---- the curve ----

// Points through every given point (x strictly increasing) along a monotone cubic: between two
// neighbours the curve stays within their two values, so it never overshoots a peak the way a
// cardinal spline does. `samples` points per segment, both ends included once.
std::vector<QPointF> monotoneCurve(const std::vector<QPointF> &points, int samples = 12);

// The index of the point nearest to x along the horizontal axis; -1 for no points.
int nearestPointIndex(const std::vector<QPointF> &points, double x);

// ---- totals ----

struct TotalChange {
    bool rising = true; // a change of 0 or more
    QString text;       // the absolute change with one decimal, then "%"

    bool operator==(const TotalChange &) const = default;
};

struct TotalPill {
    bool shown = false;
    Money total;
    std::optional<TotalChange> change;

    bool operator==(const TotalPill &) const = default;
};

// The trend card's pill: hidden when both totals are 0 or below; the change only against a
// previous total above 0.
TotalPill trendTotalPill(Money currentTotal, Money previousTotal);
// The monthly card's pill: shown only for a total above 0, never with a change.
TotalPill monthTotalPill(Money total);

// Exact sums of the figures.
Money sumOf(const std::vector<DailyRevenue> &days);
Money sumOf(const std::vector<HourlyRevenue> &hours);

// A value with one decimal, a half rounded away from zero (7.25 gives 7.3), of its magnitude.
QString oneDecimalMagnitude(double value);

// ---- axis labels ----

// "12am", "3am", … "9pm" for the hours 0, 3, … 21; empty for any other.
QString hourAxisLabel(int hour);
// Monday (0) to Sunday (6), Arabic names in a right-to-left layout; empty outside 0 to 6.
QString weekdayAxisLabel(int position, bool rtl);
// A day of a month of `days` days is labelled when it is 1, a multiple of 5 or the last.
bool monthDayLabelled(int day, int days);

// ---- period navigation ----

// "Today", "Yesterday" or the day as "yyyy/MM/dd".
QString dayNavLabel(const QDateTime &chosenDay, const QDateTime &today, const AppLocalizations &l10n);
// "8/12 - 14/12": day and month of the Monday, then of the Sunday six days later.
QString weekNavLabel(const QDateTime &monday);
// "January 2026" / "يناير 2026".
QString monthNavLabel(const QDateTime &monthStart, bool rtl);
// The later buttons: only while the chosen period lies before the current one.
bool dayCanGoLater(const QDateTime &chosenDay, const QDateTime &today);
bool weekCanGoLater(const QDateTime &chosenMonday, const QDateTime &today);
bool monthCanGoLater(const QDateTime &chosenMonth, const QDateTime &today);

// ---- order statuses and best sellers ----

// By the status in lower case; any status outside the known ones takes `primary`.
QColor orderStatusColor(const QString &status, const QColor &primary);
// The string table's label of a known status (in lower case), else the stored text unchanged.
QString orderStatusLabel(const QString &status, const AppLocalizations &l10n);
// The share of a section without decimals: "30%", "33%".
QString wholePercentText(double percentage);
// The colour of a rank counted from 0, repeating every five.
QColor productRankColor(int index);
// A bar's length against the first product's revenue, held between 5 % and the full track; 5 %
// when the reference is 0 or below.
double productBarShare(double revenue, double referenceRevenue);

} // namespace velmora
