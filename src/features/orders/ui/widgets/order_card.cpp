/*
 * Draws one sale as a tappable card in a wide or a compact form, and supplies the pills it is made
 * of. The whole content is thrown away and built again from the stored order and figures whenever
 * the form changes or the figures arrive, so no label is updated in place. A resize decides the
 * form first; the first one that finds the card wide also starts the one read of profit, item
 * count and first product. That read runs as a coroutine, stores its results in the card and
 * builds once more. The anonymous helpers take a widget as context for theme and language, and
 * turn tones and order fields into pills, tiles and figures.
 */
#include "features/orders/ui/widgets/order_card.h"

#include "core/platform/provider_scope.h"
#include "core/theme/order_palette.h"
#include "core/theme/status_colors.h"
#include "core/utils/formatters.h"
#include "features/orders/data/order_detail.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/ui/widgets/order_status_words.h"
#include "features/orders/ui/widgets/order_sync_actions_sheet.h"
#include "features/orders/ui/widgets/sale_origin.h"
#include "features/orders/ui/widgets/tinted_icon_tile.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kClock{0xe8b5};
constexpr MaterialIcon kCloudDone{0xe2bf};
constexpr MaterialIcon kCloudSync{0xeb5a};
constexpr MaterialIcon kReturn{0xe31b};
constexpr MaterialIcon kTrendUp{0xe8e5};
constexpr MaterialIcon kTrendDown{0xe8e3};
const MaterialIcon kRing = MaterialIcon::radioButtonUnchecked;
constexpr MaterialIcon kArrowDown{0xe5db};
constexpr MaterialIcon kCrossedCircle{0xe14b};
constexpr MaterialIcon kTickedCircle{0xe86c};

Brightness brightnessOf(const QWidget *w)
{
    return kit::isDark(w) ? Brightness::dark : Brightness::light;
}

// One tone gives both the fill and the text colour, resolved for the light or dark theme of
// `context`. `context` is read for the theme only; the pill belongs to `parent`, which is often a
// box still being filled.
_OrderPill *tonePill(const QWidget *context, const QString &text, const QColor &tone, std::optional<MaterialIcon> icon,
                     QWidget *parent)
{
    const StatusColorPair pair = StatusColors::resolve(tone, brightnessOf(context));
    return new _OrderPill(text, pair.background, pair.foreground, icon, false, parent);
}

// Whether the server has the sale yet.
_OrderPill *syncPill(const QWidget *context, bool synced, QWidget *parent)
{
    const ResponsiveContext ctx(context);
    const KitColors k = kit::colors(context);
    return synced ? tonePill(context, ctx.text(QStringLiteral("Synced"), QStringLiteral("متزامن")), k.primary, kCloudDone, parent)
                  : tonePill(context, ctx.text(QStringLiteral("Pending"), QStringLiteral("قيد الانتظار")), k.danger, kCloudSync, parent);
}

// The card's number or total in bold; a sale returned in full shows it struck through in the danger
// colour.
QLabel *boldFigure(const QString &text, const QString &name, const TextStyle &style, bool returnedInFull, const KitColors &k,
                   QWidget *parent)
{
    // The colour goes through the palette and the strike through the font, so both must be set on
    // the label itself; the passed style contributes its font only, not its colour.
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont f = style.font();
    f.setBold(true);
    f.setStrikeOut(returnedInFull);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, returnedInFull ? k.danger : k.text);
    label->setPalette(palette);
    return label;
}

// The payment method's icon on a rounded tint of the source's colour.
TintedIconTile *paymentTile(const QString &method, const QColor &tone, int size, QWidget *parent)
{
    // The tile's corners follow the card's own rounding at 0.7 of it: a card radius of 10 gives 7.
    // The icon takes 0.55 of the tile, so a 44 pixel tile holds one of about 24.
    const qreal radius = ResponsiveContext(parent).theme()->cardTheme.radius * 0.7;
    return new TintedIconTile(salePaymentIcon(method), tone, {.size = size, .radius = radius, .tint = 0.08, .iconShare = 0.55}, parent);
}

