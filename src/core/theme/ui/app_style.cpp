#include "core/theme/ui/app_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace velmora {

namespace {
constexpr int kIndicatorSize = 18;
constexpr qreal kDisabledOpacity = 0.38;
} // namespace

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
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(kDisabledOpacity);

    if (element == PE_IndicatorCheckBox) {
        const auto &c = _theme.checkboxTheme;
        const qreal half = c.side.width / 2;
        const QRectF frame = box.adjusted(half, half, -half, -half);
        if (on || partial) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.checkedFillColor);
            painter->drawRoundedRect(box, c.radius, c.radius);
            QPen mark(c.checkColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(mark);
            painter->setBrush(Qt::NoBrush);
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
            const qreal d = box.width() / 2;
            painter->drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
        }
    }
    painter->restore();
}

} // namespace velmora
