#include "shared/widgets/border_line.h"

#include "shared/widgets/v_kit_support.h"

#include <QPalette>
#include <QWidget>

namespace velmora {

QWidget *borderLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    kit::followTheme(line, [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, kit::colors(line).border);
        line->setPalette(palette);
    });
    return line;
}

} // namespace velmora
