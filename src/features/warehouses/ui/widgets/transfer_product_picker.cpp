/*
 * Lets the user choose what to add to a transfer in two steps: a searchable product list and, for
 * a product with variants, a second list of those. Each step reads its provider again whenever a
 * watch fires, lets its faces object show loading or failure, then filters the data into the
 * vector that tests and taps index into. A final tap ends the enclosing modal layer with the pick,
 * and that is the value the awaited sheet returns. Rows without a further step also carry a small
 * text that watches the source warehouse's stock.
 */
#include "features/warehouses/ui/widgets/transfer_product_picker.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_variant_repository.h"
#include "features/warehouses/providers/stock_transfer_providers.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_hover_row.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace velmora {

namespace {

using ProductsSnapshot = StreamSnapshot<std::vector<Product>>;
using VariantsSnapshot = StreamSnapshot<std::vector<ProductVariant>>;


// A dense row of the picker; a tap picks it.
class PickRow : public VHoverRow {
public:
    // The tap handler goes to the base row, so callers wrap it in whileAlive themselves when it
    // captures the picker. The minimum height of 48 equals the shimmer's item height.
    PickRow(std::function<void()> onTap, QWidget *parent)
        : VHoverRow(std::move(onTap), {.inset = QMarginsF(0, 1, 0, 1), .radius = AppCorner::field}, parent)
    {
        setObjectName(QStringLiteral("pickRow"));
        setMinimumHeight(48);
    }
};

// The colour is taken from the parent's theme when the text is made, and the parent owns the
// result.
VText *muted(const QString &text, QWidget *parent)
{
    auto *t = new VText(text, ResponsiveContext(parent).textTheme().bodyMedium.withColor(ResponsiveContext(parent).theme()->kit.muted),
                        parent);
    t->setAlignment(Qt::AlignHCenter);
    return t;
}

// Starts blank; showsData fills in the failure's message just before it turns to this face.
VText *errorText(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *t = new VText(QString(), ctx.textTheme().bodySmall.withColor(ctx.theme()->colorScheme.error), parent);
    t->setAlignment(Qt::AlignHCenter);
    return t;
}

} // namespace

// ---- TransferProductPicker::ReadFaces ----

TransferProductPicker::ReadFaces::ReadFaces(QWidget *parent) : QStackedWidget(parent)
{
    // The shimmer must be added first: showsData returns to loading with setCurrentIndex(0), and a
    // stacked widget shows its first page until told otherwise. The step's own rows are added
    // later by the picker, after the error and empty faces.
    addWidget(new VLoadingShimmer({.type = VShimmerType::list, .count = 6, .itemHeight = 48}, this));
    _error = errorText(this);
    addWidget(_error);
    _empty = muted(ResponsiveContext(parent).l10n()->noProducts(), this);
    addWidget(_empty);
}

// The rows widget must already be a page of this stack, as setCurrentWidget only accepts pages it
// holds. Call it only after showsData has returned true, or it would cover the loading or error
// face.
void TransferProductPicker::ReadFaces::showRows(QWidget *rows, bool none)
{
    setCurrentWidget(none ? static_cast<QWidget *>(_empty) : rows);
}

// ---- SourceQuantityText ----

