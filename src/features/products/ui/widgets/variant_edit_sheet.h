#pragma once

// The sheet that adds a variant to a product or changes one: its names, code, barcode, prices,
// stock, tax, discount and low-stock level. It tells its opener whether it saved.

#include "core/db/tables/product_variants_table.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class ProductVariantRepository;
class VButton;
class VText;
class VTextField;

class VariantEditSheet : public RecordFormSheet<ProductVariant, ProductVariantRepository> {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    VariantEditSheet(QString productId, std::optional<ProductVariant> variant,
                     std::shared_ptr<ProductVariantRepository> repository, const QWidget *context);

    static VariantEditSheet *open(QWidget *context, QString productId, std::optional<ProductVariant> variant);

    bool isEdit() const { return isEditing(); }
    VText *titleText() const { return _title; }
    VTextField *codeField() const { return _code; }
    VTextField *barcodeField() const { return _barcode; }
    VTextField *sellingPriceField() const { return _sellingPrice; }
    VTextField *purchasePriceField() const { return _purchasePrice; }
    VTextField *quantityField() const { return _quantity; }
    VTextField *taxField() const { return _tax; }
    VTextField *discountField() const { return _discount; }
    VTextField *reorderField() const { return _reorder; }

    // Checks the name and the selling price, writes the variant and closes the sheet with true; a
    // failure keeps the sheet open with what was typed.
    QCoro::Task<void> save();

private:
    QString _productId;
    VTextField *_code = nullptr;
    VTextField *_barcode = nullptr;
    VTextField *_sellingPrice = nullptr;
    VTextField *_purchasePrice = nullptr;
    VTextField *_quantity = nullptr;
    VTextField *_tax = nullptr;
    VTextField *_discount = nullptr;
    VTextField *_reorder = nullptr;
};

// Opens the sheet; true after a save, none when the sheet was dismissed.
QCoro::Task<std::optional<bool>> showVariantEditSheet(QWidget *context, QString productId,
                                                      std::optional<ProductVariant> variant = std::nullopt);

} // namespace velmora
