/*
 * Draws the stock list's two kinds of card: a plain product with price, value and a coloured
 * badge, and a product whose variants unfold below its head. The small functions on top turn
 * quantities and prices into badge tones and short texts, and both cards use them. A plain card is
 * fixed once built, while the variant card reads its variants from the repository at each
 * unfolding. That read is asynchronous, so a counter and a guarded pointer decide whether its
 * result may still be shown. _state and _rows record what the unfolded part shows, and the query
 * methods answer from them.
 */
#include "features/warehouses/ui/widgets/stock_cards.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/finest_product.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_variant_repository.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/ui/widgets/stock_adjustment_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace velmora {

namespace {

// Cuts towards zero and does not round: 2.9 gives "2" and -2.9 gives "-2".
QString truncatedText(double quantity)
{
    return QString::number(qint64(std::trunc(quantity)));
}

} // namespace

// The order of the tests matters, as the ranges overlap. With a threshold of 5, a quantity of 5 is
// danger, 10 is warn and 10.5 is ok. With a threshold of 0 the warn range is empty and anything
// above zero is ok.
VBadgeVariant stockBadgeVariant(double quantity, qint64 threshold)
{
    if (quantity <= double(threshold))
        return VBadgeVariant::danger;
    if (quantity <= 2.0 * double(threshold))
        return VBadgeVariant::warn;
    return VBadgeVariant::ok;
}

// Unlike a product, a variant is in danger only at zero or below. A reorder level under 1 switches
// the warning off; with a level of 3, a quantity of 3 warns and 4 is ok.
VBadgeVariant variantBadgeVariant(double quantity, qint64 reorderLevel)
{
    if (quantity <= 0)
        return VBadgeVariant::danger;
    if (reorderLevel >= 1 && quantity <= double(reorderLevel))
        return VBadgeVariant::warn;
    return VBadgeVariant::ok;
}

