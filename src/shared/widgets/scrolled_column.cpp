/*
 * Nests a scroll area in the owner's layout and a body widget in the scroll area, then hands back
 * the body and its column for the caller to fill. The outer layout has no margins, so the given
 * ones scroll with the content.
 */
#include "shared/widgets/scrolled_column.h"

#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_page_parts.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

ScrolledColumn scrolledColumn(QWidget *owner, QMargins margins, int spacing)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = pageScroll(owner);
    ScrolledColumn parts;
    parts.body = new QWidget(scroll);
    parts.column = columnIn(parts.body, margins, spacing);
    scroll->setWidget(parts.body);
    outer->addWidget(scroll);
    return parts;
}

} // namespace velmora
