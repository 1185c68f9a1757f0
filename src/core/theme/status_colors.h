#pragma once

#include "core/theme/app_colors.h"

#include <QColor>

namespace velmora {

struct StatusColorPair {
    QColor background; // the tint behind a badge or pill
    QColor foreground; // its text and icon

    bool operator==(const StatusColorPair &) const = default;
};

// Status badges and pills name a colour for a status; this gives the tint and the text colour that
// fit the current theme. Colours are matched exactly (fully opaque); anything else is neutral.
class StatusColors {
public:
    static StatusColorPair resolve(const QColor &color, Brightness brightness);
};

} // namespace velmora
