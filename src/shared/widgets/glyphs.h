/*
 * Ties readable names to code points of the icon font, as compile-time constants. Being inline,
 * each is one object shared by all the sources that include this header.
 */
#pragma once

// Glyphs of the embedded icon font that the screens of more than one feature draw, named once.
// The kit's own widgets name theirs on MaterialIcon; a glyph only one feature draws stays in that
// feature's list.

#include "shared/widgets/material_icon.h"

namespace velmora::Glyphs {

// The list runs in ascending order of code point with no value twice; putting a new glyph in its
// numeric place makes a duplicate easy to spot. All the values lie in Unicode's private use area,
// so they mean nothing in a font other than the icon font.
inline constexpr MaterialIcon error{0xe000};
inline constexpr MaterialIcon addCircle{0xe147};
inline constexpr MaterialIcon addCircleOutline{0xe148};
inline constexpr MaterialIcon flag{0xe153};
// Shares its name with the C library's remove(), so write it with the Glyphs prefix to keep the
// two apart.
inline constexpr MaterialIcon remove{0xe15b};
inline constexpr MaterialIcon removeCircleOutline{0xe15d};
inline constexpr MaterialIcon sort{0xe164};
inline constexpr MaterialIcon undo{0xe166};
inline constexpr MaterialIcon inventory{0xe179};
inline constexpr MaterialIcon barChart{0xe26b};
inline constexpr MaterialIcon cloudDone{0xe2bf};
inline constexpr MaterialIcon cloudDownload{0xe2c0};
inline constexpr MaterialIcon cloudUpload{0xe2c3};
inline constexpr MaterialIcon folder{0xe2c7};
inline constexpr MaterialIcon savings{0xe2eb};
inline constexpr MaterialIcon keyboardReturn{0xe31b};
inline constexpr MaterialIcon ruler{0xe41c};
inline constexpr MaterialIcon layersClear{0xe53c};
inline constexpr MaterialIcon tag{0xe54e};
inline constexpr MaterialIcon truck{0xe558};
inline constexpr MaterialIcon place{0xe55f};
inline constexpr MaterialIcon category{0xe574};
inline constexpr MaterialIcon arrowForward{0xe5c8};
// EditableTreeTile draws this for a closed row in a right-to-left layout; its left-to-right
// counterpart is MaterialIcon::chevronRight.
inline constexpr MaterialIcon chevronLeft{0xe5cb};
inline constexpr MaterialIcon arrowUp{0xe5d8};
inline constexpr MaterialIcon arrowDown{0xe5db};
inline constexpr MaterialIcon syncProblem{0xe629};
inline constexpr MaterialIcon group{0xe7ef};
inline constexpr MaterialIcon star{0xe838};
inline constexpr MaterialIcon wallet{0xe850}; // account_balance_wallet
inline constexpr MaterialIcon autorenew{0xe863};
inline constexpr MaterialIcon bookmark{0xe866};
inline constexpr MaterialIcon document{0xe873}; // description
inline constexpr MaterialIcon event{0xe878};
inline constexpr MaterialIcon history{0xe889};
// The C library has a clock() function too, so the prefix matters here as well.
inline constexpr MaterialIcon clock{0xe8b5};    // schedule
inline constexpr MaterialIcon swapHoriz{0xe8d4};
inline constexpr MaterialIcon swapVert{0xe8d5};
inline constexpr MaterialIcon trendingDown{0xe8e3};
inline constexpr MaterialIcon trendingUp{0xe8e5};
inline constexpr MaterialIcon compareArrows{0xe915};
inline constexpr MaterialIcon dateRange{0xe916};
inline constexpr MaterialIcon accountTree{0xe97a};
inline constexpr MaterialIcon percent{0xeb58};
inline constexpr MaterialIcon cloudSync{0xeb5a};
inline constexpr MaterialIcon qrCode{0xef6b};
inline constexpr MaterialIcon verified{0xef76};
inline constexpr MaterialIcon personSearch{0xf106};
inline constexpr MaterialIcon scanner{0xf206}; // qr_code_scanner

} // namespace velmora::Glyphs
