#pragma once

// The colours and shapes the report screens mark their reports, sections and figures with, the
// same in the light and the dark theme: a report's accent on the hub is the one its figures carry.

#include <QColor>

namespace velmora::ReportColors {

// The hub's accents, one per report.
inline const QColor indigo = QColor(0x3F, 0x51, 0xB5);
inline const QColor green = QColor(0x4C, 0xAF, 0x50);
inline const QColor blue = QColor(0x21, 0x96, 0xF3);
inline const QColor orange = QColor(0xFF, 0x98, 0x00);
inline const QColor teal = QColor(0x00, 0x96, 0x88);
inline const QColor deepPurple = QColor(0x67, 0x3A, 0xB7);
inline const QColor deepOrange = QColor(0xFF, 0x57, 0x22);
inline const QColor brown = QColor(0x79, 0x55, 0x48);
inline const QColor cyan700 = QColor(0x00, 0x97, 0xA7);

// Figures and sections.
inline const QColor purple = QColor(0x9C, 0x27, 0xB0);
inline const QColor red = QColor(0xF4, 0x43, 0x36);
// The deeper shades written on a light tint of the colour.
inline const QColor green800 = QColor(0x2E, 0x7D, 0x32);
inline const QColor red800 = QColor(0xC6, 0x28, 0x28);
inline const QColor orange800 = QColor(0xEF, 0x6C, 0x00);
// Rank medals of a ranking report's first three places.
inline const QColor gold = QColor(0xFF, 0xD7, 0x00);
inline const QColor silver = QColor(0xC0, 0xC0, 0xC0);
inline const QColor bronze = QColor(0xCD, 0x7F, 0x32);
// Stock levels: amber for a low figure, its darker shade for a low status.
inline const QColor amber = QColor(0xFF, 0xC1, 0x07);
inline const QColor amber700 = QColor(0xFF, 0xA0, 0x00);

} // namespace velmora::ReportColors

namespace velmora::ReportShape {

// The source chip under a report.
inline constexpr int sourceChipRadius = 20;

} // namespace velmora::ReportShape
