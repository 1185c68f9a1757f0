/*
 * Lets the user change four figures of an existing product in a small sheet and writes them back
 * through the product repository. The sheet keeps its own copy of the product, which supplies the
 * name under the title, the starting text of the fields and the id for the update. The save button
 * and the submit action of the tax field share one save step. That step checks all four fields,
 * builds a request from their texts and lets the base sheet run the write.
 */
#include "features/products/ui/widgets/quick_edit_product_sheet.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_form.h"
#include "features/products/ui/widgets/product_form_parts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

// The product is taken by value and moved into the sheet, so the sheet does not depend on the
// caller's object. A missing provider scope gives a null repository.
QuickEditProductSheet *QuickEditProductSheet::open(QWidget *context, Product product)
{
    auto *scope = ProviderScope::of(context);
    auto *sheet = new QuickEditProductSheet(std::move(product), scope ? scope->read(productRepositoryProvider) : nullptr,
                                            context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0, .dragHandle = true});
    return sheet;
}

// Everything taken from the context and the product is used before the first wait, so the
// coroutine needs neither of them while the sheet is open.
QCoro::Task<void> showQuickEditProduct(QWidget *context, Product product)
{
    auto closing = awaitQuickSheet(QuickEditProductSheet::open(context, std::move(product)));
    co_await closing;
}

// The parameter is moved into _product, so the body must read the member and not the parameter.
QuickEditProductSheet::QuickEditProductSheet(Product product, std::shared_ptr<ProductRepository> repository,
                                             const QWidget *context)
    : QuickProductSheet("quickEditProductSheet", std::move(repository), context), _product(std::move(product))
{
    const ResponsiveContext ctx(context);
    const auto &theme = _theme();
    const bool english = !_isArabic();
    QVBoxLayout *column = _column();
    _setTitle("Quick Edit Product", "تعديل منتج سريع", "quickEditTitle");
    _subtitle = new VText(shownName(_product, ctx.isRtl()), theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
    _subtitle->setObjectName(QStringLiteral("quickEditSubtitle"));
    column->addWidget(_subtitle);

    // Creates a field without placing it in the column. The fields are laid out in pairs further
    // down.
    auto field = [this](const char *name, const VTextFieldOptions &options) { return productField(this, name, options); };
    // This field spells out its own options, with the quick price check and the initial focus,
    // while the other three start from the options kept for each product figure.
    _sellingPrice = field("quickEditSellingPrice",
                          {.label = _text("Selling Price", "سعر البيع"),
                           .prefixIcon = MaterialIcon::attachMoney,
                           .validator = [english](const QString &t) { return ProductForm::quickPriceError(t, english); },
                           .keyboardType = VKeyboardType::decimal,
                           .autofocus = true,
                           .textInputAction = VTextInputAction::next});
    _purchasePrice = field("quickEditPurchasePrice", productFigureOptions(ProductFigure::purchasePrice, english));
    _quantity = field("quickEditQuantity", productFigureOptions(ProductFigure::quantity, english));
    // The last field: the keyboard's action saves.
    VTextFieldOptions tax = productFigureOptions(ProductFigure::tax, english);
    // The changes are made on a local copy of the options and must come before the field is
    // created from them.
    tax.textInputAction = VTextInputAction::done;
    tax.onSubmitted = whileAlive(this, [this](const QString &) { save(); });
    _tax = field("quickEditTax", tax);
    // Every field starts from the stored value because saving sends all four. If only the selling
    // price is changed from 10 to 12, the other three are still written, with the figures standing
    // in their fields.
    _sellingPrice->setText(ProductDisplay::plainDecimal(_product.sellingPrice));
    _purchasePrice->setText(ProductDisplay::plainDecimal(_product.purchasePrice));
    _quantity->setText(ProductDisplay::plainDecimal(_product.quantity));
    _tax->setText(ProductDisplay::plainDecimal(_product.tax));
    column->addLayout(productFieldPair(_sellingPrice, _purchasePrice));
    column->addLayout(productFieldPair(_quantity, _tax));
    // Focus runs along the first row and then the second, matching the way the pairs are laid out.
    focusInTurn({_sellingPrice, _purchasePrice, _quantity, _tax});

    _addSaveButton("quickEditSave", whileAlive(this, [this] { save(); }));
}

QCoro::Task<void> QuickEditProductSheet::save()
{
    // Text that is not a number is refused in every figure, never saved as 0.
    if (!_mayWrite({_sellingPrice, _purchasePrice, _quantity, _tax}))
        co_return;
    // The id comes from the product the sheet was opened with, and the figures come only from the
    // fields. _product itself is not changed by a save.
    ProductUpdateRequest request = ProductForm::quickEditRequest(_product.id, _sellingPrice->text(), _purchasePrice->text(),
                                                                 _quantity->text(), _tax->text());
    std::shared_ptr<ProductRepository> repository = _repository();
    // The request and the shared repository pointer are captured by value, so the running update
    // uses neither the fields nor _product. The lambda object must outlive the coroutine, which
    // reads both through it.
    auto writing = _write(
        [repository, request]() -> QCoro::Task<void> {
            auto updating = repository->update(request.id, request.sellingPrice, request.purchasePrice, request.quantity, request.tax);
            co_await updating;
        },
        _text("Product saved successfully", "تم حفظ المنتج بنجاح"));
    co_await writing;
}

} // namespace velmora