SourceQuantityText::SourceQuantityText(QString warehouseId, QString productId, std::optional<QString> variantId, QWidget *parent)
    : QWidget(parent), _warehouseId(std::move(warehouseId)), _productId(std::move(productId)), _variantId(std::move(variantId))
{
    setObjectName(QStringLiteral("sourceQuantity"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _text = new VMonoText(QStringLiteral("—"), {.size = VMonoSize::sm, .fontWeight = 700}, this);
    row->addWidget(_text);
    if (auto *scope = ProviderScope::of(this)) {
        // The key takes product, variant, warehouse, which is not the order of this constructor's
        // arguments. A variant of none asks for the product's own quantity.
        scope->watch(this, warehouseProductQtyProvider(WarehouseProductKey{_productId, _variantId, _warehouseId}),
                     std::function<void(const QuantitySnapshot &)>(whileAlive(this, [this](const QuantitySnapshot &q) {
                         // A snapshot without data clears the number again, so the text falls back
                         // to the dash instead of keeping an old figure.
                         _quantity = q.data;
                         _show();
                     })));
    } else {
        // Without a scope nothing will ever report a quantity, so the unread state is painted once
        // here.
        _show();
    }
}

// Unread and used up share the warning colour but not the text: none gives "—", 0 gives the
// formatted zero, and 5 gives the formatted five in the muted colour. A negative quantity also
// counts as nothing left.
void SourceQuantityText::_show()
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    const bool left = _quantity && *_quantity > 0;
    // Size and weight are repeated because options left out of the initializer would take their
    // defaults.
    _text->setOptions({.size = VMonoSize::sm, .fontWeight = 700, .color = left ? kit.muted : kit.warn});
    _text->setText(_quantity ? fmtQty(*_quantity) : QStringLiteral("—"));
}

QString SourceQuantityText::text() const
{
    return _text->text();
}

// ---- TransferProductPicker ----

QCoro::Task<std::optional<PickedProduct>> TransferProductPicker::show(QWidget *context, QString sourceWarehouseId)
{
    // The context is the picker's first parent, which lets the constructor look up the theme and
    // strings through it.
    auto *picker = new TransferProductPicker(std::move(sourceWarehouseId), context);
    auto shown = VBottomSheet::show<PickedProduct>(context, picker, {.heightFactor = 0.68, .maxHeightFactor = 0.68});
    co_return co_await shown;
}

// Builds both steps up front and starts the product watch last, since its callback uses the
// product faces and grid made here. The variant watch starts only when a product is opened.
TransferProductPicker::TransferProductPicker(QString sourceWarehouseId, QWidget *parent)
    : QWidget(parent), _source(std::move(sourceWarehouseId))
{
    setObjectName(QStringLiteral("transferProductPicker"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // Page 0 is the products and page 1 the variants; showsVariants, _openVariants and back rely
    // on that order of addWidget.
    _steps = new QStackedWidget(this);
    outer->addWidget(_steps);

    // The products.
    auto *products = new QWidget(_steps);
    auto *pc = columnIn(products, {}, 10);
    pc->addWidget(new VText(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), theme->textTheme.titleLarge, products));
    // The query is lowered once here and each name is lowered when compared, so case does not
    // matter. The search bar waits 300 ms before reporting, which spares a refilter per keystroke.
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        _query = text.toLower();
        _showProducts();
    }), {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = 300}, products);
    pc->addWidget(_search);
    _productBody = new ReadFaces(products);
    // A catalogue of any size: only the rows in view are built.
    auto *grid = new AdaptiveItemGrid<Product>(
        QStringLiteral("transfer_products"), {},
        whileAlive(this, [this](const Product &product, QWidget *parent) -> QWidget * {
            const ResponsiveContext c(parent);
            const auto t = c.theme();
            // The row captures its own copy of the product, so its tap does not depend on _listed,
            // which each new snapshot or search refills. The branches match those of tapProduct
            // and should change together with them.
            auto *row = new PickRow(whileAlive(this, [this, product] {
                if (product.hasVariants)
                    _openVariants(product);
                else if (VModalLayer *layer = VModalLayer::of(this))
                    layer->finish(PickedProduct{product, std::nullopt});
            }), parent);
            auto *line = rowIn(row, QMargins(8, 4, 8, 4), 10);
            line->addWidget(new MaterialIconView(MaterialIcon::inventory2, 18, t->kit.muted, row));
            auto *texts = columnIn(nullptr);
            auto *name = elidedLine(new VText(product.name, t->textTheme.bodyMedium, row));
            texts->addWidget(name);
            // A missing code and an empty one both leave the line out, so the name stands alone.
            if (product.code && !product.code->isEmpty()) {
                auto *code = new VMonoText(*product.code, {.size = VMonoSize::sm, .color = t->kit.muted, .maxLines = 1}, row);
                // Under the name also in Arabic, where the code still reads left to right.
                code->setAlignment(c.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
                texts->addWidget(code);
            }
            line->addLayout(texts, 1);
            // A product with variants gets an arrow in the reading direction instead of a
            // quantity; the stock is shown per variant in the next step.
            if (product.hasVariants)
                line->addWidget(new MaterialIconView(c.isRtl() ? MaterialIcon::arrowBack : MaterialIcon::chevronRight, 18,
                                                     t->kit.muted, row));
            else
                line->addWidget(new SourceQuantityText(_source, product.id, std::nullopt, row));
            return row;
        }),
        QMarginsF(0, 0, 0, 0), std::nullopt, _productBody);
    // Kept as the untyped base so that the header needs no grid template; _showProducts casts it
    // back and relies on it being a grid of Product.
    _productGrid = grid;
    _productBody->addWidget(_productGrid);
    pc->addWidget(_productBody, 1);
    _steps->addWidget(products);

    // A product's variants.
    auto *variants = new QWidget(_steps);
    auto *vc = columnIn(variants, {}, 10);
    auto *head = new QHBoxLayout;
    // The chevron points back against the reading direction, so it is mirrored for right-to-left.
    auto *backButton = new VIconButton(ctx.isRtl() ? VIconData::chevRight : VIconData::chevLeft, whileAlive(this, [this] {
        back();
    }), {}, variants);
    backButton->setObjectName(QStringLiteral("pickerBack"));
    head->addWidget(backButton);
    _variantTitle = elidedLine(new VText(QString(), theme->textTheme.titleMedium, variants));
    head->addWidget(_variantTitle, 1);
    vc->addLayout(head);
    _variantBody = new ReadFaces(variants);
    _variantList = new QWidget(_variantBody);
    new QVBoxLayout(_variantList);
    _variantList->layout()->setContentsMargins(0, 0, 0, 0);
    _variantList->layout()->setSpacing(2);
    _variantBody->addWidget(_variantList);
    vc->addWidget(_variantBody, 1);
    _steps->addWidget(variants);

    if (auto *scope = ProviderScope::of(this)) {
        // The callback ignores its value and lets _showProducts read the provider, so a new
        // snapshot and a new query take the same path.
        scope->watch(this, transferProductListProvider, std::function<void(const ProductsSnapshot &)>(whileAlive(this, [this](const auto &) {
                         _showProducts();
                     })));
    }
}

