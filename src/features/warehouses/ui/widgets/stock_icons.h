#pragma once

// Glyphs of the embedded icon font that only the warehouse, stock, stock take and opening
// inventory screens draw; those other features draw too are the kit's (shared/widgets/glyphs.h).

#include "shared/widgets/material_icon.h"

namespace velmora::StockIcons {

inline constexpr MaterialIcon play{0xe037};
inline constexpr MaterialIcon style{0xe41d};
inline constexpr MaterialIcon radioChecked{0xe837};
inline constexpr MaterialIcon assignment{0xe85d};
inline constexpr MaterialIcon code{0xe86f};
inline constexpr MaterialIcon arrowsOpposite{0xea18}; // two horizontal arrows, opposite ways
inline constexpr MaterialIcon searchOff{0xea76};
inline constexpr MaterialIcon filterOff{0xeb32}; // filter_alt_off
inline constexpr MaterialIcon pendingActions{0xf1bb};

} // namespace velmora::StockIcons
