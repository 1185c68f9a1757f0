/*
 * Shows a message box that slides and fades in over a window and goes when a timer ends. show()
 * inserts the toast as an overlay layer, works out its lift, places it and starts the animation,
 * whose steps place the box again. Positions build on each other: _keepClear stores the lift,
 * restingBox applies it to the chosen position, currentBox adds the slide, and _place moves the
 * inner box there.
 */
#include "shared/widgets/v_toast.h"
#include "core/theme/app_metrics.h"

#include "core/theme/app_theme.h"

#include "core/theme/design_constants.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_overlay.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace velmora {


namespace {

constexpr int kPadH = 14, kPadV = 12, kRadius = 12;
constexpr int kIconBox = 24, kIconSize = 14, kIconGap = 10;
constexpr int kSideMaxWidth = 280, kCenterMaxWidth = 480, kCenterMargin = 20;
constexpr int kBottomGap = 24, kTopGap = 12, kSideGap = 16;
// Between a bottom toast and a page's action it rests above.
constexpr int kClearGap = 12;
const char *const kKeepsClearOf = "velmoraToastKeepsClearOf";
constexpr int kAppearMs = 250;

BoxShadow toastShadow()
{
    return AppShadows::toast().first();
}

// Room around the box for its shadow.
int shadowMargin()
{
    // Reaches three sigma past the box, plus the larger offset, on all sides. A blur of 10 with an
    // offset of 4 gives a sigma of 6.27, so 18.82 + 4, rounded up to 23. _place, the row's margins
    // and ToastBox's painting must all use this same margin, or text and box drift apart.
    const BoxShadow s = toastShadow();
    const qreal sigma = s.blurRadius * 0.57735 + 0.5;
    return int(std::ceil(3 * sigma + std::max(std::abs(s.offset.x()), std::abs(s.offset.y()))));
}

// The toast's box with its shadow around it.
class ToastBox : public QWidget {
public:
    ToastBox(QColor color, bool border, QWidget *parent) : QWidget(parent), _color(color), _border(border)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int m = shadowMargin();
        const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow image is kept until the box changes size. Sliding in only moves the box, so
        // the animation's repaints reuse it.
        if (_shadow.isNull() || _shadowFor != box.size()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), box.size()), kRadius, kRadius);
            _shadow = kit::shadowImage(shape, toastShadow(), &_shadowOrigin);
            _shadowFor = box.size();
        }
        p.drawImage(box.topLeft() + _shadowOrigin, _shadow);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawRoundedRect(box, kRadius, kRadius);
        if (_border) {
            p.setPen(QPen(kit::colors(this).toastSideBorder, 1));
            p.setBrush(Qt::NoBrush);
            // Half a pixel inwards, the 1-wide pen covers whole pixels and the line stays within
            // the filled box.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
        }
    }

private:
    QColor _color;
    bool _border;
    QImage _shadow;
    QPointF _shadowOrigin;
    QSizeF _shadowFor;
};

class IconBadge : public QWidget {
public:
    IconBadge(MaterialIcon icon, QWidget *parent) : QWidget(parent), _icon(icon) { setFixedSize(kIconBox, kIconBox); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF box = kit::fillIconTile(p, rect(), AppCorner::tag, kit::colors(this).toastIconBox, kIconSize);
        MaterialIcon::paint(p, box, _icon, kit::colors(this).onAccent);
    }

private:
    MaterialIcon _icon;
};

// The shown parts a bottom toast keeps clear of, in the window's coordinates. While a modal layer
// is open only its own count: the page's are beneath it.
QList<QRect> partsToKeepClearOf(QWidget *window)
{
    // The search covers descendants only, so a modal layer that is itself marked does not count.
    // mapTo needs the window to be an ancestor of the part, which holds for both starting points
    // when the modal is a layer inside that window.
    QWidget *modal = VOverlayHost::of(window)->topModal();
    const QWidget *within = modal ? modal : window;
    QList<QRect> parts;
    for (const QWidget *part : within->findChildren<QWidget *>()) {
        if (part->isVisible() && part->property(kKeepsClearOf).toBool())
            parts << QRect(part->mapTo(window, QPoint(0, 0)), part->size());
    }
    return parts;
}

} // namespace

