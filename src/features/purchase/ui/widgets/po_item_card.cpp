/*
 * Lays out one purchase line as a tappable card whose texts are formatted from the line once, in
 * the constructor. Afterwards only the title changes: it starts as the product id, and the first
 * show event begins a watch that puts the product's name there. The card does not alter the line;
 * the tap and the two buttons go out through the callbacks given at construction, so a changed
 * line needs a new card. The text getters read back from the labels.
 */
#include "features/purchase/ui/widgets/po_item_card.h"

#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/purchase/providers/po_line_units.h"
#include "features/purchase/providers/purchase_name_providers.h"
#include "features/purchase/ui/widgets/purchase_name_watch.h"
#include "features/units/data/unit_l10n.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

PoItemCard::PoItemCard(PurchaseOrderItemInput line, std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _line(std::move(line)), _onEdit(std::move(onEdit)), _onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("poItemCard"));
    // Theme and language are read through the parent when there is one and through the card itself
    // otherwise, so a null parent is accepted.
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *outer = columnIn(this, QMargins(0, 0, 0, 8), 0);

    // An empty onEdit is allowed: the tap then does nothing. The edit button below makes the same
    // check and calls the same callback.
    const CardColumn shell = cardColumn(this, 6, {.padding = QMargins(14, 10, 14, 10), .onTap = whileAlive(this, [this] {
                                                      if (_onEdit)
                                                          _onEdit();
                                                  })});
    _card = shell.card;
    QWidget *body = shell.body;
    QVBoxLayout *column = shell.column;

    auto *top = rowIn(nullptr, {}, 6);
    auto *names = columnIn(nullptr, {}, 2);
    _title = new VText(_line.productId, texts.titleSmall.withWeight(600).withColor(k.text), body);
    _title->setObjectName(QStringLiteral("poItemTitle"));
    _title->setMaxLines(1);
    _title->setElide(true);
    names->addWidget(_title);
    // An absent name and an empty one are treated alike: no label is made, _variant stays null and
    // variantText() returns an empty string. The unit below follows the same pattern.
    if (_line.variantName && !_line.variantName->isEmpty()) {
        _variant = new VText(*_line.variantName, texts.bodySmall.withColor(k.info), body);
        names->addWidget(_variant);
    }
    if (_line.unitName && !_line.unitName->isEmpty()) {
        _unit = new VText(ctx.text(QStringLiteral("Unit"), QStringLiteral("الوحدة")) + QStringLiteral(": ")
                              + localizedUnitName(ctx.isRtl(), *_line.unitName),
                          texts.bodySmall.withColor(k.primary), body);
        names->addWidget(_unit);
    }
    top->addLayout(names, 1);
    _edit = new VIconButton(VIconData::edit, whileAlive(this, [this] {
        if (_onEdit)
            _onEdit();
    }), {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))}, body);
    _edit->setObjectName(QStringLiteral("poItemEdit"));
    top->addWidget(_edit, 0, Qt::AlignTop);
    _delete = new VIconButton(VIconData::trash, whileAlive(this, [this] {
        if (_onDelete)
            _onDelete();
    }), {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), .color = k.danger}, body);
    _delete->setObjectName(QStringLiteral("poItemDelete"));
    top->addWidget(_delete, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *stats = rowIn(nullptr, {}, 8);
    const std::pair<QString, QString> blocks[] = {
        {ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), poQuantityText(_line.quantity)},
        {ctx.text(QStringLiteral("Price"), QStringLiteral("السعر")), Formatters::amount(_line.unitPrice)},
        {ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")), Formatters::amount(_line.tax)},
        {ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")), Formatters::amount(_line.discount)},
    };
    // Moving a block also moves its place in statTexts(), because _stats is filled in this order.
    // Only the values go in, not their captions.
    for (const auto &[label, value] : blocks) {
        auto *block = columnIn(nullptr, {}, 1);
        block->addWidget(new VText(label, texts.labelSmall.withColor(k.muted), body));
        auto *shown = new VText(value, texts.bodySmall.withWeight(600).withColor(k.text), body);
        _stats << shown;
        block->addWidget(shown);
        stats->addLayout(block, 1);
    }
    column->addLayout(stats);

    // The total is worked out from the line's own numbers, not from the formatted texts above, so
    // rounding done for display does not add up in it.
    _total = new VText(ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")) + QStringLiteral(": ")
                           + Formatters::amount(_line.lineTotal()),
                       texts.bodyMedium.withWeight(700).withColor(k.primary), body);
    _total->setObjectName(QStringLiteral("poItemTotal"));
    column->addWidget(_total, 0, Qt::AlignTrailing);

    outer->addWidget(_card);
}

void PoItemCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Watched once the card sits in its scope: a card built before it is placed has none yet.
    if (_watching)
        return;
    // Set before the watch begins, since a widget gets a show event each time it is shown again;
    // without the flag each one would start another watch.
    _watching = true;
    // The watch is keyed by the product id and the text direction at the first show, so a later
    // change of direction does not alter which name it asks for. When no name comes, the id goes
    // back in as the title.
    watchPurchaseName(this, poProductNameProvider({_line.productId, ResponsiveContext(this).isRtl()}), whileAlive(this, [this](std::optional<QString> name) {
        _title->setText(name ? *name : _line.productId);
    }));
}

QString PoItemCard::titleText() const
{
    return _title->text();
}

QStringList PoItemCard::statTexts() const
{
    return shownTexts(_stats);
}

QString PoItemCard::totalText() const
{
    return _total->text();
}

QString PoItemCard::variantText() const
{
    return _variant ? _variant->text() : QString();
}

QString PoItemCard::unitText() const
{
    return _unit ? _unit->text() : QString();
}

} // namespace velmora