// The sale's total as the standard form writes it beside what is paid.
QString orderTotalText(const Order &order)
{
    // The stored double is turned into Money at the places amounts are written in before it is
    // formatted, so the compact form doesn't print stray binary digits.
    return Formatters::amount(Money::fromDouble(order.orderAmount, Formatters::amountDecimals()));
}

LabelPill::Look orderPillLook(const QWidget *context, QColor background, QColor foreground, std::optional<MaterialIcon> icon,
                              bool large)
{
    const TextTheme text = ResponsiveContext(context).textTheme();
    // In the weight it is drawn in, or a bold label is cut short of its own hint.
    const TextStyle style = (large ? text.labelLarge : text.labelSmall).withWeight(600).withColor(foreground);
    // Rounded up to whole pixels so that the text is not cut: a font size of 11 gives 20.9 and so
    // 21, and a large one of 14 gives 30.8 and so 31. The side padding and the radius derive from
    // this height, which keeps the proportions at each text size.
    const qreal height = std::ceil(style.fontSize * (large ? 2.2 : 1.9));
    return {.fill = background,
            .text = style,
            .radius = height,
            .paddingH = height * 0.45,
            .icon = icon,
            .iconSize = style.fontSize * 1.2,
            .height = height,
            .elides = true};
}

} // namespace

// The look is worked out from `parent`, because the base class is initialised before this widget
// can be asked for its own theme.
_OrderPill::_OrderPill(const QString &text, QColor background, QColor foreground, std::optional<MaterialIcon> icon,
                       bool large, QWidget *parent)
    : LabelPill(text, orderPillLook(parent, background, foreground, icon, large), parent)
{
}

// Language and theme are read from `parent` for the same reason as in the base pill, so a badge
// keeps the words and colours it was created with; a change in either needs a new badge.
OrderStatusBadge::OrderStatusBadge(const QString &status, bool large, QWidget *parent)
    : _OrderPill(labelOf(status, ResponsiveContext(parent).l10n()->isEnglish()),
                 StatusColors::resolve(toneOf(status), brightnessOf(parent)).background,
                 StatusColors::resolve(toneOf(status), brightnessOf(parent)).foreground, std::nullopt, large, parent)
{
}

QColor OrderStatusBadge::toneOf(const QString &status)
{
    // Lower-cased once, so the comparisons below must stay in lower case. A refunded sale shares
    // the pending tone, and a status not listed falls through to the neutral one.
    const QString s = status.toLower();
    if (s == u"pending" || s == u"refunded")
        return order_palette::statusPending;
    if (s == u"confirmed" || s == u"processing")
        return order_palette::statusConfirmed;
    if (s == u"delivered" || s == u"completed")
        return order_palette::statusDone;
    if (s == u"cancelled")
        return order_palette::statusCancelled;
    return order_palette::statusOther;
}

QString OrderStatusBadge::labelOf(const QString &status, bool english)
{
    return orderStatusWord(status, english);
}

QString orderCardNumber(const Order &order)
{
    return QLatin1Char('#') + orderReferenceOf(order.id);
}

QString orderShortReference(const Order &order)
{
    // An empty server id counts as none, so the caller gets the local reference instead of a
    // blank.
    if (order.serverId && !order.serverId->isEmpty())
        return *order.serverId;
    return orderReferenceOf(order.id);
}

OrderCard::OrderCard(Order order, std::function<void(const Order &)> onTap, QWidget *parent)
    : QWidget(parent), _order(std::move(order)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("orderCard"));
    // Makes Qt repaint the card when the pointer enters or leaves; without it the hover fill
    // chosen in paintEvent would not follow the pointer.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The card has not been laid out yet, so the parent's width serves as a first guess that can
    // spare a rebuild. With no parent, or one of zero width, it starts in the standard form, and
    // resizeEvent corrects a wrong guess.
    _compact = parent && parent->width() > 0 && parent->width() < compactBelow;
    _build();
}

QSize OrderCard::sizeHint() const
{
    // The hint comes from the content and so changes with each build, which is why _build ends by
    // calling updateGeometry.
    return _content ? _content->sizeHint() : QWidget::sizeHint();
}

void OrderCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content is rebuilt only when the width crosses the limit: 239 is compact, 240 is
    // standard, and going from 300 to 400 builds nothing. _compact has to be updated before the
    // figures check below, or a card first guessed as standard would read figures it does not
    // show.
    const bool compact = width() < compactBelow;
    if (compact != _compact) {
        _compact = compact;
        _build();
    }
    // Only the standard form shows the figures; a card that stays compact never reads them.
    if (!_compact && !_figuresRequested) {
        // Set before the read starts and not cleared afterwards, so crossing the limit back and
        // forth doesn't read again, even after a failure.
        _figuresRequested = true;
        _readFigures();
    }
}

void OrderCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release inside the card, so dragging off before letting go cancels it. An
    // empty callback leaves the card inert.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap(_order);
    QWidget::mouseReleaseEvent(event);
}

void OrderCard::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = ResponsiveContext(this).theme()->cardTheme.radius;
    // The border is the outer shape filled and the card the inner one over it: two fills draw the
    // same outline as a stroked path at a fraction of the cost, which a page of cards pays each
    // frame of a scroll.
    QPainterPath outer;
    outer.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(outer, k.border);
    QPainterPath inner;
    // The inner radius is one less than the outer, matching the one pixel inset, so the border
    // keeps an even width around the corners.
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.fillPath(inner, underMouse() ? k.hover : k.card);
}

