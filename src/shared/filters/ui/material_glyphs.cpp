/*
 * Draws single characters of the icon font in three forms: straight onto a painter, as a QIcon,
 * and as a small widget. The icon and the widget both end in paintMaterialGlyph, which takes its
 * font from materialIconFont, so sizing and centring are decided in one place.
 */
#include "shared/filters/ui/material_glyphs.h"

#include "core/theme/app_fonts.h"

#include <QGuiApplication>
#include <QPainter>

namespace velmora {

QFont materialIconFont(qreal pixelSize)
{
    AppFonts::ensureRegistered();
    QFont font(QStringLiteral("Material Icons"));
    // Qt accepts only pixel sizes above zero, so a size such as 0.4, which rounds to 0, is raised
    // to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintMaterialGlyph(QPainter &painter, const QRectF &box, QChar glyph, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(materialIconFont(qMin(box.width(), box.height())));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(glyph));
    painter.restore();
}

QIcon materialGlyphIcon(QChar glyph, const QColor &color, int pixelSize)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The buffer is counted in device pixels and the drawing in logical ones: size 20 at ratio 1.5
    // gives 30 by 30 pixels, while the glyph box below stays 20 by 20.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintMaterialGlyph(p, QRectF(0, 0, pixelSize, pixelSize), glyph, color);
    p.end();
    return QIcon(pixmap);
}

MaterialGlyph::MaterialGlyph(QChar glyph, qreal size, QColor color, QWidget *parent)
    : QWidget(parent), _glyph(glyph), _size(size), _color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MaterialGlyph::setGlyph(QChar glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void MaterialGlyph::setColor(QColor color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

QSize MaterialGlyph::sizeHint() const
{
    const int s = qCeil(_size);
    return {s, s};
}

void MaterialGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // An invalid colour, the default, follows the palette, looked up again at each paint.
    const QColor c = _color.isValid() ? _color : palette().color(QPalette::WindowText);
    const qreal s = qMin<qreal>(_size, qMin(width(), height()));
    paintMaterialGlyph(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), _glyph, c);
}

} // namespace velmora
