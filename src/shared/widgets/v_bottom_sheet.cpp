/*
 * Places and paints a modal sheet that slides up from the window's bottom edge. sheetGeometry()
 * works out the whole surface, contentGeometry() takes the handle's strip off its top, and
 * paintSurface() adds the strip back to find the surface again, so the three must use the same
 * handle height.
 */
#include "shared/widgets/v_bottom_sheet.h"
#include "core/theme/app_metrics.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {

VBottomSheet::VBottomSheet(QWidget *content, const VBottomSheetOptions &options)
    : VModalLayer(content, styleOf(options, 250, 200)), _options(options)
{
}

VBottomSheet *VBottomSheet::open(QWidget *context, QWidget *content, const VBottomSheetOptions &options)
{
    return opened(new VBottomSheet(content, options), context);
}

QRect VBottomSheet::sheetGeometry(const QRect &area, qreal t) const
{
    const int w = std::min(area.width(), int(_options.maxWidth));
    const int handle = _options.dragHandle ? handleHeight : 0;
    const int most = int(area.height() * _options.maxHeightFactor);
    int h = 0;
    if (_options.heightFactor) {
        h = int(std::round(area.height() * *_options.heightFactor));
    } else {
        QWidget *c = content();
        // The content is measured at the sheet's final width. The handle is added only here, since
        // a height from heightFactor already includes it.
        h = (c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height()) + handle;
    }
    h = std::min(h, most);
    const int x = area.left() + (area.width() - w) / 2;
    // Only the position follows t, not the height: the sheet hangs below the window until t is 1.
    // In an area 800 high starting at 0, with h = 400 and t = 0.5, y is 799 + 1 - 200 = 600.
    const int y = area.bottom() + 1 - int(std::round(h * t));
    return QRect(x, y, w, h);
}

QRect VBottomSheet::contentGeometry(const QRect &area, qreal t) const
{
    const int handle = _options.dragHandle ? handleHeight : 0;
    return sheetGeometry(area, t).adjusted(0, handle, 0, 0);
}

void VBottomSheet::paintSurface(QPainter &p, const QRect &contentRect)
{
    const auto theme = ResponsiveContext(this).theme();
    const QColor fill = _options.background.value_or(theme->bottomSheetTheme.backgroundColor);
    const int handle = _options.dragHandle ? handleHeight : 0;
    const QRectF sheet = QRectF(contentRect).adjusted(0, -handle, 0, 0);
    const qreal r = theme->bottomSheetTheme.topRadius;
    const BorderRadius corners{r, r, 0, 0};
    p.setPen(Qt::NoPen);
    p.fillPath(corners.toPath(sheet), fill);
    if (handle > 0) {
        const QRectF grip(sheet.center().x() - 16, sheet.top() + 12, 32, 4);
        p.setBrush(kit::withOpacity(theme->colorScheme.onSurfaceVariant, 0.4));
        p.drawRoundedRect(grip, AppCorner::grip, AppCorner::grip);
    }
}

} // namespace velmora
