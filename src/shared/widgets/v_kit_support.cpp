/*
 * Shared helpers for widgets that paint themselves: text in either reading direction, colour
 * arithmetic, theme lookup, fonts and style sheet text, dashed outlines and blurred shadows. The
 * theme lookups start from a widget and return what applies at the time of the call, so callers
 * ask again when they paint or restyle. The text helpers change the painter's layout direction and
 * put it back, and the outline helper saves and restores the whole painter state.
 */
#include "shared/widgets/v_kit_support.h"

#include "core/theme/app_fonts.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>

#include <cmath>
#include <vector>

namespace velmora::kit {

void drawText(QPainter &painter, const QRectF &box, int flags, const QString &text, Qt::LayoutDirection direction,
              QRectF *bounding)
{
    // The force flag turns off just the conversion of the text; the painter still gets the
    // requested direction.
    const bool rtl = direction == Qt::RightToLeft && !(flags & Qt::TextForceLeftToRight);
    // The painter of a widget drawn into another device (a grab, a print) starts left to right.
    const Qt::LayoutDirection kept = painter.layoutDirection();
    painter.setLayoutDirection(direction);
    painter.drawText(box, flags, rtl ? BidiText::forRightToLeft(text) : text, bounding);
    painter.setLayoutDirection(kept);
}

qreal drawTextLines(QPainter &painter, const QRectF &box, const QString &text, int maxLines, Qt::Alignment alignment,
                    Qt::LayoutDirection direction)
{
    const QFontMetricsF fm(painter.font());
    const qreal lineHeight = fm.height();
    // The small allowance keeps a rounding error from losing a line: with lines of 20, a box of
    // 39.995 still holds two.
    int fits = int(std::floor((box.height() + 0.01) / lineHeight));
    // A maxLines of zero or less sets no limit beyond the height of the box.
    if (maxLines > 0)
        fits = std::min(fits, maxLines);
    if (fits <= 0 || text.isEmpty())
        return 0;
    const QString shown = direction == Qt::RightToLeft ? BidiText::forRightToLeft(text) : text;
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(QStyle::visualAlignment(direction, alignment & Qt::AlignHorizontal_Mask));
    // This layout is never drawn. It only finds where the lines break; the painter draws each
    // piece further down.
    QTextLayout layout(shown, painter.font(), painter.device());
    layout.setTextOption(option);
    struct Piece {
        int start, length;
    };
    std::vector<Piece> pieces;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        pieces.push_back({line.textStart(), line.textLength()});
        // Stopping here caps the pieces at the number of lines that fit; any text beyond them
        // shows up in `more`.
        if (int(pieces.size()) == fits)
            break;
    }
    layout.endLayout();
    const qsizetype used = pieces.empty() ? 0 : pieces.back().start + pieces.back().length;
    const bool more = used < shown.size();
    const Qt::LayoutDirection kept = painter.layoutDirection();
    painter.setLayoutDirection(direction);
    qreal y = box.top();
    for (size_t i = 0; i < pieces.size(); ++i) {
        // When text is left over, the last line takes all of the remainder, not just its own
        // piece, so that eliding has something to cut and ends it with an ellipsis. Trimming drops
        // the space left at a break.
        QString part = i + 1 == pieces.size() && more ? shown.mid(pieces[i].start) : shown.mid(pieces[i].start, pieces[i].length);
        part = part.trimmed();
        if (i + 1 == pieces.size() && (more || fm.horizontalAdvance(part) > box.width()))
            part = fm.elidedText(part, Qt::ElideRight, box.width());
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), int(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                         part);
        y += lineHeight;
    }
    painter.setLayoutDirection(kept);
    // The height taken by the drawn lines, which may be less than the box.
    return y - box.top();
}

// Replaces the colour's alpha, whereas faded() multiplies it: on a colour of alpha 0.4, a value of
// 0.5 gives 0.5 here and 0.2 there.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(std::clamp<qreal>(opacity, 0, 1)));
    return color;
}

QColor faded(QColor color, qreal factor)
{
    color.setAlphaF(static_cast<float>(std::clamp<qreal>(color.alphaF() * factor, 0, 1)));
    return color;
}