QColor VToast::colorOf(VToastKind kind)
{
    // The kinds look the same in both themes.
    const KitColors &k = AppTheme::shared(Brightness::light).kit;
    switch (kind) {
    case VToastKind::neutral:
        return k.toastNeutral;
    case VToastKind::ok:
        return k.toastOk;
    case VToastKind::warn:
        return k.toastWarn;
    case VToastKind::danger:
        return k.toastDanger;
    case VToastKind::info:
        return k.toastInfo;
    }
    // Reached only by a value outside the enum; the colour is then an invalid QColor.
    return {};
}

bool VToast::isSidePosition(VToastPosition position)
{
    return position != VToastPosition::bottomCenter && position != VToastPosition::topCenter;
}

VToast::VToast(const QString &message, const VToastOptions &options)
    : QWidget(nullptr), _message(message), _options(options), _appear(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    _box = new ToastBox(colorOf(_options.kind), isSidePosition(_options.position), this);
    auto *row = new QHBoxLayout(_box);
    const int m = shadowMargin();
    row->setContentsMargins(m + kPadH, m + kPadV, m + kPadH, m + kPadV);
    row->setSpacing(0);
    if (_options.icon) {
        _iconBox = new IconBadge(*_options.icon, _box);
        row->addWidget(_iconBox, 0, Qt::AlignVCenter);
        row->addSpacing(kIconGap);
    }
    _text = new VText(message, kit::textStyle(12.5, 600, 1.5, kit::colors(this).onAccent), _box);
    row->addWidget(_text, 1, Qt::AlignVCenter);

    _appear->setDuration(kAppearMs);
    _appear->setEasingCurve(QEasingCurve::OutCubic);
    _appear->setStartValue(0.0);
    _appear->setEndValue(1.0);
    // Each step stores the progress before placing, since _place reads it for both the slide and
    // the opacity.
    connect(_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _appearance = v.toReal();
        _place();
    });
}

VToast *VToast::show(QWidget *context, const QString &message, const VToastOptions &options)
{
    auto *toast = new VToast(message, options);
    // The toast is built without a parent, and _keepClear needs the parent and the layer's size,
    // so inserting comes first. _place comes after _keepClear because it uses the lift.
    VOverlayHost::of(context)->insert(toast, false);
    toast->_keepClear();
    toast->_place();
    toast->_appear->start();
    // No closing animation: the toast is gone the moment its time is up.
    QTimer::singleShot(std::max(0, options.durationMs), toast, [toast] {
        toast->hide();
        toast->deleteLater();
    });
    return toast;
}

void VToast::removeAll(QWidget *context)
{
    for (QWidget *layer : VOverlayHost::of(context)->layers()) {
        if (auto *toast = qobject_cast<VToast *>(layer)) {
            // Hiding takes effect now, while deletion waits for the event loop, so no layer is
            // destroyed during the loop. The toast's own timer may still fire before that, which
            // is harmless because both calls can be repeated.
            toast->hide();
            toast->deleteLater();
        }
    }
}

void VToast::keepClearOf(QWidget *part)
{
    // The mark lives on the widget as a dynamic property, so nothing has to be unregistered when
    // the part is destroyed. It is read when a toast is shown or resized; a part that moves in
    // between does not shift a toast already up.
    part->setProperty(kKeepsClearOf, true);
}

