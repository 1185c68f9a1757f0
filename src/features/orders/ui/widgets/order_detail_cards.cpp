/*
 * Builds the cards of an order's detail page and carries out the actions on that order. Each card
 * function returns a new widget under the given parent and does not update it later, so a changed
 * order needs its cards built again. _ActionButtons keeps its own copy of the order and offers
 * printing, a status change and a refund as the order's status allows. A status change goes from a
 * tapped option through choose() back to the waiting _showStatusDialog(), which writes it,
 * invalidates the providers that depend on it and reports the outcome in a toast.
 */
#include "features/orders/ui/widgets/order_detail_cards.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/order_palette.h"
#include "core/theme/theme_provider.h"
#include "core/utils/formatters.h"
#include "features/currency/providers/base_scale_reader.h"
#include "features/orders/data/order_detail.h"
#include "features/orders/providers/order_customer_providers.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_customer_card.h"
#include "features/orders/ui/widgets/order_detail_parts.h"
#include "features/orders/ui/widgets/order_status_words.h"
#include "features/orders/ui/widgets/refund_pieces.h"
#include "features/orders/ui/widgets/sale_origin.h"
#include "features/orders/ui/widgets/tinted_icon_tile.h"
#include "features/pos/providers/receipt_settings.h"
#include "features/pos/ui/widgets/print_dialog.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace order_detail_ui {

constexpr MaterialIcon kWallet{0xe850};
constexpr MaterialIcon kCloudDone{0xe2bf};
constexpr MaterialIcon kCloudSync{0xeb5a};
constexpr MaterialIcon kReturnIcon{0xe31b};
constexpr MaterialIcon kTag{0xe54e};
constexpr MaterialIcon kDiscount{0xeb58};
constexpr MaterialIcon kScheduleIcon{0xe8b5};
constexpr MaterialIcon kTrendingUp{0xe8e5};
constexpr MaterialIcon kTrendingDown{0xe8e3};
constexpr MaterialIcon kTicked{0xe86c};
constexpr MaterialIcon kCrossed{0xe14b};
constexpr MaterialIcon kPartRing{0xe422};
constexpr MaterialIcon kUndoIcon{0xe166};

// Both tones are borrowed from the palette's order source colours, so a change to those entries
// also recolours the paid, synced and profit marks here.
const QColor &success()
{
    return order_palette::sourceApp;
}
const QColor &danger()
{
    return order_palette::sourceServer;
}

// Counts an empty text as missing. Once this has returned true the caller may dereference the
// value.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

VText *cardHeading(const QString &text, QWidget *parent)
{
    const auto theme = ResponsiveContext(parent).theme();
    return new VText(text, theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text), parent);
}

QVBoxLayout *columnOf(QWidget *w, int spacing = 10)
{
    auto *column = columnIn(w, {}, spacing);
    return column;
}

// Wraps a finished body, so it comes last in each card function. The name lets findChild() reach
// the card.
VCard *cardOf(QWidget *body, const char *name, QWidget *parent)
{
    auto *card = new VCard(body, {}, parent);
    card->setObjectName(QLatin1String(name));
    return card;
}

