#pragma once

// The quick edit sheet: a product's selling price, purchase price, stock quantity and tax rate,
// changed without the full form. The quantity simply replaces the stored one; no stock movement
// is written.

#include "core/db/tables/products_table.h"

#include "features/products/ui/widgets/quick_product_sheet.h"

#include <QCoroTask>

#include <memory>

namespace velmora {

class VText;
class VTextField;

class QuickEditProductSheet : public QuickProductSheet {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    QuickEditProductSheet(Product product, std::shared_ptr<ProductRepository> repository, const QWidget *context);

    static QuickEditProductSheet *open(QWidget *context, Product product);

    const Product &product() const { return _product; }
    VText *subtitleText() const { return _subtitle; }
    VTextField *sellingPriceField() const { return _sellingPrice; }
    VTextField *purchasePriceField() const { return _purchasePrice; }
    VTextField *quantityField() const { return _quantity; }
    VTextField *taxField() const { return _tax; }

    // Checks the selling price, writes the four numbers and closes the sheet; a failure keeps it
    // open with what was typed.
    QCoro::Task<void> save();

private:
    Product _product;
    VText *_subtitle = nullptr;
    VTextField *_sellingPrice = nullptr;
    VTextField *_purchasePrice = nullptr;
    VTextField *_quantity = nullptr;
    VTextField *_tax = nullptr;
};

// Opens the sheet and completes once it has closed.
QCoro::Task<void> showQuickEditProduct(QWidget *context, Product product);

} // namespace velmora
