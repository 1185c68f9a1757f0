#pragma once

// Glyphs of the embedded icon font that only the warehouse and stock screens draw.

#include "shared/widgets/material_icon.h"

namespace velmora::StockIcons {

inline constexpr MaterialIcon truck{0xe558};
inline constexpr MaterialIcon star{0xe838};
inline constexpr MaterialIcon sort{0xe164};
inline constexpr MaterialIcon place{0xe55f};
inline constexpr MaterialIcon tag{0xe54e};
inline constexpr MaterialIcon remove{0xe15b};
inline constexpr MaterialIcon cloudDone{0xe2bf};
inline constexpr MaterialIcon style{0xe41d};
inline constexpr MaterialIcon arrowsOpposite{0xea18}; // two horizontal arrows, opposite ways
inline constexpr MaterialIcon clock{0xe8b5};
inline constexpr MaterialIcon arrowForward{0xe5c8};
inline constexpr MaterialIcon exchange{0xe8d4};

} // namespace velmora::StockIcons
