/*
 * Builds the full colour set of the reconciliation screen for one brightness. Colours are written
 * as 0xRRGGBB numbers and pass through one of two helpers, for an opaque or a 20 % colour. The
 * amber, blue and red tones are made once and shared by pills, notes and the amber box, so editing
 * one changes several places together.
 */
#include "core/theme/reconcile_colors.h"

namespace velmora {

namespace {

QColor hex(quint32 value)
{
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

// The colour at 20 %: the alpha byte 0x33.
QColor fifth(quint32 value)
{
    // hex gives full opacity, so the alpha is lowered afterwards: 0xA37E12 becomes 163, 126, 18 at
    // alpha 51 of 255.
    QColor c = hex(value);
    c.setAlpha(0x33);
    return c;
}

} // namespace

ReconcileColors ReconcileColors::of(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    ReconcileColors c;
    const ToneColors amber = dark ? ToneColors{fifth(0xA37E12), hex(0xDCB352)} : ToneColors{hex(0xF6EDD4), hex(0xB48A14)};
    const ToneColors blue = dark ? ToneColors{fifth(0x3C6FA8), hex(0x7EA5D1)} : ToneColors{hex(0xE1EAF4), hex(0x3D6FA8)};
    const ToneColors red = dark ? ToneColors{fifth(0xA04A38), hex(0xDC8676)} : ToneColors{hex(0xF5E6E1), hex(0xB4503B)};
    c.onlyLocal = amber;
    c.onlyServer = blue;
    c.modifiedDiffers =
        dark ? ToneColors{fifth(0x6B5B8F), hex(0x9F91BD)} : ToneColors{hex(0xEDE7F4), hex(0x6B5B8F)};
    c.duplicateLocal = red;
    // The dark fill here is opaque, unlike that of tealBox, although the light pairs are equal.
    c.unsyncedLocal = dark ? ToneColors{hex(0x1C3A36), hex(0x5BC4B4)} : ToneColors{hex(0xE4F2F0), hex(0x0A6E62)};
    c.noteDanger = red;
    c.noteWarn = amber;
    c.noteInfo = blue;
    c.amberBox = amber;
    c.tealBox = dark ? ToneColors{fifth(0x2E7A6F), hex(0x5BC4B4)} : ToneColors{hex(0xE4F2F0), hex(0x0A6E62)};
    // The light teal reads on the dark card; the deep one would not.
    c.fieldName = dark ? hex(0x5BC4B4) : hex(0x0A6E62);
    c.gradeGood = hex(0x0A6E62);
    c.gradeFair = hex(0xB48A14);
    c.gradePoor = hex(0xB4503B);
    c.card = dark ? hex(0x26231F) : hex(0xFFFFFF);
    return c;
}

} // namespace velmora
