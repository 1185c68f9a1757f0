#pragma once

// The colours the contact screens give contact types, balances, the statement filter's kinds and
// payment states, and purchase document states: the same in the light and the dark theme, so a
// type or a state reads the same colour on every card, badge and chip.

#include <QColor>

namespace velmora::ContactColors {

// The type badges of the list's cards and of the detail screen.
inline const QColor customer = QColor(0x21, 0x96, 0xF3);
inline const QColor supplier = QColor(0xFF, 0x98, 0x00);
inline const QColor employee = QColor(0x4C, 0xAF, 0x50);

// A balance owed to the business, on a card and in the balance box.
inline const QColor owedToUs = QColor(0x38, 0x8E, 0x3C);
// A settled balance box and the grey document states.
inline const QColor settled = QColor(0x9E, 0x9E, 0x9E);
// The offline notice under a balance, and the note that some of its work waits to be sent.
inline const QColor offline = QColor(0xF5, 0x9E, 0x0B);
// The "from JE" tag of a purchase voucher.
inline const QColor journalTag = QColor(0xF5, 0x9E, 0x0B);

// The dots of the statement filter's transaction kinds and payment states.
inline const QColor kindInvoice = QColor(0x3B, 0x82, 0xF6);
inline const QColor kindPayment = QColor(0x10, 0xB9, 0x81);
inline const QColor kindRefund = QColor(0xEF, 0x44, 0x44);
inline const QColor kindJournal = QColor(0x6B, 0x72, 0x80);
inline const QColor paid = QColor(0x43, 0xA0, 0x47);
inline const QColor partial = QColor(0xFB, 0x8C, 0x00);
inline const QColor unpaid = QColor(0xE5, 0x39, 0x35);

// Purchase order and invoice states in a contact's Purchases tab.
inline const QColor stateBlue = QColor(0x1E, 0x88, 0xE5);
inline const QColor stateGreen = QColor(0x43, 0xA0, 0x47);
inline const QColor stateOrange = QColor(0xFB, 0x8C, 0x00);
inline const QColor stateRed = QColor(0xE5, 0x39, 0x35);

} // namespace velmora::ContactColors
