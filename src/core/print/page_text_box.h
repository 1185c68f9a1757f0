#pragma once

// One text laid out for a printed page (a PDF or a printer) in a box of a given width, wrapping at
// word boundaries or, for a word too long for the box, anywhere inside it. The alignment is
// absolute: right means right in a left-to-right paragraph too, and left means left in a
// right-to-left one. Parts of the text may carry formats of their own (a grey label before a value).
//
//     const PageTextBox title(name, boldFont, &writer, columnWidth, Qt::AlignRight, Qt::RightToLeft);
//     title.draw(painter, QPointF(x, y), ink);
//     y += title.height();

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QPaintDevice;

namespace velmora {

struct PageTextOptions {
    QList<QTextLayout::FormatRange> formats;
    // Glyphs placed by the font's design metrics rather than the device's hinted ones.
    bool designMetrics = false;
};

class PageTextBox {
public:
    PageTextBox(const QString &text, const QFont &font, QPaintDevice *device, qreal width, Qt::Alignment alignment,
                Qt::LayoutDirection direction, const PageTextOptions &options = {});

    qreal height() const { return _height; }
    // The widest line as set, without the free space of the box.
    qreal naturalWidth() const { return _natural; }

    void draw(QPainter &painter, QPointF topLeft, const QColor &color) const;

private:
    std::unique_ptr<QTextLayout> _layout;
    qreal _height = 0;
    qreal _natural = 0;
};

} // namespace velmora
