/*
 * Makes a line filled with the theme's border colour and registers a callback that fills it again
 * from the current theme.
 */
#include "shared/widgets/border_line.h"

#include "shared/widgets/fill_line.h"
#include "shared/widgets/v_kit_support.h"

#include <QWidget>

namespace velmora {

QWidget *borderLine(QWidget *parent)
{
    QWidget *line = fillLine(parent, kit::colors(parent).border);
    kit::followTheme(line, [line] { fillWith(line, kit::colors(line).border); });
    return line;
}

} // namespace velmora
