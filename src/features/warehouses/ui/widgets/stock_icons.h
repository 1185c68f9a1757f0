#pragma once

// Glyphs of the embedded icon font that only the warehouse, stock, stock take and opening
// inventory screens draw.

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
inline constexpr MaterialIcon scanner{0xf206}; // qr_code_scanner
inline constexpr MaterialIcon pendingActions{0xf1bb};
inline constexpr MaterialIcon category{0xe574};
inline constexpr MaterialIcon event{0xe878};
inline constexpr MaterialIcon assignment{0xe85d};
inline constexpr MaterialIcon arrowUp{0xe5d8};
inline constexpr MaterialIcon arrowDown{0xe5db};
inline constexpr MaterialIcon searchOff{0xea76};
inline constexpr MaterialIcon filterOff{0xeb32}; // filter_alt_off
inline constexpr MaterialIcon syncProblem{0xe629};
inline constexpr MaterialIcon play{0xe037};
inline constexpr MaterialIcon radioChecked{0xe837};
inline constexpr MaterialIcon factCheck{0xf0c5};
inline constexpr MaterialIcon chevronLeft{0xe5cb};
inline constexpr MaterialIcon code{0xe86f};

} // namespace velmora::StockIcons
