#pragma once

// The colours the return screens give a return's status, the same in the light and the dark
// theme: the badge, the card's icon tile and the list's filter chips all read them from here.

#include "core/theme/module_accents.h"

#include <QColor>

namespace velmora::ReturnColors {

inline const QColor draft = ModuleAccents::amber;
inline const QColor approved = ModuleAccents::green;
inline const QColor reversed = QColor(0xEF, 0x44, 0x44);
inline const QColor other = QColor(0x64, 0x74, 0x8B);        // slate: a status the program does not know
inline const QColor partlyReturned = QColor(0xFF, 0xA0, 0x00); // the order picker's badge of a sale partly returned

} // namespace velmora::ReturnColors
