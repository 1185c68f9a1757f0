/*
 * Lets the user choose a product variant in a bottom sheet. showPurchaseVariantPicker reads the
 * variants first and opens the sheet only if there are some; the picker turns them into rows, and
 * a picked row goes through choose, which ends the modal layer with the variant. That result is
 * what the waiting function returns. An absent scope, an absent repository or an empty list gives
 * none without a sheet.
 */
#include "features/purchase/ui/widgets/purchase_variant_picker.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/providers/shown_product_name.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

PurchaseVariantPicker::PurchaseVariantPicker(Product product, std::vector<ProductVariant> variants, bool rtl, QWidget *parent)
    : QWidget(parent), _variants(std::move(variants))
{
    setObjectName(QStringLiteral("purchaseVariantPicker"));
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *column = columnIn(this, QMargins(16, 6, 16, 8), 8);

    auto *header = rowIn(nullptr, {}, 10);
    header->addWidget(new MaterialIconView(MaterialIcon::layers, 22, k.primary, this));
    auto *titles = columnIn(nullptr, {}, 2);
    auto *name = new VText(shownProductName(product, rtl), texts.titleMedium.withWeight(700).withColor(k.text), this);
    name->setObjectName(QStringLiteral("variantPickerProduct"));
    titles->addWidget(name);
    titles->addWidget(new VText(QStringLiteral("اختر متغير / Select Variant"), texts.bodySmall.withColor(k.muted), this));
    header->addLayout(titles, 1);
    VIconButton *close = modalCloseButton(this);
    close->setObjectName(QStringLiteral("variantPickerClose"));
    header->addWidget(close);
    column->addLayout(header);

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("variantPickerList"));
    std::vector<ReturnPickRow> rows;
    // The row keeps its place in _variants, and choose uses that number to find the variant again,
    // so _variants must stay in this order.
    for (size_t i = 0; i < _variants.size(); ++i)
        rows.push_back({.title = _variants[i].name,
                        .subtitle = rowSubtitle(_variants[i], rtl),
                        .index = int(i),
                        .avatar = ReturnPickIcon{MaterialIcon::layers}});
    _list->setRows(std::move(rows));
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &PurchaseVariantPicker::choose);
}

QString PurchaseVariantPicker::rowSubtitle(const ProductVariant &variant, bool rtl)
{
    const QString price = rtl ? QStringLiteral("سعر الشراء") : QStringLiteral("Purchase Price");
    const QString stock = rtl ? QStringLiteral("المخزون") : QStringLiteral("Stock");
    // Whole units in stock, cut rather than rounded: 7.9 pieces is 7 that can be counted out.
    const double whole = std::trunc(variant.quantity);
    return price + QStringLiteral(": ") + QString::number(variant.purchasePrice, 'f', 2) + QStringLiteral("  |  ") + stock
           + QStringLiteral(": ") + QString::number(qint64(whole));
}

void PurchaseVariantPicker::choose(int index)
{
    if (index < 0 || index >= int(_variants.size()))
        return;
    // Outside a modal layer there is nobody to hand the variant to, and the call does nothing.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_variants[size_t(index)]);
}

QCoro::Task<std::optional<ProductVariant>> showPurchaseVariantPicker(QWidget *context, Product product)
{
    // The read below can outlast the widget that asked, so a guarded pointer stands in for context
    // after it.
    QPointer<QWidget> guard(context);
    ProviderScope *scope = context ? ProviderScope::of(context) : nullptr;
    std::shared_ptr<ProductVariantRepository> repository = scope ? scope->read(productVariantRepositoryProvider) : nullptr;
    if (!repository)
        co_return std::nullopt;
    auto reading = repository->getByProduct(product.id);
    std::vector<ProductVariant> variants = co_await reading;
    if (!guard || variants.empty())
        co_return std::nullopt;
    // Read after the wait, so the sheet takes the direction the window has when it opens.
    const bool rtl = ResponsiveContext(guard).isRtl();
    // Made without a parent and handed to the sheet below; product and variants are moved, so
    // neither is to be used after this line.
    auto *picker = new PurchaseVariantPicker(std::move(product), std::move(variants), rtl);
    picker->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // No height factor is fixed, just a largest one of 0.7.
    auto waiting = VBottomSheet::show<ProductVariant>(guard, picker, {.heightFactor = std::nullopt, .maxHeightFactor = 0.7, .dragHandle = true});
    co_return co_await waiting;
}

} // namespace velmora
