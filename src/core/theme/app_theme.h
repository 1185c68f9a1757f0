#pragma once

#include "core/theme/theme_data.h"

#include <memory>

namespace velmora {

// The application's two themes. Both come from one builder fed with the ten palette inputs, so
// the light and the dark theme differ only where those inputs (and four brightness-dependent
// component settings) differ.
class AppTheme {
public:
    static ThemeData light();
    static ThemeData dark();
    static ThemeData of(Brightness brightness) { return brightness == Brightness::dark ? dark() : light(); }
    // The theme of a brightness, built once and shared: for code that has a brightness but no
    // widget to read the theme from.
    static const ThemeData &shared(Brightness brightness);

private:
    static ThemeData _build(const ThemePalette &palette);
    static TextTheme _textTheme(const QColor &text, const QColor &textMuted);
};

} // namespace velmora
