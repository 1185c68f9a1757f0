#pragma once

// The colours and shapes of a purchase order's status: the tile and icon of its card (one colour
// in both themes) and its badge (a tint and a text colour for the light and for the dark theme).
// A status the program does not name ("sent", "partial", ...) reads slate.

#include <QColor>
#include <QString>

namespace velmora::PurchaseOrderColors {

inline const QColor draft = QColor(0xF5, 0x9E, 0x0B);
inline const QColor approved = QColor(0x3B, 0x82, 0xF6);
inline const QColor received = QColor(0x22, 0xC5, 0x5E);
inline const QColor cancelled = QColor(0xEF, 0x44, 0x44);
inline const QColor other = QColor(0x64, 0x74, 0x8B);

// What purchase screens report success in.
inline const QColor success = QColor(0x22, 0xC5, 0x5E);

inline QColor forStatus(const QString &status)
{
    if (status == QLatin1String("draft"))
        return draft;
    if (status == QLatin1String("approved"))
        return approved;
    if (status == QLatin1String("received"))
        return received;
    if (status == QLatin1String("cancelled"))
        return cancelled;
    return other;
}

// The card's tile behind the icon: the status colour at 15 %.
inline QColor tileOf(const QColor &status)
{
    QColor c = status;
    c.setAlphaF(0.15);
    return c;
}

struct BadgeColors {
    QColor background;
    QColor text;
};

inline BadgeColors badgeFor(const QString &status, bool dark)
{
    if (status == QLatin1String("draft"))
        return dark ? BadgeColors{QColor(0x78, 0x35, 0x0F), QColor(0xFD, 0xE6, 0x8A)} : BadgeColors{QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E)};
    if (status == QLatin1String("approved"))
        return dark ? BadgeColors{QColor(0x1E, 0x3A, 0x5F), QColor(0x93, 0xC5, 0xFD)} : BadgeColors{QColor(0xDB, 0xEA, 0xFE), QColor(0x1E, 0x40, 0xAF)};
    if (status == QLatin1String("received"))
        return dark ? BadgeColors{QColor(0x14, 0x53, 0x2D), QColor(0x86, 0xEF, 0xAC)} : BadgeColors{QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)};
    if (status == QLatin1String("cancelled"))
        return dark ? BadgeColors{QColor(0x7F, 0x1D, 0x1D), QColor(0xFC, 0xA5, 0xA5)} : BadgeColors{QColor(0xFE, 0xE2, 0xE2), QColor(0x99, 0x1B, 0x1B)};
    return dark ? BadgeColors{QColor(0x1E, 0x29, 0x3B), QColor(0x94, 0xA3, 0xB8)} : BadgeColors{QColor(0xF1, 0xF5, 0xF9), QColor(0x47, 0x55, 0x69)};
}

// Badge shapes: the card's compact one and the detail screen's large one.
inline constexpr int badgeRadiusCompact = 6;
inline constexpr int badgeRadiusLarge = 10;
inline constexpr int tileRadius = 10;

} // namespace velmora::PurchaseOrderColors
