/*
 * Turns a ThemePalette into a complete ThemeData. light() and dark() choose the palette and hand
 * it to _build, which fills the colour scheme first, then the component themes, and near the end
 * the text theme from _textTheme. Values read from the palette can follow the brightness, while
 * those read directly from AppColors come out the same in both themes. light() and dark() build a
 * new theme at each call; shared() keeps one of each for the life of the program.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"

namespace velmora {

namespace {

// The last two parameters stand in the opposite order to the initialiser below, where letter
// spacing comes before height. Both are qreal, so a mix-up would compile silently: tajawal(18,
// 700, c, 1.0, -0.18) has to end up with spacing -0.18 and height 1.0.
TextStyle tajawal(qreal size, int weight, QColor color, qreal height = 1.0, qreal letterSpacing = 0)
{
    return TextStyle{AppFonts::family, size, weight, letterSpacing, height, color};
}

// Takes the colour by value, so the shared colour passed in stays as it is. The alpha is replaced,
// not multiplied: a colour already at 0.5 given 0.38 comes back at 0.38. The range is 0 to 1.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A valid colour with alpha 0, unlike a default-constructed QColor, which is invalid.
const QColor kTransparent = QColor(0, 0, 0, 0);

// A button's theme: its colours enabled and disabled, its least size, padding, outline and text;
// its corners are every button's.
ButtonThemeData buttonTheme(QColor background, QColor foreground, QColor disabledBackground, QColor disabledForeground,
                            QSizeF minimumSize, EdgePadding padding, BorderSide side, TextStyle textStyle)
{
    // Designated initialisers must follow the order in which the struct declares its members.
    // shadowColor is not named here, so it keeps its default until _build sets it for the elevated
    // button.
    return {.backgroundColor = background,
            .foregroundColor = foreground,
            .disabledBackgroundColor = disabledBackground,
            .disabledForegroundColor = disabledForeground,
            .minimumSize = minimumSize,
            .padding = padding,
            .radius = 10,
            .side = side,
            .textStyle = textStyle};
}

} // namespace

ThemeData AppTheme::light()
{
    return _build(ThemePalette::light());
}

ThemeData AppTheme::dark()
{
    return _build(ThemePalette::dark());
}

const ThemeData &AppTheme::shared(Brightness brightness)
{
    // Both themes are built on the first call, whichever brightness is asked for. Initialising
    // local statics is thread-safe, and the returned reference stays valid until the program's
    // statics are destroyed.
    static const ThemeData lightTheme = light();
    static const ThemeData darkTheme = dark();
    return brightness == Brightness::dark ? darkTheme : lightTheme;
}

// Most styles take the main text colour. labelMedium takes the muted palette tone, while bodySmall
// and labelSmall use AppColors::muted and so ignore both arguments.
TextTheme AppTheme::_textTheme(const QColor &text, const QColor &textMuted)
{
    TextTheme t;
    t.displayLarge = tajawal(48, 900, text, 1.1, -1.4);
    t.displayMedium = tajawal(40, 800, text, 1.1, -1.0);
    t.displaySmall = tajawal(32, 700, text, 1.2, -0.64);
    t.headlineLarge = tajawal(28, 700, text, 1.2, -0.5);
    t.headlineMedium = tajawal(22, 700, text, 1.25, -0.33);
    t.headlineSmall = tajawal(18, 700, text, 1.3);
    t.titleLarge = tajawal(17, 700, text, 1.35);
    t.titleMedium = tajawal(15, 600, text, 1.4);
    t.titleSmall = tajawal(13, 600, text, 1.4);
    t.bodyLarge = tajawal(15, 400, text, 1.6);
    t.bodyMedium = tajawal(14, 400, text, 1.6);
    t.bodySmall = tajawal(12, 400, AppColors::muted, 1.5);
    t.labelLarge = tajawal(13, 500, text, 1.4);
    t.labelMedium = tajawal(12, 500, textMuted, 1.4);
    t.labelSmall = tajawal(11, 600, AppColors::muted, 1.5, 0.55);
    return t;
}

// Works on a local ThemeData from top to bottom; a few steps read back what an earlier one stored,
// so the order of statements matters in those places.
ThemeData AppTheme::_build(const ThemePalette &p)
{
    const bool dark = p.brightness == Brightness::dark;
    const QColor &primary = AppColors::primary;
    const QColor &white = AppColors::white;

    ThemeData t;
    t.brightness = p.brightness;
    t.palette = p;
    t.fontFamily = AppFonts::family;
    t.monoFontFamily = AppFonts::monoFamily;
    // The kit colours depend on the brightness alone, so changing another palette input does not
    // reach them.
    t.kit = KitColors::of(p.brightness);

    // A reference into t, as are the component aliases further down: the assignments land in the
    // returned theme. Declared without the ampersand, each would fill a copy that is then dropped.
    ColorScheme &s = t.colorScheme;
    s.brightness = p.brightness;
    s.primary = primary;
    s.onPrimary = white;
    s.secondary = p.secondary;
    s.onSecondary = white;
    s.error = p.error;
    s.onError = white;
    s.surface = p.surface;
    s.onSurface = p.text;
    s.primaryContainer = AppColors::primaryTint;
    s.onPrimaryContainer = AppColors::primaryDeep;
    s.secondaryContainer = AppColors::secondaryContainer;
    s.onSecondaryContainer = p.text;
    s.tertiary = AppColors::tertiary;
    s.onTertiary = white;
    s.errorContainer = AppColors::errorTint;
    s.onErrorContainer = AppColors::errorDeep;
    s.surfaceContainer = p.background;
    s.surfaceContainerHighest = p.sunken;
    s.onSurfaceVariant = AppColors::muted;
    // Both outline roles share the one border tone, so a control sees no difference between them.
    s.outline = p.border;
    s.outlineVariant = p.border;
    s.shadow = AppColors::ink;

    auto &appBar = t.appBarTheme;
    appBar.backgroundColor = p.surface;
    appBar.foregroundColor = p.text;
    appBar.elevation = 0;
    appBar.scrolledUnderElevation = 0;
    appBar.surfaceTintColor = kTransparent;
    appBar.bottomBorder = {p.border, 1};
    appBar.centerTitle = false;
    appBar.titleTextStyle = tajawal(18, 700, p.text, 1.0, -0.18);
    appBar.iconSize = 20;
    appBar.iconColor = p.text;
    appBar.actionsIconSize = 20;
    appBar.actionsIconColor = p.text;

    auto &card = t.cardTheme;
    card.color = p.card;
    card.shadowColor = kTransparent;
    card.surfaceTintColor = kTransparent;
    card.elevation = 0;
    card.margin = 0;
    card.radius = 14;
    card.side = {p.border, 1};

    // The filled button is the elevated one without its shadow colour.
    t.filledButtonTheme = buttonTheme(primary, white, withAlpha(primary, 0.5), withAlpha(white, 0.8), QSizeF(0, 40), {16, 10},
                                      {kTransparent, 0}, tajawal(13, 600, white));
    // A copy taken by value, so the filled theme has to be complete by now. The shadow colour set
    // next stays out of the filled one.
    t.elevatedButtonTheme = t.filledButtonTheme;
    t.elevatedButtonTheme.shadowColor = kTransparent;
    // Disabling changes only the label, which drops to 0.38 opacity; the fill is the card colour
    // in both states. The minimum size fixes a height of 40 and leaves the width free.
    t.outlinedButtonTheme = buttonTheme(p.card, p.text, p.card, withAlpha(p.text, 0.38), QSizeF(0, 40), {16, 10}, {p.border, 1},
                                        tajawal(13, 500, p.text));
    // A zero minimum size sets no floor under this button, unlike the 40 of the other three.
    t.textButtonTheme = buttonTheme(kTransparent, p.text, kTransparent, withAlpha(p.text, 0.38), QSizeF(0, 0), {12, 8},
                                    {kTransparent, 0}, tajawal(13, 500, p.text));

    auto &input = t.inputDecorationTheme;
    input.filled = true;
    input.fillColor = p.card;
    input.isDense = true;
    input.isCollapsed = false;
    input.contentPadding = {14, 11};
    input.floatingLabelAuto = true;
    input.floatingLabelAlignStart = true;
    input.alignLabelWithHint = true;
    input.borderRadius = 10;
    input.borderWidth = 1.5;
    input.borderColor = p.border;
    input.focusedBorderColor = primary;
    // An error outranks focus: both error borders have the same colour, so a focused field in
    // error does not turn to the primary colour.
    input.errorBorderColor = p.error;
    input.focusedErrorBorderColor = p.error;
    input.labelStyle = tajawal(13, 400, AppColors::muted);
    input.floatingLabelStyle = tajawal(12, 600, primary);
    // In the dark theme the hint shares the label's muted tone; in the light theme it uses the
    // faint one.
    input.hintStyle = tajawal(13, 400, dark ? AppColors::muted : AppColors::faint);
    input.prefixStyle = tajawal(13, 400, AppColors::muted);
    input.suffixStyle = tajawal(13, 400, AppColors::muted);
    input.errorStyle = tajawal(11, 500, p.error, 1.3);

    auto &bottomNav = t.bottomNavigationBarTheme;
    bottomNav.backgroundColor = p.surface;
    bottomNav.elevation = 0;
    bottomNav.selectedItemColor = dark ? primary : AppColors::ink;
    bottomNav.unselectedItemColor = AppColors::muted;
    // Reads back the selected colour stored just above, so label and icon colour cannot drift
    // apart. It must stay after that assignment.
    bottomNav.selectedLabelStyle = tajawal(11, 700, bottomNav.selectedItemColor);
    bottomNav.unselectedLabelStyle = tajawal(11, 500, AppColors::muted);
    bottomNav.fixedLayout = true;

    auto &nav = t.navigationBarTheme;
    nav.height = 64;
    nav.backgroundColor = p.surface;
    nav.elevation = 0;
    nav.surfaceTintColor = kTransparent;
    nav.indicatorColor = dark ? AppColors::darkIndicator : AppColors::primaryTint;
    nav.labelTextStyle = tajawal(11, 600, p.text);
    nav.iconSize = 22;
    nav.selectedIconColor = AppColors::primaryDeep;
    nav.unselectedIconColor = AppColors::muted;

    auto &fab = t.floatingActionButtonTheme;
    fab.foregroundColor = white;
    fab.backgroundColor = primary;
    // The chain assigns from right to left, giving all four states an elevation of 2; only the
    // disabled state is set apart, at 0.
    fab.elevation = fab.focusElevation = fab.hoverElevation = fab.highlightElevation = 2;
    fab.disabledElevation = 0;
    fab.radius = 16;

    auto &sheet = t.bottomSheetTheme;
    sheet.backgroundColor = p.surface;
    sheet.modalBackgroundColor = p.surface;
    sheet.surfaceTintColor = kTransparent;
    sheet.elevation = 0;
    sheet.modalElevation = 0;
    sheet.topRadius = 20;
    sheet.showDragHandle = false;

    auto &dialog = t.dialogTheme;
    dialog.backgroundColor = p.surface;
    dialog.surfaceTintColor = kTransparent;
    dialog.elevation = 0;
    dialog.radius = 20;
    dialog.titleTextStyle = tajawal(18, 700, p.text, 1.35);
    dialog.contentTextStyle = tajawal(14, 400, p.textMuted, 1.6);

    auto &chip = t.chipTheme;
    chip.backgroundColor = p.card;
    chip.deleteIconColor = AppColors::muted;
    chip.disabledColor = p.sunken;
    // The selected fill switches with brightness, but the checkmark and the secondary label stay
    // white on it in both themes.
    chip.selectedColor = dark ? primary : AppColors::ink;
    chip.secondarySelectedColor = AppColors::primaryTint;
    chip.checkmarkColor = white;
    chip.padding = {12, 4};
    chip.side = {p.border, 1};
    // Far more than half a chip's height, meant to be cut down when drawn. Clamped as in
    // BorderRadius::toPath, a chip 30 high would get corners of 15, which makes its ends round.
    chip.radius = 9999;
    chip.labelStyle = tajawal(12, 500, p.textMuted);
    chip.secondaryLabelStyle = tajawal(12, 500, white);

    t.dividerTheme = {p.border, 1, 1};
    t.iconTheme = {20, p.textMuted};
    t.primaryIconTheme = {20, primary};

    auto &tile = t.listTileTheme;
    tile.radius = 8;
    tile.iconColor = p.textMuted;
    tile.textColor = p.text;
    tile.titleTextStyle = tajawal(13, 600, p.text, 1.5);
    tile.subtitleTextStyle = tajawal(12, 400, AppColors::muted, 1.5);

    auto &snack = t.snackBarTheme;
    // Background, action and text are all fixed colours here, so the snack bar looks alike in both
    // themes.
    snack.backgroundColor = AppColors::ink;
    snack.actionTextColor = primary;
    snack.contentTextStyle = tajawal(12.5, 600, white);
    snack.elevation = 8;
    snack.radius = 12;
    snack.floating = true;

    auto &popup = t.popupMenuTheme;
    popup.color = p.card;
    popup.surfaceTintColor = kTransparent;
    popup.radius = 10;
    popup.side = {p.border, 1};
    popup.elevation = 0;
    popup.textStyle = tajawal(14, 400, p.text, 1.6);

    auto &tabs = t.tabBarTheme;
    tabs.indicatorColor = primary;
    tabs.indicatorSizedToLabel = true;
    tabs.dividerColor = p.border;
    tabs.labelColor = p.text;
    tabs.unselectedLabelColor = AppColors::muted;
    tabs.labelStyle = tajawal(12.5, 600, p.text);
    tabs.unselectedLabelStyle = tajawal(12.5, 500, AppColors::muted);

    // These four themes are filled by position. Neighbouring members are often of the same type,
    // so reordering them in the struct would still compile and quietly swap colours.
    t.switchTheme = {white, primary, AppColors::track, kTransparent};
    t.checkboxTheme = {primary, kTransparent, white, 5, {AppColors::faint, 1.5}};
    t.radioTheme = {primary, AppColors::faint};
    t.progressIndicatorTheme = {primary, AppColors::secondaryContainer, AppColors::secondaryContainer, 4};

    t.textTheme = _textTheme(p.text, p.textMuted);
    // Copies the finished text theme, so it has to follow the line above.
    t.primaryTextTheme = t.textTheme;
    t.scaffoldBackgroundColor = p.background;
    t.canvasColor = p.background;
    t.cardColor = p.card;
    t.dividerColor = p.border;
    return t;
}

} // namespace velmora
