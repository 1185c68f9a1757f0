#pragma once

// Glyphs of the embedded icon font that only the return screens draw.

#include "shared/widgets/material_icon.h"

namespace velmora::ReturnIcons {

inline constexpr MaterialIcon assignmentReturn{0xe860}; // a return, on its card and its empty list
inline constexpr MaterialIcon keyboardReturn{0xe31b};   // a sale returned in full, in the order picker

} // namespace velmora::ReturnIcons
