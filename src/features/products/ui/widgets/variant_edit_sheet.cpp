/*
 * Shows a bottom sheet that creates a product variant or edits an existing one. The optional
 * record held as _record decides which: it picks the title, the starting texts, the repository
 * call and the closing message. The constructor builds the fields and fills them through
 * VariantForm; save() validates them, turns their texts back into values through VariantForm and
 * awaits the write. Callers either open the sheet and keep its pointer, or await the result its
 * modal layer gives.
 */
#include "features/products/ui/widgets/variant_edit_sheet.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/providers/product_form.h"
#include "features/products/providers/variant_form.h"
#include "features/products/ui/widgets/product_form_parts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kBarcode{0xf206}; // qr_code_scanner: the font has no plain barcode glyph

} // namespace

VariantEditSheet *VariantEditSheet::open(QWidget *context, QString productId, std::optional<ProductVariant> variant)
{
    auto *scope = ProviderScope::of(context);
    // With no provider scope above the context the repository is null: the sheet still opens and
    // can be filled in, but save() then returns without writing.
    auto *sheet = new VariantEditSheet(std::move(productId), std::move(variant),
                                       scope ? scope->read(productVariantRepositoryProvider) : nullptr, context);
    VBottomSheet::open(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95, .dragHandle = true});
    return sheet;
}

QCoro::Task<std::optional<bool>> showVariantEditSheet(QWidget *context, QString productId,
                                                      std::optional<ProductVariant> variant)
{
    VariantEditSheet *sheet = VariantEditSheet::open(context, std::move(productId), std::move(variant));
    VModalLayer *layer = VModalLayer::of(sheet);
    // A sheet without a modal layer can give no result, so the caller gets nullopt at once instead
    // of waiting.
    if (!layer)
        co_return std::nullopt;
    auto closing = layer->awaitResult<bool>();
    co_return co_await closing;
}

// The variant is moved into the base class here, so the body must read _record and not the
// parameter, which is moved from by then. An empty _record means a new variant.
VariantEditSheet::VariantEditSheet(QString productId, std::optional<ProductVariant> variant,
                                   std::shared_ptr<ProductVariantRepository> repository, const QWidget *context)
    : RecordFormSheet(std::move(variant), std::move(repository), context, "variantEditSheet",
                      {.margins = QMargins(20, 8, 20, 20), .spacing = 14, .roomAboveSave = 4, .scrolled = true})
    , _productId(std::move(productId))
{
    const auto theme = ResponsiveContext(context).theme();
    // Validators capture this flag by value, so their messages keep the language the sheet was
    // built in.
    const bool english = !_form.arabic();
    QVBoxLayout *column = _form.column();
    QWidget *body = _form.body();

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new MaterialIconView(MaterialIcon::layers, 22, theme->kit.primary, body));
    _title = new VText(_addOrEdit("Add Variant", "إضافة متغير", "Edit Variant", "تعديل متغير"),
                       theme->textTheme.titleLarge.withWeight(700), body);
    _title->setObjectName(QStringLiteral("variantSheetTitle"));
    titleRow->addWidget(_title, 1);
    column->addLayout(titleRow);

    auto field = [body](const char *name, const VTextFieldOptions &options) { return productField(body, name, options); };
    auto pair = [column](QWidget *start, QWidget *end) { column->addLayout(productFieldPair(start, end)); };
    const QString nameLabel = _text("Variant Name", "اسم المتغير");
    // The text is trimmed before the test, so a name of three spaces is refused like an empty one.
    // Returning nullopt means the field is valid.
    _name = field("variantName", {.label = nameLabel + QStringLiteral(" (EN) *"), .prefixIcon = MaterialIcon::label,
                                  .validator = [english](const QString &t) -> std::optional<QString> {
                                      if (t.trimmed().isEmpty())
                                          return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
                                      return std::nullopt;
                                  },
                                  .autofocus = true,
                                  .textInputAction = VTextInputAction::next});
    column->addWidget(_name);
    _nameAr = field("variantNameAr", {.label = nameLabel + QStringLiteral(" (AR)"), .prefixIcon = MaterialIcon::translate,
                                      .textInputAction = VTextInputAction::next});
    // The Arabic name is typed right to left even when the sheet itself is in English.
    _nameAr->editor()->setLayoutDirection(Qt::RightToLeft);
    column->addWidget(_nameAr);
    _code = field("variantCode", {.label = _text("Variant Code", "رمز المتغير"), .prefixIcon = ProductFormIcons::qrCode,
                                  .textInputAction = VTextInputAction::next});
    _barcode = field("variantBarcode", {.label = _text("Barcode", "الباركود"), .prefixIcon = kBarcode,
                                        .textInputAction = VTextInputAction::next});
    pair(_code, _barcode);
    _sellingPrice = field("variantSellingPrice",
                          {.label = _text("Selling Price", "سعر البيع") + QStringLiteral(" *"),
                           .prefixIcon = MaterialIcon::attachMoney,
                           .validator = [english](const QString &t) { return VariantForm::sellingPriceError(t, english); },
                           .keyboardType = VKeyboardType::decimal,
                           .textInputAction = VTextInputAction::next});
    _purchasePrice = field("variantPurchasePrice", productFigureOptions(ProductFigure::purchasePrice, english));
    pair(_sellingPrice, _purchasePrice);
    VTextFieldOptions quantity = productFigureOptions(ProductFigure::quantity, english);
    // A decimal field: stock is kept in fractions (2.5 kg), and a whole-number field would lose them.
    quantity.keyboardType = VKeyboardType::decimal;
    _quantity = field("variantQuantity", quantity);
    _tax = field("variantTax", productFigureOptions(ProductFigure::tax, english));
    pair(_quantity, _tax);
    _discount = field("variantDiscount", productFigureOptions(ProductFigure::discount, english));
    // The validator and the number option both take ProductForm::wholeField(); keep the two the
    // same, or the field would accept by one rule and check by another.
    _reorder = field("variantReorder", {.label = _text("Low Stock", "مخزون منخفض"), .prefixIcon = ProductFormIcons::notification,
                                        .validator = productNumberValidator(ProductForm::wholeField(), english),
                                        .keyboardType = VKeyboardType::number, .textInputAction = VTextInputAction::done,
                                        .number = ProductForm::wholeField()});
    pair(_discount, _reorder);

    // Filled only after all ten fields exist. startTexts also takes an empty _record, so adding
    // and editing share this path.
    const VariantFormInput start = VariantForm::startTexts(_record);
    _name->setText(start.name);
    _nameAr->setText(start.nameAr);
    _code->setText(start.code);
    _barcode->setText(start.barcode);
    _sellingPrice->setText(start.sellingPrice);
    _purchasePrice->setText(start.purchasePrice);
    _quantity->setText(start.quantity);
    _tax->setText(start.tax);
    _discount->setText(start.discount);
    _reorder->setText(start.reorderLevel);

    // The task save() returns is dropped here. A QCoro task starts running when called and goes on
    // without its handle, so the write still completes.
    _save = _form.addSave("variantSave", whileAlive(this, [this] { save(); }));
    _save->setMinimumHeight(48);
}