// Rebuilds the product step from the current snapshot and query. Without a scope it leaves the
// step as it is.
void TransferProductPicker::_showProducts()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ProductsSnapshot snapshot = scope->read(transferProductListProvider);
    // Data wins over an error in the same snapshot; only without data does the step show loading
    // or the failure and keep the old _listed.
    if (!_productBody->showsData(snapshot))
        return;
    _listed.clear();
    for (const Product &p : *snapshot.data) {
        // The query may match anywhere in the name: "tea" keeps "Green Tea". An empty query keeps
        // every product, in the snapshot's order.
        if (_query.isEmpty() || p.name.toLower().contains(_query))
            _listed.push_back(p);
    }
    static_cast<AdaptiveItemGrid<Product> *>(_productGrid)->setItems(_listed);
    // An empty catalogue and a search without a match show the same "no products" face.
    _productBody->showRows(_productGrid, _listed.empty());
}

void TransferProductPicker::_openVariants(const Product &product)
{
    // Set before the watch begins, because _showVariants returns early while no product is picked.
    _picked = product;
    _variantTitle->setText(product.name);
    _steps->setCurrentIndex(1);
    // One watch per product shown: the holder goes with the product.
    delete _variantsWatch;
    auto *holder = new QWidget(this);
    // The holder only bounds the watch's lifetime and has no content, so it is kept from appearing
    // when the picker is shown.
    holder->hide();
    _variantsWatch = holder;
    if (auto *scope = ProviderScope::of(this)) {
        scope->watch(holder, variantsByProductProvider(product.id), std::function<void(const VariantsSnapshot &)>(whileAlive(this, [this](const auto &) {
                         _showVariants();
                     })));
    }
}

