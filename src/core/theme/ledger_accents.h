#pragma once

// Colours that carry a meaning on the supplier dues and payment screens, the same in the light and
// the dark theme: what is owed and the payments that lower it, what is settled, links to another
// document, what still waits, and cheques.

#include <QColor>

namespace velmora::LedgerAccents {

inline const QColor owed = QColor(0xEF, 0x44, 0x44);     // owed, a payment, an error
inline const QColor overdue = QColor(0xDC, 0x26, 0x26);  // an invoice past its due date
inline const QColor settled = QColor(0x22, 0xC5, 0x5E);  // settled, synced, a success
inline const QColor link = QColor(0x3B, 0x82, 0xF6);     // overpaid, a bank, a link
inline const QColor pending = QColor(0xF5, 0x9E, 0x0B);  // waiting, a prepayment
inline const QColor cheque = QColor(0xA8, 0x55, 0xF7);

// The choice chips of the dues and transaction filters: owed or a credit, overpaid, settled or a
// debit.
inline const QColor chipRed = QColor(0xE5, 0x39, 0x35);
inline const QColor chipBlue = QColor(0x1E, 0x88, 0xE5);
inline const QColor chipGreen = QColor(0x43, 0xA0, 0x47);

// A colour as the tint behind it: the same colour at that share of opacity.
inline QColor tint(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace velmora::LedgerAccents
