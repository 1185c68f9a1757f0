#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace velmora {

// The ambient icon colour: what an icon without a colour of its own is drawn in. A container (a
// button, a tile) sets it for everything inside it; a toolbar gives the app bar's icon colour; the
// applied theme sets the application's.
class IconTheme {
public:
    static void set(QWidget *container, const QColor &color);
    static void clear(QWidget *container);
    // The nearest container's colour (a toolbar counts as one), else the application's, else none.
    static std::optional<QColor> of(const QWidget *widget);

    static void setApplicationColor(const QColor &color);
    // What icons inside any QToolBar are drawn in.
    static void setToolBarColor(const QColor &color);
    static void clearApplicationColor();
};

} // namespace velmora