// The origin and sync chips are there for any order; the return and coupon chips join them only
// when the order has something to tell. The chips sit in a flow layout of their own, apart from
// the row with the number and the badge.
QWidget *statusHeaderCard(const Order &o, QWidget *parent)
{
    ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *body = new QWidget(parent);
    auto *column = columnOf(body, 12);
    auto *top = rowIn(nullptr, {}, 12);
    top->addWidget(new TintedIconTile(MaterialIcon::receiptLong, theme->colorScheme.primary, {.size = 44, .radius = AppCorner::card}, body), 0, Qt::AlignTop);
    auto *names = columnIn(nullptr, {}, 2);
    auto *number = new VText(ctx.text(QStringLiteral("Order #"), QStringLiteral("طلب #")) + orderReferenceOf(o.id),
                             theme->textTheme.titleMedium.withWeight(700).withColor(theme->kit.text), body);
    number->setObjectName(QStringLiteral("orderNumber"));
    names->addWidget(number);
    names->addWidget(new VText(Formatters::dateTime(o.createdAt), theme->textTheme.bodySmall.withColor(theme->kit.muted), body));
    top->addLayout(names, 1);
    auto *badge = new OrderStatusBadge(o.orderStatus, true, body);
    // The status is never cut: the number beside it gives way first.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *chips = new QWidget(body);
    auto *flow = new FlowLayout(chips, 6);
    const bool english = ctx.l10n()->isEnglish();
    const SaleOrigin origin = saleOrigin(o.source);
    auto *originChip = new _InfoChip(origin.icon, english ? origin.en : origin.ar, origin.tone, chips);
    originChip->setObjectName(QStringLiteral("_OriginChip"));
    flow->addWidget(originChip);
    // Tested in this order, an order that is not synced says so even if it carries a server id. A
    // synced one shows the id when it has one, so id 512 reads "Synced · #512", and otherwise just
    // the word.
    QString syncText;
    if (!o.synced)
        syncText = ctx.text(QStringLiteral("Pending sync"), QStringLiteral("قيد المزامنة"));
    else if (present(o.serverId))
        syncText = ctx.text(QStringLiteral("Synced · #"), QStringLiteral("متزامن · #")) + *o.serverId;
    else
        syncText = ctx.text(QStringLiteral("Synced"), QStringLiteral("متزامن"));
    auto *syncChip = new _InfoChip(o.synced ? kCloudDone : kCloudSync, syncText, o.synced ? success() : danger(), chips);
    syncChip->setObjectName(QStringLiteral("_SyncChip"));
    flow->addWidget(syncChip);
    // Only these two values give a chip. The word is chosen by a flag that is true for a full
    // return and false for a partial one, and a missing return date merely leaves the date off.
    if (o.returnStatus == u"full" || o.returnStatus == u"partial") {
        QString text = orderReturnWord(o.returnStatus == u"full", ctx.l10n()->isEnglish());
        if (o.returnedAt)
            text += QStringLiteral(" · ") + Formatters::date(*o.returnedAt);
        auto *chip = new _InfoChip(kReturnIcon, text, danger(), chips);
        chip->setObjectName(QStringLiteral("_ReturnChip"));
        flow->addWidget(chip);
    }
    if (present(o.couponCode)) {
        auto *chip = new _InfoChip(kTag, ctx.text(QStringLiteral("Coupon: "), QStringLiteral("قسيمة: ")) + *o.couponCode, success(), chips);
        chip->setObjectName(QStringLiteral("couponChip"));
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return cardOf(body, "_StatusHeaderCard", parent);
}

// The state chip, the tiles, the bar and the percentage all read the one result of
// orderPaymentOf(), so they cannot contradict each other. `scale` has to be the one used for the
// other cards of the same order, or their amounts could differ.
QWidget *paymentSummaryCard(const Order &o, int scale, QWidget *parent)
{
    ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const OrderPayment pay = orderPaymentOf(o, scale);
    // Starts as fully paid and is overwritten when that does not hold. "Unpaid" is what remains
    // when the order is neither fully nor partly paid, so the two tests must stay in this order.
    MaterialIcon stateIcon = kTicked;
    QString stateText = ctx.text(QStringLiteral("Fully paid"), QStringLiteral("مدفوع بالكامل"));
    QColor stateColor = success();
    if (!pay.fullyPaid()) {
        stateColor = danger();
        if (pay.partlyPaid()) {
            stateIcon = kPartRing;
            stateText = ctx.text(QStringLiteral("Partially paid"), QStringLiteral("مدفوع جزئياً"));
        } else {
            stateIcon = kCrossed;
            stateText = ctx.text(QStringLiteral("Unpaid"), QStringLiteral("غير مدفوع"));
        }
    }
    auto *body = new QWidget(parent);
    auto *column = columnOf(body, 12);
    auto *top = rowIn(nullptr, {}, 8);
    top->addWidget(new MaterialIconView(kWallet, 20, theme->colorScheme.primary, body));
    top->addWidget(cardHeading(ctx.text(QStringLiteral("Payment summary"), QStringLiteral("ملخّص الدفع")), body), 1);
    auto *state = new _InfoChip(stateIcon, stateText, stateColor, body);
    state->setObjectName(QStringLiteral("paymentState"));
    top->addWidget(state);
    column->addLayout(top);
    column->addWidget(amountTileRow(
        {new _AmountTile(ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), Formatters::amount(pay.total), theme->kit.text, body),
         new _AmountTile(ctx.text(QStringLiteral("Paid"), QStringLiteral("المدفوع")), Formatters::amount(pay.paid), success(), body),
         new _AmountTile(ctx.text(QStringLiteral("Remaining"), QStringLiteral("المتبقي")), Formatters::amount(pay.remaining),
                         pay.fullyPaid() ? success() : danger(), body)},
        body));
    // The track is a 15% tint of the state's colour, so the bar still tells the state when the
    // share is zero and nothing is filled.
    column->addWidget(new ShareBar(pay.share, {.height = 8, .fill = stateColor, .track = kit::withOpacity(stateColor, 0.15)}, body));
    auto *percent = new VText(paidShareText(pay.share), theme->textTheme.labelSmall.withColor(theme->kit.muted), body);
    percent->setObjectName(QStringLiteral("paidShare"));
    // Trailing follows the reading direction: the right edge in English, the left one in Arabic.
    percent->setAlignment(Qt::AlignTrailing);
    column->addWidget(percent);
    return cardOf(body, "_PaymentSummaryCard", parent);
}

