#pragma once

// The sheet from which a product, or one of its variants, is added to a new transfer: the active
// products with what the source warehouse holds of each, then a product's active variants.

#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "shared/widgets/v_text.h"

#include <QCoroTask>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class AdaptiveItemGridBase;
class VMonoText;
class VSearchBar;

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
    // A step's faces: loading (first), the read's failure, nothing found, or its rows.
    class ReadFaces : public QStackedWidget {
    public:
        explicit ReadFaces(QWidget *parent);
        // Until the read has its data, its failure, or the loading face while there is none.
        template <typename Snapshot> bool showsData(const Snapshot &snapshot)
        {
            if (snapshot.data)
                return true;
            if (snapshot.error) {
                _error->setText(*snapshot.error);
                setCurrentWidget(_error);
            } else {
                setCurrentIndex(0);
            }
            return false;
        }
        void showRows(QWidget *rows, bool none);
        bool showsEmpty() const { return currentWidget() == _empty; }

    private:
        VText *_error = nullptr;
        VText *_empty = nullptr;
    };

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
    ReadFaces *_productBody = nullptr;
    AdaptiveItemGridBase *_productGrid = nullptr;
    VText *_variantTitle = nullptr;
    ReadFaces *_variantBody = nullptr;
    QWidget *_variantList = nullptr;
    QWidget *_variantsWatch = nullptr; // holds the watch of the product shown; replaced per product
};

} // namespace velmora
