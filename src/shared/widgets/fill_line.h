#pragma once

// A widget painted in one flat colour through its palette: the thin lines between rows and
// columns, and the plain tinted bands behind a header.
//
//     column->addWidget(fillLine(body, kit.border));

#include <QColor>
#include <Qt>

class QWidget;

namespace velmora {

// Fills the widget's background with `color`. The colour stays until it is set again: a widget
// that follows the theme sets it again on each change.
void fillWith(QWidget *widget, const QColor &color);

// A line `thickness` pixels high (horizontal) or wide (vertical) in `color`, stretched the other
// way by its layout.
QWidget *fillLine(QWidget *parent, const QColor &color, Qt::Orientation orientation = Qt::Horizontal, int thickness = 1);

} // namespace velmora
