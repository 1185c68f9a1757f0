#pragma once

#include "core/theme/design_constants.h"
#include "core/theme/theme_data.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>

#include <functional>

class QPainter;
class QFontMetricsF;
class QWidget;

// What the controls of the kit share: the theme of their place, their fonts and their painting
// helpers. Each control takes its colours from the theme's kit colours.
namespace velmora::kit {

// An opaque colour from 0xRRGGBB.
inline QColor rgb(quint32 value)
{
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}
// The colour at an opacity of `opacity` (0 to 1), whatever its alpha was.
QColor withOpacity(QColor color, qreal opacity);
// The colour with its alpha multiplied by `factor`.
QColor faded(QColor color, qreal factor);

bool isDark(const QWidget *widget);
// The colours of the kit in the theme of the widget's place.
KitColors colors(const QWidget *widget);
inline QColor pick(const QWidget *widget, const QColor &light, const QColor &dark)
{
    return isDark(widget) ? dark : light;
}

// A style in the kit's typeface, or with `mono` in the figures' typeface.
TextStyle textStyle(qreal size, int weight, qreal height, const QColor &color, qreal letterSpacing = 0, bool mono = false);
QFont fontOf(const TextStyle &style);
// A style sheet fragment that sets the style's font and colour.
QString cssFont(const TextStyle &style);
QString css(const QColor &color);

// Where the baseline of a line `lineHeight` tall sits below its top: the extra leading is shared
// above and below the glyphs in the proportion of the font's ascent and descent.
qreal baselineIn(const QFontMetricsF &metrics, qreal lineHeight);

// QPainter::drawText as the kit's text control lays a line out, in `direction` (the painted widget's,
// or the item view option's): right to left, figures, amounts, phone numbers, codes and e-mail
// addresses keep the order they are written in (BidiText::forRightToLeft). Painted rows and cards
// draw their texts through this.
void drawText(QPainter &painter, const QRectF &box, int flags, const QString &text, Qt::LayoutDirection direction,
              QRectF *bounding = nullptr);

// A text of several lines painted inside a box, as VText lays them out: wrapped at word
// boundaries, at most `maxLines` lines (0: as many as the box holds) and never below the box's
// bottom, the last one shown ending in an ellipsis when the text goes on. Returns the height drawn.
qreal drawTextLines(QPainter &painter, const QRectF &box, const QString &text, int maxLines, Qt::Alignment alignment,
                    Qt::LayoutDirection direction);

// Repaints the widget, and calls `restyle` first, now and whenever the theme changes.
void followTheme(QWidget *widget, std::function<void()> restyle = {});

// A 1.5-pixel outline of 4-pixel dashes with 4-pixel gaps along the rounded rectangle inset half a
// pixel into `box`; the dashes follow the corners.
void strokeDashedOutline(QPainter &painter, const QRectF &box, qreal radius, const QColor &color);

// The shadow of `shape` (in the coordinates of the returned image, shifted by `origin`): a blurred,
// offset copy in the shadow's colour. `origin` gives where the image's top-left goes.
QImage shadowImage(const QPainterPath &shape, const BoxShadow &shadow, QPointF *origin);

// A point on the colour line from `a` to `b`.
QColor lerp(const QColor &a, const QColor &b, qreal t);

} // namespace velmora::kit
