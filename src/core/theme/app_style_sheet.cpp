/*
 * Turns a ThemeData into what Qt Widgets understand: one style sheet string, a palette and a
 * default font. Small helpers write colours, lengths, fonts and whole rules as text, and build()
 * strings their results together widget by widget. Nothing is kept between calls, so a theme
 * change means calling the functions again with the new theme. The order of the rules matters:
 * where two selectors weigh the same, Qt lets the later one win, and several rules here rely on
 * that.
 */
#include "core/theme/app_style_sheet.h"

#include "core/theme/app_colors.h"

#include <cmath>

namespace velmora {

namespace {

// An opaque colour becomes #rrggbb. Any other becomes rgba() with alpha on the 0 to 255 scale,
// because the short form would drop the alpha: black at alpha 128 gives rgba(0, 0, 0, 128).
QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Logical pixels as the style sheet writes them. Qt rounds lengths to whole pixels.
QString px(qreal v)
{
    // Halves round away from zero, so 1.5 gives 2px, while a width below 0.5 gives 0px and
    // vanishes.
    return QString::number(std::lround(v)) + QStringLiteral("px");
}

// Gives the family, size and weight only. The style's colour and letter spacing are not written,
// so a caller that wants the colour adds its own color declaration.
QString font(const TextStyle &s)
{
    // Going through the QFont yields the family name and weight of the registered face that was
    // matched, not those the theme asked for. The size comes back in points, which keeps
    // fractions: 12.5 logical pixels are written as 9.375pt.
    const QFont f = s.font();
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
        .arg(f.family())
        .arg(QString::number(f.pointSizeF(), 'g', 6))
        .arg(int(f.weight()));
}

// Declarations are joined by a space only, so each one must bring its own closing semicolon.
QString rule(const QString &selector, const QStringList &declarations)
{
    return selector + QStringLiteral(" { ") + declarations.join(QLatin1Char(' ')) + QStringLiteral(" }\n");
}

// A button: min-height in Qt's box model counts the content only.
QString button(const QString &selector, const ButtonThemeData &b)
{
    // Padding and border are taken off the theme's minimum height, as Qt adds them outside
    // min-height. A minimum of 48 with vertical padding 12 and a border of 1 leaves 48 - 24 - 2 =
    // 22. The floor of 0 covers padding that alone exceeds the minimum.
    const qreal border = b.side.width;
    const qreal contentHeight = std::max<qreal>(0, b.minimumSize.height() - 2 * b.padding.vertical - 2 * border);
    // The hover and pressed looks are the button's own text colour laid over its background at 8
    // and 10 percent. On a button with a fully transparent background this gives a translucent
    // tint instead of a mix.
    const QColor hover = AppStyleSheet::overlay(b.backgroundColor, b.foregroundColor, 0.08);
    const QColor pressed = AppStyleSheet::overlay(b.backgroundColor, b.foregroundColor, 0.10);
    const QString side = border > 0 ? QStringLiteral("border: %1 solid %2;").arg(px(border), css(b.side.color))
                                    : QStringLiteral("border: none;");
    QString out;
    out += rule(selector, {QStringLiteral("background-color: %1;").arg(css(b.backgroundColor)),
                           QStringLiteral("color: %1;").arg(css(b.foregroundColor)), side,
                           QStringLiteral("border-radius: %1;").arg(px(b.radius)),
                           QStringLiteral("padding: %1 %2;").arg(px(b.padding.vertical), px(b.padding.horizontal)),
                           QStringLiteral("min-height: %1;").arg(px(contentHeight)), font(b.textStyle)});
    // The state rules follow the base rule and change colours only, so the button keeps its size.
    // A pressed button is usually hovered too; both rules weigh the same, so pressed has to come
    // after hover to show.
    out += rule(selector + QStringLiteral(":hover"), {QStringLiteral("background-color: %1;").arg(css(hover))});
    out += rule(selector + QStringLiteral(":pressed"), {QStringLiteral("background-color: %1;").arg(css(pressed))});
    out += rule(selector + QStringLiteral(":disabled"),
                {QStringLiteral("background-color: %1;").arg(css(b.disabledBackgroundColor)),
                 QStringLiteral("color: %1;").arg(css(b.disabledForegroundColor))});
    return out;
}

} // namespace

// Moves each channel of base towards over by opacity (0 to 1) and keeps the alpha of base. White
// under ink (26, 22, 19) at 0.08 gives red 255 - 229 * 0.08 = 236.68, so 237, and in all (237,
// 236, 236).
QColor AppStyleSheet::overlay(const QColor &base, const QColor &over, qreal opacity)
{
    // Mixing would keep the alpha at 0 and the result would stay invisible. The over colour itself
    // is returned instead, with opacity as its alpha in place of its own.
    if (base.alpha() == 0) {
        QColor c = over;
        c.setAlphaF(static_cast<float>(opacity));
        return c;
    }
    auto mix = [opacity](int a, int b) { return int(std::lround(a + (b - a) * opacity)); };
    return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()), base.alpha());
}

