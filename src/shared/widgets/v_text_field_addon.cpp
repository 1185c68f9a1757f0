/*
 * Draws a short text on a rounded, paper-coloured tag of fixed size policy. Measuring and painting
 * share one text style and the same paddings, so a change to one must reach the other or the text
 * is cut short.
 */
#include "shared/widgets/v_text_field_addon.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {
constexpr qreal kPadH = 8, kPadV = 3, kMargin = 6, kRadius = 6;

TextStyle addonStyle()
{
    return kit::textStyle(11, 400, 1.5, AppTheme::shared(Brightness::light).kit.muted);
}
} // namespace

VTextFieldAddon::VTextFieldAddon(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::followTheme(this);
}

void VTextFieldAddon::setText(const QString &text)
{
    _text = text;
    // The size hint depends on the text, so the layout has to ask again; update() alone would
    // repaint at the old width.
    updateGeometry();
    update();
}

QSize VTextFieldAddon::sizeHint() const
{
    const TextStyle s = addonStyle();
    // Padding and outer margin count on both sides: a text 50 wide asks for 50 + 16 + 12 = 78.
    // Rounding up keeps a lost fraction from eliding the text in paintEvent.
    const qreal w = QFontMetricsF(kit::fontOf(s)).horizontalAdvance(_text);
    return QSize(int(std::ceil(w + 2 * kPadH + 2 * kMargin)), int(std::ceil(s.lineHeight() + 2 * kPadV)));
}

void VTextFieldAddon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle s = addonStyle();
    const QRectF box = QRectF(rect()).adjusted(kMargin, 0, -kMargin, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::colors(this).paper);
    p.drawRoundedRect(box, kRadius, kRadius);
    const QFont font = kit::fontOf(s);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(s.color);
    const qreal top = box.center().y() - s.lineHeight() / 2;
    // A domain reads left to right in either layout.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QPointF(box.left() + kPadH, top + kit::baselineIn(fm, s.lineHeight())),
               fm.elidedText(_text, Qt::ElideRight, box.width() - 2 * kPadH));
}

} // namespace velmora
