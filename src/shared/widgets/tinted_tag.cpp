/*
 * Sizes a tag from its text's font metrics and paints the tint and then the text over it. The font
 * comes from the same style in both places, so the measured width fits what is drawn.
 */
#include "shared/widgets/tinted_tag.h"

#include "core/theme/app_metrics.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

TintedTag::TintedTag(QString text, TintedTagLook look, QWidget *parent) : QWidget(parent), _text(std::move(text)), _look(std::move(look))
{
    // Fixed both ways, so layouts keep the tag at sizeHint() rather than stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TintedTag::sizeHint() const
{
    const QFontMetricsF m(kit::fontOf(_look.style));
    const qreal height = _look.byLineHeight ? _look.style.lineHeight() : m.height();
    // Fractions round up so the text is not cut: an advance of 30.2 with room 12 gives a width of
    // 31 + 12 = 43.
    return QSize(int(std::ceil(m.horizontalAdvance(_text))) + _look.room.width(), int(std::ceil(height)) + _look.room.height());
}

void TintedTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_look.fill);
    p.drawRoundedRect(QRectF(rect()), AppCorner::tag, AppCorner::tag);
    p.setFont(kit::fontOf(_look.style));
    // The tint was drawn without a pen to avoid an outline; text needs one, so the ink is set
    // here.
    p.setPen(_look.ink);
    p.drawText(rect(), Qt::AlignCenter, _text);
}

} // namespace velmora
