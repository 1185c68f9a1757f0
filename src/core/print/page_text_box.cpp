/*
 * Lays a text out line by line in the constructor and keeps the total height and the widest line,
 * so that draw only paints a finished layout.
 */
#include "core/print/page_text_box.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace velmora {

// Newlines become line separators because QTextLayout handles a single paragraph and breaks at
// U+2028, not at "\n".
PageTextBox::PageTextBox(const QString &text, const QFont &font, QPaintDevice *device, qreal width, Qt::Alignment alignment,
                         Qt::LayoutDirection direction, const PageTextOptions &options)
    : _layout(std::make_unique<QTextLayout>(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font, device))
{
    QTextOption option;
    option.setAlignment(alignment | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (options.designMetrics)
        option.setUseDesignMetrics(true);
    _layout->setTextOption(option);
    if (!options.formats.isEmpty())
        _layout->setFormats(options.formats);
    _layout->setCacheEnabled(true);
    _layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        // The line has a height only once setLineWidth has filled it. Two lines of height 14 are
        // placed at 0 and 14 and leave y at 28.
        y += line.height();
        _natural = std::max(_natural, line.naturalTextWidth());
    }
    _layout->endLayout();
    _height = y;
}

void PageTextBox::draw(QPainter &painter, QPointF topLeft, const QColor &color) const
{
    painter.setPen(color);
    _layout->draw(&painter, topLeft);
}

} // namespace velmora
