/*
 * Holds one finished theme as plain values: text styles, a colour scheme and a group of settings
 * per kind of control, gathered in a single struct that drawing code can read. Numbers start with
 * defaults, but a QColor left unset is invalid, so whoever fills a theme has to assign its
 * colours. The fields are independent of each other: changing the palette or the brightness of a
 * filled theme recolours nothing else. The few methods only derive a changed copy, a font, a line
 * height or a choice between two colours.
 */
#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/kit_colors.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

namespace velmora {

// Sizes are logical pixels; weights are on the 100..900 scale (QFont uses the same numbers).
struct TextStyle {
    QString fontFamily;
    qreal fontSize = 14;
    int fontWeight = 400;
    qreal letterSpacing = 0;
    qreal height = 1.0; // line height as a multiple of the font size
    QColor color;

    // The font to draw this style with: the embedded face of the nearest weight.
    QFont font() const;
    // In logical pixels, like the font size: size 14 with height 1.5 gives 21.
    qreal lineHeight() const { return fontSize * height; }
    // Returns a changed copy and leaves this style alone, so one entry of a text theme can serve
    // several controls in different colours.
    TextStyle withColor(QColor c) const
    {
        TextStyle s = *this;
        s.color = c;
        return s;
    }
    TextStyle withWeight(int w) const
    {
        TextStyle s = *this;
        // Taken as given: a number outside the 100..900 scale is not clamped here.
        s.fontWeight = w;
        return s;
    }

    // Compares every field, so two styles that differ only in colour are unequal.
    bool operator==(const TextStyle &) const = default;
};

// Fifteen styles: five roles, each in a large, a medium and a small size.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    bool operator==(const TextTheme &) const = default;
};

struct ColorScheme {
    // Separate from ThemeData::brightness, which is the one isDark and pick read. Nothing here
    // links the two, so both have to be set to the same value.
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor errorContainer, onErrorContainer;
    QColor surfaceContainer, surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor shadow;
};

// One number per axis, so opposite sides cannot be given different padding.
struct EdgePadding {
    qreal horizontal = 0;
    qreal vertical = 0;
};

struct BorderSide {
    QColor color;
    // A fresh side is one pixel wide, so a button without an outline has to set this to 0 itself.
    qreal width = 1;
};

struct AppBarThemeData {
    QColor backgroundColor, foregroundColor;
    qreal elevation = 0, scrolledUnderElevation = 0;
    QColor surfaceTintColor; // transparent: no tint
    BorderSide bottomBorder;
    bool centerTitle = false;
    TextStyle titleTextStyle;
    qreal iconSize = 20;
    QColor iconColor;
    qreal actionsIconSize = 20;
    QColor actionsIconColor;
};

struct CardThemeData {
    QColor color, shadowColor, surfaceTintColor;
    qreal elevation = 0;
    qreal margin = 0;
    // Corner radii are kept per kind of control, 14 here against 10 for buttons and 20 for
    // dialogs, so no single value changes them all.
    qreal radius = 14;
    BorderSide side;
};

// Elevated, outlined, text and filled buttons share one shape.
struct ButtonThemeData {
    QColor backgroundColor; // transparent for text buttons
    QColor foregroundColor;
    QColor disabledBackgroundColor, disabledForegroundColor;
    // A default QSizeF is invalid, with both sides at -1, so a real minimum has to be assigned.
    QSizeF minimumSize;
    EdgePadding padding;
    qreal elevation = 0;
    QColor shadowColor;
    qreal radius = 10;
    BorderSide side; // width 0: no outline
    TextStyle textStyle;
};

struct InputDecorationThemeData {
    bool filled = true;
    QColor fillColor;
    bool isDense = true;
    bool isCollapsed = false;
    EdgePadding contentPadding;
    bool floatingLabelAuto = true;
    bool floatingLabelAlignStart = true;
    bool alignLabelWithHint = true;
    qreal borderRadius = 10;
    // One width serves all the border colours below, so the states of a field can differ here only
    // in colour.
    qreal borderWidth = 1.5;
    QColor borderColor; // default, enabled and disabled
    QColor focusedBorderColor;
    QColor errorBorderColor, focusedErrorBorderColor;
    TextStyle labelStyle, floatingLabelStyle, hintStyle, prefixStyle, suffixStyle, errorStyle;
};

struct BottomNavigationBarThemeData {
    QColor backgroundColor;
    qreal elevation = 0;
    QColor selectedItemColor, unselectedItemColor;
    TextStyle selectedLabelStyle, unselectedLabelStyle;
    bool fixedLayout = true;
};

struct NavigationBarThemeData {
    qreal height = 64;
    QColor backgroundColor;
    qreal elevation = 0;
    QColor surfaceTintColor;
    QColor indicatorColor;
    TextStyle labelTextStyle; // every state
    qreal iconSize = 22;
    QColor selectedIconColor, unselectedIconColor;
};

