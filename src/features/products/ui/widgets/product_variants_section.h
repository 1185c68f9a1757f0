#pragma once

// The variants card of the product detail: the product's live variant list, each line opening the
// variant sheet, and the button that adds one. A save reads the variants and the product again.

#include "core/db/tables/product_variants_table.h"
#include "features/products/providers/product_display.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class ProductPicture;
class ProductTag;
class VButton;
class VText;

class ProductVariantTile : public QWidget {
    Q_OBJECT
public:
    ProductVariantTile(ProductVariant variant, std::function<void()> onTap, QWidget *parent = nullptr);

    const ProductVariant &variant() const { return _variant; }
    ProductStockState stockState() const { return _state; }
    QString subtitleText() const; // the code, else the barcode; empty without either
    QString priceText() const;
    QString quantityText() const;
    ProductPicture *picture() const { return _picture; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ProductVariant _variant;
    std::function<void()> _onTap;
    ProductStockState _state;
    ProductPicture *_picture = nullptr;
    VText *_subtitle = nullptr;
    VText *_price = nullptr;
    ProductTag *_quantity = nullptr;
};

class ProductVariantsSection : public QWidget {
    Q_OBJECT
public:
    enum class Face { loading, error, empty, list };

    explicit ProductVariantsSection(QString productId, QWidget *parent = nullptr);

    Face face() const { return _face; }
    QString messageText() const;
    VButton *addButton() const { return _add; }
    QList<ProductVariantTile *> tiles() const { return _tiles; }

    // Opens the sheet for a new variant (none) or for the one given.
    QCoro::Task<void> openSheet(std::optional<ProductVariant> variant);

private:
    void _refresh();

    QString _productId;
    Face _face = Face::loading;
    VButton *_add = nullptr;
    QStackedWidget *_pages = nullptr;
    VText *_error = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QList<ProductVariantTile *> _tiles;
};

} // namespace velmora
