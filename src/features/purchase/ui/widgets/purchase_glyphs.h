#pragma once

// Glyphs of the embedded icon font that only the purchase screens draw; those other features draw
// too are named in the kit's Glyphs.

#include "shared/widgets/material_icon.h"

namespace velmora::PurchaseGlyphs {

inline constexpr MaterialIcon note{0xe06f};       // a cheque
inline constexpr MaterialIcon clearAll{0xe0b8};
inline constexpr MaterialIcon cloud{0xe2bd};
inline constexpr MaterialIcon personOutline{0xe7ff};
inline constexpr MaterialIcon sell{0xe9ef};
inline constexpr MaterialIcon allInclusive{0xeb3d};
inline constexpr MaterialIcon northEast{0xf1e1};  // a debit
inline constexpr MaterialIcon southWest{0xf1e4};  // a credit

} // namespace velmora::PurchaseGlyphs
