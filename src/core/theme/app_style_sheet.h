#pragma once

#include "core/theme/theme_data.h"

#include <QFont>
#include <QPalette>
#include <QString>

namespace velmora {

// What the widget layer needs to dress the stock Qt controls in a theme: the palette, the default
// font and a style sheet made from the component themes.
//
// Style-sheet hooks for plain Qt controls:
//   QPushButton: the outlined button; property variant = "elevated" | "filled" | "text" picks the
//     other three.
//   QLineEdit, QTextEdit, QPlainTextEdit, spin boxes, QComboBox: the input decoration; property
//     error = true draws the error border.
//   QToolBar: the app bar.  QMenu: the popup menu.  QTabBar: the tab bar.  QToolTip: dark bubble.
//   QFrame with property card = true: a card; with property divider = true: a divider line.
class AppStyleSheet {
public:
    static QString build(const ThemeData &theme);
    static QPalette palette(const ThemeData &theme);
    // Body medium: what every control without a style of its own is written in.
    static QFont defaultFont(const ThemeData &theme);

    // Colour `over` laid over `base` with the given opacity (hover and pressed overlays).
    static QColor overlay(const QColor &base, const QColor &over, qreal opacity);
};

} // namespace velmora
