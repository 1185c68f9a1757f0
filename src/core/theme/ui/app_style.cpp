/*
 * Draws check box and radio indicators from the theme, sets several icon and indicator sizes, and
 * leaves the rest to the Fusion style beneath. It also keeps the wheel from changing combo boxes,
 * spin boxes and sliders that lack the focus: polish() narrows their focus policy and installs one
 * shared event filter, which sends the wheel to the control's ancestors instead, and unpolish()
 * takes that filter off. The filter and the two polish methods rest on the same test of what
 * counts as a value control.
 */
#include "core/theme/ui/app_style.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWheelEvent>

namespace velmora {

namespace {
constexpr int kIndicatorSize = 18;
constexpr qreal kDisabledOpacity = 0.38;

// The casts go by base class, so subclasses count too: QDateTimeEdit and QDoubleSpinBox through
// QAbstractSpinBox, QSlider and QDial through QAbstractSlider.
bool isValueControl(const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    // A scroll bar is the wheel's own business.
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

// Hands a wheel turned over an unfocused value control to the widgets beneath it, as the toolkit
// hands on a wheel that a widget ignores: the nearest one that takes it (the page's scroll area)
// scrolls. Done here rather than by ignoring the event, so that a wheel sent to the control by a
// program (which the toolkit never hands on) behaves the same.
class WheelFocusGuard : public QObject {
public:
    static WheelFocusGuard *instance()
    {
        // The filter is a child of the application object and dies with it. The QPointer then
        // reads null, so a later application in the same process gets a new filter instead of a
        // dangling pointer.
        static QPointer<WheelFocusGuard> guard;
        if (!guard)
            guard = new WheelFocusGuard(QCoreApplication::instance());
        return guard;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *control = qobject_cast<QWidget *>(watched);
        if (!control || control->hasFocus() || !AppStyle::takesWheelOnlyWhenFocused(control))
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF global = wheel->globalPosition();
        for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
            // Each ancestor needs an event of its own, because the local position must be in that
            // widget's coordinates; the global position and the deltas stay as they came.
            QWheelEvent handed(w->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                               wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            handed.setTimestamp(wheel->timestamp());
            QCoreApplication::sendEvent(w, &handed);
            if (handed.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
                break;
        }
        // Qt carries a wheel on to the parents unless it was both filtered and accepted. Both are
        // done even when no ancestor took it, or the ancestors would get the same wheel twice.
        wheel->accept();
        return true;
    }

private:
    using QObject::QObject;
};

} // namespace

bool AppStyle::takesWheelOnlyWhenFocused(const QWidget *widget)
{
    return widget && isValueControl(widget);
}

// Qt::WheelFocus is Qt::StrongFocus plus the bit 0x4. Clearing only that bit turns 0xF into 0xB,
// so a click or Tab still gives the control the focus.
void AppStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (!isValueControl(widget))
        return;
    // The wheel would otherwise give the control the focus on its way past.
    if (widget->focusPolicy() & Qt::WheelFocus & ~Qt::StrongFocus)
        widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~(Qt::WheelFocus & ~Qt::StrongFocus)));
    // Installing a filter that is already there only moves it to the front, so a widget polished
    // twice still handles each wheel once.
    widget->installEventFilter(WheelFocusGuard::instance());
}

void AppStyle::unpolish(QWidget *widget)
{
    if (isValueControl(widget))
        widget->removeEventFilter(WheelFocusGuard::instance());
    QProxyStyle::unpolish(widget);
}

AppStyle::AppStyle(ThemeData theme) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), _theme(std::move(theme))
{
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicatorSize;
    case PM_ToolBarIconSize:
        // Metrics are whole pixels while the theme's sizes may be fractions: 23.5 becomes 24.
        return qRound(_theme.appBarTheme.iconSize);
    case PM_ButtonIconSize:
    case PM_SmallIconSize:
        return qRound(_theme.iconTheme.size);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool on = option->state & State_On;
    const bool partial = option->state & State_NoChange;
    const bool enabled = option->state & State_Enabled;
    // One pixel stays free on each side, so an 18-pixel indicator gives a box 16 wide.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(kDisabledOpacity);

    if (element == PE_IndicatorCheckBox) {
        const auto &c = _theme.checkboxTheme;
        const qreal half = c.side.width / 2;
        // A pen straddles its path, so the frame is drawn half a border width further in and the
        // outline stays inside the box. With a border of 2, a 16-wide box gets a 14-wide frame
        // whose stroke reaches out to 16 again; the corner radius shrinks by the same half to keep
        // the outer curve.
        const QRectF frame = box.adjusted(half, half, -half, -half);
        if (on || partial) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.checkedFillColor);
            painter->drawRoundedRect(box, c.radius, c.radius);
            QPen mark(c.checkColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(mark);
            painter->setBrush(Qt::NoBrush);
            // The marks are laid out on a grid of 16 units, so they scale with the box: at 16 wide
            // a unit is one pixel, at 32 it is two. The dash wins when both the on and the partial
            // state are set.
            const qreal u = box.width() / 16;
            const QPointF o = box.topLeft();
            if (partial) {
                painter->drawLine(o + QPointF(4 * u, 8 * u), o + QPointF(12 * u, 8 * u));
            } else {
                QPainterPath tick;
                tick.moveTo(o + QPointF(3.5 * u, 8.2 * u));
                tick.lineTo(o + QPointF(6.6 * u, 11.2 * u));
                tick.lineTo(o + QPointF(12.5 * u, 5 * u));
                painter->drawPath(tick);
            }
        } else {
            painter->setPen(QPen(c.side.color, c.side.width));
            painter->setBrush(c.uncheckedFillColor);
            painter->drawRoundedRect(frame, c.radius - half, c.radius - half);
        }
    } else {
        const auto &r = _theme.radioTheme;
        const QColor ring = on ? r.selectedFillColor : r.unselectedFillColor;
        const qreal width = 2;
        painter->setPen(QPen(ring, width));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(r.selectedFillColor);
            // The dot is half as wide as the box, 8 in a box of 16, and centred in the ring.
            const qreal d = box.width() / 2;
            painter->drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
        }
    }
    painter->restore();
}

} // namespace velmora
