/*
 * Draws the small widgets of a refund screen: a label with its value, a stepper with its two
 * buttons, and a card naming the order. A press on a button starts the ink fade, and a release
 * inside it runs the tap callback, which the stepper has bound to the number one lower or one
 * higher. The stepper does not change its own number, so the next step needs a new one. Texts take
 * their colours at construction, painted shapes at each paint.
 */
#include "features/orders/ui/widgets/refund_pieces.h"

#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "features/orders/data/order_detail.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velmora {

namespace {

constexpr MaterialIcon kMinus{0xe15b};
constexpr qreal kSpinnerIcon = 18;
constexpr int kSpinnerPadding = 6;

} // namespace

_SummaryRow::_SummaryRow(const QString &label, const QString &value, bool bold, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
{
    ResponsiveContext ctx(this);
    const TextTheme text = ctx.textTheme();
    TextStyle style = bold ? text.titleSmall.withWeight(700) : text.bodyMedium;
    // One style serves both texts, so a given colour tints the label as well as the value; without
    // one both take the kit's text colour.
    style.color = color.value_or(ctx.theme()->kit.text);
    auto *row = rowIn(this, {}, 12);
    _label = new VText(label, style, this);
    _value = new VText(value, style, this);
    _value->setAlignment(Qt::AlignTrailing);
    // Figures keep their order inside a right-to-left row.
    _value->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(_label, 1);
    row->addWidget(_value, 0);
}

void _SummaryRow::setValue(const QString &value)
{
    _value->setText(value);
}

_SpinnerButton::_SpinnerButton(bool plus, bool enabled, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _plus(plus)
    , _enabled(enabled)
    , _onTap(std::move(onTap))
{
    setObjectName(plus ? QStringLiteral("spinnerPlus") : QStringLiteral("spinnerMinus"));
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());
}

QSize _SpinnerButton::sizeHint() const
{
    // 18 for the icon plus 6 on each side makes a 30 by 30 button, and the constructor fixes the
    // widget to this size.
    const int side = int(kSpinnerIcon) + 2 * kSpinnerPadding;
    return {side, side};
}

void _SpinnerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor onSurface = ResponsiveContext(this).theme()->colorScheme.onSurface;
    const QRectF box(kSpinnerPadding, kSpinnerPadding, kSpinnerIcon, kSpinnerIcon);
    if (_ink > 0) {
        QPainterPath ink;
        ink.addRoundedRect(QRectF(rect()), AppCorner::tag, AppCorner::tag);
        p.fillPath(ink, kit::withOpacity(onSurface, 0.12 * _ink));
    }
    MaterialIcon::paint(p, box, _plus ? MaterialIcon::add : kMinus, _enabled ? onSurface : kit::withOpacity(onSurface, 0.25));
}

void _SpinnerButton::mousePressEvent(QMouseEvent *event)
{
    if (!_enabled || event->button() != Qt::LeftButton)
        return;
    // The fade is created on the first press and reused after that.
    if (!_inkFade) {
        _inkFade = kit::repaintingTween(this, 200, _ink);
        _inkFade->setStartValue(1.0);
        _inkFade->setEndValue(0.0);
    }
    // Starting an animation that is already running does nothing in Qt, so it is stopped first; a
    // quick second press then begins again at full ink.
    _inkFade->stop();
    _inkFade->start();
}

void _SpinnerButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position is tested: sliding off the button cancels the tap.
    if (_enabled && _onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _onTap();
}

_QuantitySpinner::_QuantitySpinner(int value, int minimum, int maximum, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent)
    , _valueNumber(value)
{
    setObjectName(QStringLiteral("quantitySpinner"));
    ResponsiveContext ctx(this);
    auto *row = rowIn(this, QMargins(1, 1, 1, 1));
    // Each button captures the value it was built with: at 3 in a range of 1 to 5 minus reports 2
    // and plus 4, however often they are tapped. At 1 minus is disabled and at 5 plus is, which
    // keeps the reports in range as long as the starting value is. onChanged is called without a
    // test, so it must hold a function.
    _minus = new _SpinnerButton(false, value > minimum, [onChanged, value] { onChanged(value - 1); }, this);
    _plus = new _SpinnerButton(true, value < maximum, [onChanged, value] { onChanged(value + 1); }, this);
    TextStyle style = ctx.textTheme().bodyMedium.withWeight(600);
    style.color = ctx.theme()->kit.text;
    auto *number = new VText(QString::number(value), style, this);
    number->setObjectName(QStringLiteral("spinnerValue"));
    number->setAlignment(Qt::AlignHCenter);
    number->setContentsMargins(12, 0, 12, 0);
    row->addWidget(_minus);
    row->addWidget(number, 0, Qt::AlignVCenter);
    row->addWidget(_plus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void _QuantitySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel inward on each side puts the centre of the 1 px pen in the middle of the
    // outermost pixels, so the border is not cut off at the widget's edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::chip, AppCorner::chip);
    p.setPen(QPen(ResponsiveContext(this).theme()->colorScheme.outlineVariant, 1));
    p.drawPath(box);
}

QString _OrderInfoHeader::orderReference(const QString &orderId)
{
    return orderReferenceOf(orderId);
}

_OrderInfoHeader::_OrderInfoHeader(const Order &order, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("orderInfoHeader"));
    ResponsiveContext ctx(this);
    auto *body = new QWidget(this);
    auto *column = columnIn(body, {}, 6);
    column->addWidget(new _SummaryRow(ctx.text(QStringLiteral("Order #"), QStringLiteral("طلب #")) + orderReference(order.id),
                                      Formatters::dateTime(order.createdAt), false, std::nullopt, body));
    column->addWidget(new _SummaryRow(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")),
                                      Formatters::amount(order.orderAmount), true, std::nullopt, body));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VCard(body, {.title = ctx.text(QStringLiteral("Order Details"), QStringLiteral("تفاصيل الطلب"))}, this));
}

} // namespace velmora
