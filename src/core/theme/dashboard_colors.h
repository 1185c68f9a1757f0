#pragma once

// The colours the dashboard's figures carry meaning with, the same in the light and the dark
// theme: order statuses on the donut, the ranks of the best sellers, the rise and fall of a figure,
// and the critical, warning and all-clear marks of the stock alerts.

#include "core/theme/app_colors.h"
#include "core/theme/module_accents.h"

#include <QColor>

namespace velmora::DashboardColors {

// Order statuses.
inline const QColor statusDone = ModuleAccents::green;          // completed, delivered
inline const QColor statusPending = ModuleAccents::amber;
inline const QColor statusCancelled = QColor(0xEF, 0x44, 0x44); // cancelled, refunded
inline const QColor statusProcessing = ModuleAccents::blue;
inline const QColor statusDraft = QColor(0x94, 0xA3, 0xB8);

// The best sellers, by rank.
inline const QColor rankBlue = ModuleAccents::blue;
inline const QColor rankGreen = ModuleAccents::green;
inline const QColor rankAmber = ModuleAccents::amber;
inline const QColor rankViolet = QColor(0x8B, 0x5C, 0xF6);
inline const QColor rankPink = QColor(0xEC, 0x48, 0x99);

// A stat card's change against yesterday.
inline const QColor deltaUp = AppColors::primaryDeep;
inline const QColor deltaDown = AppColors::errorDeep;

// The trend card's total against the period before.
inline const QColor totalRising = QColor(0x38, 0x8E, 0x3C);
inline const QColor totalFalling = QColor(0xD3, 0x2F, 0x2F);

// Stock alerts: critical, warning, all clear.
inline const QColor critical = AppColors::errorDeep;
inline const QColor warning = AppColors::tertiary;
inline const QColor allClear = AppColors::primary;

} // namespace velmora::DashboardColors

namespace velmora::DashboardCorner {

// Half the height of the best sellers' bars (8 while loading, 6 with figures), so their ends are round.
inline constexpr int loadingBar = 4;
inline constexpr int productBar = 3;

} // namespace velmora::DashboardCorner