// The same text style that build() writes for the input fields, so text without a font rule
// matches them.
QFont AppStyleSheet::defaultFont(const ThemeData &theme)
{
    return theme.textTheme.bodyMedium.font();
}

// Covers what is painted from palette roles and not from the style sheet. Roles are first set for
// all colour groups, then the disabled text is adjusted.
QPalette AppStyleSheet::palette(const ThemeData &t)
{
    const ThemePalette &p = t.palette;
    QPalette pal;
    auto all = [&pal](QPalette::ColorRole role, const QColor &c) { pal.setColor(QPalette::All, role, c); };
    all(QPalette::Window, p.background);
    all(QPalette::WindowText, p.text);
    all(QPalette::Base, p.card);
    all(QPalette::AlternateBase, p.sunken);
    all(QPalette::ToolTipBase, AppColors::ink);
    all(QPalette::ToolTipText, AppColors::white);
    // The hint colour comes from the input theme because the sheet's input rules set no
    // placeholder colour.
    all(QPalette::PlaceholderText, t.inputDecorationTheme.hintStyle.color);
    all(QPalette::Text, p.text);
    all(QPalette::Button, p.card);
    all(QPalette::ButtonText, p.text);
    all(QPalette::BrightText, AppColors::white);
    all(QPalette::Light, p.surface);
    // Styles shade bevels and frames with these roles; one shared border colour makes such edges
    // look flat.
    all(QPalette::Midlight, p.border);
    all(QPalette::Mid, p.border);
    all(QPalette::Dark, p.border);
    all(QPalette::Shadow, AppColors::ink);
    all(QPalette::Highlight, AppColors::primary);
    all(QPalette::HighlightedText, AppColors::white);
    all(QPalette::Link, AppColors::primary);
    all(QPalette::LinkVisited, AppColors::primaryDeep);
    // Must come after the calls above: setting a role for All also writes the Disabled group and
    // would overwrite the muted text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, AppColors::muted);
    return pal;
}

