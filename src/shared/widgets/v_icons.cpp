/*
 * Holds the kit's line icons as vector drawings and paints them at a requested size. One macro
 * list of ids feeds the enum, the names and the full list, while drawing() turns an id into an
 * outline path and a solid path on a 24-unit grid. VIconPainter::paint() scales those paths into a
 * box, rebuilding them at each call. VIcon wraps that in a widget that resolves its colour when it
 * paints, so a change in the ambient colour needs just a repaint.
 */
#include "shared/widgets/v_icons.h"

#include "core/theme/app_theme.h"
#include "core/theme/ui/icon_theme.h"

#include <QEvent>
#include <QPainter>

#include <array>
#include <cmath>

namespace velmora {

namespace {

// Expanded from the same list as the enum, so index() is a valid subscript here and the order
// matches all(). A new id joins these by itself, but needs its own case in drawing().
const char *const kNames[] = {
#define VELMORA_V_ICON_NAME(name) #name,
    VELMORA_V_ICON_IDS(VELMORA_V_ICON_NAME)
#undef VELMORA_V_ICON_NAME
};

// Path data in grid units: upper-case commands take absolute points, lower-case ones offsets from
// the current point.
class Figure {
public:
    // Keeps a reference, so the path must outlive the figure. Calls return the figure itself and
    // can be chained, each going on from where the last one ended.
    explicit Figure(QPainterPath &path) : _p(path) {}

    Figure &M(qreal x, qreal y) { return _do([&] { _p.moveTo(x, y); }); }
    Figure &L(qreal x, qreal y) { return _do([&] { _p.lineTo(x, y); }); }
    Figure &l(qreal dx, qreal dy) { return L(_p.currentPosition().x() + dx, _p.currentPosition().y() + dy); }
    Figure &C(qreal x1, qreal y1, qreal x2, qreal y2, qreal x, qreal y)
    {
        return _do([&] { _p.cubicTo(x1, y1, x2, y2, x, y); });
    }
    Figure &c(qreal dx1, qreal dy1, qreal dx2, qreal dy2, qreal dx, qreal dy)
    {
        // All three offsets count from this starting point, not from one another. From (6, 2),
        // c(-1.1, 0, -2, 0.9, -2, 2) has its controls at (4.9, 2) and (4, 2.9) and ends at (4, 4).
        const QPointF o = _p.currentPosition();
        return C(o.x() + dx1, o.y() + dy1, o.x() + dx2, o.y() + dy2, o.x() + dx, o.y() + dy);
    }
    Figure &Z() { return _do([&] { _p.closeSubpath(); }); }

    // A circle: the oval inscribed in the square of side 2r centred on the point.
    Figure &circle(qreal cx, qreal cy, qreal r) { return _do([&] { _p.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r)); }); }
    Figure &roundRect(qreal x1, qreal y1, qreal x2, qreal y2, qreal r)
    {
        return _do([&] { _p.addRoundedRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), r, r); });
    }
    // An arc from (x1, y) to (x2, y) bulging upwards, about the centre (midpoint, cy) below it.
    Figure &arcAbout(qreal x1, qreal x2, qreal y, qreal cy)
    {
        // Needs x1 < x2 and cy greater than y. The radius is the distance from the centre to
        // either end, and theta is the angle of that radius above the horizontal. For arcAbout(5,
        // 19, 12.55, 21), half is 7, the radius about 10.97 and theta about 50.4 degrees.
        const qreal half = (x2 - x1) / 2;
        const qreal cx = x1 + half;
        const qreal r = std::hypot(half, cy - y);
        const qreal theta = std::acos(half / r) * 180.0 / M_PI;
        return _do([&] {
            _p.moveTo(x1, y);
            // Qt counts angles counter-clockwise from three o'clock, so the left end lies at 180 -
            // theta and the negative sweep runs clockwise over the top. In the example above it
            // starts near 129.6 and sweeps about -79.3 degrees.
            _p.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 180 - theta, -(180 - 2 * theta));
        });
    }

private:
    template <typename F> Figure &_do(F f)
    {
        f();
        return *this;
    }
    QPainterPath &_p;
};

// A cubic Bézier curve with its ends at p0 and p3 and its controls at p1 and p2.
struct Cubic {
    QPointF p0, p1, p2, p3;

