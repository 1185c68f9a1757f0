/*
 * Turns revenue figures, dates and order statuses into what the dashboard draws: axis scales,
 * curve points, totals, labels and colours. The functions keep no state between calls; the only
 * static data are constant lookup tables. Totals are added as Money and become double only for the
 * percentage of change. Navigation labels and the later-button checks reduce date-times to
 * calendar dates before comparing or printing them, so the time of day does not count. Unexpected
 * input mostly falls back to an empty label, a neutral colour or a clamped value.
 */
#include "features/dashboard/providers/dashboard_chart_rules.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/dashboard_colors.h"
#include "core/utils/formatters.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

ChartScale ChartScale::of(double largest, const QString &symbol)
{
    ChartScale scale;
    // The factor leaves headroom above the highest value: a largest of 200 gives a top of 250 and
    // ticks at 62.5, 125, 187.5 and 250. Zero or negative figures end up with a top of 1.
    const double top = 1.25 * largest;
    scale.top = top < 1.0 ? 1.0 : top;
    for (int quarter = 1; quarter <= 4; ++quarter) {
        const double value = scale.top * quarter / 4.0;
        scale.ticks.push_back({value, Formatters::compactAmount(symbol, value)});
    }
    return scale;
}

std::vector<QPointF> monotoneCurve(const std::vector<QPointF> &points, int samples)
{
    const size_t n = points.size();
    // Without a segment there is no slope to compute, and the index n - 2 further down would wrap
    // around for a single point.
    if (n < 2)
        return points;
    // The count divides the segment below and sizes the reservation, so 0 or a negative value must
    // not get through. With 1, the result holds just the given points.
    samples = std::max(samples, 1);

    // Fritsch and Carlson: secant slopes, tangents that vanish at every turn, then tangents scaled
    // back wherever they would carry a segment past its ends.
    std::vector<double> secant(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        const double h = points[k + 1].x() - points[k].x();
        // Two points at the same x get slope 0 instead of a division by zero.
        secant[k] = h != 0 ? (points[k + 1].y() - points[k].y()) / h : 0.0;
    }
    std::vector<double> tangent(n);
    tangent[0] = secant[0];
    tangent[n - 1] = secant[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
        tangent[k] = secant[k - 1] * secant[k] > 0 ? (secant[k - 1] + secant[k]) / 2.0 : 0.0;
    for (size_t k = 0; k + 1 < n; ++k) {
        // A flat segment needs both tangents at 0 to stay flat, and skipping it keeps the
        // divisions below away from a zero secant.
        if (secant[k] == 0) {
            tangent[k] = 0;
            tangent[k + 1] = 0;
            continue;
        }
        const double a = tangent[k] / secant[k];
        const double b = tangent[k + 1] / secant[k];
        if (a < 0)
            tangent[k] = 0;
        if (b < 0)
            tangent[k + 1] = 0;
        const double r = a * a + b * b;
        // Keeping the two ratios within a circle of radius 3 is enough for a monotone segment. For
        // the points (0,0), (1,1), (2,10) the secants are 1 and 9 and the tangents start as 1, 5,
        // 9; the first segment has a = 1, b = 5, r = 26, so t is about 0.588 and its tangents
        // shrink to about 0.59 and 2.94. The next segment then starts from the reduced 2.94, so
        // the pass has to run left to right.
        if (r > 9) {
            const double t = 3.0 / std::sqrt(r);
            tangent[k] = t * a * secant[k];
            tangent[k + 1] = t * b * secant[k];
        }
    }

    std::vector<QPointF> out;
    out.reserve((n - 1) * size_t(samples) + 1);
    out.push_back(points[0]);
    for (size_t k = 0; k + 1 < n; ++k) {
        const double x0 = points[k].x();
        const double y0 = points[k].y();
        const double y1 = points[k + 1].y();
        const double h = points[k + 1].x() - x0;
        // Starts at 1 because the segment's first point was already added, as the very first point
        // or as the end of the segment before.
        for (int i = 1; i <= samples; ++i) {
            const double t = double(i) / samples;
            const double t2 = t * t;
            const double t3 = t2 * t;
            // Cubic Hermite form: the tangents are slopes per unit of x while t runs from 0 to 1,
            // hence the factor h. At t = 1 every weight but that of y1 is 0, so the curve meets
            // the given value.
            const double y = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * tangent[k] + (-2 * t3 + 3 * t2) * y1
                           + (t3 - t2) * h * tangent[k + 1];
            out.emplace_back(x0 + t * h, y);
        }
    }
    return out;
}

int nearestPointIndex(const std::vector<QPointF> &points, double x)
{
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = std::abs(points[i].x() - x);
        // The strict comparison keeps the earlier point on a tie: with points at 0 and 2, an x of
        // 1 gives index 0. The points need no particular order.
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

// The sign is dropped here, so a caller has to carry the direction separately, as trendTotalPill
// does with the rising flag.
QString oneDecimalMagnitude(double value)
{
    const double rounded = std::round(std::abs(value) * 10.0) / 10.0;
    return QString::number(rounded, 'f', 1);
}

TotalPill trendTotalPill(Money currentTotal, Money previousTotal)
{
    TotalPill pill;
    if (!currentTotal.isPositive() && !previousTotal.isPositive())
        return pill;
    pill.shown = true;
    pill.total = currentTotal;
    // A previous total of 0 or below gives no meaningful ratio, so the pill then shows the total
    // alone. With 120 before and 150 now the change is "25.0%", rising; with 100 before and -5 now
    // it is "105.0%", falling.
    if (previousTotal.isPositive()) {
        // A ratio for the label, not money.
        const double change = (currentTotal - previousTotal).toDouble() / previousTotal.toDouble() * 100.0;
        pill.change = TotalChange{change >= 0, oneDecimalMagnitude(change) + QLatin1Char('%')};
    }
    return pill;
}

TotalPill monthTotalPill(Money total)
{
    TotalPill pill;
    pill.shown = total.isPositive();
    pill.total = total;
    return pill;
}

Money sumOf(const std::vector<DailyRevenue> &days)
{
    Money total;
    for (const DailyRevenue &d : days)
        total += d.amount;
    return total;
}

Money sumOf(const std::vector<HourlyRevenue> &hours)
{
    Money total;
    for (const HourlyRevenue &h : hours)
        total += h.amount;
    return total;
}

QString hourAxisLabel(int hour)
{
    // The range is tested as well as the remainder, since -3 and 24 are multiples of 3 too.
    if (hour < 0 || hour > 23 || hour % 3 != 0)
        return QString();
    // Midnight and noon need their own cases: the arithmetic below would give "0am" and "0pm".
    if (hour == 0)
        return QStringLiteral("12am");
    if (hour == 12)
        return QStringLiteral("12pm");
    if (hour < 12)
        return QString::number(hour) + QStringLiteral("am");
    return QString::number(hour - 12) + QStringLiteral("pm");
}

QString weekdayAxisLabel(int position, bool rtl)
{
    static const char *const arabic[] = {"الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد"};
    static const char *const english[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (position < 0 || position > 6)
        return QString();
    return QString::fromUtf8(rtl ? arabic[position] : english[position]);
}

bool monthDayLabelled(int day, int days)
{
    // In a month of 31 days both 30 and 31 are labelled.
    return day == 1 || day % 5 == 0 || day == days;
}

QString dayNavLabel(const QDateTime &chosenDay, const QDateTime &today, const AppLocalizations &l10n)
{
    const QDate chosen = chosenDay.toLocalTime().date();
    const QDate current = today.toLocalTime().date();
    if (chosen == current)
        return l10n.choose(QStringLiteral("Today"), QStringLiteral("اليوم"));
    if (chosen == current.addDays(-1))
        return l10n.choose(QStringLiteral("Yesterday"), QStringLiteral("أمس"));
    return Formatters::date(chosenDay.toLocalTime());
}

QString weekNavLabel(const QDateTime &monday)
{
    const QDate start = monday.toLocalTime().date();
    // Calendar arithmetic carries the end over a month or year: a Monday on 29/12 gives "29/12 -
    // 4/1".
    const QDate end = start.addDays(6);
    return QString::number(start.day()) + QLatin1Char('/') + QString::number(start.month()) + QStringLiteral(" - ")
         + QString::number(end.day()) + QLatin1Char('/') + QString::number(end.month());
}

QString monthNavLabel(const QDateTime &monthStart, bool rtl)
{
    static const char *const arabic[] = {"يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو",
                                         "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"};
    static const char *const english[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const QDate date = monthStart.toLocalTime().date();
    // An invalid date reports month 0, which would index before the table; the clamp turns it into
    // the first entry.
    const int m = std::clamp(date.month(), 1, 12) - 1;
    return QString::fromUtf8(rtl ? arabic[m] : english[m]) + QLatin1Char(' ') + QString::number(date.year());
}

bool dayCanGoLater(const QDateTime &chosenDay, const QDateTime &today)
{
    return chosenDay.toLocalTime().date() < today.toLocalTime().date();
}

bool weekCanGoLater(const QDateTime &chosenMonday, const QDateTime &today)
{
    return chosenMonday.toLocalTime().date() < DashboardCalendar::weekStart(today).date();
}

bool monthCanGoLater(const QDateTime &chosenMonth, const QDateTime &today)
{
    const QDate chosen = chosenMonth.toLocalTime().date();
    return QDate(chosen.year(), chosen.month(), 1) < DashboardCalendar::monthStart(today).date();
}

QColor orderStatusColor(const QString &status, const QColor &primary)
{
    const QString s = status.toLower();
    if (s == u"completed" || s == u"delivered")
        return DashboardColors::statusDone;
    if (s == u"pending")
        return DashboardColors::statusPending;
    if (s == u"cancelled" || s == u"refunded")
        return DashboardColors::statusCancelled;
    if (s == u"processing")
        return DashboardColors::statusProcessing;
    if (s == u"draft")
        return DashboardColors::statusDraft;
    // "confirmed" also lands here, although orderStatusLabel knows it; the two functions keep
    // separate lists, so a new status has to be considered in both.
    return primary;
}

QString orderStatusLabel(const QString &status, const AppLocalizations &l10n)
{
    // A refund is stored as an order of the status "refunded"; the order list's badge words it so too.
    static const std::pair<QStringView, L10nKey> labels[] = {
        {u"completed", L10nKey::completed}, {u"delivered", L10nKey::delivered},   {u"pending", L10nKey::pending},
        {u"cancelled", L10nKey::cancelled}, {u"processing", L10nKey::processing}, {u"confirmed", L10nKey::confirmed},
        {u"refunded", L10nKey::refund},
    };
    const QString s = status.toLower();
    for (const auto &[stored, label] : labels) {
        if (s == stored)
            return l10n.text(label);
    }
    // Returns the text with its original casing, not the lower-case copy used for matching.
    return status;
}

QString wholePercentText(double percentage)
{
    // Each share is rounded on its own, so the texts need not add up to 100: three equal thirds
    // read "33%" each.
    return QString::number(std::round(percentage), 'f', 0) + QLatin1Char('%');
}

QColor productRankColor(int index)
{
    static const QColor *const colours[] = {&DashboardColors::rankBlue, &DashboardColors::rankGreen, &DashboardColors::rankAmber,
                                            &DashboardColors::rankViolet, &DashboardColors::rankPink};
    // The remainder keeps the sign of a negative index in C++, so 5 is added before the second
    // remainder: -1 becomes 4, and 5 becomes 0.
    const int i = ((index % 5) + 5) % 5;
    return *colours[i];
}

double productBarShare(double revenue, double referenceRevenue)
{
    const double share = referenceRevenue > 0 ? revenue / referenceRevenue : 0.0;
    // The lower bound keeps a small bar visible: 30 against 1000 is 0.03 and is drawn as 0.05.
    // Negative revenue also gets 0.05, and revenue above the reference stops at 1.
    return std::clamp(share, 0.05, 1.0);
}

} // namespace velmora
