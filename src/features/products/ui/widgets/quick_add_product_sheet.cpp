/*
 * Builds the short form for a new product and sends its values to the product repository. The
 * opener takes the repository from the provider scope and hands the finished sheet to the bottom
 * sheet host. The constructor adds the title, four fields and the save button through helpers of
 * the base sheet. The button and the last field's submit action both lead to the same save step,
 * which checks the input, turns the field texts into a request and runs the write through the base
 * sheet.
 */
#include "features/products/ui/widgets/quick_add_product_sheet.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/product_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kQrCode{0xef6b};

} // namespace

// Without a provider scope above the context the sheet still opens, but with a null repository.
QuickAddProductSheet *QuickAddProductSheet::open(QWidget *context)
{
    auto *scope = ProviderScope::of(context);
    auto *sheet = new QuickAddProductSheet(scope ? scope->read(productRepositoryProvider) : nullptr, context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0, .dragHandle = true});
    return sheet;
}

// The context is used only to open the sheet, before the first wait. It is not touched again once
// the coroutine resumes.
QCoro::Task<void> showQuickAddProduct(QWidget *context)
{
    auto closing = awaitQuickSheet(QuickAddProductSheet::open(context));
    co_await closing;
}

// Only the name and the price have validators, which leaves the Arabic name and the code optional.
// The validators capture the language flag by value because they run long after this constructor
// has returned.
QuickAddProductSheet::QuickAddProductSheet(std::shared_ptr<ProductRepository> repository, const QWidget *context)
    : QuickProductSheet("quickAddProductSheet", std::move(repository), context)
{
    const auto &theme = _theme();
    const bool english = !_isArabic();
    QVBoxLayout *column = _column();
    _setTitle("Quick Add Product", "إضافة منتج سريعة", "quickAddTitle");
    auto *subtitle = new VText(_text("Add Product", "إضافة منتج"), theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
    column->addWidget(subtitle);

    _name = _addField("quickAddName", {.label = _text("Product Name", "اسم المنتج"),
                                       .prefixIcon = MaterialIcon::label,
                                       .validator = [english](const QString &t) { return ProductForm::nameError(t, english); },
                                       .autofocus = true,
                                       .textInputAction = VTextInputAction::next});
    _nameAr = _addField("quickAddNameAr", {.label = _text("Product Name (Arabic)", "اسم المنتج (عربي)"),
                                           .prefixIcon = MaterialIcon::translate,
                                           .textInputAction = VTextInputAction::next});
    _price = _addField("quickAddPrice", {.label = _text("Selling Price", "سعر البيع"),
                                         .prefixIcon = MaterialIcon::attachMoney,
                                         .validator = [english](const QString &t) { return ProductForm::quickPriceError(t, english); },
                                         .keyboardType = VKeyboardType::decimal,
                                         .textInputAction = VTextInputAction::next});
    // As the last field, its submit action saves the form where the others offer the next action.
    _code = _addField("quickAddCode", {.label = _text("Product Code / Barcode", "كود المنتج / الباركود"),
                                       .prefixIcon = kQrCode,
                                       .textInputAction = VTextInputAction::done,
                                       .onSubmitted = whileAlive(this, [this](const QString &) { save(); })});
    // The order of this list is the order in which focus moves. All four fields must exist by now.
    focusInTurn({_name, _nameAr, _price, _code});

    _addSaveButton("quickAddSave", whileAlive(this, [this] { save(); }));
}

QCoro::Task<void> QuickAddProductSheet::save()
{
    // A second press while the write runs would store the product twice.
    if (!_mayWrite({_name, _price}))
        co_return;
    // The texts are gathered into a request before the write begins, so typing during the write
    // cannot change what is stored.
    ProductCreateRequest request = ProductForm::quickAddRequest(_name->text(), _nameAr->text(), _price->text(), _code->text());
    std::shared_ptr<ProductRepository> repository = _repository();
    // The lambda holds its own share of the repository and its own copy of the request, so the
    // write does not reach back into the sheet. Captures belong to the lambda object, not to the
    // coroutine it starts, so that object has to live until the write ends.
    auto writing = _write(
        [repository, request]() -> QCoro::Task<void> {
            auto creating = repository->create(request.code, request.name, request.nameAr, request.sellingPrice);
            co_await creating;
        },
        _text("Product created successfully", "تم إنشاء المنتج بنجاح"));
    co_await writing;
}

} // namespace velmora
