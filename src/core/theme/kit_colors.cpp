/*
 * Fills the table of colours that the shell and control kit draw with, for one brightness.
 * Literals go through the hex helpers, and a small lambda picks between a light and a dark value.
 * Basic tones are set first because button, chip, tile, badge and pill entries are then composed
 * from them. The result is returned by value and holds no link to the theme it will sit in.
 */
#include "core/theme/kit_colors.h"

namespace velmora {

namespace {

// Splits 0xRRGGBB into its bytes: 0x0E8C7C gives red 14, green 140, blue 124. Bits above the
// lowest 24 are ignored, so an alpha byte put there has no effect; the overload below sets
// opacity.
QColor hex(quint32 value)
{
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

QColor hex(quint32 value, qreal opacity)
{
    QColor c = hex(value);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

KitColors KitColors::of(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    // The light value always comes first. Swapping the two compiles and would exchange the themes
    // for that colour.
    auto by = [dark](quint32 light, quint32 darkValue) { return hex(dark ? darkValue : light); };
    const QColor white = hex(0xFFFFFF);
    const QColor transparent(0, 0, 0, 0);

    KitColors k;
    k.text = by(0x1A1613, 0xF3EFE9);
    k.textSoft = by(0x57514C, 0xBDB6AD);
    k.muted = hex(0x8A847E);
    k.hint = by(0xC8C2BC, 0x8A847E);
    k.border = by(0xE3DDD4, 0x3A352F);
    k.dashedOutline = by(0xC8C2BC, 0x3A352F);
    k.surface = by(0xFFFFFF, 0x1F1C19);
    k.card = by(0xFFFFFF, 0x26231F);
    k.background = by(0xFBF9F6, 0x141210);
    k.paper = by(0xFBF9F6, 0x26231F);
    k.hover = by(0xF3EFE9, 0x26231F);
    k.pressedCard = by(0xFBF9F6, 0x2E2A25);
    k.shimmerHighlight = by(0xFBF9F6, 0x1F1C19);
    k.selection = by(0x1A1613, 0x0E8C7C);
    k.onAccent = white;
    k.primary = hex(0x0E8C7C);
    k.primaryDeep = hex(0x0A6E62);
    k.primaryTint = hex(0xE4F2F0);
    k.danger = hex(0xB4503B);
    // Both shades derive from danger, which must be set first. Its HSV value is 180, and 180 times
    // 1.85 is 333, above 255, so Qt caps the value and takes the excess from the saturation,
    // giving a pale tint. darker(130) divides the value by 1.3, to about 138.
    k.dangerTint = k.danger.lighter(185);
    k.dangerDeep = k.danger.darker(130);
    k.warn = hex(0xB48A14);
    k.info = hex(0x3D6FA8);
    k.available = hex(0x2E9E5B);
    k.confirmBarrier = hex(0x1A1613, 0.3);
    k.modalBarrier = hex(0x000000, 0.54);
    // This alpha is an integer from 0 to 255, so 40 is about 0.16 opacity.
    k.fabShadow = QColor(0, 0, 0, 40);
    k.iconFallback = hex(0x000000);

    const QColor inkFill = by(0x1A1613, 0x3A352F);
    // Each look lists fill, tint, foreground and border in that order. Fields of k read here must
    // already be assigned, or an invalid QColor would be copied.
    k.buttonPrimary = {k.primary, k.primaryDeep, white, k.primary};
    k.buttonInk = {inkFill, inkFill, white, inkFill};
    k.buttonOutlined = {k.card, k.paper, k.text, k.border};
    k.buttonOutlineAccent = {transparent, k.primaryTint, k.primaryDeep, k.primary};
    k.buttonGhost = {transparent, k.hover, k.text, transparent};
    k.buttonDanger = {k.danger, hex(0x96402E), white, k.danger};
    k.buttonWarn = {k.warn, hex(0x8F6E10), white, k.warn};

    k.chip = {k.card, k.textSoft};
    k.chipSelected = {k.selection, white};
    k.chipCount = k.hover;
    k.chipSelectedCount = hex(0xFFFFFF, 0.2);

    // One soft pair serves both the tile and the pill of a tone, and its foreground the badge too,
    // so a change here reaches all three.
    const ToneColors okSoft{by(0xE4F2F0, 0x1C3A36), by(0x0A6E62, 0x5BC4B4)};
    const ToneColors warnSoft{by(0xF6EDD4, 0x3F3626), by(0xB48A14, 0xDCB352)};
    const ToneColors dangerSoft{by(0xF5E6E1, 0x3F2823), by(0xB4503B, 0xDC8676)};
    const ToneColors infoSoft{by(0xE1EAF4, 0x243244), by(0x3D6FA8, 0x7EA5D1)};

    k.tilePaper = {by(0xF3EFE9, 0x26231F), k.text};
    k.tileAccentSoft = okSoft;
    k.tileAccentSolid = {k.primary, white};
    k.tileInkSolid = {inkFill, white};
    k.tileWarnSoft = warnSoft;
    k.tileDangerSoft = dangerSoft;
    k.tileInfoSoft = infoSoft;
    k.tileDashed = {transparent, k.muted};

    // Light badges get an opaque fill; dark ones a stronger base at 0.2 opacity, which lets the
    // surface beneath show through.
    auto tinted = [dark](quint32 light, quint32 darkBase) { return dark ? hex(darkBase, 0.2) : hex(light); };
    k.badgeDef = {by(0xF3EFE9, 0x26231F), k.textSoft};
    k.badgeOk = {tinted(0xE4F2F0, 0x2E7A6F), okSoft.foreground};
    k.badgeWarn = {tinted(0xF6EDD4, 0xA37E12), warnSoft.foreground};
    k.badgeDanger = {tinted(0xF5E6E1, 0xA04A38), dangerSoft.foreground};
    k.badgeInfo = {tinted(0xE1EAF4, 0x3C6FA8), infoSoft.foreground};
    k.badgeOkSolid = {k.primary, white};
    k.badgeDangerSolid = {k.danger, white};
    k.badgeOutline = {transparent, k.textSoft};
    k.badgeOutlineBorder = k.border;

    k.pillOk = okSoft;
    k.pillWarn = warnSoft;
    k.pillDanger = dangerSoft;
    k.pillInfo = infoSoft;
    k.pillNeutral = {by(0xF3EFE9, 0x2C2823), k.textSoft};

    // From here on only tableHeader depends on the brightness; the other colours are the same in
    // both themes.
    k.toastNeutral = hex(0x1A1613);
    k.toastOk = k.primary;
    k.toastWarn = k.warn;
    k.toastDanger = k.danger;
    k.toastInfo = k.info;
    k.toastSideBorder = hex(0xFFFFFF, 0.18);
    k.toastIconBox = hex(0xFFFFFF, 0.15);

    k.emptyNeutral = {hex(0xFBF9F6), k.muted};
    k.emptyAccent = {k.primaryTint, k.primaryDeep};
    k.emptyWarn = {hex(0xF6EDD4), k.warn};
    k.emptyDanger = {hex(0xF5E6E1), k.danger};

    // Half transparent in the dark theme, so the row takes on part of what lies behind it; opaque
    // in the light one.
    k.tableHeader = dark ? hex(0x1F1C19, 0.5) : hex(0xF9FAFB);

    k.logoInk = {hex(0x1A1613), white};
    k.logoAccent = {k.primary, white};
    k.logoPaper = {hex(0xF3EFE9), hex(0x1A1613)};
    k.logoWhite = {white, hex(0x1A1613)};

    k.confirmIcon = {k.primaryTint, k.primaryDeep};
    k.confirmIconDestructive = {hex(0xF5E6E1), k.danger};

    k.onboardingPos = hex(0x2563EB);
    k.onboardingAccounting = hex(0x10B981);
    k.onboardingOffline = hex(0xF59E0B);
    k.onboardingDevices = hex(0x8B5CF6);

    k.splashTop = hex(0xEAE5DE);
    k.splashMiddle = hex(0xFBF9F6);
    k.splashBottom = hex(0xF3EFE9);
    k.splashLogo = {hex(0xFBF9F6), hex(0x1A1613)};
    return k;
}

} // namespace velmora