QString wholeAmountText(double value)
{
    const QString text = QString::number(value, 'f', 0);
    // A small negative value such as -0.4 rounds to "-0", which is shown as a plain zero.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString stockValueText(double purchasePrice, double quantity)
{
    try {
        // The product is computed by finestProduct and rounded once, at the end. When the amount
        // is outside the range it can hold, the plain double product is used, so a card still
        // shows a value instead of throwing while it is built.
        return wholeAmountText(finestProduct(purchasePrice, quantity).toDouble());
    } catch (const MoneyRangeError &) {
        return wholeAmountText(purchasePrice * quantity);
    }
}

// ---- StockProductCard ----

StockProductCard::StockProductCard(Product product, qint64 threshold, std::function<void(const Product &)> onTap, QWidget *parent)
    : QWidget(parent), _product(std::move(product))
{
    setObjectName(QStringLiteral("stockProductCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // An empty onTap is allowed and makes a tap do nothing. The handler receives the card's own
    // copy of the product, so it does not depend on the list the card was made from.
    const CardRow card = fillWithCardRow(this, 12, {.padding = QMargins(14, 10, 14, 10), .onTap = whileAlive(this, [this, onTap = std::move(onTap)] {
                                                if (onTap)
                                                    onTap(_product);
                                            })});
    _card = card.card;
    QWidget *body = card.body;
    QHBoxLayout *row = card.row;
    auto *texts = columnIn(nullptr, {}, 2);
    _name = elidedLine(new VText(stockProductName(_product, ctx.isRtl()), theme->textTheme.titleSmall, body));
    texts->addWidget(_name);
    const QStringList details{
        ctx.text(QStringLiteral("Purchase Price"), QStringLiteral("سعر الشراء")) + QStringLiteral(": ") + wholeAmountText(_product.purchasePrice),
        ctx.text(QStringLiteral("Stock Value"), QStringLiteral("قيمة المخزون")) + QStringLiteral(": ")
            + stockValueText(_product.purchasePrice, _product.quantity)};
    // Price first, then stock value; detailTexts() returns them in this order.
    for (const QString &d : details) {
        auto *line = elidedLine(new VText(d, theme->textTheme.bodySmall, body));
        _details << line;
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    // The tone comes from the quantity itself, not from the text on the badge.
    _badge = new VStatusBadge(stockNumberText(_product.quantity), {.variant = stockBadgeVariant(_product.quantity, threshold)}, body);
    _badge->setObjectName(QStringLiteral("stockBadge"));
    row->addWidget(_badge, 0, Qt::AlignVCenter);
}

QString StockProductCard::nameText() const
{
    return _name->text();
}

QStringList StockProductCard::detailTexts() const
{
    return shownTexts(_details);
}

QString StockProductCard::badgeText() const
{
    return _badge->label();
}

VBadgeVariant StockProductCard::badgeVariant() const
{
    return _badge->variant();
}

// ---- VariantStockCard ----

VariantStockCard::VariantStockCard(Product product, bool expanded, std::function<void(const QString &, bool)> onExpandedChanged,
                                   QWidget *parent)
    : QWidget(parent), _product(std::move(product)), _onExpandedChanged(std::move(onExpandedChanged))
{
    setObjectName(QStringLiteral("variantStockCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const CardColumn card = fillWithCardColumn(this, 8, {.padding = QMargins(14, 10, 14, 10)});
    QWidget *body = card.body;
    QVBoxLayout *column = card.column;

    // Tapping anywhere on the head expands or folds the variants.
    auto *head = new VTapArea(whileAlive(this, [this] {
        // The state changes before the listener hears of it, so the listener gets the new value.
        // Calls to setExpanded from code, including the one in the constructor, do not notify it.
        setExpanded(!_expanded);
        if (_onExpandedChanged)
            _onExpandedChanged(_product.id, _expanded);
    }), body);
    head->setObjectName(QStringLiteral("variantCardHead"));
    auto *row = rowIn(head, {}, 12);
    row->addWidget(new MaterialIconView(MaterialIcon::layers, 22, kit.primary, head));
    auto *texts = columnIn(nullptr, {}, 2);
    _name = elidedLine(new VText(stockProductName(_product, ctx.isRtl()), theme->textTheme.titleSmall, head));
    texts->addWidget(_name);
    _summary = new VText(ctx.text(QStringLiteral("Variants"), QStringLiteral("المتغيرات")) + QStringLiteral(" | ")
                             + ctx.text(QStringLiteral("Stock Quantity"), QStringLiteral("الكمية في المخزون")) + QStringLiteral(": ")
                             + truncatedText(_product.quantity),
                         theme->textTheme.bodySmall, head);
    _summary->setMaxLines(1);
    _summary->setElide(true);
    texts->addWidget(_summary);
    row->addLayout(texts, 1);
    _chevron = new MaterialIconView(MaterialIcon::expandMore, 22, kit.muted, head);
    row->addWidget(_chevron);
    column->addWidget(head);

    _variants = new QWidget(body);
    _variantsLayout = columnIn(_variants, {}, 6);
    // Hidden to match the folded state the card starts in.
    _variants->hide();
    column->addWidget(_variants);

    // Has to stay last: setExpanded uses the chevron, the holder and its layout, which must all
    // exist by then.
    if (expanded)
        setExpanded(true);
}

QString VariantStockCard::nameText() const
{
    return _name->text();
}

QString VariantStockCard::summaryText() const
{
    return _summary->text();
}

// Unfolding starts a new read each time, so quantities are not kept from an earlier look. Folding
// only hides the holder; a read under way still finishes and fills it.
void VariantStockCard::setExpanded(bool expanded)
{
    _expanded = expanded;
    // The cast is unchecked, so whatever the constructor puts in _chevron must remain a
    // MaterialIconView.
    static_cast<MaterialIconView *>(_chevron)->setIcon(expanded ? MaterialIcon::expandLess : MaterialIcon::expandMore);
    _variants->setVisible(expanded);
    if (expanded)
        _load();
}

bool VariantStockCard::isLoadingVariants() const
{
    // A folded card reports no loading even if its read is still running.
    return _expanded && _state == State::loading;
}

bool VariantStockCard::showsNoVariants() const
{
    return _expanded && _state == State::loaded && _rows.isEmpty();
}

QString VariantStockCard::errorText() const
{
    // Does not depend on the card being unfolded, unlike the two checks above; the text lasts
    // until the next read starts.
    return _state == State::failed ? _error : QString();
}

QStringList VariantStockCard::variantRows() const
{
    return _rows;
}

// Clears the old rows, shows a ring, waits for the repository and then puts either the variants or
// an error text in the ring's place.
QCoro::Task<void> VariantStockCard::_load()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    QPointer<VariantStockCard> self(this);
    // Numbers this read. If the card is folded and unfolded during read 1, read 2 raises the
    // counter to 2, and read 1 ends without drawing; otherwise both would add their rows.
    const int generation = ++_generation;
    _state = State::loading;
    _rows.clear();
    dropLayoutItems(_variantsLayout);
    auto *ring = new BusyRing(18, _variants);
    _variantsLayout->addWidget(ring, 0, Qt::AlignHCenter);

    // Filled only when the read succeeds. The failure branch returns early, so the dereference at
    // the end has a value.
    std::optional<std::vector<ProductVariant>> variants;
    std::exception_ptr failure;
    try {
        auto reading = scope->read(productVariantRepositoryProvider)->getByProduct(_product.id);
        variants = co_await reading;
    } catch (...) {
        // Kept for after the handler, where the error is shown only if the card is still there and
        // this read is still the latest.
        failure = std::current_exception();
    }
    // The pointer is tested first, because reading the counter of a destroyed card would be
    // invalid. An overtaken read must not touch its ring either, since the newer one has already
    // cleared the layout.
    if (!self || generation != self->_generation)
        co_return;
    // deleteLater takes effect only once control is back in the event loop, so the ring is hidden
    // first to free its place at once.
    ring->hide();
    ring->deleteLater();
    if (failure) {
        // Shown rather than left spinning: a read that failed is not going to arrive.
        _state = State::failed;
        _error = exceptionText(failure);
        const ResponsiveContext ctx(this);
        auto *text = new VText(_error, ctx.textTheme().bodySmall.withColor(ctx.theme()->colorScheme.error), _variants);
        _variantsLayout->addWidget(text);
        co_return;
    }
    _showVariants(*variants);
}

// Appends to the layout without clearing it, relying on _load to have emptied it and _rows
// beforehand.
void VariantStockCard::_showVariants(const std::vector<ProductVariant> &variants)
{
    _state = State::loaded;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    if (variants.empty()) {
        _variantsLayout->addWidget(new VText(ctx.text(QStringLiteral("No variants"), QStringLiteral("لا توجد متغيرات")),
                                             theme->textTheme.bodySmall, _variants));
        return;
    }
    for (const ProductVariant &v : variants) {
        auto *row = new QWidget(_variants);
        auto *h = rowIn(row, QMargins(8, 2, 0, 2), 10);
        auto *texts = columnIn(nullptr);
        auto *name = elidedLine(new VText(QStringLiteral("↳ ") + v.name, theme->textTheme.bodyMedium, row));
        texts->addWidget(name);
        // A missing code and an empty one are treated alike: no code line is drawn, and the field
        // in _rows is empty.
        const QString code = v.code.value_or(QString());
        if (!code.isEmpty())
            texts->addWidget(new VMonoText(code, {.size = VMonoSize::sm, .color = kit.muted, .maxLines = 1}, row));
        h->addLayout(texts, 1);
        const QString value = stockValueText(v.purchasePrice, v.quantity);
        h->addWidget(new VMonoText(value, {.size = VMonoSize::sm, .color = kit.textSoft}, row));
        const VBadgeVariant tone = variantBadgeVariant(v.quantity, v.reorderLevel);
        h->addWidget(new VStatusBadge(truncatedText(v.quantity), {.variant = tone}, row));
        _variantsLayout->addWidget(row);
        // A text record of the row for variantRows(), also used to tell an empty result from a
        // filled one. A variant Red without a code, at price 10 and quantity 4, gives "Red||40|4|"
        // followed by its tone; the arrow drawn before the name is left out.
        _rows << QStringList{v.name, code, value, truncatedText(v.quantity), toText(tone)}.join(QLatin1Char('|'));
    }
}

} // namespace velmora
