/*
 * Builds the divider as a plain child widget coloured through its palette, so it needs no painting
 * code of its own.
 */
#include "shared/widgets/rule_line.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace velmora {

QWidget *ruleLine(QWidget *parent, const QColor &colour)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // A child widget leaves its background unpainted by default; without this the Window colour
    // set below would not show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, colour);
    line->setPalette(pal);
    return line;
}

} // namespace velmora
