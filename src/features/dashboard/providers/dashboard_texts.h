#pragma once

// The texts and measures of the dashboard's cards that follow a rule: the sync card's relative
// time, the greeting, a stat card's change, the widths of the stat cards and quick-action tiles,
// and the badges of the stock alerts.

#include "features/dashboard/data/dashboard_repository.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

class AppLocalizations;

// "Just now", "5 min ago", "3 h ago", "2 d ago" (in Arabic "الآن", "منذ 5 دقيقة", …) by the text
// direction; the string table's never-synced text without a time. A time in the future is
// "Just now".
QString relativeSyncText(const std::optional<QDateTime> &shown, const QDateTime &now, bool rtl,
                         const AppLocalizations &l10n);

// The greeting of the hour, " · ", then the weekday, in the language shown ("Good evening ·
// Wednesday", "مساء الخير · الأربعاء").
QString dashboardGreeting(const QDateTime &now, bool arabic);
// Monday (1) to Sunday (7); a number outside is held to the nearest end.
QString arabicWeekday(int weekday);
QString englishWeekday(int weekday);

// A stat card's change: none for no change or exactly 0; else its magnitude with one decimal
// (a half away from zero) and "%", rising when above 0.
struct StatChange {
    bool up = true;
    QString text;

    bool operator==(const StatChange &) const = default;
};
std::optional<StatChange> statChange(std::optional<double> percent);

// Four cards a row on a tablet, two on a phone, 12 apart.
double statCardWidth(double available, bool tablet);
// Four tiles a row from 460 on, else two, 10 apart.
int quickActionColumns(double available);
double quickActionTileWidth(double available);

// A quantity in its shortest exact form, always with a decimal point (5.0, 2.5).
QString lowStockQuantityText(double quantity);
bool lowStockCritical(double quantity); // 3 or less
// "Expired" or the days left, then " days left".
QString expiryBadgeText(const ExpiringProductInfo &info, const AppLocalizations &l10n);
bool expiryCritical(const ExpiringProductInfo &info); // expired, or 7 days left or fewer

// The Arabic name in a right-to-left layout when there is one, else the name.
QString productDisplayName(const QString &name, const std::optional<QString> &nameAr, bool rtl);

// "#" and the order's reference as the order list and the order's own page show it.
QString recentOrderIdText(const QString &id);

} // namespace velmora