// The date, source and sync rows are there for any order. The rows after them depend on optional
// data and are left out altogether when it is missing, so the card's height differs from order to
// order.
QWidget *orderInfoCard(const Order &o, QWidget *parent)
{
    ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *body = new QWidget(parent);
    auto *column = columnOf(body, 2);
    column->addWidget(cardHeading(ctx.text(QStringLiteral("Order Details"), QStringLiteral("تفاصيل الطلب")), body));
    column->addSpacing(6);
    column->addWidget(new _DetailRow(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")),
                                     Formatters::dateTime(o.createdAt), std::nullopt, body));
    const SaleOrigin origin = saleOrigin(o.source, true);
    column->addWidget(new _DetailRow(origin.icon, ctx.text(QStringLiteral("Source"), QStringLiteral("المصدر")),
                                     ctx.text(origin.en, origin.ar), std::nullopt, body));
    column->addWidget(new _DetailRow(o.synced ? kCloudDone : kCloudSync, ctx.text(QStringLiteral("Sync"), QStringLiteral("المزامنة")),
                                     o.synced ? ctx.text(QStringLiteral("Synced with server"), QStringLiteral("متزامن مع السيرفر"))
                                              : ctx.text(QStringLiteral("Pending"), QStringLiteral("قيد الانتظار")),
                                     o.synced ? success() : danger(), body));
    // Shown whether or not the order counts as synced, unlike the header's chip, which gives the
    // id only for a synced order.
    if (present(o.serverId))
        column->addWidget(new _DetailRow(kTag, ctx.text(QStringLiteral("Server ID"), QStringLiteral("رقم السيرفر")),
                                         QLatin1Char('#') + *o.serverId, theme->colorScheme.primary, body));
    if (present(o.couponCode))
        column->addWidget(new _DetailRow(kTag, ctx.text(QStringLiteral("Coupon Code"), QStringLiteral("رمز الكوبون")), *o.couponCode,
                                         success(), body));
    // The discount is held as a positive number and the minus is put before the formatted text. A
    // zero discount gets no row, which avoids a "-0".
    if (o.couponDiscount > 0)
        column->addWidget(new _DetailRow(kDiscount, ctx.text(QStringLiteral("Coupon discount"), QStringLiteral("قيمة الخصم")),
                                         QLatin1Char('-') + Formatters::amount(o.couponDiscount), danger(), body));
    if (o.returnStatus != u"none") {
        column->addWidget(new _DetailRow(kReturnIcon, ctx.text(QStringLiteral("Return"), QStringLiteral("حالة الإرجاع")),
                                         orderReturnWord(o.returnStatus == u"full", ctx.l10n()->isEnglish()), danger(), body));
        // Tested only within the return block, so a date on an order whose return status is "none"
        // is not shown.
        if (o.returnedAt)
            column->addWidget(new _DetailRow(kScheduleIcon, ctx.text(QStringLiteral("Returned at"), QStringLiteral("تاريخ الإرجاع")),
                                             Formatters::dateTime(*o.returnedAt), std::nullopt, body));
    }
    // Takes up spare height, so the rows stay together at the top when the card is made taller
    // than its content.
    column->addStretch(1);
    return cardOf(body, "_OrderInfoCard", parent);
}