// Returns the complete sheet for one theme. Fixed brand colours from AppColors are mixed in with
// the theme's own, so the selection tint, for example, is the same in light and dark.
QString AppStyleSheet::build(const ThemeData &t)
{
    const ThemePalette &p = t.palette;
    const auto &in = t.inputDecorationTheme;
    const auto &tabs = t.tabBarTheme;
    const auto &menu = t.popupMenuTheme;
    QString s;

    s += rule(QStringLiteral("QMainWindow"),
              {QStringLiteral("background-color: %1;").arg(css(t.scaffoldBackgroundColor))});
    s += rule(QStringLiteral("QDialog"), {QStringLiteral("background-color: %1;").arg(css(t.dialogTheme.backgroundColor))});

    // Buttons: the outlined one is the default look of a plain QPushButton.
    s += button(QStringLiteral("QPushButton"), t.outlinedButtonTheme);
    // The variant is a dynamic property of the button. Qt does not restyle a widget when such a
    // property changes, so a later change needs the style to be polished again. Each variant
    // writes its own states, because QPushButton:hover weighs no more than
    // QPushButton[variant="filled"], which comes later and would hide the plain hover colour.
    s += button(QStringLiteral("QPushButton[variant=\"elevated\"]"), t.elevatedButtonTheme);
    s += button(QStringLiteral("QPushButton[variant=\"filled\"]"), t.filledButtonTheme);
    s += button(QStringLiteral("QPushButton[variant=\"text\"]"), t.textButtonTheme);
    s += rule(QStringLiteral("QToolButton"),
              {QStringLiteral("background-color: transparent; border: none;"),
               QStringLiteral("border-radius: %1;").arg(px(t.textButtonTheme.radius)), QStringLiteral("padding: 6px;"),
               QStringLiteral("color: %1;").arg(css(t.textButtonTheme.foregroundColor))});
    // The base is fully transparent, so overlay() returns the text colour at 8 percent alpha and
    // the tint works on whatever lies behind the button.
    s += rule(QStringLiteral("QToolButton:hover"),
              {QStringLiteral("background-color: %1;").arg(css(AppStyleSheet::overlay(QColor(0, 0, 0, 0), p.text, 0.08)))});

    // Inputs: the border is part of the padding the decoration asks for.
    const QString inputs = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    // Rounded first, so that the padding below is reduced by the width really drawn. With a
    // content padding of 12 by 16 and a border of 1 the sheet says 11px 15px, and the text sits
    // where the theme puts it.
    const qreal bw = std::round(in.borderWidth);
    s += rule(inputs, {QStringLiteral("background-color: %1;").arg(css(in.fillColor)),
                       QStringLiteral("color: %1;").arg(css(p.text)),
                       QStringLiteral("border: %1 solid %2;").arg(px(bw), css(in.borderColor)),
                       QStringLiteral("border-radius: %1;").arg(px(in.borderRadius)),
                       QStringLiteral("padding: %1 %2;").arg(px(in.contentPadding.vertical - bw), px(in.contentPadding.horizontal - bw)),
                       QStringLiteral("selection-background-color: %1;").arg(css(AppColors::primary)),
                       QStringLiteral("selection-color: %1;").arg(css(AppColors::white)),
                       font(t.textTheme.bodyMedium)});
    // Focus changes the border's colour but not its width, so the field's content does not shift.
    s += rule(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus"),
              {QStringLiteral("border-color: %1;").arg(css(in.focusedBorderColor))});
    s += rule(QStringLiteral("QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled"),
              {QStringLiteral("border-color: %1;").arg(css(in.borderColor)), QStringLiteral("color: %1;").arg(css(AppColors::muted))});
    // Kept after the focus and disabled rules. An attribute weighs as much as a pseudo-state, so
    // being last is what keeps the error border on a field that is focused or disabled.
    s += rule(QStringLiteral("QLineEdit[error=\"true\"], QTextEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], "
                             "QAbstractSpinBox[error=\"true\"], QComboBox[error=\"true\"]"),
              {QStringLiteral("border-color: %1;").arg(css(in.errorBorderColor))});
    // The drop-down list is by default a QListView and so also matches the list rule further down.
    // Two type names outweigh one, so the menu colours and border here win in spite of the order,
    // while the text colour and corner radius come from that later rule.
    s += rule(QStringLiteral("QComboBox QAbstractItemView"),
              {QStringLiteral("background-color: %1;").arg(css(menu.color)),
               QStringLiteral("border: %1 solid %2;").arg(px(menu.side.width), css(menu.side.color)),
               QStringLiteral("selection-background-color: %1;").arg(css(AppColors::primaryTint)),
               QStringLiteral("selection-color: %1;").arg(css(AppColors::primaryDeep)), QStringLiteral("outline: none;")});

    // App bar.
    const auto &bar = t.appBarTheme;
    // The bottom line is declared after border: none, which would otherwise clear it.
    s += rule(QStringLiteral("QToolBar"), {QStringLiteral("background-color: %1;").arg(css(bar.backgroundColor)),
                                           QStringLiteral("border: none;"),
                                           QStringLiteral("border-bottom: %1 solid %2;").arg(px(bar.bottomBorder.width), css(bar.bottomBorder.color)),
                                           QStringLiteral("spacing: 4px; padding: 4px 8px;")});
    // Applies to labels inside a tool bar whose title property is true; other labels there keep
    // their normal look.
    s += rule(QStringLiteral("QToolBar QLabel[title=\"true\"]"),
              {QStringLiteral("color: %1;").arg(css(bar.foregroundColor)), font(bar.titleTextStyle)});

    // Popup menu.
    s += rule(QStringLiteral("QMenu"), {QStringLiteral("background-color: %1;").arg(css(menu.color)),
                                        QStringLiteral("border: %1 solid %2;").arg(px(menu.side.width), css(menu.side.color)),
                                        QStringLiteral("border-radius: %1;").arg(px(menu.radius)),
                                        QStringLiteral("padding: 6px 0px;"), QStringLiteral("color: %1;").arg(css(menu.textStyle.color)),
                                        font(menu.textStyle)});
    s += rule(QStringLiteral("QMenu::item"), {QStringLiteral("padding: 8px 16px; background-color: transparent;")});
    // Qt reports the item under the pointer or the keyboard cursor as selected, so this one rule
    // serves as the hover look.
    s += rule(QStringLiteral("QMenu::item:selected"),
              {QStringLiteral("background-color: %1;").arg(css(AppStyleSheet::overlay(menu.color, p.text, 0.08)))});
    s += rule(QStringLiteral("QMenu::item:disabled"), {QStringLiteral("color: %1;").arg(css(AppColors::muted))});
    s += rule(QStringLiteral("QMenu::separator"),
              {QStringLiteral("height: 1px; margin: 4px 0px;"), QStringLiteral("background-color: %1;").arg(css(t.dividerTheme.color))});

    // Tab bar: the indicator is a line under the selected label.
    s += rule(QStringLiteral("QTabWidget::pane"),
              {QStringLiteral("border: none; border-top: 1px solid %1;").arg(css(tabs.dividerColor))});
    // Switches off the base line that the tab bar draws itself; the divider is the top border of
    // the pane above.
    s += rule(QStringLiteral("QTabBar"), {QStringLiteral("qproperty-drawBase: 0;")});
    // The transparent bottom border reserves the 2 pixels that the selected tab fills with the
    // indicator colour, so labels do not jump when the selection moves.
    s += rule(QStringLiteral("QTabBar::tab"), {QStringLiteral("background-color: transparent;"),
                                               QStringLiteral("color: %1;").arg(css(tabs.unselectedLabelColor)),
                                               QStringLiteral("padding: 10px 16px;"),
                                               QStringLiteral("border: none; border-bottom: 2px solid transparent;"),
                                               font(tabs.unselectedLabelStyle)});
    s += rule(QStringLiteral("QTabBar::tab:selected"),
              {QStringLiteral("color: %1;").arg(css(tabs.labelColor)),
               QStringLiteral("border-bottom: 2px solid %1;").arg(css(tabs.indicatorColor)), font(tabs.labelStyle)});

    // Lists and tables: list-tile text, a tinted selection.
    const auto &tile = t.listTileTheme;
    // The alternate colour shows only in views that turn on alternating rows.
    s += rule(QStringLiteral("QListView, QTreeView, QTableView"),
              {QStringLiteral("background-color: %1;").arg(css(t.cardColor)),
               QStringLiteral("color: %1;").arg(css(tile.textColor)),
               QStringLiteral("border: 1px solid %1;").arg(css(p.border)), QStringLiteral("border-radius: 10px;"),
               QStringLiteral("outline: none;"),
               QStringLiteral("selection-background-color: %1;").arg(css(AppColors::primaryTint)),
               QStringLiteral("selection-color: %1;").arg(css(AppColors::primaryDeep)),
               QStringLiteral("alternate-background-color: %1;").arg(css(p.sunken))});
    // The colour is declared separately because font() leaves it out. For a Tajawal style, weight
    // 600 has no file of its own, so the nearest heavier registered face, 700, is written.
    s += rule(QStringLiteral("QHeaderView::section"),
              {QStringLiteral("background-color: %1;").arg(css(p.sunken)), QStringLiteral("color: %1;").arg(css(AppColors::muted)),
               QStringLiteral("border: none; border-bottom: 1px solid %1;").arg(css(p.border)), QStringLiteral("padding: 6px 8px;"),
               font(t.textTheme.labelMedium.withColor(AppColors::muted).withWeight(600))});

    // Check boxes and radio buttons: the indicators come from the application style.
    s += rule(QStringLiteral("QCheckBox, QRadioButton"), {QStringLiteral("color: %1; spacing: 8px;").arg(css(p.text))});

    // Progress: a 4-pixel track with the primary bar.
    const auto &prog = t.progressIndicatorTheme;
    // Equal minimum and maximum heights pin the bar to the track height; a single arg() fills both
    // places. The transparent text colour hides the percentage, which would not fit.
    s += rule(QStringLiteral("QProgressBar"), {QStringLiteral("background-color: %1;").arg(css(prog.linearTrackColor)),
                                               QStringLiteral("border: none; border-radius: 2px;"),
                                               QStringLiteral("min-height: %1; max-height: %1;").arg(px(prog.linearMinHeight)),
                                               QStringLiteral("color: transparent;")});
    s += rule(QStringLiteral("QProgressBar::chunk"),
              {QStringLiteral("background-color: %1; border-radius: 2px;").arg(css(prog.color))});

    // Shares the snack bar's background; the white text is fixed, so that background has to stay
    // dark in each theme.
    s += rule(QStringLiteral("QToolTip"), {QStringLiteral("background-color: %1;").arg(css(t.snackBarTheme.backgroundColor)),
                                           QStringLiteral("color: %1;").arg(css(AppColors::white)),
                                           QStringLiteral("border: none; padding: 6px 10px;"),
                                           font(t.textTheme.bodySmall.withColor(AppColors::white))});

    s += rule(QStringLiteral("QScrollBar:vertical"), {QStringLiteral("background: transparent; width: 10px; margin: 0px;")});
    s += rule(QStringLiteral("QScrollBar:horizontal"), {QStringLiteral("background: transparent; height: 10px; margin: 0px;")});
    // The margin of 2 on both sides leaves a 6-pixel handle in the 10-pixel bar.
    s += rule(QStringLiteral("QScrollBar::handle"),
              {QStringLiteral("background-color: %1; border-radius: 4px; margin: 2px;").arg(css(p.border))});
    // The minimum length keeps the handle large enough to grab when the content is very long.
    s += rule(QStringLiteral("QScrollBar::handle:vertical"), {QStringLiteral("min-height: 24px;")});
    s += rule(QStringLiteral("QScrollBar::handle:horizontal"), {QStringLiteral("min-width: 24px;")});
    // Zero size removes the arrow buttons, and the empty background keeps the page areas from
    // being painted with a pattern.
    s += rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"),
              {QStringLiteral("background: none; border: none; width: 0px; height: 0px;")});

    // Plain frames are untouched; a frame opts in by setting its card property to true.
    s += rule(QStringLiteral("QFrame[card=\"true\"]"),
              {QStringLiteral("background-color: %1;").arg(css(t.cardTheme.color)),
               QStringLiteral("border: %1 solid %2;").arg(px(t.cardTheme.side.width), css(t.cardTheme.side.color)),
               QStringLiteral("border-radius: %1;").arg(px(t.cardTheme.radius))});
    // The line is the frame's background, held to the divider thickness by equal minimum and
    // maximum heights. Only the height is fixed, so this suits horizontal dividers.
    s += rule(QStringLiteral("QFrame[divider=\"true\"]"),
              {QStringLiteral("background-color: %1; border: none;").arg(css(t.dividerTheme.color)),
               QStringLiteral("min-height: %1; max-height: %1;").arg(px(t.dividerTheme.thickness))});
    s += rule(QStringLiteral("QSplitter::handle"), {QStringLiteral("background-color: %1;").arg(css(p.border))});
    s += rule(QStringLiteral("QStatusBar"), {QStringLiteral("background-color: %1; color: %2;").arg(css(p.surface), css(AppColors::muted)),
                                             QStringLiteral("border-top: 1px solid %1;").arg(css(p.border))});
    return s;
}

} // namespace velmora