struct FloatingActionButtonThemeData {
    QColor foregroundColor, backgroundColor;
    // Each state has its own value although these four start equal; raising one does not raise the
    // others.
    qreal elevation = 2, focusElevation = 2, hoverElevation = 2, highlightElevation = 2;
    qreal disabledElevation = 0;
    qreal radius = 16;
};

struct BottomSheetThemeData {
    // Modal sheets have their own background and elevation, so a change meant for both kinds of
    // sheet has to be made twice.
    QColor backgroundColor, modalBackgroundColor, surfaceTintColor;
    qreal elevation = 0, modalElevation = 0;
    qreal topRadius = 20; // bottom corners square
    bool showDragHandle = false;
};

struct DialogThemeData {
    QColor backgroundColor, surfaceTintColor;
    qreal elevation = 0;
    qreal radius = 20;
    TextStyle titleTextStyle, contentTextStyle;
};

struct ChipThemeData {
    QColor backgroundColor, deleteIconColor, disabledColor;
    QColor selectedColor, secondarySelectedColor, checkmarkColor;
    EdgePadding padding;
    BorderSide side;
    qreal radius = 9999; // fully rounded ends
    TextStyle labelStyle, secondaryLabelStyle;
};

struct DividerThemeData {
    QColor color;
    qreal space = 1;
    qreal thickness = 1;
};

struct IconThemeData {
    qreal size = 20;
    QColor color;
};

struct ListTileThemeData {
    qreal radius = 8;
    QColor iconColor, textColor;
    TextStyle titleTextStyle, subtitleTextStyle;
};

struct SnackBarThemeData {
    QColor backgroundColor, actionTextColor;
    TextStyle contentTextStyle;
    qreal elevation = 8;
    qreal radius = 12;
    bool floating = true;
};

struct PopupMenuThemeData {
    QColor color, surfaceTintColor;
    qreal radius = 10;
    BorderSide side;
    qreal elevation = 0;
    TextStyle textStyle;
};

struct TabBarThemeData {
    QColor indicatorColor;
    bool indicatorSizedToLabel = true;
    QColor dividerColor, labelColor, unselectedLabelColor;
    TextStyle labelStyle, unselectedLabelStyle;
};

struct SwitchThemeData {
    QColor thumbColor; // every state
    // The thumb has a single colour, so the track is what tells on from off by colour.
    QColor trackOnColor, trackOffColor;
    QColor trackOutlineColor; // transparent: no outline
};

struct CheckboxThemeData {
    QColor checkedFillColor, uncheckedFillColor, checkColor;
    qreal radius = 5;
    BorderSide side;
};

struct RadioThemeData {
    QColor selectedFillColor, unselectedFillColor;
};

struct ProgressIndicatorThemeData {
    QColor color, linearTrackColor, circularTrackColor;
    // Applies to the linear form only; the circular one has no size here.
    qreal linearMinHeight = 4;
};

// One complete theme. Built by AppTheme, immutable afterwards.
struct ThemeData {
    Brightness brightness = Brightness::light;
    QString fontFamily;
    QString monoFontFamily;
    // A record of the inputs, not a live link: editing it in a filled theme leaves the colours
    // below as they were.
    ThemePalette palette; // the ten inputs this theme was built from
    ColorScheme colorScheme;
    QColor scaffoldBackgroundColor, canvasColor, cardColor, dividerColor;
    TextTheme textTheme, primaryTextTheme;

    AppBarThemeData appBarTheme;
    CardThemeData cardTheme;
    // Four separate values of one type, so a change of shape such as the radius has to be made in
    // each to keep the buttons alike.
    ButtonThemeData elevatedButtonTheme, outlinedButtonTheme, textButtonTheme, filledButtonTheme;
    InputDecorationThemeData inputDecorationTheme;
    BottomNavigationBarThemeData bottomNavigationBarTheme;
    NavigationBarThemeData navigationBarTheme;
    FloatingActionButtonThemeData floatingActionButtonTheme;
    BottomSheetThemeData bottomSheetTheme;
    DialogThemeData dialogTheme;
    ChipThemeData chipTheme;
    DividerThemeData dividerTheme;
    IconThemeData iconTheme, primaryIconTheme;
    ListTileThemeData listTileTheme;
    SnackBarThemeData snackBarTheme;
    PopupMenuThemeData popupMenuTheme;
    TabBarThemeData tabBarTheme;
    SwitchThemeData switchTheme;
    CheckboxThemeData checkboxTheme;
    RadioThemeData radioTheme;
    ProgressIndicatorThemeData progressIndicatorTheme;
    // The colours of the shell and the control kit.
    KitColors kit;

    // pick relies on this test and returns a reference to one of its own arguments: the first in a
    // light theme, the second in a dark one. Both arguments therefore have to outlive the use of
    // the result.
    bool isDark() const { return brightness == Brightness::dark; }
    // Picks the light or the dark value of a colour pair by this theme's brightness.
    const QColor &pick(const QColor &light, const QColor &dark) const { return isDark() ? dark : light; }
};

} // namespace velmora
