#pragma once

// Glyphs of the embedded icon font beyond MaterialIcon's own list, each named once, by its name in
// the font, for whichever screens draw it: a feature names no glyph of its own.

#include "shared/widgets/material_icon.h"

namespace velmora::MaterialGlyphs {

inline constexpr MaterialIcon arrowDownward{0xe5db};
inline constexpr MaterialIcon arrowForward{0xe5c8};
inline constexpr MaterialIcon arrowUpward{0xe5d8};
inline constexpr MaterialIcon assignment{0xe85d};
inline constexpr MaterialIcon category{0xe574};
inline constexpr MaterialIcon chevronLeft{0xe5cb};
inline constexpr MaterialIcon cloudDone{0xe2bf};
inline constexpr MaterialIcon code{0xe86f};
inline constexpr MaterialIcon event{0xe878};
inline constexpr MaterialIcon filterAltOff{0xeb32};
inline constexpr MaterialIcon localOffer{0xe54e};
inline constexpr MaterialIcon localShipping{0xe558};
inline constexpr MaterialIcon pendingActions{0xf1bb};
inline constexpr MaterialIcon place{0xe55f};
inline constexpr MaterialIcon playArrow{0xe037};
inline constexpr MaterialIcon qrCodeScanner{0xf206};
inline constexpr MaterialIcon radioButtonChecked{0xe837};
inline constexpr MaterialIcon remove{0xe15b};
inline constexpr MaterialIcon schedule{0xe8b5};
inline constexpr MaterialIcon searchOff{0xea76};
inline constexpr MaterialIcon sort{0xe164};
inline constexpr MaterialIcon star{0xe838};
inline constexpr MaterialIcon style{0xe41d};
inline constexpr MaterialIcon syncAlt{0xea18};
inline constexpr MaterialIcon syncProblem{0xe629};

} // namespace velmora::MaterialGlyphs
