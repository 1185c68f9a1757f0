#pragma once

// The colours the purchase filter sheets give document statuses and stock levels, the same in the
// light and the dark theme: a status reads the same colour in the sheet's dots and its row icon.

#include <QColor>

namespace velmora::PurchaseFilterColors {

inline const QColor draft = QColor(0xFF, 0xA0, 0x00);
inline const QColor approved = QColor(0x19, 0x76, 0xD2);
inline const QColor received = QColor(0x38, 0x8E, 0x3C); // also a paid invoice
inline const QColor cancelledOrder = QColor(0xD3, 0x2F, 0x2F); // also an overdue invoice
inline const QColor partlyPaid = QColor(0xF5, 0x7C, 0x00);
inline const QColor cancelledInvoice = QColor(0x75, 0x75, 0x75);
inline const QColor lowStock = QColor(0xE5, 0x39, 0x35);
inline const QColor highStock = QColor(0x43, 0xA0, 0x47);

} // namespace velmora::PurchaseFilterColors
