#pragma once

// Accent colours that mark a module's entry tiles, the same in the light and the dark theme.

#include <QColor>

namespace velmora::ModuleAccents {

inline const QColor blue = QColor(0x3B, 0x82, 0xF6);
inline const QColor green = QColor(0x22, 0xC5, 0x5E);
inline const QColor amber = QColor(0xF5, 0x9E, 0x0B);

} // namespace velmora::ModuleAccents
