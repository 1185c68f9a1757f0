/*
 * Builds a transparent scroll area around one resizable row whose last item is a stretch, which
 * keeps the chips packed at the start.
 */
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/layouts/box_layout.h"

#include <QHBoxLayout>

namespace velmora {

StatusChipStrip::StatusChipStrip(const QString &objectName, int height, QMargins margins, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(height);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _row = new QWidget(this);
    _row->setObjectName(objectName);
    _line = rowIn(_row, margins, 8);
    _line->addStretch(1);
    setWidget(_row);
}

void StatusChipStrip::addChip(QWidget *chip)
{
    // Inserts just before the trailing stretch: with two chips in place count() is 3, so the third
    // goes in at index 2.
    _line->insertWidget(_line->count() - 1, chip);
}

} // namespace velmora
