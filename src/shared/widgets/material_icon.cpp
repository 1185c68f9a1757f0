/*
 * Turns a code point into a one-character text and draws it with the icon font; toIcon() and the
 * view's paintEvent() both go through paint().
 */
#include "shared/widgets/material_icon.h"

#include "core/theme/app_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace velmora {

QString MaterialIcon::glyph() const
{
    // The code point has no terminating zero after it, so the length 1 must be given.
    return QString::fromUcs4(&_codePoint, 1);
}

QString MaterialIcon::family()
{
    return QStringLiteral("Material Icons");
}

QFont MaterialIcon::font(qreal pixelSize)
{
    AppFonts::ensureRegistered();
    QFont f(family());
    // QFont takes only whole pixel sizes above zero: 19.6 becomes 20, and 0.3 rounds to 0 and is
    // raised to 1.
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    // Never a glyph of another font in place of a missing one.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void MaterialIcon::paint(QPainter &painter, const QRectF &box, MaterialIcon icon, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(box.height()));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, icon.glyph());
    painter.restore();
}

QIcon MaterialIcon::toIcon(const QColor &color, int pixelSize) const
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // A 20 pixel icon at ratio 2 gets 40 by 40 device pixels, while painting below stays in
    // logical units.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(p, QRectF(0, 0, pixelSize, pixelSize), *this, color);
    p.end();
    return QIcon(pixmap);
}

MaterialIconView::MaterialIconView(MaterialIcon icon, qreal size, QColor color, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size), _color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void MaterialIconView::setIcon(MaterialIcon icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    update();
}

void MaterialIconView::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

QSize MaterialIconView::sizeHint() const
{
    // Rounded up so a fractional size is not cut off: 18.5 gives 19.
    const int s = int(std::ceil(_size));
    return {s, s};
}

void MaterialIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor c = _color.isValid() ? _color : palette().color(QPalette::WindowText);
    MaterialIcon::paint(p, QRectF(0, 0, _size, _size), _icon, c);
}

} // namespace velmora