    // The part of the curve between the parameters t0 and t1.
    Cubic part(qreal t0, qreal t1) const
    {
        auto at = [this](qreal t) {
            const qreal u = 1 - t;
            return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        };
        auto tangent = [this](qreal t) {
            const qreal u = 1 - t;
            return 3 * u * u * (p1 - p0) + 6 * u * t * (p2 - p1) + 3 * t * t * (p3 - p2);
        };
        // A cubic's control point lies a third of the end tangent away from that end, and the
        // tangent shrinks with the parameter span. For the first almond quarter cut to 0..0.42, k
        // is 0.14 and the tangent at 0 is (7.5, -13.5), which puts the first control at (2.05,
        // 10.11).
        const qreal k = (t1 - t0) / 3;
        const QPointF a = at(t0), b = at(t1);
        return {a, a + k * tangent(t0), b - k * tangent(t1), b};
    }
    // p0 is not added: the path must already stand there, or the curve would start from the wrong
    // point.
    void continueOn(QPainterPath &path) const { path.cubicTo(p1, p2, p3); }
};

// The almond of the eye, as four quarter curves clockwise from the left corner.
const std::array<Cubic, 4> kAlmond = {{
    {{1, 12}, {3.5, 7.5}, {7.5, 5}, {12, 5}},
    {{12, 5}, {16.5, 5}, {20.5, 7.5}, {23, 12}},
    {{23, 12}, {20.5, 16.5}, {16.5, 19}, {12, 19}},
    {{12, 19}, {7.5, 19}, {3.5, 16.5}, {1, 12}},
}};

// A page with a folded corner, shared by invoice and report. Z draws the diagonal from (20, 8)
// back to (14, 2), and the second subpath adds the two edges of the fold.
void invoicePage(Figure &s)
{
    s.M(14, 2).L(6, 2).c(-1.1, 0, -2, 0.9, -2, 2).l(0, 16).c(0, 1.1, 0.9, 2, 2, 2).L(18, 22).c(1.1, 0, 2, -0.9, 2, -2).L(20, 8).Z();
    s.M(14, 2).l(0, 6).l(6, 0);
}

// The open tray under the arrow of download and upload: two sides and a bottom with rounded
// corners, no top edge.
void tray(Figure &s)
{
    s.M(21, 15).L(21, 19).c(0, 1.1, -0.9, 2, -2, 2).L(5, 21).c(-1.1, 0, -2, -0.9, -2, -2).L(3, 15);
}

// The two inner arcs, both about (12, 21). wifi adds a wider third one, wifiOff a slash.
void lowerWifiArcs(Figure &s)
{
    s.arcAbout(5, 19, 12.55, 21);
    s.arcAbout(8.5, 15.5, 16.5, 21);
}

} // namespace

// Built on the first call and then shared; an icon's position in the list equals its index().
const QList<VIconData> &VIconData::all()
{
    static const QList<VIconData> icons = {
#define VELMORA_V_ICON_ITEM(name) VIconData::name,
        VELMORA_V_ICON_IDS(VELMORA_V_ICON_ITEM)
#undef VELMORA_V_ICON_ITEM
    };
    return icons;
}

QString VIconData::name() const
{
    return QString::fromLatin1(kNames[index()]);
}

QString VIconData::toString() const
{
    return QStringLiteral("_Id.") + name();
}

