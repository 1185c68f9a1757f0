#include "shared/filters/ui/status_chip_strip.h"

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
    _line = new QHBoxLayout(_row);
    _line->setContentsMargins(margins);
    _line->setSpacing(8);
    _line->addStretch(1);
    setWidget(_row);
}

void StatusChipStrip::addChip(QWidget *chip)
{
    _line->insertWidget(_line->count() - 1, chip);
}

} // namespace velmora
