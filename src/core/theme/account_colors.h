#pragma once

// The colours that carry a meaning on the chart-of-accounts screens and on a statement line, the
// same in the light and the dark theme unless a pair is given: the account types, a balance at or
// above zero and below it, the two natures, the default-account star, and the tinted type labels
// of a statement line.

#include "core/theme/app_colors.h"
#include "core/theme/kit_colors.h"
#include "core/theme/light_dark.h"

#include <QColor>

namespace velmora::AccountColors {

// The account types: asset, liability, equity, revenue, expense; any other type grey.
inline const QColor asset = QColor(0x21, 0x96, 0xF3);
inline const QColor liability = QColor(0xF4, 0x43, 0x36);
inline const QColor equity = QColor(0x9C, 0x27, 0xB0);
inline const QColor revenue = QColor(0x4C, 0xAF, 0x50);
inline const QColor expense = QColor(0xFF, 0x98, 0x00);
inline const QColor otherType = QColor(0x9E, 0x9E, 0x9E);

// A balance of zero or more, and a negative one.
inline const QColor positive = QColor(0x4C, 0xAF, 0x50);
inline const QColor negative = QColor(0xF4, 0x43, 0x36);

// The natures: debit, and credit (or anything else).
inline const QColor debitNature = QColor(0x21, 0x96, 0xF3);
inline const QColor creditNature = QColor(0x00, 0x96, 0x88);

inline const QColor defaultStar = QColor(0xFF, 0xC1, 0x07);
inline const QColor leafGrey = QColor(0x9E, 0x9E, 0x9E);

// A statement line's icon tile: an invoice (or a debit) red, a payment green.
inline const QColor invoiceLine = QColor(0xEF, 0x44, 0x44);
inline const QColor paymentLine = QColor(0x22, 0xC5, 0x5E);

// A statement line's type label, fill and text, in the light and the dark theme.
using TypeLabelTone = LightDark<ToneColors>;
inline const TypeLabelTone receiptLabel{{QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)},
                                        {QColor(0x14, 0x53, 0x2D), QColor(0x86, 0xEF, 0xAC)}};
inline const TypeLabelTone paymentLabel{{QColor(0xFE, 0xE2, 0xE2), QColor(0x99, 0x1B, 0x1B)},
                                        {QColor(0x7F, 0x1D, 0x1D), QColor(0xFC, 0xA5, 0xA5)}};
inline const TypeLabelTone saleLabel{{QColor(0xED, 0xE9, 0xFE), QColor(0x5B, 0x21, 0xB6)},
                                     {QColor(0x3B, 0x07, 0x64), QColor(0xC4, 0xB5, 0xFD)}};
inline const TypeLabelTone purchaseLabel{{QColor(0xFF, 0xF7, 0xED), QColor(0x9A, 0x34, 0x12)},
                                         {QColor(0x43, 0x14, 0x07), QColor(0xFD, 0xBA, 0x74)}};
inline const TypeLabelTone journalLabel{{QColor(0xDB, 0xEA, 0xFE), QColor(0x1E, 0x40, 0xAF)},
                                        {QColor(0x1E, 0x3A, 0x5F), QColor(0x93, 0xC5, 0xFD)}};
inline const TypeLabelTone creditNoteLabel{{QColor(0xF0, 0xFD, 0xF4), QColor(0x16, 0x65, 0x34)},
                                           {QColor(0x14, 0x53, 0x2D), QColor(0x86, 0xEF, 0xAC)}};
inline const TypeLabelTone debitNoteLabel{{QColor(0xFE, 0xF2, 0xF2), QColor(0x99, 0x1B, 0x1B)},
                                          {QColor(0x7F, 0x1D, 0x1D), QColor(0xFC, 0xA5, 0xA5)}};
inline const TypeLabelTone otherLabel{{QColor(0xF1, 0xF5, 0xF9), QColor(0x47, 0x55, 0x69)},
                                      {QColor(0x1E, 0x29, 0x3B), QColor(0x94, 0xA3, 0xB8)}};

} // namespace velmora::AccountColors
