#pragma once

// The colours the purchase invoice screens give an invoice's state and its figures, the same in
// the light and the dark theme: the list's cards and the detail screen read them from here.

#include "core/theme/module_accents.h"

#include <QColor>

namespace velmora::PurchaseInvoiceColors {

inline const QColor draft = ModuleAccents::amber;
inline const QColor approvedOnList = ModuleAccents::blue;
inline const QColor approved = ModuleAccents::green;
inline const QColor partlyPaid = QColor(0xF9, 0x73, 0x16);
inline const QColor paid = ModuleAccents::green;
inline const QColor overdue = QColor(0xEF, 0x44, 0x44);
inline const QColor reversed = QColor(0xEF, 0x44, 0x44);
inline const QColor other = QColor(0x9E, 0x9E, 0x9E);
// A return: the swipe band and the return button.
inline const QColor returnAction = QColor(0xF9, 0x73, 0x16);
inline const QColor fullyReturned = QColor(0xEF, 0x44, 0x44);
inline const QColor partlyReturned = ModuleAccents::amber;
inline const QColor success = QColor(0x22, 0xC5, 0x5E);  // paid figures, debits, a balanced entry
inline const QColor owed = QColor(0xEF, 0x44, 0x44);     // what remains, credits, an unbalanced entry
inline const QColor taxed = QColor(0xF5, 0x9E, 0x0B);    // a tax total above zero
inline const QColor onSolid = QColor(0xFF, 0xFF, 0xFF);  // text and icons on a solid badge or band

} // namespace velmora::PurchaseInvoiceColors
