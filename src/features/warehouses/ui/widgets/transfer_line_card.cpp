/*
 * Shows one product line of a transfer, with a quantity field, a delete button and the stock
 * available in the source warehouse. Two inputs drive it: changes of the quantity through the text
 * controller, and stock snapshots through a subscription that setSource replaces. Both end in
 * _refresh, which works the warning out anew from the field's text and _available. The card emits
 * changed for the quantity and removeRequested for the delete button, and leaves acting on them to
 * its listeners.
 */
#include "features/warehouses/ui/widgets/transfer_line_card.h"

#include "core/l10n/locale_provider.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/transfer_product_picker.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmora {

double transferLineQuantity(const QString &text)
{
    // Text that gives no number counts as 0, so callers cannot tell it from a typed 0.
    return NumberText::read(text, NumberField::quantity()).number().value_or(0.0);
}

TransferLineCard::TransferLineCard(QString productId, std::optional<QString> variantId, QString displayName, QString sourceId,
                                   QWidget *parent)
    : LineCard(QMargins(14, 10, 10, 10), 6, parent), _productId(std::move(productId)), _variantId(std::move(variantId)), _displayName(std::move(displayName))
{
    setObjectName(QStringLiteral("transferLine"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    QVBoxLayout *column = this->column();
    auto *row = rowIn(nullptr, {}, 10);
    auto *name = new VText(_displayName, theme->textTheme.titleSmall, this);
    name->setMaxLines(2);
    name->setElide(true);
    row->addWidget(name, 1);
    // The controller hears of every change, typed or set, so Save and the warning follow both.
    auto *text = new VTextController(QStringLiteral("1"), this);
    // The controller already holds "1" when this is connected, so that start value does not call
    // _refresh before the icon and labels it uses exist. _refresh runs ahead of changed, so
    // listeners find the card up to date.
    connect(text, &VTextController::changed, this, whileAlive(this, [this] {
        _refresh();
        Q_EMIT changed();
    }));
    _quantity = new VTextField({.label = ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")),
                                .controller = text,
                                .keyboardType = VKeyboardType::decimal,
                                .number = NumberField::quantity()},
                               this);
    _quantity->setObjectName(QStringLiteral("transferLineQuantity"));
    _quantity->setFixedWidth(92);
    // Centring and the decimal filter need a QLineEdit; any other kind of editor is left as it is.
    if (auto *edit = qobject_cast<QLineEdit *>(_quantity->editor())) {
        edit->setAlignment(Qt::AlignCenter);
        VNumberFilter::apply(edit, VNumberShape::decimal);
    }
    row->addWidget(_quantity, 0, Qt::AlignTop);
    auto *remove = new VIconButton(VIconData::trash, whileAlive(this, [this] {
        Q_EMIT removeRequested();
    }), {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"))}, this);
    remove->setObjectName(QStringLiteral("transferLineDelete"));
    _delete = remove;
    row->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(row);

    auto *availability = rowIn(nullptr, {}, 6);
    _icon = new MaterialIconView(MaterialIcon::inventory2, 14, theme->kit.muted, this);
    availability->addWidget(_icon);
    _warning = new VText(ctx.text(QStringLiteral("Quantity exceeds available in source"), QStringLiteral("الكمية أكبر من المتاح في المصدر")),
                         theme->textTheme.labelMedium.withColor(theme->kit.warn).withWeight(700), this);
    _warning->setMaxLines(1);
    availability->addWidget(_warning);
    _availability = elidedLine(new VText(QString(), theme->textTheme.labelMedium, this));
    availability->addWidget(_availability, 1);
    column->addLayout(availability);
    // Has to come last, because setSource ends in _refresh, which dereferences _icon, _warning and
    // _availability.
    setSource(std::move(sourceId));
}

double TransferLineCard::quantity() const
{
    return transferLineQuantity(_quantity->text());
}

bool TransferLineCard::warns() const
{
    // Unknown stock gives no warning, while a known 0 warns for the starting quantity of 1. The
    // comparison is strict: with 5 available, 5 passes and 5.5 warns.
    return _available && quantity() > *_available;
}

QString TransferLineCard::availabilityText() const
{
    return _availability->text();
}

QColor TransferLineCard::borderColor() const
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    return warns() ? kit.warn : kit.border;
}

void TransferLineCard::setSource(const QString &sourceId)
{
    _source = sourceId;
    // The old figure is dropped and the old watch closed before listening again, so the quantity
    // is not held against the previous warehouse's stock, and a figure delivered during listen is
    // not wiped. Without a scope or a source nothing is watched and the amount stays unknown.
    _available.reset();
    _watch.close();
    if (auto *scope = ProviderScope::of(this); scope && !_source.isEmpty()) {
        _watch = scope->listen(warehouseProductQtyProvider(WarehouseProductKey{_productId, _variantId, _source}),
                               std::function<void(const std::optional<QuantitySnapshot> &, const QuantitySnapshot &)>(
                                   whileAlive(this, [this](const auto &, const QuantitySnapshot &q) {
                                       // New stock can raise or clear the warning without an edit;
                                       // changed is not emitted for it.
                                       _available = q.data;
                                       _refresh();
                                   })),
                               true);
    }
    _refresh();
}

void TransferLineCard::_refresh()
{
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    const QString n = _available ? fmtQty(*_available) : QStringLiteral("—");
    const QString label = ctx.text(QStringLiteral("Available in source"), QStringLiteral("المتاح في المصدر"));
    const bool warn = warns();
    // The static_cast relies on the constructor having stored a MaterialIconView in _icon.
    static_cast<MaterialIconView *>(_icon)->setIcon(warn ? MaterialIcon::warning : MaterialIcon::inventory2);
    static_cast<MaterialIconView *>(_icon)->setColor(warn ? kit.warn : kit.muted);
    _warning->setVisible(warn);
    // A warning implies a known amount, so the brackets hold a figure and not the dash: asking 5
    // of 3 puts the 3 in brackets after the warning.
    _availability->setText(warn ? QString(QStringLiteral("(") + label + QStringLiteral(": ") + n + QStringLiteral(")"))
                                : QString(label + QStringLiteral(": ") + n));
    // borderColor() and edge() work the warning out when asked, so a repaint is requested for the
    // border to follow it.
    update();
}

LineCard::Edge TransferLineCard::edge() const
{
    return {borderColor(), warns() ? 1.5 : 1.0};
}

} // namespace velmora
