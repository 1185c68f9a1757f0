/*
 * Sizes, centres and paints the dialog's card; the barrier, the fade and the opening come from
 * VModalLayer.
 */
#include "shared/widgets/v_dialog.h"

#include "shared/extensions/responsive_context.h"

#include <QPainter>

namespace velmora {

VDialog::VDialog(QWidget *content, const VDialogOptions &options)
    : VModalLayer(content, styleOf(options, 150, 150)), _options(options)
{
}

VDialog *VDialog::open(QWidget *context, QWidget *content, const VDialogOptions &options)
{
    return opened(new VDialog(content, options), context);
}

QRect VDialog::contentGeometry(const QRect &area, qreal) const
{
    const QRect room = area.marginsRemoved(_options.insets);
    QWidget *c = content();
    const int most = std::max(0, std::min(room.width(), int(_options.maxWidth)));
    // The lower bound is itself capped at most, because std::clamp needs low <= high: with room
    // for 200 and a minWidth of 280, the width is 200.
    int w = _options.stretch ? most : std::clamp(c->sizeHint().width(), std::min(int(_options.minWidth), most), most);
    int h = c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
    h = std::min(std::max(h, c->minimumSizeHint().height()), std::max(0, room.height()));
    // QRect::center() rounds down for even sizes, hence the + 1: in a 100-wide area starting at 0,
    // a width of 40 gives 49 - 20 + 1 = 30.
    return QRect(area.center().x() - w / 2 + 1, area.center().y() - h / 2 + 1, w, h);
}

void VDialog::paintSurface(QPainter &p, const QRect &contentRect)
{
    const QColor fill = _options.background.value_or(ResponsiveContext(this).theme()->dialogTheme.backgroundColor);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(contentRect), _options.radius, _options.radius);
}

} // namespace velmora