void OrderCard::_build()
{
    // Deleting the old content also takes it out of the layout, which is why the layout below is
    // made only once and reused. Pointers to child widgets must not be kept across a build;
    // _content is the only one the card holds.
    delete _content;
    if (!layout()) {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    _content = new QWidget(this);
    _content->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *column = new QVBoxLayout(_content);
    if (_compact)
        _buildCompact(column);
    else
        _buildStandard(column);
    layout()->addWidget(_content);
    // A layout shows a new child of a shown widget only on a later pass: the rebuilt card would
    // be blank for a frame.
    _content->show();
    updateGeometry();
}

void OrderCard::_buildStandard(QVBoxLayout *outer)
{
    const ResponsiveContext ctx(this);
    const bool en = ctx.l10n()->isEnglish();
    const KitColors k = kit::colors(this);
    const TextTheme tt = ctx.textTheme();
    const SaleOrigin source = saleOrigin(_order.source);
    outer->setContentsMargins(14, 12, 14, 12);
    // The total and the profit stand beside the badges and the first product only; the rows
    // below reach under them, so that a narrow tile still has room for the time and the payment.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    // Rows of the middle column are handed out in order: badges 0, product 1, time 2, payment 3,
    // sync button 4. A wide row also covers column 2, where the total and profit occupy rows 0 and
    // 1, so wide rows may start only at row 2.
    int nextRow = 0;
    const auto addMiddle = [&](QWidget *widget, bool wide, Qt::Alignment alignment = {}) {
        grid->addWidget(widget, nextRow++, 1, 1, wide ? 2 : 1, alignment);
    };

    // The tile spans all five possible rows and sits at the top, so its 44 pixels don't stretch
    // the badge row.
    grid->addWidget(paymentTile(_order.paymentMethod, source.tone, 44, _content), 0, 0, 5, 1, Qt::AlignTop);
    auto *badges = new QWidget(_content);
    auto *flow = new FlowLayout(badges, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // The return status is matched exactly, unlike the order status, which is compared in any
    // case. Any value other than "full" and "partial" shows no return pill.
    const bool full = _order.returnStatus == u"full";
    flow->addWidget(boldFigure(orderCardNumber(_order), QStringLiteral("orderNumber"), tt.titleSmall, full, k, badges));
    flow->addWidget(new OrderStatusBadge(_order.orderStatus, false, badges));
    flow->addWidget(tonePill(this, en ? source.shortEn : source.shortAr, source.tone, source.icon, badges));
    if (full || _order.returnStatus == u"partial") {
        auto *ret = new _OrderPill(orderReturnWord(full, en), full ? order_palette::returnFull : order_palette::returnPartial,
                                   order_palette::onSolid, kReturn, false, badges);
        ret->setObjectName(QStringLiteral("returnBadge"));
        flow->addWidget(ret);
    }
    flow->addWidget(syncPill(this, _order.synced, badges));
    addMiddle(badges, false);

    if (_firstProduct && !_firstProduct->isEmpty()) {
        auto *product = new VText(*_firstProduct, tt.bodyMedium.withColor(k.textSoft), _content);
        product->setObjectName(QStringLiteral("firstProduct"));
        product->setMaxLines(1);
        product->setElide(true);
        addMiddle(product, false);
    } else {
        // Row 1 is used up even without a product, or the wide time row would move into it and
        // overlap the total and profit.
        ++nextRow;
    }
    auto *whenBox = new QWidget(_content);
    auto *when = rowIn(whenBox, {}, 4);
    when->addWidget(new MaterialIconView(kClock, 14, k.muted, _content));
    auto *at = new VText(Formatters::dateTime(_order.createdAt), tt.bodySmall.withColor(k.muted), _content);
    at->setMaxLines(1);
    at->setElide(true);
    when->addWidget(at);
    // An unread count and a count of zero both leave the text out. Fractions are cut, not rounded:
    // 2.75 shows as 2.
    if (_itemCount && *_itemCount > 0) {
        auto *count = new VText(QStringLiteral("  ") + QString::number(qint64(std::trunc(*_itemCount)))
                                    + ctx.text(QStringLiteral(" items"), QStringLiteral(" منتجات")),
                                tt.bodySmall.withColor(k.muted), _content);
        count->setObjectName(QStringLiteral("itemCount"));
        count->setMaxLines(1);
        when->addWidget(count);
    }
    when->addStretch(1);
    addMiddle(whenBox, true);

    // The payment row: how much of the total is still owed, at the places the amounts are written in.
    const OrderPayment pay = orderPaymentOf(_order, Formatters::amountDecimals());
    const QString paid = Formatters::amount(pay.paid);
    const QString total = Formatters::amount(pay.total);
    const QString remaining = Formatters::amount(pay.remaining);
    // The pills wrap, so that a narrow tile never squeezes the rows above them.
    auto *paymentBox = new QWidget(_content);
    auto *payments = new FlowLayout(paymentBox, 6);
    payments->setContentsMargins(0, 0, 0, 0);
    // Part payment is tested first because it needs two pills, paid and remaining; what is then
    // not fully paid is shown as unpaid, with the remainder in the same pill.
    if (pay.partlyPaid()) {
        payments->addWidget(tonePill(this, ctx.text(QStringLiteral("Paid ") + paid + QStringLiteral(" of ") + total,
                                                    QStringLiteral("مدفوع ") + paid + QStringLiteral(" من ") + total),
                                     k.danger, kRing, paymentBox));
        payments->addWidget(tonePill(this, ctx.text(QStringLiteral("Remaining "), QStringLiteral("متبقي ")) + remaining,
                                     k.danger, kArrowDown, paymentBox));
    } else if (!pay.fullyPaid()) {
        payments->addWidget(tonePill(this,
                                     ctx.text(QStringLiteral("Unpaid · remaining "), QStringLiteral("غير مدفوع · متبقي ")) + remaining,
                                     k.danger, kCrossedCircle, paymentBox));
    } else {
        payments->addWidget(tonePill(this, ctx.text(QStringLiteral("Fully paid"), QStringLiteral("مدفوع بالكامل")), k.primary,
                                     kTickedCircle, paymentBox));
    }
    addMiddle(paymentBox, true);
    // The button stays until the order is both marked synced and has a server id, so a synced
    // order without an id still offers it.
    if (!_order.synced || !_order.serverId)
        addMiddle(new OrderSyncActionsButton(_order, _content), true, Qt::AlignLeading);

    auto *end = columnIn(nullptr, {}, 4);
    auto *totalText = new VText(total, tt.titleMedium.withWeight(700).withColor(k.text), _content);
    totalText->setObjectName(QStringLiteral("orderTotal"));
    totalText->setAlignment(Qt::AlignTrailing);
    totalText->setMaxLines(1);
    end->addWidget(totalText, 0, Qt::AlignTrailing);
    // A profit not read, one that failed and one of exactly zero look the same: no row. Otherwise
    // the sign picks the arrow and the colour together.
    if (_profit && !_profit->isZero()) {
        auto *profitRow = rowIn(nullptr, {}, 2);
        const bool up = _profit->isPositive();
        const QColor c = up ? k.primary : k.danger;
        profitRow->addWidget(new MaterialIconView(up ? kTrendUp : kTrendDown, 14, c, _content));
        auto *profit = new VText(Formatters::amount(*_profit), tt.labelMedium.withColor(c), _content);
        profit->setObjectName(QStringLiteral("orderProfit"));
        profit->setMaxLines(1);
        profitRow->addWidget(profit);
        end->addLayout(profitRow);
    }
    // Spans rows 0 and 1 only, the two that addMiddle fills without the wide flag.
    grid->addLayout(end, 0, 2, 2, 1, Qt::AlignTop | Qt::AlignTrailing);
    // A grid tile is taller than the card's rows: the room goes below them, not between them.
    outer->addStretch(1);
}

void OrderCard::_buildCompact(QVBoxLayout *column)
{
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    const TextTheme tt = ctx.textTheme();
    const SaleOrigin source = saleOrigin(_order.source);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(paymentTile(_order.paymentMethod, source.tone, 32, _content));
    top->addStretch(1);
    top->addWidget(syncPill(this, _order.synced, _content));
    column->addLayout(top);
    // This form has no return pill, so a full return is told by striking the total, where the
    // standard form strikes the number. A partial return gets no mark of its own here.
    const bool full = _order.returnStatus == u"full";
    column->addWidget(boldFigure(orderTotalText(_order), QStringLiteral("orderTotal"), tt.titleMedium, full, k, _content));
    auto *number = new VText(orderCardNumber(_order), tt.bodySmall.withColor(k.muted), _content);
    number->setMaxLines(1);
    number->setElide(true);
    column->addWidget(number);
    column->addWidget(new OrderStatusBadge(_order.orderStatus, false, _content), 0, Qt::AlignLeading);
    if (!_order.synced || !_order.serverId)
        column->addWidget(new OrderSyncActionsButton(_order, _content), 0, Qt::AlignLeading);
    column->addStretch(1);
}

QCoro::Task<void> OrderCard::_readFigures()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The card may be destroyed while the coroutine is suspended, for instance when a list drops
    // it. After the awaits, members may be reached only through this pointer once it has been
    // checked.
    QPointer<OrderCard> self(this);
    const QString id = _order.id;
    QFuture<Money> profit;
    QFuture<double> count;
    QFuture<std::optional<QString>> first;
    try {
        profit = scope->read(_orderProfitProvider(id));
        count = scope->read(orderItemCountProvider(id));
        first = scope->read(_firstProductProvider(id));
    } catch (...) {
        // No database to read the lines from: the card shows the order row alone.
        co_return;
    }
    // The three come from one read of the lines: the card is built again once, with all of them,
    // not once per figure. A failed figure leaves its place empty.
    std::optional<Money> p;
    std::optional<double> c;
    std::optional<QString> f;
    // Each await has its own try, so one failed figure doesn't discard the other two.
    try {
        p = co_await profit;
    } catch (...) {
    }
    try {
        c = co_await count;
    } catch (...) {
    }
    try {
        // A sale without a first product becomes an empty string, while a failed read leaves `f`
        // unset; _buildStandard hides the product row in both cases.
        f = (co_await first).value_or(QString());
    } catch (...) {
    }
    if (!self)
        co_return;
    self->_profit = p;
    self->_itemCount = c;
    self->_firstProduct = f;
    // A card that turned compact meanwhile only keeps the values; when it widens again,
    // resizeEvent builds with them without a second read. If all three failed there is nothing new
    // to show, so the rebuild is skipped.
    if (!self->_compact && (p || c || f))
        self->_build();
}

QStringList OrderCard::texts() const
{
    return shownTextsIn(this);
}

} // namespace velmora