// Rebuilds the variant rows for the picked product, reading the same provider key that
// _openVariants watches.
void TransferProductPicker::_showVariants()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_picked)
        return;
    const VariantsSnapshot snapshot = scope->read(variantsByProductProvider(_picked->id));
    if (!_variantBody->showsData(snapshot))
        return;
    _variants.clear();
    for (const ProductVariant &v : *snapshot.data) {
        // Inactive variants are dropped, so a product whose variants are all inactive ends on the
        // empty face.
        if (v.active)
            _variants.push_back(v);
    }
    QLayout *list = _variantList->layout();
    // The old rows and stretch leave the layout before new ones are added, so that row i always
    // stands for _variants[i].
    dropLayoutItems(list, 0, true);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    for (size_t i = 0; i < _variants.size(); ++i) {
        const ProductVariant &v = _variants[i];
        // Unlike a product row, this one captures an index; that works because the rows and
        // _variants are refilled together.
        auto *row = new PickRow(whileAlive(this, [this, i] {
            tapVariant(int(i));
        }), _variantList);
        auto *line = rowIn(row, QMargins(8, 4, 8, 4), 10);
        line->addWidget(new MaterialIconView(StockIcons::style, 18, theme->kit.muted, row));
        auto *name = elidedLine(new VText(v.name, theme->textTheme.bodyMedium, row));
        line->addWidget(name, 1);
        line->addWidget(new SourceQuantityText(_source, _picked->id, v.id, row));
        list->addWidget(row);
    }
    // The stretch takes the spare height, which keeps a few rows at the top instead of spread over
    // the sheet.
    static_cast<QVBoxLayout *>(list)->addStretch(1);
    _variantBody->showRows(_variantList, _variants.empty());
}

// Returns to the products, whose search and list are untouched. _variants keeps its old content,
// but tapVariant and listedNames go by the current step and no longer use it.
void TransferProductPicker::back()
{
    _picked.reset();
    delete _variantsWatch;
    // Must be cleared, or the next _openVariants would delete the same holder twice.
    _variantsWatch = nullptr;
    _steps->setCurrentIndex(0);
}

QStringList TransferProductPicker::listedNames() const
{
    QStringList out;
    if (showsVariants()) {
        for (const ProductVariant &v : _variants)
            out << v.name;
        return out;
    }
    for (const Product &p : _listed)
        out << p.name;
    return out;
}

bool TransferProductPicker::showsVariants() const
{
    return _steps->currentIndex() == 1;
}

// Only the empty face counts; a step that is loading or has failed answers false.
bool TransferProductPicker::showsNothingFound() const
{
    return (showsVariants() ? _variantBody : _productBody)->showsEmpty();
}

// The index is a place in the filtered list, not in the catalogue. With three products listed 0 to
// 2 are accepted; 3, a negative one, or any call during the variants step is ignored.
void TransferProductPicker::tapProduct(int index)
{
    if (showsVariants() || index < 0 || index >= int(_listed.size()))
        return;
    // A copy, so the product passed on does not refer into _listed.
    const Product product = _listed[size_t(index)];
    if (product.hasVariants)
        _openVariants(product);
    else if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(PickedProduct{product, std::nullopt});
}

// Ends the sheet with both the product and its variant. It needs the variants step and a picked
// product, and ignores an index out of range; outside a modal layer it does nothing.
void TransferProductPicker::tapVariant(int index)
{
    if (!showsVariants() || !_picked || index < 0 || index >= int(_variants.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(PickedProduct{*_picked, _variants[size_t(index)]});
}

} // namespace velmora
