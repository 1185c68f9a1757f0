#pragma once

#include "shared/widgets/v_enum_text.h"

#include <QString>

namespace velmora {

VELMORA_KIT_ENUM(VStatDeltaDirection, up, down)

// A figure's change against an earlier period, as a screen shows it beside the figure: the text
// to show ("+12.5%") and whether it went up or down.
struct VStatDelta {
    QString text;
    VStatDeltaDirection direction = VStatDeltaDirection::up;

    bool operator==(const VStatDelta &) const = default;
};

} // namespace velmora
