#pragma once

// The quick add sheet: a product made from a name, an optional Arabic name, a selling price and an
// optional code, every other field at the store's defaults.

#include "features/products/ui/widgets/quick_product_sheet.h"

#include <QCoroTask>

#include <memory>

namespace velmora {

class VTextField;

class QuickAddProductSheet : public QuickProductSheet {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    QuickAddProductSheet(std::shared_ptr<ProductRepository> repository, const QWidget *context);

    // Opens the sheet over the context's window.
    static QuickAddProductSheet *open(QWidget *context);

    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *priceField() const { return _price; }
    VTextField *codeField() const { return _code; }

    // Checks the name and the price, stores the product and closes the sheet; a failure keeps the
    // sheet open with what was typed.
    QCoro::Task<void> save();

private:
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_price = nullptr;
    VTextField *_code = nullptr;
};

// Opens the sheet and completes once it has closed.
QCoro::Task<void> showQuickAddProduct(QWidget *context);

} // namespace velmora
