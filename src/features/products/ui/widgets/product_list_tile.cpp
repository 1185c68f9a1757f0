/*
 * Lays one product out as a tappable card with its picture, name, optional code and badges, price,
 * quantity and two buttons. The constructor works out the stock state, makes the widgets from the
 * product and the look, then arranges those same widgets as a column or as a row. The text getters
 * read back what the widgets show. Presses on the card and its buttons go to the callbacks in
 * _actions, which may be unset.
 */
#include "features/products/ui/widgets/product_list_tile.h"

#include "core/utils/formatters.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/products/ui/widgets/product_tag.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

// The stock state is read from _product and not from the parameter, which has been moved from by
// then; _product therefore has to be initialised before _state.
ProductListTile::ProductListTile(Product product, ProductListTileActions actions, ProductListTileLook look, QWidget *parent)
    : QWidget(parent)
    , _product(std::move(product))
    , _actions(std::move(actions))
    , _state(ProductDisplay::listStockState(_product.quantity, _product.reorderLevel, look.lowStockThreshold))
{
    setObjectName(QStringLiteral("productTile:") + _product.id);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;

    auto *body = new QWidget(this);
    _picture = new ProductPicture(ProductDisplay::pictureAddress(_product.image), MaterialIcon::inventory2, 52, body);

    _name = elidedLine(new VText(shownName(_product, ctx.isRtl()), theme->textTheme.titleSmall, body));
    _name->setObjectName(QStringLiteral("productTileName"));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(_name);
    // A missing code and an empty one are treated alike: no line is made, and codeText() returns
    // an empty string.
    if (_product.code && !_product.code->isEmpty()) {
        _code = elidedLine(new VText(*_product.code, theme->textTheme.bodySmall.withColor(k.muted), body));
        // Keeps the code's characters in left-to-right order in the Arabic layout too.
        _code->setLayoutDirection(Qt::LeftToRight);
        texts->addWidget(_code);
    }
    // Built without a parent, since it joins the texts only if it holds a badge. Otherwise it is
    // deleted below, and no empty line adds spacing under the name.
    auto *marks = new QHBoxLayout;
    marks->setSpacing(6);
    if (_product.hasVariants) {
        auto *variants = new ProductTag(ctx.text(QStringLiteral("Variants"), QStringLiteral("المتغيرات")), k.badgeInfo,
                                        {.icon = MaterialIcon::layers}, body);
        variants->setObjectName(QStringLiteral("variantsBadge"));
        _variants = variants;
        marks->addWidget(variants);
    }
    if (_product.expiryDate) {
        // The result can be null even though there is an expiry date; no badge is placed then.
        _expiry = ExpiryBadge::create(*_product.expiryDate, look.today, body);
        if (_expiry)
            marks->addWidget(_expiry);
    }
    marks->addStretch(1);
    if (_variants || _expiry)
        texts->addLayout(marks);
    else
        delete marks;

    _price = new VText(Formatters::amount(_product.sellingPrice, {.symbol = look.currencySymbol}),
                       theme->textTheme.titleSmall.withWeight(700).withColor(k.primary), body);
    _price->setObjectName(QStringLiteral("productTilePrice"));
    // Figures read left to right in both languages.
    _price->setLayoutDirection(Qt::LeftToRight);
    // One tone serves the quantity and the stock label, so both pills change colour together.
    const ToneColors tone = productStockTone(_state, k);
    _quantity = new ProductTag(ProductDisplay::plainDecimal(_product.quantity), tone, {.mono = true, .bold = true}, body);
    _quantity->setObjectName(QStringLiteral("productTileQuantity"));
    // A product in stock gets no label, just its quantity, and stockText() is then empty.
    if (_state != ProductStockState::inStock) {
        const QString label = _state == ProductStockState::out
                                  ? ctx.text(QStringLiteral("Out of Stock"), QStringLiteral("غير متوفر"))
                                  : ctx.text(QStringLiteral("Low Stock"), QStringLiteral("مخزون منخفض"));
        _stock = new ProductTag(label, tone, {}, body);
        _stock->setObjectName(QStringLiteral("productTileStock"));
    }

    // The button runs the onLongPress callback. It is looked up in _actions at the press and not
    // now, and an unset one makes the press do nothing.
    _quickEdit = new VIconButton(VIconData::edit, whileAlive(this, [this] { if (_actions.onLongPress) _actions.onLongPress(); }),
                                 {.tooltip = ctx.text(QStringLiteral("Quick Edit Product"), QStringLiteral("تعديل منتج سريع")),
                                  .size = 32, .iconSize = 16},
                                 body);
    _quickEdit->setObjectName(QStringLiteral("productTileQuickEdit"));
    _delete = new VIconButton(VIconData::trash, whileAlive(this, [this] { if (_actions.onDelete) _actions.onDelete(); }),
                              {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                               .color = theme->palette.error, .size = 32, .iconSize = 16},
                              body);
    _delete->setObjectName(QStringLiteral("productTileDelete"));

    // From here on just the arrangement differs; the widgets and their object names are the same,
    // so the getters work for both looks.
    if (look.column) {
        auto *column = columnIn(body, {}, 8);
        auto *top = new QHBoxLayout;
        top->addWidget(_picture, 0, Qt::AlignTop);
        top->addStretch(1);
        top->addWidget(_quickEdit, 0, Qt::AlignTop);
        top->addWidget(_delete, 0, Qt::AlignTop);
        column->addLayout(top);
        column->addLayout(texts);
        // Takes up the spare height, which keeps the price and the pills at the bottom however
        // many text lines stand above.
        column->addStretch(1);
        column->addWidget(_price, 0, Qt::AlignLeading);
        auto *pills = new QHBoxLayout;
        pills->setSpacing(6);
        pills->addWidget(_quantity);
        if (_stock)
            pills->addWidget(_stock);
        pills->addStretch(1);
        column->addLayout(pills);
    } else {
        auto *row = rowIn(body, {}, 12);
        row->addWidget(_picture, 0, Qt::AlignVCenter);
        // The texts take the width that the picture, the figures and the buttons leave over, so a
        // long name is elided instead of pushing them out.
        row->addLayout(texts, 1);
        auto *end = new QVBoxLayout;
        end->setSpacing(4);
        end->addWidget(_price, 0, Qt::AlignTrailing);
        end->addWidget(_quantity, 0, Qt::AlignTrailing);
        if (_stock)
            end->addWidget(_stock, 0, Qt::AlignTrailing);
        row->addLayout(end);
        row->addWidget(_quickEdit, 0, Qt::AlignVCenter);
        row->addWidget(_delete, 0, Qt::AlignVCenter);
    }

    _card = fillWithCard(this, body, {.padding = QMargins(12, 10, 8, 10), .onTap = whileAlive(this, [this] { tap(); })});
}

QString ProductListTile::displayName() const
{
    return _name->text();
}

QString ProductListTile::codeText() const
{
    return _code ? _code->text() : QString();
}

QString ProductListTile::priceText() const
{
    return _price->text();
}

QString ProductListTile::quantityText() const
{
    return _quantity->text();
}

QString ProductListTile::stockText() const
{
    return _stock ? _stock->text() : QString();
}

ToneColors ProductListTile::quantityTone() const
{
    return _quantity->tone();
}

// The card's own tap ends here, so calling tap() has the same effect as pressing the card.
void ProductListTile::tap()
{
    if (_actions.onTap)
        _actions.onTap();
}

} // namespace velmora