QWidget *paymentInfoCard(const Order &o, QWidget *parent)
{
    ResponsiveContext ctx(parent);
    auto *body = new QWidget(parent);
    auto *column = columnOf(body, 2);
    column->addWidget(cardHeading(ctx.text(QStringLiteral("Payment Method"), QStringLiteral("طريقة الدفع")), body));
    column->addSpacing(6);
    column->addWidget(new _DetailRow(salePaymentIcon(o.paymentMethod), ctx.text(QStringLiteral("Payment Method"), QStringLiteral("طريقة الدفع")),
                                     orderPaymentLabel(o.paymentMethod, ctx.l10n()->isEnglish()), std::nullopt, body));
    // This row is given a widget where the others are given text, so the status shows as the same
    // kind of badge as in the header.
    column->addWidget(new _DetailRow(kTag, ctx.text(QStringLiteral("Order Status"), QStringLiteral("حالة الطلبات")),
                                     new OrderStatusBadge(o.orderStatus, false, body), body));
    column->addStretch(1);
    return cardOf(body, "_PaymentInfoCard", parent);
}

// Builds a table out of separate rows that share no grid. The columns line up only because the
// header and the rows use the same side margins of 8 and the same stretches, 3 for the product and
// 1 for each of the three figures. Spacing aside, 600 pixels split into 300, 100, 100 and 100. A
// change to a margin or a stretch must be made in both places.
QWidget *itemsCard(const OrderWithItems &order, int scale, QWidget *parent)
{
    ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *body = new QWidget(parent);
    auto *column = columnOf(body, 8);
    column->addWidget(cardHeading(ctx.text(QStringLiteral("Items"), QStringLiteral("عناصر الطلب")) + QStringLiteral(" (")
                                  + QString::number(order.items.size()) + QLatin1Char(')'),
                              body));
    const TextStyle cell = theme->textTheme.bodyMedium.withColor(theme->kit.text);
    // Alignment goes by position: the first text is centred and the rest are trailing. Callers
    // must therefore pass the quantity first, then the price and the total.
    const auto addCells = [&](QHBoxLayout *row, QWidget *owner, const QStringList &texts, const TextStyle &style) {
        for (int i = 0; i < texts.size(); ++i) {
            auto *t = new VText(texts[i], style, owner);
            t->setAlignment(i == 0 ? Qt::AlignHCenter : Qt::AlignTrailing);
            // The columns take their widths from the stretch alone, so the header and the rows line up.
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(t, 1);
        }
    };
    auto *header = new QWidget(body);
    header->setObjectName(QStringLiteral("itemsHeader"));
    // Lets the style sheet paint this widget's background. The selector below names the widget,
    // since a rule without one would also apply to the labels inside it.
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("#itemsHeader { background: ") + kit::css(theme->kit.hover) + QStringLiteral("; }"));
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(8, 6, 8, 6);
    const TextStyle headStyle = theme->textTheme.labelMedium.withWeight(600).withColor(theme->kit.muted);
    auto *productsHead = new VText(ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات")), headStyle, header);
    productsHead->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hrow->addWidget(productsHead, 3);
    addCells(hrow, header,
             {ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), ctx.text(QStringLiteral("Price"), QStringLiteral("السعر")),
              ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي"))},
             headStyle);
    column->addWidget(header);
    for (size_t i = 0; i < order.items.size(); ++i) {
        const OrderItem &line = order.items[i];
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("itemRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 8, 4);
        auto *product = new QWidget(row);
        auto *v = columnOf(product, 2);
        auto *name = new VText(line.productName, cell.withWeight(600), product);
        name->setMaxLines(1);
        name->setElide(true);
        v->addWidget(name);
        // The tax line appears only for an amount above zero, so an untaxed product has no
        // empty-looking "Tax: 0" under its name.
        const Money tax = orderLineTax(line, scale);
        if (tax.isPositive())
            v->addWidget(new VText(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضرائب")) + QStringLiteral(": ")
                                       + Formatters::amount(tax),
                                   theme->textTheme.bodySmall.withColor(theme->kit.muted), product));
        // Unlike the tax, a negative amount is shown too: a line sold at a loss gets its figure in
        // the danger tone. Only an exact zero is left out.
        const Money profit = orderLineProfit(line, scale);
        if (!profit.isZero())
            v->addWidget(new VText(ctx.text(QStringLiteral("Profit"), QStringLiteral("الربح")) + QStringLiteral(": ")
                                       + Formatters::amount(profit),
                                   theme->textTheme.bodySmall.withColor(profit.isPositive() ? success() : danger()), product));
        // Has to match the policy and the stretch of productsHead. With its own width ignored, a
        // long product name is elided and does not push the figures out of line.
        product->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(product, 3);
        addCells(h, row,
                 {QString::number(qint64(std::trunc(line.quantity))), Formatters::amount(line.price),
                  Formatters::amount(orderLineGross(line, scale))},
                 cell);
        column->addWidget(row);
        // Dividers go between rows only, so three items get two and a single item gets none.
        if (i + 1 < order.items.size())
            column->addWidget(thinDivider(body));
    }
    return cardOf(body, "_ItemsCard", parent);
}

// The subtotal, tax, discount and profit come from orderDetailFigures(), while the grand total is
// the amount stored on the order. It is not added up here from the rows above it, so a change to
// how those rows are worked out leaves it as it is.
QWidget *billingSummaryCard(const OrderWithItems &order, int scale, QWidget *parent)
{
    ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const Order &o = order.order;
    const OrderDetailFigures f = orderDetailFigures(order, scale);
    auto *body = new QWidget(parent);
    auto *column = columnOf(body, 8);
    // `owner` and `into` belong together: the first is the row's parent widget, the second the
    // column it is placed in. Left out, they mean the card's body and its main column. The row is
    // returned so that the caller can name it.
    const auto row = [&](const QString &label, const QString &value, bool bold = false, std::optional<QColor> color = std::nullopt,
                         QWidget *owner = nullptr, QVBoxLayout *into = nullptr) {
        auto *r = new _SummaryRow(label, value, bold, color, owner ? owner : body);
        (into ? into : column)->addWidget(r);
        return r;
    };
    row(ctx.text(QStringLiteral("Subtotal"), QStringLiteral("المجموع الفرعي")), Formatters::amount(f.subtotal))
        ->setObjectName(QStringLiteral("billSubtotal"));
    row(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")), Formatters::amount(f.tax))->setObjectName(QStringLiteral("billTax"));
    // This discount and the coupon's are separate rows, each shown only above zero, so an order
    // may have both, one or neither.
    if (f.discount.isPositive())
        row(ctx.text(QStringLiteral("Discount Amount"), QStringLiteral("مبلغ الخصم")), QLatin1Char('-') + Formatters::amount(f.discount),
            false, danger())
            ->setObjectName(QStringLiteral("billDiscount"));
    if (o.couponDiscount > 0)
        row(ctx.text(QStringLiteral("Coupon Code"), QStringLiteral("رمز الكوبون")), QLatin1Char('-') + Formatters::amount(o.couponDiscount), false,
            danger())
            ->setObjectName(QStringLiteral("billCoupon"));
    column->addWidget(thinDivider(body));
    row(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")), Formatters::amount(o.orderAmount), true)
        ->setObjectName(QStringLiteral("billGrandTotal"));

    // The same call as in the payment summary card, so both cards show the same paid and remaining
    // amounts when given the same order and scale.
    const OrderPayment pay = orderPaymentOf(o, scale);
    auto *paidBox = new QWidget(body);
    paidBox->setObjectName(QStringLiteral("billPaidBox"));
    paidBox->setAttribute(Qt::WA_StyledBackground, true);
    paidBox->setStyleSheet(QStringLiteral("#billPaidBox { background: ") + kit::css(theme->kit.hover) + QStringLiteral("; border-radius: ")
                           + QString::number(AppCorner::field) + QStringLiteral("px; }"));
    auto *paidColumn = columnIn(paidBox, QMargins(12, 10, 12, 10), 6);
    // Passes both the box and its column. With the box alone the row would be a child of the box
    // but laid out in the card's main column.
    row(ctx.text(QStringLiteral("Paid"), QStringLiteral("المدفوع")), Formatters::amount(pay.paid), false, success(), paidBox, paidColumn);
    row(ctx.text(QStringLiteral("Remaining"), QStringLiteral("المتبقي")), Formatters::amount(pay.remaining), false,
        pay.fullyPaid() ? success() : danger(), paidBox, paidColumn)
        ->setObjectName(QStringLiteral("billRemaining"));
    column->addWidget(paidBox);

    // The sign picks the tone, which then colours the icon, the figures and a 10% tint behind
    // them. A profit of -5 gives the falling icon in the danger tone, and a profit of zero gives
    // no strip at all.
    if (!f.profit.isZero()) {
        const bool up = f.profit.isPositive();
        const QColor tone = up ? success() : danger();
        auto *strip = new QWidget(body);
        strip->setObjectName(QStringLiteral("billProfit"));
        strip->setAttribute(Qt::WA_StyledBackground, true);
        strip->setStyleSheet(QStringLiteral("#billProfit { background: ") + kit::css(kit::withOpacity(tone, 0.10))
                             + QStringLiteral("; border-radius: ") + QString::number(AppCorner::field) + QStringLiteral("px; }"));
        auto *h = rowIn(strip, QMargins(12, 8, 12, 8), 8);
        h->addWidget(new MaterialIconView(up ? kTrendingUp : kTrendingDown, 18, tone, strip));
        auto *r = new _SummaryRow(ctx.text(QStringLiteral("Profit"), QStringLiteral("الربح")), Formatters::amount(f.profit), true, tone,
                                  strip);
        r->setObjectName(QStringLiteral("billProfitRow"));
        h->addWidget(r, 1);
        column->addWidget(strip);
    }
    return cardOf(body, "_BillingSummaryCard", parent);
}

// Falls back to the default scale without a scope, so a receipt can still be built there. The
// scale is read once and not watched: whoever keeps the number must ask again after the currency
// settings change.
int baseScale(ProviderScope *scope)
{
    return scope ? baseScaleOf(scope->read(displayMoneyProvider)) : Money::kDefaultScale;
}

// One option of the status dialog: the badge and the label, tappable as a whole.
class StatusOption : public QWidget {
public:
    // `status` is the stored value, not the shown word. The object name is built from it and so
    // stays the same in both languages, while the label is translated.
    StatusOption(const QString &status, std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        ResponsiveContext ctx(parent);
        const auto theme = ctx.theme();
        setObjectName(QStringLiteral("statusOption:") + status);
        setCursor(Qt::PointingHandCursor);
        auto *h = rowIn(this, QMargins(16, 10, 16, 10), 12);
        h->addWidget(new OrderStatusBadge(status, false, this));
        h->addWidget(new VText(orderStatusWord(status, ctx.l10n()->isEnglish()), theme->textTheme.bodyLarge.withColor(theme->kit.text), this), 1);
    }

protected:
    // Acts on release and only inside the option, so dragging off it before letting go cancels the
    // tap. An empty callback is skipped, since calling an empty std::function throws. The callback
    // ends the dialog this option belongs to, so it should stay the last step.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace order_detail_ui

using namespace order_detail_ui;

// Takes a copy of the statuses, so the list stays valid however long the dialog is open. The
// options are children of this widget, which makes it sound for their callbacks to hold `this`.
_StatusDialogContent::_StatusDialogContent(const QStringList &statuses, QWidget *parent) : QWidget(parent), _statuses(statuses)
{
    setObjectName(QStringLiteral("_StatusDialog"));
    ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(8, 20, 8, 12), 2);
    auto *title = new VText(ctx.text(QStringLiteral("Change Status"), QStringLiteral("تغيير الحالة")),
                            theme->textTheme.titleMedium.withWeight(700).withColor(theme->kit.text), this);
    title->setContentsMargins(16, 0, 16, 8);
    column->addWidget(title);
    // Each option captures its index, and choose() looks the status up by it. _options and
    // _statuses must therefore keep the same order.
    for (int i = 0; i < statuses.size(); ++i) {
        auto *option = new StatusOption(statuses[i], [this, i] { choose(i); }, this);
        _options << option;
        column->addWidget(option);
    }
}

// Finishes the surrounding modal layer with the stored status value, which is the answer
// _showStatusDialog() waits for. An index outside the list does nothing: with three statuses only
// 0 to 2 are taken. The same holds when the content is not in a modal layer.
void _StatusDialogContent::choose(int index)
{
    if (index < 0 || index >= _statuses.size())
        return;
    if (auto *layer = VModalLayer::of(this))
        layer->finish(_statuses[index]);
}

// Which buttons exist is settled here, once, from the status of the copied order. After a status
// change this widget still has the old copy, so the new set of buttons needs a new widget.
_ActionButtons::_ActionButtons(OrderWithItems order, QWidget *parent) : QWidget(parent), _order(std::move(order))
{
    setObjectName(QStringLiteral("_ActionButtons"));
    ResponsiveContext ctx(this);
    auto *column = columnIn(this, {}, 10);
    auto *top = rowIn(nullptr, {}, 10);
    _print = new VButton(ctx.text(QStringLiteral("Print Receipt"), QStringLiteral("طباعة الإيصال")), [this] { _onPrint(); },
                         {.size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::print}, this);
    _print->setObjectName(QStringLiteral("printReceipt"));
    top->addWidget(_print, 1);
    // When the status allows no further change there is no button for it, and the print button has
    // the whole row to itself.
    if (!allowedStatusChanges(_order.order.orderStatus).isEmpty()) {
        _status = new VButton(ctx.text(QStringLiteral("Change Status"), QStringLiteral("تغيير الحالة")),
                              [this] { _showStatusDialog(_order.order); },
                              {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::edit}, this);
        _status->setObjectName(QStringLiteral("changeStatus"));
        top->addWidget(_status, 1);
    }
    column->addLayout(top);
    // A refund is offered for these two statuses only; with any other one the second row is
    // missing.
    if (_order.order.orderStatus == u"confirmed" || _order.order.orderStatus == u"delivered") {
        const QString id = _order.order.id;
        _refund = new VButton(ctx.text(QStringLiteral("Refund Order"), QStringLiteral("استرجاع طلب")),
                              [this, id] {
                                  // Only opens the refund screen with the order's id. Nothing
                                  // about the order is changed by the press itself.
                                  openNamed(this, QStringLiteral("refund"), {{QStringLiteral("id"), id}});
                              },
                              {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true, .icon = kUndoIcon,
                               .color = danger()},
                              this);
        _refund->setObjectName(QStringLiteral("refundOrder"));
        column->addWidget(_refund);
    }
}

// `order` is taken by value so that the coroutine's frame owns it: its id and customer are still
// needed after the waits, when these buttons and their _order may be gone. The work runs in a
// fixed order: ask, write, invalidate, and only then report.
QCoro::Task<void> _ActionButtons::_showStatusDialog(Order order)
{
    // Without this test an empty list would open a dialog that has a title and nothing to choose.
    const QStringList allowed = allowedStatusChanges(order.orderStatus);
    if (allowed.isEmpty())
        co_return;
    // This pointer and the scope are both taken before the first co_await, while the widget surely
    // exists. After a wait `this` must not be used until `self` has been tested.
    QPointer<_ActionButtons> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    auto *content = new _StatusDialogContent(allowed, this);
    // Has to come before the next step, which looks up the modal layer around `content`; until the
    // dialog is open there is none.
    VDialog::open(this, content, {.maxWidth = 360});
    auto answer = VModalLayer::of(content)->awaitResult<QString>();
    const std::optional<QString> chosen = co_await answer;
    // No value means that the dialog ended without a choice, so nothing is written and no toast
    // appears.
    if (!chosen)
        co_return;
    // The screen may go while the change is written; the scope outlives it.
    std::shared_ptr<OrderRepository> orders = scope->read(orderRepositoryProvider);
    // Together with `found` this keeps three outcomes apart: a set `failure` means that the write
    // threw, `found` false without a failure that there was no such order, and `found` true that
    // the status was written.
    std::optional<QString> failure;
    bool found = false;
    try {
        auto update = orders->updateStatus(order.id, *chosen);
        found = co_await update;
    } catch (...) {
        // The text must be taken inside the handler, as current_exception() gives the exception
        // only while it is being handled. The message is shown further down, once `self` has been
        // tested.
        failure = exceptionText(std::current_exception());
    }
    // Comes before the test of `self`, so the detail and the list are refreshed even when the
    // buttons vanished during the write. It also runs when the order was not found, since what is
    // on show is then out of date as well.
    if (!failure) {
        scope->invalidate(orderDetailProvider(order.id));
        scope->invalidate(orderListProvider);
        // A cancelled order leaves the customer's balance and a confirmed one its open count.
        if (order.customerId && !order.customerId->isEmpty())
            scope->invalidate(_customerOrderFiguresProvider(*order.customerId));
    }
    // Only the toast needs a living widget. If it is gone, the change stands and just the message
    // is dropped.
    if (!self)
        co_return;
    ResponsiveContext ctx(self);
    VToast::removeAll(self);
    // The failure is tested first because `found` is still false after an exception; the other way
    // round, a failed write would be reported as a missing order.
    if (failure)
        VToast::show(self, ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *failure, {.kind = VToastKind::danger});
    else if (!found)
        VToast::show(self, ctx.text(QStringLiteral("Order not found"), QStringLiteral("لم يُعثر على الطلب")), {.kind = VToastKind::danger});
    else
        VToast::show(self, ctx.text(QStringLiteral("Status updated successfully"), QStringLiteral("تم تحديث الحالة بنجاح")),
                     {.kind = VToastKind::ok});
}

// Built anew at each call from the held order and the print settings of that moment, so changed
// settings count from the next print on. Without a scope it uses default settings and the default
// money scale, so a receipt comes out either way.
ReceiptData _ActionButtons::receipt() const
{
    auto *scope = ProviderScope::of(this);
    ResponsiveContext ctx(this);
    const ReceiptPrintSettings settings = scope ? readReceiptPrintSettings(*scope) : ReceiptPrintSettings{};
    // The captions follow the interface's language whatever language the receipt is laid out in.
    const ReceiptLabels labels = ReceiptLabels::fromL10n(*ctx.l10n());
    return orderReceiptData(_order, settings, labels, orderPaymentLabel(_order.order.paymentMethod, ctx.l10n()->isEnglish()), ctx.isRtl(),
                            baseScale(scope));
}

// The dialog is given finished receipt data, so settings changed after the press do not reach a
// dialog through this call; the next press builds the data again.
void _ActionButtons::_onPrint()
{
    PrintDialog::open(this, receipt());
}

} // namespace velmora
