#include "core/theme/status_colors.h"

#include <initializer_list>

namespace velmora {

namespace {

struct Family {
    std::initializer_list<QRgb> members;
    QRgb lightBackground, lightForeground;
    QRgb darkBackground, darkForeground;
};

// Tried in this order; the first family holding the colour wins. The dark backgrounds are
// translucent so that they tint whatever dark surface they sit on.
const Family kFamilies[] = {
    // teal
    {{0xFF0E8C7C, 0xFF0D9488, 0xFF10B981, 0xFF14B8A6, 0xFF16A34A, 0xFF22C55E},
     0xFFE4F2F0, 0xFF0A6E62, 0x332E7A6F, 0xFF5BC4B4},
    // terracotta
    {{0xFFB4503B, 0xFFDC2626, 0xFFEF4444}, 0xFFF5E6E1, 0xFFB4503B, 0x33A04A38, 0xFFDC8676},
    // ochre
    {{0xFFB48A14, 0xFFD97706, 0xFFF59E0B, 0xFFF97316}, 0xFFF6EDD4, 0xFFB48A14, 0x33A37E12, 0xFFDCB352},
    // blue
    {{0xFF3D6FA8, 0xFF3B82F6}, 0xFFE1EAF4, 0xFF3D6FA8, 0x333C6FA8, 0xFF7EA5D1},
    // violet
    {{0xFF6B5B8F, 0xFF8B5CF6, 0xFFEC4899}, 0xFFEDE7F4, 0xFF6B5B8F, 0x336B5B8F, 0xFF9F91BD},
};

const Family kNeutral{{}, 0xFFF3EFE9, 0xFF57514C, 0xFF2C2823, 0xFFBDB6AD};

StatusColorPair pairOf(const Family &f, Brightness brightness)
{
    if (brightness == Brightness::light)
        return {QColor::fromRgba(f.lightBackground), QColor::fromRgba(f.lightForeground)};
    return {QColor::fromRgba(f.darkBackground), QColor::fromRgba(f.darkForeground)};
}

} // namespace

StatusColorPair StatusColors::resolve(const QColor &color, Brightness brightness)
{
    const QRgb argb = color.rgba();
    for (const Family &f : kFamilies) {
        for (QRgb m : f.members) {
            if (m == argb)
                return pairOf(f, brightness);
        }
    }
    return pairOf(kNeutral, brightness);
}

} // namespace velmora
