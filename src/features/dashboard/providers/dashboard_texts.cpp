/*
 * Pure functions behind the dashboard's cards: the caller passes in the time, the language or
 * direction and the width, and gets back a text, a flag or a size. Nothing is stored, so the same
 * input gives the same answer within one time zone. The helpers build on each other: the greeting
 * uses the weekday names, and a tile's width uses the column count.
 */
#include "features/dashboard/providers/dashboard_texts.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/shown_name.h"
#include "features/dashboard/providers/dashboard_chart_rules.h"
#include "features/orders/data/order_detail.h"
#include "features/warehouses/data/stock_repository.h"

#include <algorithm>

namespace velmora {

QString relativeSyncText(const std::optional<QDateTime> &shown, const QDateTime &now, bool rtl, const AppLocalizations &l10n)
{
    if (!shown || !shown->isValid())
        return l10n.neverSynced();
    // A time in the future gives negative seconds, which the test below catches with the first
    // minute.
    const qint64 seconds = shown->secsTo(now);
    if (seconds < 60)
        return rtl ? QStringLiteral("الآن") : QStringLiteral("Just now");
    const auto phrase = [rtl](qint64 count, const char *arabicUnit, const char *englishUnit) -> QString {
        if (rtl)
            return QStringLiteral("منذ ") + QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(arabicUnit);
        return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(englishUnit);
    };
    // Whole division drops the rest: 119 seconds is still 1 minute.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return phrase(minutes, "دقيقة", "min ago");
    const qint64 hours = seconds / 3600;
    // 86,399 seconds is 23 hours and stays here; 86,400 is 24, so the line below starts at 1 day.
    if (hours <= 23)
        return phrase(hours, "ساعة", "h ago");
    return phrase(seconds / 86'400, "يوم", "d ago");
}

QString arabicWeekday(int weekday)
{
    static const char *const names[] = {"الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت", "الأحد"};
    // The clamp also covers the 0 that Qt returns as the weekday of an invalid date, which becomes
    // Monday.
    return QString::fromUtf8(names[std::clamp(weekday, 1, 7) - 1]);
}

QString englishWeekday(int weekday)
{
    static const char *const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    return QString::fromLatin1(names[std::clamp(weekday, 1, 7) - 1]);
}

QString dashboardGreeting(const QDateTime &now, bool arabic)
{
    // Hour and weekday both come from this local time, so they agree around midnight.
    const QDateTime local = now.toLocalTime();
    const bool morning = local.time().hour() < 12;
    const int weekday = local.date().dayOfWeek();
    if (!arabic)
        return (morning ? QStringLiteral("Good morning") : QStringLiteral("Good evening")) + QStringLiteral(" · ") + englishWeekday(weekday);
    return (morning ? QStringLiteral("صباح الخير") : QStringLiteral("مساء الخير")) + QStringLiteral(" · ") + arabicWeekday(weekday);
}

std::optional<StatChange> statChange(std::optional<double> percent)
{
    if (!percent || *percent == 0)
        return std::nullopt;
    // The sign lives in the flag, not in the text: -12.5 gives false and "12.5%".
    return StatChange{*percent > 0, oneDecimalMagnitude(*percent) + QLatin1Char('%')};
}

double statCardWidth(double available, bool tablet)
{
    // The gaps come off first: 836 on a tablet gives (836 - 36) / 4 = 200, and 412 on a phone
    // gives (412 - 12) / 2 = 200.
    return tablet ? (available - 3 * 12) / 4 : (available - 12) / 2;
}

int quickActionColumns(double available)
{
    return available >= 460 ? 4 : 2;
}

double quickActionTileWidth(double available)
{
    const int columns = quickActionColumns(available);
    // At 460 four tiles are 107.5 wide; at 459 two tiles are 224.5 wide.
    return (available - (columns - 1) * 10) / columns;
}

QString lowStockQuantityText(double quantity)
{
    return stockNumberText(quantity);
}

bool lowStockCritical(double quantity)
{
    return quantity <= 3;
}

QString expiryBadgeText(const ExpiringProductInfo &info, const AppLocalizations &l10n)
{
    // Tested first, so the day count of an expired product is not shown.
    if (info.isExpired)
        return l10n.choose(QStringLiteral("Expired"), QStringLiteral("منتهي الصلاحية"));
    return QString::number(info.daysLeft) + QLatin1Char(' ') + l10n.choose(QStringLiteral("days left"), QStringLiteral("يوم متبقي"));
}

bool expiryCritical(const ExpiringProductInfo &info)
{
    return info.isExpired || info.daysLeft <= 7;
}

QString productDisplayName(const QString &name, const std::optional<QString> &nameAr, bool rtl)
{
    return shownName(name, nameAr, rtl);
}

QString recentOrderIdText(const QString &id)
{
    return QLatin1Char('#') + orderReferenceOf(id);
}

} // namespace velmora
