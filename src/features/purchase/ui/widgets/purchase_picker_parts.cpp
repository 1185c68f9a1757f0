/*
 * Paints a letter centred on a filled circle of fixed size.
 */
#include "features/purchase/ui/widgets/purchase_picker_parts.h"

#include <QPainter>

namespace velmora {

LetterBadge::LetterBadge(QString letter, QColor fill, QColor ink, QFont font, int size, QWidget *parent)
    : QWidget(parent), _letter(std::move(letter)), _fill(std::move(fill)), _ink(std::move(ink)), _font(std::move(font))
{
    setFixedSize(size, size);
}

void LetterBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // No pen while the circle is drawn, so it gets no outline; the letter then needs the ink pen.
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawEllipse(rect());
    p.setFont(_font);
    p.setPen(_ink);
    p.drawText(rect(), Qt::AlignCenter, _letter);
}

} // namespace velmora