// Each case appends to the outline through s and to the solid part through f. A case that draws
// with f must also set usesFill, or paint() leaves the solid part out. There is no default branch,
// so an id without a case yields an empty drawing.
VIconPainter::Drawing VIconPainter::drawing(VIconData icon)
{
    Drawing d;
    Figure s(d.stroke);
    Figure f(d.fill);
    using Id = VIconData::Id;
    switch (icon._id) {
    case Id::cart:
        s.M(3, 3).L(7, 3).l(2.7, 13.4).c(0, 1.1, 0.9, 1.6, 2, 1.6).l(8.1, 0).c(1.1, 0, 1.8, -0.7, 2, -1.6).L(23, 8).L(6, 8);
        s.circle(9, 21, 1.5).circle(19, 21, 1.5);
        break;
    case Id::invoice:
        invoicePage(s);
        s.M(8, 13).l(8, 0);
        s.M(8, 17).l(5, 0);
        break;
    case Id::product:
        s.M(20, 7).L(12, 3).L(4, 7).L(12, 11).Z();
        s.M(4, 7).L(4, 17).L(12, 21).L(20, 17).L(20, 7);
        s.M(12, 11).L(12, 21);
        break;
    case Id::cash:
        s.roundRect(3, 7, 21, 19, 2);
        s.M(7, 11).L(17, 11);
        s.M(7, 15).L(12, 15);
        f.circle(18, 11, 1);
        d.usesFill = true;
        break;
    case Id::calendar:
        s.roundRect(3, 5, 21, 21, 2);
        s.M(8, 3).L(8, 7);
        s.M(16, 3).L(16, 7);
        s.M(3, 10).L(21, 10);
        // Four short dashes, two columns by two rows, each 2 units long.
        for (auto [x, y] : {std::pair{8, 14}, {8, 18}, {14, 14}, {14, 18}})
            s.M(x, y).l(2, 0);
        break;
    case Id::chart:
        s.M(3, 3).L(3, 21).L(21, 21);
        s.M(7, 14).L(10, 11).L(13, 14).L(18, 9);
        break;
    case Id::search:
        s.circle(11, 11, 7);
        s.M(16, 16).L(21, 21);
        break;
    case Id::filter:
        s.M(4, 6).L(20, 6);
        s.M(7, 12).L(17, 12);
        s.M(10, 18).L(14, 18);
        break;
    case Id::clock:
        s.circle(12, 12, 9);
        s.M(12, 7).L(12, 12).L(15, 14);
        break;
    case Id::user:
        s.circle(12, 8, 4);
        s.M(4, 21).C(4, 17.7, 7.6, 15, 12, 15).C(16.4, 15, 20, 17.7, 20, 21);
        break;
    case Id::bell:
        s.M(18, 8).C(18, 4.7, 15.3, 2, 12, 2).C(8.7, 2, 6, 4.7, 6, 8).C(6, 15, 3, 17, 3, 17).L(21, 17).C(21, 17, 18, 15, 18, 8).Z();
        s.M(13.7, 21).C(13.3, 21.6, 12.7, 22, 12, 22).C(11.3, 22, 10.7, 21.6, 10.3, 21);
        break;
    case Id::settings: {
        s.circle(12, 12, 3);
        // Sixteen points 22.5 degrees apart, alternating between radius 8.3 and 6.2, give an
        // outline with eight teeth. Point 0 is (20.3, 12) and point 1 about (17.7, 14.4).
        for (int i = 0; i < 16; ++i) {
            const qreal angle = i * M_PI / 8;
            const qreal r = i % 2 == 0 ? 8.3 : 6.2;
            const qreal x = 12 + r * std::cos(angle), y = 12 + r * std::sin(angle);
            // The first point must be a move, as a line would run from the circle drawn just
            // before.
            if (i == 0)
                s.M(x, y);
            else
                s.L(x, y);
        }
        s.Z();
        break;
    }
    case Id::logout:
        s.circle(9, 7, 4);
        s.M(1, 21).C(1, 17.7, 4.6, 15, 9, 15).C(13.4, 15, 17, 17.7, 17, 21);
        s.M(19, 8).L(22, 11);
        s.M(22, 8).L(19, 11);
        break;
    case Id::sync:
        // Three quarter turns lead from (21, 12) by the bottom and the left to (12, 3), then a
        // shorter curve reaches (18.4, 5.5). The last line ends at (21, 8), the corner of the
        // arrowhead drawn next.
        s.M(21, 12).c(0, 5, -4, 9, -9, 9).c(-5, 0, -9, -4, -9, -9).c(0, -5, 4, -9, 9, -9).c(2.5, 0, 4.8, 1, 6.4, 2.5).L(21, 8);
        s.M(21, 3).l(0, 5).l(-5, 0);
        break;
    case Id::wifi:
        // Three arcs about one centre just below the dot.
        s.arcAbout(2, 22, 8.5, 21);
        lowerWifiArcs(s);
        f.circle(12, 20, 1);
        d.usesFill = true;
        break;
    case Id::warn:
        s.M(12, 9).l(0, 4);
        // A near-zero line: the round caps make it the dot of the mark.
        s.M(12, 17).l(0.01, 0);
        // The curves round the corners of the triangle, and the last one ends exactly on the
        // starting point (10.3, 3.9).
        s.M(10.3, 3.9).L(1.8, 18).c(-0.6, 1, 0.2, 3, 1.7, 3).l(17, 0).c(1.5, 0, 2.3, -2, 1.7, -3).L(13.7, 3.9).c(-0.8, -1.2, -2.6, -1.2, -3.4, 0).Z();
        break;
    case Id::check:
        s.circle(12, 12, 9);
        s.M(9, 12).L(11, 14).L(15, 10);
        break;
    case Id::plus:
        s.M(12, 5).L(12, 19);
        s.M(5, 12).L(19, 12);
        break;
    case Id::close:
        s.M(6, 6).L(18, 18);
        s.M(18, 6).L(6, 18);
        break;
    case Id::trash:
        s.M(3, 6).L(21, 6);
        s.M(8, 6).L(8, 4).c(0, -1.1, 0.9, -2, 2, -2).L(14, 2).c(1.1, 0, 2, 0.9, 2, 2).L(16, 6);
        s.M(19, 6).L(18, 20).c(0, 1.1, -0.9, 2, -2, 2).L(8, 22).c(-1.1, 0, -2, -0.9, -2, -2).L(5, 6);
        break;
    case Id::edit:
        // The page outline stays open between (11, 4) and (20, 13) to leave room for the pen.
        s.M(11, 4).L(5, 4).c(-1.1, 0, -2, 0.9, -2, 2).L(3, 19).c(0, 1.1, 0.9, 2, 2, 2).L(18, 21).c(1.1, 0, 2, -0.9, 2, -2).L(20, 13);
        s.M(18, 2).L(22, 6).L(12, 16).L(8, 16).L(8, 12).Z();
        break;
    case Id::download:
        tray(s);
        s.M(7, 10).L(12, 15).L(17, 10);
        s.M(12, 15).L(12, 3);
        break;
    case Id::upload:
        tray(s);
        s.M(17, 8).L(12, 3).L(7, 8);
        s.M(12, 3).L(12, 15);
        break;
    case Id::printer:
        s.M(6, 9).L(6, 4).L(18, 4).L(18, 9);
        s.M(6, 18).L(4, 18).c(-1.1, 0, -2, -0.9, -2, -2).L(2, 11).c(0, -1.1, 0.9, -2, 2, -2).L(20, 9).c(1.1, 0, 2, 0.9, 2, 2).L(22, 16).c(0, 1.1, -0.9, 2, -2, 2).L(18, 18);
        s.M(6, 14).L(18, 14).L(18, 22).L(6, 22).Z();
        break;
    case Id::chevDown:
        s.M(6, 9).L(12, 15).L(18, 9);
        break;
    case Id::chevUp:
        s.M(6, 15).L(12, 9).L(18, 15);
        break;
    case Id::chevLeft:
        s.M(15, 6).L(9, 12).L(15, 18);
        break;
    case Id::chevRight:
        s.M(9, 6).L(15, 12).L(9, 18);
        break;
    case Id::arrowUp:
        s.M(12, 19).L(12, 5);
        s.M(5, 12).L(12, 5).L(19, 12);
        break;
    case Id::arrowDown:
        s.M(12, 5).L(12, 19);
        s.M(19, 12).L(12, 19).L(5, 12);
        break;
    case Id::menu:
        s.M(3, 6).L(21, 6);
        s.M(3, 12).L(21, 12);
        s.M(3, 18).L(21, 18);
        break;
    case Id::grip:
        for (qreal y : {6, 12, 18})
            f.circle(9, y, 1.4).circle(15, y, 1.4);
        // The six dots are solid only, so the outline path stays empty.
        d.usesFill = true;
        break;
    case Id::eye:
        // The curves leave out their own start, so the path is moved to the left corner first; the
        // fourth quarter ends there again.
        d.stroke.moveTo(kAlmond[0].p0);
        for (const Cubic &q : kAlmond)
            q.continueOn(d.stroke);
        d.stroke.closeSubpath();
        s.circle(12, 12, 3);
        break;
    case Id::eyeOff: {
        // The slash cuts the almond where it crosses it (about t = 0.56 on the upper-left and the
        // lower-right quarters); the outline is left open there.
        const Cubic upperLeftStart = kAlmond[0].part(0, 0.42), upperLeftEnd = kAlmond[0].part(0.70, 1);
        const Cubic lowerRightStart = kAlmond[2].part(0, 0.42), lowerRightEnd = kAlmond[2].part(0.70, 1);
        // Two open runs, each a chain whose pieces start where the one before ended, so their
        // order matters. The first goes from t = 0.70 on the upper left over the upper right to
        // 0.42 on the lower right; the second goes from 0.70 on the lower right over the lower
        // left to 0.42 on the upper left.
        d.stroke.moveTo(upperLeftEnd.p0);
        upperLeftEnd.continueOn(d.stroke);
        kAlmond[1].continueOn(d.stroke);
        lowerRightStart.continueOn(d.stroke);
        d.stroke.moveTo(lowerRightEnd.p0);
        lowerRightEnd.continueOn(d.stroke);
        kAlmond[3].continueOn(d.stroke);
        upperLeftStart.continueOn(d.stroke);
        s.M(1, 1).L(23, 23);
        break;
    }
    case Id::exchange:
        s.M(17, 4).L(21, 8).L(17, 12);
        s.M(21, 8).L(5, 8);
        s.M(7, 20).L(3, 16).L(7, 12);
        s.M(3, 16).L(19, 16);
        break;
    case Id::inventory:
        // Four squares of side 7, with a gap of 4 between them.
        for (auto [x, y] : {std::pair{3, 3}, {14, 3}, {3, 14}, {14, 14}})
            s.roundRect(x, y, x + 7, y + 7, 1);
        break;
    case Id::report:
        invoicePage(s);
        s.M(8, 18).L(8, 15);
        s.M(12, 18).L(12, 12);
        s.M(16, 18).L(16, 14);
        break;
    case Id::barcode:
        // Corner brackets of the scan frame, 4 along each side from a corner of radius 2.
        s.M(3, 7).L(3, 5).c(0, -1.1, 0.9, -2, 2, -2).L(7, 3);
        s.M(17, 3).L(19, 3).c(1.1, 0, 2, 0.9, 2, 2).L(21, 7);
        s.M(21, 17).L(21, 19).c(0, 1.1, -0.9, 2, -2, 2).L(17, 21);
        s.M(7, 21).L(5, 21).c(-1.1, 0, -2, -0.9, -2, -2).L(3, 17);
        for (qreal x : {7, 11, 15, 17})
            s.M(x, 8).L(x, 16);
        break;
    case Id::wifiOff:
        lowerWifiArcs(s);
        s.M(2, 2).L(22, 22);
        f.circle(12, 20, 1);
        d.usesFill = true;
        break;
    }
    return d;
}

