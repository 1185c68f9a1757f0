/*
 * Takes the page's usual scroll area and changes its scroll bar policies and height for a single
 * row.
 */
#include "shared/widgets/sideways_scroll.h"

#include "shared/widgets/v_page_parts.h"

#include <QScrollArea>

namespace velmora {

QScrollArea *sidewaysScroll(QWidget *content, int height, QWidget *parent)
{
    QScrollArea *strip = pageScroll(parent);
    // Sideways only: the content stays one row.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With the height fixed, a vertical bar would only take width from the row.
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(height);
    // The scroll area takes ownership of the content.
    strip->setWidget(content);
    return strip;
}

} // namespace velmora
