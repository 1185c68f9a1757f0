/*
 * Shows a product's variants as tappable rows inside a card and opens the edit sheet for adding or
 * changing one. The section watches the variants provider, and each change rebuilds the content
 * through one refresh step, which picks one of four stacked pages: loading, error, empty or list.
 * A tap on a row or on the add button runs the same sheet coroutine. After a confirmed save that
 * coroutine invalidates the providers instead of editing the rows itself, so new content arrives
 * by way of the watch.
 */
#include "features/products/ui/widgets/product_variants_section.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/providers/product_providers.h"
#include "features/products/ui/widgets/product_tag.h"
#include "features/products/ui/widgets/variant_edit_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kLayersClear{0xe53c};

} // namespace

// The stock state is worked out from the member, because the parameter has already been moved from
// by then. This relies on _variant being declared before _state in the class.
ProductVariantTile::ProductVariantTile(ProductVariant variant, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _variant(std::move(variant))
    , _onTap(std::move(onTap))
    , _state(ProductDisplay::variantStockState(_variant.quantity, _variant.reorderLevel))
{
    setObjectName(QStringLiteral("variantTile:") + _variant.id);
    setCursor(Qt::PointingHandCursor);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    auto *row = rowIn(this, QMargins(4, 8, 4, 8), 12);
    _picture = new ProductPicture(ProductDisplay::pictureAddress(_variant.image), MaterialIcon::layers, 36, this);
    row->addWidget(_picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = elidedLine(new VText(_variant.name, theme->textTheme.titleSmall, this));
    texts->addWidget(name);
    // The barcode is a fallback for a variant without a code. With neither, no label is made and
    // _subtitle stays null, which subtitleText() has to allow for.
    const std::optional<QString> sub = _variant.code ? _variant.code : _variant.barcode;
    if (sub) {
        _subtitle = new VText(*sub, kit::textStyle(AppTypeSize::caption, 400, 1.4, k.muted, 0, true), this);
        _subtitle->setLayoutDirection(Qt::LeftToRight);
        // The code itself reads left to right in both languages, so the side it stands on is set
        // by hand: right in Arabic, left otherwise.
        _subtitle->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
        texts->addWidget(_subtitle);
    }
    row->addLayout(texts, 1);
    _price = new VText(Formatters::amount(_variant.sellingPrice), theme->textTheme.titleSmall.withColor(k.primary), this);
    _price->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(_price);
    // The tint follows the state taken from the variant's own quantity and reorder level, not from
    // the truncated figure shown here.
    _quantity = new ProductTag(QString::number(ProductDisplay::truncated(_variant.quantity)), productStockTone(_state, k),
                               {.mono = true, .bold = true}, this);
    row->addWidget(_quantity);
    // The icon is chosen by direction so that it points towards the end of the row in either
    // language.
    row->addWidget(new MaterialIconView(ctx.isRtl() ? MaterialIcon::arrowBack : MaterialIcon::chevronRight, 18, k.muted, this));
}

QString ProductVariantTile::subtitleText() const
{
    return _subtitle ? _subtitle->text() : QString();
}

QString ProductVariantTile::priceText() const
{
    return _price->text();
}

QString ProductVariantTile::quantityText() const
{
    return _quantity->text();
}

void ProductVariantTile::tap()
{
    // Calling an empty std::function throws, so a tile made without a handler ignores the tap.
    if (_onTap)
        _onTap();
}

void ProductVariantTile::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The tap counts on release and only inside the tile, so a press that is dragged off the row
    // before letting go opens nothing. Other mouse buttons are ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void ProductVariantTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A one pixel line along the bottom edge separates the rows. Each tile draws its own, the last
    // one included.
    p.fillRect(QRect(0, height() - 1, width(), 1), kit::colors(this).border);
}

ProductVariantsSection::ProductVariantsSection(QString productId, QWidget *parent)
    : QWidget(parent), _productId(std::move(productId))
{
    setObjectName(QStringLiteral("productVariantsSection"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;

    const CardColumn card = fillWithCardColumn(this, 10, {.padding = QMargins(16, 14, 16, 14)});
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new MaterialIconView(MaterialIcon::layers, 20, k.primary, card.body));
    header->addWidget(new VText(ctx.text(QStringLiteral("Variants"), QStringLiteral("المتغيرات")),
                                theme->textTheme.titleMedium.withWeight(700), card.body),
                      1);
    _add = new VButton(ctx.text(QStringLiteral("Add Variant"), QStringLiteral("إضافة متغير")),
                       whileAlive(this, [this] { openSheet(std::nullopt); }),
                       {.variant = VButtonVariant::outlineAccent, .size = VButtonSize::sm, .icon = MaterialIcon::add}, card.body);
    _add->setObjectName(QStringLiteral("variantAdd"));
    header->addWidget(_add);
    card.column->addLayout(header);

    // _refresh() selects these pages by number, so the order in which they are added matters: 0
    // loading, 1 error, 2 empty, 3 list. A page inserted between them shifts the numbers used
    // there.
    _pages = new QStackedWidget(card.body);
    auto *loading = new QWidget(_pages);
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addWidget(new BusyRing(20, loading), 0, Qt::AlignCenter);
    _pages->addWidget(loading);
    auto *failed = new QWidget(_pages);
    auto *failedRow = new QVBoxLayout(failed);
    _error = new VText(QString(), theme->textTheme.bodyMedium.withColor(k.danger), failed);
    _error->setAlignment(Qt::AlignHCenter);
    failedRow->addWidget(_error);
    _pages->addWidget(failed);
    auto *empty = new QWidget(_pages);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addWidget(new MaterialIconView(kLayersClear, 32, kit::withOpacity(k.muted, 0.5), empty), 0, Qt::AlignHCenter);
    auto *emptyText = new VText(ctx.text(QStringLiteral("No variants"), QStringLiteral("لا توجد متغيرات")),
                                theme->textTheme.bodyMedium.withColor(k.muted), empty);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    _pages->addWidget(empty);
    _list = new QWidget(_pages);
    _listLayout = columnIn(_list);
    _pages->addWidget(_list);
    card.column->addWidget(_pages);

    // The callback ignores the snapshot it is handed and lets _refresh() read the provider, so the
    // first fill and later changes take the same path. This stands at the end of the constructor
    // because a refresh uses the pages, the error label and the list layout.
    if (auto *scope = ProviderScope::of(this))
        scope->watch(this, variantsByProductProvider(_productId), whileAlive(this, [this](const StreamSnapshot<std::vector<ProductVariant>> &) {
            _refresh();
        }));
    // Fills the card at once with whatever the provider holds now, without waiting for a change.
    // It also runs when there is no scope to watch.
    _refresh();
}

// The error label keeps its old words after a later refresh succeeds, so the current face decides
// whether they count.
QString ProductVariantsSection::messageText() const
{
    return _face == Face::error ? _error->text() : QString();
}

// The checks run in order of precedence: a snapshot that carries both an error and data shows the
// error, missing data means still loading, and data with no entries means the product has no
// variants. Each branch sets the face and the page together, so face() matches what is on screen.
void ProductVariantsSection::_refresh()
{
    auto *scope = ProviderScope::of(this);
    const auto snapshot = scope ? scope->read(variantsByProductProvider(_productId))
                                : StreamSnapshot<std::vector<ProductVariant>>{};
    // The old rows go before any branch is chosen, so no face keeps stale tiles. The layout and
    // _tiles are emptied together, because _tiles holds plain pointers to the widgets being
    // dropped.
    dropLayoutItems(_listLayout);
    _tiles.clear();
    if (snapshot.error) {
        _face = Face::error;
        // The same words in both languages.
        _error->setText(QStringLiteral("Error: ") + *snapshot.error);
        _pages->setCurrentIndex(1);
        return;
    }
    if (!snapshot.data) {
        _face = Face::loading;
        _pages->setCurrentIndex(0);
        return;
    }
    if (snapshot.data->empty()) {
        _face = Face::empty;
        _pages->setCurrentIndex(2);
        return;
    }
    for (const ProductVariant &v : *snapshot.data) {
        // Each handler keeps its own copy of the variant, since the snapshot is a local that ends
        // with this call while the tile lives on.
        auto *tile = new ProductVariantTile(v, whileAlive(this, [this, v] { openSheet(v); }), _list);
        _listLayout->addWidget(tile);
        _tiles << tile;
    }
    _face = Face::list;
    _pages->setCurrentIndex(3);
}

// The section can be destroyed while the sheet is open. The guarded pointer and the copied product
// id live in the coroutine, so the code after the wait can test for that before it touches the
// widget.
QCoro::Task<void> ProductVariantsSection::openSheet(std::optional<ProductVariant> variant)
{
    QPointer<ProductVariantsSection> self(this);
    const QString productId = _productId;
    auto showing = showVariantEditSheet(this, productId, std::move(variant));
    const std::optional<bool> saved = co_await showing;
    // A sheet closed without a result and one that reports false both end here, so nothing is read
    // again unless something was saved.
    if (!self || !saved || !*saved)
        co_return;
    if (auto *scope = ProviderScope::of(self)) {
        // The product detail has a provider of its own, so invalidating the variants alone would
        // leave it as it was read before the save.
        scope->invalidate(variantsByProductProvider(productId));
        scope->invalidate(productDetailProvider(productId));
    }
}

} // namespace velmora
