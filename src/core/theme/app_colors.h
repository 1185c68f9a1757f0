#pragma once

#include <QColor>

namespace velmora {

enum class Brightness { light, dark };

// The fixed brand colours: the same in the light and the dark theme.
namespace AppColors {
inline const QColor primary = QColor(0x0E, 0x8C, 0x7C);       // brand teal
inline const QColor primaryDeep = QColor(0x0A, 0x6E, 0x62);   // text and icons on the primary tint
inline const QColor primaryTint = QColor(0xE4, 0xF2, 0xF0);   // primary container
inline const QColor ink = QColor(0x1A, 0x16, 0x13);           // shadows, snack bar, light selections
inline const QColor errorTint = QColor(0xF5, 0xE6, 0xE1);     // error container
inline const QColor errorDeep = QColor(0xB4, 0x50, 0x3B);     // text on the error tint
inline const QColor tertiary = QColor(0xB4, 0x8A, 0x14);      // ochre accent
inline const QColor muted = QColor(0x8A, 0x84, 0x7E);         // secondary text
inline const QColor faint = QColor(0xC8, 0xC2, 0xBC);         // checkbox outline, unselected radio
inline const QColor track = QColor(0xEA, 0xE5, 0xDE);         // track of a switch that is off
inline const QColor secondaryContainer = QColor(0xF3, 0xEF, 0xE9);
inline const QColor white = QColor(0xFF, 0xFF, 0xFF);
// Navigation-bar indicator of the dark theme (the light one is primaryTint).
inline const QColor darkIndicator = QColor(0x1C, 0x3A, 0x36);
} // namespace AppColors

// The ten inputs from which both themes are built.
struct ThemePalette {
    QColor background; // scaffold and canvas
    QColor border;     // outlines, dividers, idle input borders
    Brightness brightness = Brightness::light;
    QColor card;      // cards, inputs, chips, popup menus, outlined-button background
    QColor error;     // error text and error borders
    QColor secondary; // the scheme's secondary
    QColor sunken;    // highest surface container; disabled chips
    QColor surface;   // app bar, navigation, sheets and dialogs
    QColor text;      // body text and icons of bars and titles
    QColor textMuted; // dialog content, chip labels, general icons

    static const ThemePalette &light();
    static const ThemePalette &dark();
    static const ThemePalette &of(Brightness brightness)
    {
        return brightness == Brightness::dark ? dark() : light();
    }

    bool operator==(const ThemePalette &) const = default;
};

inline const ThemePalette &ThemePalette::light()
{
    static const ThemePalette p{
        QColor(0xFB, 0xF9, 0xF6), QColor(0xE3, 0xDD, 0xD4), Brightness::light, QColor(0xFF, 0xFF, 0xFF),
        QColor(0xB4, 0x50, 0x3B), QColor(0x1A, 0x16, 0x13), QColor(0xF3, 0xEF, 0xE9), QColor(0xFF, 0xFF, 0xFF),
        QColor(0x1A, 0x16, 0x13), QColor(0x57, 0x51, 0x4C)};
    return p;
}

inline const ThemePalette &ThemePalette::dark()
{
    static const ThemePalette p{
        QColor(0x14, 0x12, 0x10), QColor(0x3A, 0x35, 0x2F), Brightness::dark, QColor(0x26, 0x23, 0x1F),
        QColor(0xD2, 0x73, 0x61), QColor(0xE8, 0xE2, 0xD9), QColor(0x17, 0x15, 0x13), QColor(0x1F, 0x1C, 0x19),
        QColor(0xF3, 0xEF, 0xE9), QColor(0xBD, 0xB6, 0xAD)};
    return p;
}

} // namespace velmora
