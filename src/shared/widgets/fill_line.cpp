/*
 * Colours a widget through its palette and builds fixed-thickness lines on top of that.
 */
#include "shared/widgets/fill_line.h"

#include <QPalette>
#include <QWidget>

namespace velmora {

void fillWith(QWidget *widget, const QColor &color)
{
    // A plain child widget does not paint its Window colour unless this is on.
    widget->setAutoFillBackground(true);
    // Edits a copy of the current palette, so the widget's other colour roles are kept.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QWidget *fillLine(QWidget *parent, const QColor &color, Qt::Orientation orientation, int thickness)
{
    auto *line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(thickness);
    else
        line->setFixedWidth(thickness);
    fillWith(line, color);
    return line;
}

} // namespace velmora
