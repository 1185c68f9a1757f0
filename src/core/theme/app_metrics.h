#pragma once

// Corner radii and type sizes by role, for what a screen styles or paints itself (style sheets,
// painted shapes, a font of its own): a screen names one of these instead of typing a number, so
// the corners and the type of the whole program change in one place. The kit's controls take
// theirs from the theme data.

#include <QString>

namespace velmora {

struct AppCorner {
    static constexpr int grip = 2;    // drag handles and thin bars
    static constexpr int tag = 6;     // toasts, menu rows
    static constexpr int sidebar = 7; // sidebar entries
    static constexpr int chip = 8;    // badges, chips, small pictures
    static constexpr int pill = 9;    // a pill half as round as it is tall
    static constexpr int field = 10;  // fields and boxes inside a card
    static constexpr int card = 12;   // cards and dialogs
    static constexpr int tile = 14;   // module and language tiles
    static constexpr int panel = 16;  // large panels and empty states
};

// In pixels.
struct AppTypeSize {
    static constexpr int badge = 9;     // the count on a badge
    static constexpr int columnHeader = 10; // the header row of a small table
    static constexpr int caption = 11;  // captions, sub-lines
    static constexpr int small = 12;    // secondary lines, prices in a list
    static constexpr int title = 15;    // a sheet's or a card's title
    static constexpr int emphasis = 16; // an amount or a name that leads its row
    static constexpr int heading = 18;  // a screen's or a sheet's heading
    static constexpr int display = 20;  // the one figure of a panel
};

// "font-size: <px>px;" and "border-radius: <px>px;" for a style sheet.
inline QString cssFontSize(int px)
{
    return QStringLiteral("font-size: %1px;").arg(px);
}
inline QString cssRadius(int px)
{
    return QStringLiteral("border-radius: %1px;").arg(px);
}

} // namespace velmora