// Mixes each channel, alpha included, in a straight line from a (t = 0) to b (t = 1). t isn't
// clamped, so keep it within that range.
QColor lerp(const QColor &a, const QColor &b, qreal t)
{
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

bool isDark(const QWidget *widget)
{
    return ResponsiveContext(widget).theme()->isDark();
}

KitColors colors(const QWidget *widget)
{
    return ResponsiveContext(widget).theme()->kit;
}

TextStyle textStyle(qreal size, int weight, qreal height, const QColor &color, qreal letterSpacing, bool mono)
{
    TextStyle s;
    s.fontFamily = mono ? AppFonts::monoFamily : AppFonts::family;
    s.fontSize = size;
    s.fontWeight = weight;
    s.height = height;
    s.color = color;
    s.letterSpacing = letterSpacing;
    return s;
}

QFont fontOf(const TextStyle &style)
{
    // Registering is done once; until then the faces are unknown and fonts would fall back.
    AppFonts::ensureRegistered();
    return style.font();
}

QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    // Alpha is written as 0 to 255, as Qt style sheets take it, not as the 0 to 1 fraction of web
    // CSS.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Covers family, size, weight and colour; line height and letter spacing are not part of the text.
QString cssFont(const TextStyle &style)
{
    const QFont f = fontOf(style);
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3; color: %4;")
        .arg(f.family())
        .arg(QString::number(f.pointSizeF(), 'g', 6))
        .arg(int(f.weight()))
        .arg(css(style.color));
}

qreal baselineIn(const QFontMetricsF &metrics, qreal lineHeight)
{
    const qreal a = metrics.ascent();
    const qreal d = metrics.descent();
    if (a + d <= 0)
        return lineHeight;
    // Shares the spare height between top and bottom in the ratio of ascent to descent. With
    // ascent 15, descent 5 and a line of 24, the baseline is at 15 + 4 × 15 / 20 = 18.
    return a + (lineHeight - (a + d)) * a / (a + d);
}

void followTheme(QWidget *widget, std::function<void()> restyle)
{
    // The callback is tied to the widget's lifetime by whileAlive(), and does nothing itself when
    // restyle is empty.
    ResponsiveContext::watchTheme(widget, whileAlive(widget, [restyle](const ThemeData &) {
        if (restyle)
            restyle();
    }));
}

void strokeDashedOutline(QPainter &painter, const QRectF &box, qreal radius, const QColor &color)
{
    constexpr qreal width = 1.5;
    constexpr qreal dash = 4;
    constexpr qreal gap = 4;
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // The pattern is counted in pen widths.
    pen.setDashPattern({dash / width, gap / width});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

namespace {

// One pass of a box blur of radius r along rows (or, with `vertical`, columns) of an alpha map.
void boxBlur(std::vector<float> &data, int w, int h, int r, bool vertical)
{
    if (r <= 0)
        return;
    const int lines = vertical ? w : h;
    const int length = vertical ? h : w;
    // Results are written back in place, so each line is copied first; otherwise the window would
    // read values already blurred.
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float & { return vertical ? data[size_t(i) * w + l] : data[size_t(l) * w + i]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int add = i + r + 1;
            const int drop = i - r;
            // Slides the window by one instead of summing it again, so the cost doesn't grow with
            // r. For r = 2, going from i to i + 1 adds sample i + 3 and drops i - 2. Samples
            // outside the line count as zero.
            sum += (add < length ? line[add] : 0) - (drop >= 0 ? line[drop] : 0);
        }
    }
}

} // namespace

// Renders the blurred shadow of a shape as an image of its own. `origin`, which may be null,
// receives the place of the image's top left corner in the shape's coordinates, with the shadow's
// offset included.
QImage shadowImage(const QPainterPath &shape, const BoxShadow &shadow, QPointF *origin)
{
    // The blur radius of a box shadow spreads as a Gaussian of this sigma.
    const qreal sigma = shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0;
    // Room for the blur to fade out on each side. A blur radius of 10 gives a sigma of about 6.27
    // and a margin of 19 + 1 = 20.
    const int margin = int(std::ceil(sigma * 3)) + 1;
    const QRectF bounds = shape.boundingRect().adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius,
                                                        shadow.spreadRadius);
    const QPointF topLeft = bounds.topLeft() + shadow.offset - QPointF(margin, margin);
    const QSize size(int(std::ceil(bounds.width())) + 2 * margin, int(std::ceil(bounds.height())) + 2 * margin);
    if (origin)
        *origin = topLeft;
    // Only the mask's alpha is read: any opaque colour does.
    QColor solid = shadow.color;
    solid.setAlpha(255);
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The offset cancels out here: the grown bounds land at (margin, margin) whatever it is,
        // and only `origin` carries it.
        p.translate(-topLeft + shadow.offset);
        if (shadow.spreadRadius > 0) {
            QPainterPathStroker grow;
            // A stroke lies half on each side of the outline, so twice the spread reaches out by
            // exactly the spread.
            grow.setWidth(2 * shadow.spreadRadius);
            p.fillPath(shape.united(grow.createStroke(shape)), solid);
        } else {
            p.fillPath(shape, solid);
        }
    }
    const int w = size.width(), h = size.height();
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(row[x]) / 255.0f;
    }
    if (sigma > 0) {
        // Three box passes come close to a Gaussian of the same sigma.
        const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(alpha, w, h, r, false);
            boxBlur(alpha, w, h, r, true);
        }
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.color;
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The shadow colour's own alpha comes in only here, since the mask was drawn opaque.
            // The clamp catches drift from the running sums.
            const float a = std::clamp(alpha[size_t(y) * w + x], 0.0f, 1.0f) * c.alphaF();
            row[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), int(std::lround(a * 255))));
        }
    }
    return out;
}

} // namespace velmora::kit
