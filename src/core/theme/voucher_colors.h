#pragma once

// The colours of the voucher screens: one accent per voucher type and account type, the labels of
// types, statuses and reversals with their light and dark tints, and the reversal banner. The
// accents are the same in both themes; the labels pick their pair by the theme's brightness.

#include "core/theme/app_colors.h"
#include "core/theme/kit_colors.h"
#include "core/theme/light_dark.h"

#include <QColor>

namespace velmora::VoucherColors {

// Accents: the receipt, payment, journal and contra types, drafts and expenses, anything else.
inline const QColor green = QColor(0x22, 0xC5, 0x5E);
inline const QColor red = QColor(0xEF, 0x44, 0x44);
inline const QColor blue = QColor(0x3B, 0x82, 0xF6);
inline const QColor violet = QColor(0x8B, 0x5C, 0xF6);
inline const QColor amber = QColor(0xF5, 0x9E, 0x0B);
inline const QColor slate = QColor(0x64, 0x74, 0x8B);
// The expert warning's icon and its confirm button.
inline const QColor orange = QColor(0xF9, 0x73, 0x16);

// The sync indicator of a voucher card: accepted by the server, or not yet.
inline const QColor synced = QColor(0x43, 0xA0, 0x47);
inline const QColor unsynced = QColor(0xF5, 0x7C, 0x00);

// A label's fill and text in the light and the dark theme (a struct of its own: the voucher badges
// declare it ahead).
struct LabelTone {
    ToneColors light, dark;
    const ToneColors &of(Brightness brightness) const { return brightness == Brightness::dark ? dark : light; }
};

inline const LabelTone greenLabel{{QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)},
                                  {QColor(0x14, 0x53, 0x2D), QColor(0x86, 0xEF, 0xAC)}};
inline const LabelTone redLabel{{QColor(0xFE, 0xE2, 0xE2), QColor(0x99, 0x1B, 0x1B)},
                                {QColor(0x7F, 0x1D, 0x1D), QColor(0xFC, 0xA5, 0xA5)}};
inline const LabelTone blueLabel{{QColor(0xDB, 0xEA, 0xFE), QColor(0x1E, 0x40, 0xAF)},
                                 {QColor(0x1E, 0x3A, 0x5F), QColor(0x93, 0xC5, 0xFD)}};
inline const LabelTone violetLabel{{QColor(0xF3, 0xE8, 0xFF), QColor(0x6B, 0x21, 0xA8)},
                                   {QColor(0x3B, 0x07, 0x64), QColor(0xD8, 0xB4, 0xFE)}};
inline const LabelTone amberLabel{{QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E)},
                                  {QColor(0x78, 0x35, 0x0F), QColor(0xFD, 0xE6, 0x8A)}};
inline const LabelTone slateLabel{{QColor(0xF1, 0xF5, 0xF9), QColor(0x47, 0x55, 0x69)},
                                  {QColor(0x1E, 0x29, 0x3B), QColor(0x94, 0xA3, 0xB8)}};
// "Reversal Entry".
inline const LabelTone reversalLabel{{QColor(0xFF, 0xED, 0xD5), QColor(0x9A, 0x34, 0x12)},
                                     {QColor(0x7C, 0x2D, 0x12), QColor(0xFD, 0xBA, 0x74)}};

// The banner linking a reversal and the voucher it reverses.
struct BannerTone {
    QColor background, foreground, border;
};
using BannerTones = LightDark<BannerTone>;
inline const BannerTones reversalBanner{{QColor(0xFF, 0xF7, 0xED), QColor(0x9A, 0x34, 0x12), QColor(0xFE, 0xD7, 0xAA)},
                                        {QColor(0x43, 0x14, 0x07), QColor(0xFD, 0xBA, 0x74), QColor(0x9A, 0x34, 0x12)}};
inline const BannerTones reversedBanner{{QColor(0xF1, 0xF5, 0xF9), QColor(0x47, 0x55, 0x69), QColor(0xCB, 0xD5, 0xE1)},
                                        {QColor(0x1E, 0x29, 0x3B), QColor(0x94, 0xA3, 0xB8), QColor(0x47, 0x55, 0x69)}};

// The notice over auto-filled accounts: an amber tint with amber-brown text.
inline const LabelTone notice = amberLabel;

} // namespace velmora::VoucherColors
