#pragma once

// Glyphs of the embedded icon font that only the report screens draw.

#include "shared/widgets/material_icon.h"

namespace velmora::ReportIcons {

inline constexpr MaterialIcon balance{0xeaf6};       // a balance scale
inline constexpr MaterialIcon trendingUp{0xe8e5};
inline constexpr MaterialIcon trendingDown{0xe8e3};
inline constexpr MaterialIcon schedule{0xe8b5};      // a clock
inline constexpr MaterialIcon barChart{0xe26b};
inline constexpr MaterialIcon inventory{0xe179};     // boxes
inline constexpr MaterialIcon leaderboard{0xf20c};
inline constexpr MaterialIcon sell{0xf05b};          // a price tag
inline constexpr MaterialIcon savings{0xe2eb};
inline constexpr MaterialIcon wallet{0xe850};
inline constexpr MaterialIcon cloudDownload{0xe2c0};
inline constexpr MaterialIcon cloudDone{0xe2bf};
inline constexpr MaterialIcon phone{0xe324};         // a handset: figures of this device
inline constexpr MaterialIcon dateRange{0xe916};
inline constexpr MaterialIcon clear{0xe14c};
inline constexpr MaterialIcon arrowDownward{0xe5db};
inline constexpr MaterialIcon arrowUpward{0xe5d8};
inline constexpr MaterialIcon arrowForward{0xe5c8};

} // namespace velmora::ReportIcons
