#pragma once

// A tone for the light theme and one for the dark, picked by the theme's brightness: the tinted
// labels and banners of the screens that colour a kind of record.

#include "core/theme/app_colors.h"

namespace velmora {

template <typename Tone> struct LightDark {
    Tone light, dark;
    const Tone &of(Brightness brightness) const { return brightness == Brightness::dark ? dark : light; }
};

} // namespace velmora