QCoro::Task<void> VariantEditSheet::save()
{
    // A second press while a write runs ends here, so one press cannot create the variant twice.
    if (_form.saving() || !_repository)
        co_return;
    const bool nameOk = _name->validate();
    // The name result is kept apart and validate() is called before && in the loop, so no failure
    // hides another: with an empty name and "abc" as quantity, both fields are checked in the same
    // press.
    bool figuresOk = _sellingPrice->validate();
    // Text that is not a number is refused in every figure, never saved as 0.
    for (VTextField *figure : {_purchasePrice, _quantity, _tax, _discount, _reorder})
        figuresOk = figure->validate() && figuresOk;
    if (!nameOk || !figuresOk)
        co_return;
    // The sheet can be destroyed while the write is awaited; this pointer turns null then, which a
    // plain this could not show.
    QPointer<VariantEditSheet> self(this);
    // The texts are matched to VariantFormInput by position, so their order must follow its
    // declaration. All are strings, so swapping two would still compile and store one figure as
    // another.
    const VariantFormInput in{_name->text(),         _nameAr->text(),   _code->text(),  _barcode->text(),
                              _sellingPrice->text(), _purchasePrice->text(), _quantity->text(), _tax->text(),
                              _discount->text(),     _reorder->text()};
    VariantValues values = VariantForm::values(in, _record);
    // The repository and product id are copied into locals so that the write callbacks hold their
    // own copies and need nothing from the sheet.
    std::shared_ptr<ProductVariantRepository> repository = _repository;
    const QString productId = _productId;
    // These two texts are the same in both languages.
    const QString done = _record ? QStringLiteral("Variant updated") : QStringLiteral("Variant created");
    // With a record the first callback runs and updates by that variant's id; without one the
    // second creates a variant under productId. The values were read before this point, so later
    // typing does not change what is stored.
    auto writing = writeForm(
        this, [this](bool saving) { _form.setSaving(saving); },
        addOrEdit(
            _record, [repository, values](const ProductVariant &variant) { return repository->update(variant.id, values); },
            [repository, productId, values] { return repository->create(productId, values); }),
        QStringLiteral("Error: "));
    // The await must stand left of &&, so that self is tested after the write has ended and not
    // before. If the write yields false, the sheet is not finished here and the typed texts stay
    // in their fields.
    if (co_await writing && self)
        finishSheet(self, done);
}

} // namespace velmora