void VIconPainter::paint(QPainter &painter, const QRectF &box, VIconData icon, const QColor &color)
{
    // Only the width sets the scale; the drawing is anchored at the top left, so a box that isn't
    // square doesn't centre it. An empty width returns early, which also keeps the pen width below
    // from being divided by zero.
    const qreal scale = box.width() / 24;
    if (scale <= 0)
        return;
    const Drawing d = drawing(icon);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    if (d.usesFill)
        painter.fillPath(d.fill, color);
    // The painter is scaled, so the width is divided by the scale to come out the same at any
    // size. In a box 48 wide the scale is 2 and the pen 0.8 grid units, which is 1.6 again once
    // drawn.
    QPen pen(color, strokeWidth / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(d.stroke);
    painter.restore();
}

VIcon::VIcon(VIconData icon, qreal size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size), _color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QColor VIcon::effectiveColor() const
{
    if (_color)
        return *_color;
    // The last resort is read from the light theme, whichever theme is in use.
    return IconTheme::of(this).value_or(AppTheme::shared(Brightness::light).kit.iconFallback);
}

void VIcon::setIcon(VIconData icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    update();
}

void VIcon::setColor(std::optional<QColor> color)
{
    if (color == _color)
        return;
    _color = std::move(color);
    update();
}

void VIcon::setIconSize(qreal size)
{
    if (size == _size)
        return;
    _size = size;
    // sizeHint() reads _size, so the new value has to be stored before this call.
    setFixedSize(sizeHint());
    update();
}

QSize VIcon::sizeHint() const
{
    // Rounded up so that a fractional size isn't cut off: 18.4 gets a box of 19, while
    // paintEvent() still draws at 18.4.
    const int side = int(std::ceil(_size));
    return QSize(side, side);
}

void VIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    VIconPainter::paint(painter, QRectF(0, 0, _size, _size), _icon, effectiveColor());
}

void VIcon::changeEvent(QEvent *event)
{
    // A theme change arrives as a new palette or style; an icon in the ambient colour follows it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace velmora
