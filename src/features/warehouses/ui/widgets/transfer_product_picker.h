#pragma once

// The sheet from which a product, or one of its variants, is added to a new transfer: the active
// products with what the source warehouse holds of each, then a product's active variants.

#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class VMonoText;
class VSearchBar;
class VText;

struct PickedProduct {
    Product product;
    std::optional<ProductVariant> variant;
};

// What the source warehouse holds of a product (or one variant), as the form and the picker show
// it: "—" until it is read and in orange while none is left, else muted.
class SourceQuantityText : public QWidget {
    Q_OBJECT
public:
    SourceQuantityText(QString warehouseId, QString productId, std::optional<QString> variantId, QWidget *parent = nullptr);
    QString text() const;
    // None until the quantity is read.
    std::optional<double> quantity() const { return _quantity; }

private:
    void _show();
    QString _warehouseId, _productId;
    std::optional<QString> _variantId;
    std::optional<double> _quantity;
    VMonoText *_text;
};

class TransferProductPicker : public QWidget {
    Q_OBJECT
public:
    TransferProductPicker(QString sourceWarehouseId, QWidget *parent = nullptr);

    // Opens the sheet; the pick, or none when the sheet is closed without one.
    static QCoro::Task<std::optional<PickedProduct>> show(QWidget *context, QString sourceWarehouseId);

    // The products listed now, by name, and the variants of the variants step.
    QStringList listedNames() const;
    bool showsVariants() const;
    bool showsNothingFound() const;
    VSearchBar *searchBar() const { return _search; }
    // Taps the product or variant at that place of the list shown.
    void tapProduct(int index);
    void tapVariant(int index);
    void back();

private:
    void _showProducts();
    void _showVariants();
    void _openVariants(const Product &product);

    QString _source;
    QString _query; // lower case
    std::optional<Product> _picked;
    std::vector<Product> _listed;
    std::vector<ProductVariant> _variants;
    QStackedWidget *_steps = nullptr;
    VSearchBar *_search = nullptr;
    QStackedWidget *_productBody = nullptr;
    AdaptiveItemGridBase *_productGrid = nullptr;
    VText *_productsError = nullptr;
    VText *_productsEmpty = nullptr;
    VText *_variantTitle = nullptr;
    QStackedWidget *_variantBody = nullptr;
    QWidget *_variantList = nullptr;
    VText *_variantsError = nullptr;
    VText *_variantsEmpty = nullptr;
    QWidget *_variantsWatch = nullptr; // holds the watch of the product shown; replaced per product
};

} // namespace velmora
