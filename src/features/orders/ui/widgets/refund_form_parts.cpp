/*
 * Builds the two blocks of a refund form: a row for one sold line and the card of totals. Both are
 * drawn once from what they are given and store no refund figures. A row reports ticks and
 * quantity changes through the callbacks it receives, so showing a new state takes a new row. The
 * card works the other way: its values start empty, and the form writes them later through the
 * pointers left in RefundSummaryRows.
 */
#include "features/orders/ui/widgets/refund_form_parts.h"

#include "core/utils/formatters.h"
#include "features/orders/ui/widgets/refund_pieces.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

QString refundQuantityText(double value)
{
    // A whole number is forced to one decimal place; the general format below would print it
    // without one.
    if (value == std::trunc(value))
        return QString::number(value, 'f', 1);
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads 0.3 and not
    // 0.30000000000000004, and this format leaves out trailing zeros.
    return QString::number(value, 'g', 15);
}

RefundLineRow::RefundLineRow(const OrderItem &line, State state, std::function<void(bool)> onTicked, std::function<void(int)> onQuantity,
                             QWidget *parent)
    : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    setObjectName(QStringLiteral("refundLine:") + line.id);
    auto *h = rowIn(this, {}, 10);
    _tick = new QCheckBox(this);
    _tick->setObjectName(QStringLiteral("refundTick"));
    _tick->setChecked(state.ticked);
    _tick->setEnabled(state.open);
    // Connected after setChecked, so giving the box its starting state does not call onTicked;
    // only later changes do.
    connect(_tick, &QCheckBox::toggled, this, std::move(onTicked));
    h->addWidget(_tick, 0, Qt::AlignTop);

    auto *texts = new QWidget(this);
    auto *v = columnIn(texts, {}, 2);
    auto *name = new VText(line.productName, theme->textTheme.bodyLarge.withWeight(600).withColor(state.open ? theme->kit.text : theme->kit.hint),
                           texts);
    name->setObjectName(QStringLiteral("refundLineName"));
    v->addWidget(name);
    v->addWidget(new VText(ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")) + QStringLiteral(": ") + refundQuantityText(line.quantity)
                               + QStringLiteral(" x ") + Formatters::amount(line.price),
                           theme->textTheme.bodySmall.withColor(theme->kit.muted), texts));
    if (state.givenBack) {
        auto *note = new VText(ctx.text(QStringLiteral("Refund"), QStringLiteral("استرجاع")) + QStringLiteral(": ") + refundQuantityText(*state.givenBack),
                               theme->textTheme.bodySmall.withColor(theme->colorScheme.error), texts);
        note->setObjectName(QStringLiteral("refundLineRefunded"));
        v->addWidget(note);
    }
    h->addWidget(texts, 1);
    // The spinner exists only in a row built as ticked, with a range of 1 to remaining: with
    // chosen 1 and remaining 3 only plus is enabled.
    if (state.ticked)
        h->addWidget(new _QuantitySpinner(state.chosen, 1, state.remaining, std::move(onQuantity), this), 0, Qt::AlignVCenter);
}

// rows must not be null, because its three pointers are written here. The rows are children of the
// summary widget, so the pointers may be used only while it lives.
QWidget *refundSummaryCard(RefundSummaryRows *rows, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *summary = new QWidget(parent);
    auto *column = columnIn(summary, {}, 8);
    rows->items = new _SummaryRow(ctx.text(QStringLiteral("Refund Items"), QStringLiteral("عناصر الاسترجاع")), QString(), false,
                                  std::nullopt, summary);
    rows->tax = new _SummaryRow(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")), QString(), false, std::nullopt, summary);
    auto *divider = new QFrame(summary);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: ") + kit::css(theme->kit.border) + QStringLiteral("; border: none;"));
    rows->amount = new _SummaryRow(ctx.text(QStringLiteral("Refund Amount"), QStringLiteral("مبلغ الاسترجاع")), QString(), true,
                                   theme->colorScheme.error, summary);
    rows->amount->setObjectName(QStringLiteral("refundAmount"));
    column->addWidget(rows->items);
    column->addWidget(rows->tax);
    column->addWidget(divider);
    column->addWidget(rows->amount);
    auto *card = new VCard(summary, {.title = ctx.text(QStringLiteral("Refund Summary"), QStringLiteral("ملخص الاسترجاع"))}, parent);
    card->setObjectName(QStringLiteral("refundSummary"));
    return card;
}

} // namespace velmora
