#pragma once

// One product of the product list: its picture, name, code, variants mark and expiry badge, and
// at the end its price and stock quantity, tinted by its stock state. In the grid modes the same
// parts stand in a column. A tap opens the product; the tile's buttons open the quick edit sheet
// and delete the product (desktop lists offer their row actions as buttons).

#include "core/db/tables/products_table.h"
#include "core/theme/kit_colors.h"
#include "features/products/providers/product_display.h"

#include <QDate>
#include <QWidget>

#include <functional>

namespace velmora {

class ExpiryBadge;
class ProductPicture;
class ProductTag;
class VCard;
class VIconButton;
class VText;

struct ProductListTileLook {
    qint64 lowStockThreshold = 10;
    QString currencySymbol;
    QDate today;
    bool column = false; // the grid modes' tile
};

struct ProductListTileActions {
    std::function<void()> onTap;
    std::function<void()> onLongPress; // the quick edit sheet
    std::function<void()> onDelete;
};

class ProductListTile : public QWidget {
    Q_OBJECT
public:
    ProductListTile(Product product, ProductListTileActions actions, ProductListTileLook look, QWidget *parent = nullptr);

    const Product &product() const { return _product; }
    ProductStockState stockState() const { return _state; }
    QString displayName() const;
    QString codeText() const; // empty without a code line
    QString priceText() const;
    QString quantityText() const;
    // The second pill's text; empty while in stock.
    QString stockText() const;
    ToneColors quantityTone() const;
    bool showsVariantsBadge() const { return _variants != nullptr; }
    ExpiryBadge *expiryBadge() const { return _expiry; }
    ProductPicture *picture() const { return _picture; }
    VIconButton *quickEditButton() const { return _quickEdit; }
    VIconButton *deleteButton() const { return _delete; }

    void tap();

private:
    Product _product;
    ProductListTileActions _actions;
    ProductStockState _state;
    VCard *_card = nullptr;
    ProductPicture *_picture = nullptr;
    VText *_name = nullptr;
    VText *_code = nullptr;
    QWidget *_variants = nullptr;
    ExpiryBadge *_expiry = nullptr;
    VText *_price = nullptr;
    ProductTag *_quantity = nullptr;
    ProductTag *_stock = nullptr;
    VIconButton *_quickEdit = nullptr;
    VIconButton *_delete = nullptr;
};

} // namespace velmora