// Works out the lift for bottomCenter; every other position keeps 0. It starts from the usual
// bottom edge and moves it up past each part in the way. Being derived from the current size, the
// lift is recomputed on every resize.
void VToast::_keepClear()
{
    _lift = 0;
    if (_options.position != VToastPosition::bottomCenter || !parentWidget())
        return;
    const QSize s = _boxSize(width());
    const int usual = height() - kBottomGap;
    int bottom = usual;
    const QList<QRect> parts = partsToKeepClearOf(parentWidget());
    // Each move goes above the part in the way, where another part (a floating button over a bar)
    // may stand: until none is in the way.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect &part : parts) {
            // The tested area includes the gap below the toast. With a height of 800 and a toast
            // 45 high, the bottom starts at 776; a bar with its top at 740 moves it to 728, then a
            // button spanning 670 to 725 moves it to 658, a lift of 118. Each hit strictly raises
            // the bottom edge, so the loop ends.
            if (QRect((width() - s.width()) / 2, bottom - s.height(), s.width(), s.height() + kClearGap).intersects(part)) {
                bottom = part.top() - kClearGap;
                moved = true;
            }
        }
    }
    // The toast's top never goes above the top gap; when parts fill the height, it overlaps them
    // rather than leaving the window.
    _lift = usual - std::max(bottom, kTopGap + s.height());
}

QSize VToast::_boxSize(int windowWidth) const
{
    const int iconPart = _iconBox ? kIconBox + kIconGap : 0;
    int w = 0;
    // A side toast is as wide as its text needs, up to 280. A centred one ignores the text's
    // width: a window 360 wide gives 320, and from 480 upwards it stays at 440.
    if (isSidePosition(_options.position))
        w = std::min(kSideMaxWidth, 2 * kPadH + iconPart + _text->sizeHint().width());
    else
        w = std::min(windowWidth, kCenterMaxWidth) - 2 * kCenterMargin;
    // Leaves the text at least 1 pixel, so a tiny or not yet sized window never passes a zero or
    // negative width to heightForWidth.
    w = std::max(w, 2 * kPadH + iconPart + 1);
    const int textWidth = w - 2 * kPadH - iconPart;
    const int content = std::max(_iconBox ? kIconBox : 0, _text->heightForWidth(textWidth));
    return QSize(w, content + 2 * kPadV);
}

QRect VToast::restingBox() const
{
    const QSize s = _boxSize(width());
    const int W = width(), H = height();
    switch (_options.position) {
    case VToastPosition::bottomCenter:
        return QRect(QPoint((W - s.width()) / 2, H - kBottomGap - _lift - s.height()), s);
    case VToastPosition::topCenter:
        return QRect(QPoint((W - s.width()) / 2, kTopGap), s);
    case VToastPosition::topLeft:
        return QRect(QPoint(kSideGap, kTopGap), s);
    case VToastPosition::topRight:
        return QRect(QPoint(W - kSideGap - s.width(), kTopGap), s);
    case VToastPosition::centerLeft:
        return QRect(QPoint(kSideGap, (H - s.height()) / 2), s);
    case VToastPosition::centerRight:
        return QRect(QPoint(W - kSideGap - s.width(), (H - s.height()) / 2), s);
    }
    return {};
}

// Starts half the box's own size away, towards the edge it belongs to, and closes in as the
// appearance reaches 1. A bottom toast 48 high starts 24 lower and is 12 lower at 0.5. The size
// stays that of the resting box.
QRect VToast::currentBox() const
{
    const QRect rest = restingBox();
    const qreal away = 1 - _appearance;
    QPointF shift;
    switch (_options.position) {
    case VToastPosition::bottomCenter:
        shift = QPointF(0, 0.5 * rest.height() * away);
        break;
    case VToastPosition::topCenter:
        shift = QPointF(0, -0.5 * rest.height() * away);
        break;
    case VToastPosition::topLeft:
    case VToastPosition::centerLeft:
        shift = QPointF(-0.5 * rest.width() * away, 0);
        break;
    case VToastPosition::topRight:
    case VToastPosition::centerRight:
        shift = QPointF(0.5 * rest.width() * away, 0);
        break;
    }
    return rest.translated(shift.toPoint());
}

void VToast::_place()
{
    const int m = shadowMargin();
    // The widget is larger than the box by the shadow's margin, which ToastBox takes off again
    // when painting.
    _box->setGeometry(currentBox().adjusted(-m, -m, m, m));
    kit::fadeTo(_box, _appearance);
}

void VToast::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The lift must be renewed before placing, since both the width, which can rewrap the text,
    // and the parts' positions may have changed.
    _keepClear();
    _place();
}

} // namespace velmora
