#pragma once

// The colours the HR screens give attendance statuses and payment states, the same in the light
// and the dark theme: a status reads the same colour on every card, chip and payslip.

#include "core/theme/module_accents.h"

#include <QColor>

namespace velmora::HrColors {

inline const QColor green = ModuleAccents::green;   // present, paid
inline const QColor red = QColor(0xEF, 0x44, 0x44);  // absent, check-out
inline const QColor amber = ModuleAccents::amber;   // late, pending
inline const QColor blue = ModuleAccents::blue;     // half a day
inline const QColor violet = QColor(0x8B, 0x5C, 0xF6); // leave

} // namespace velmora::HrColors
