/*
 * Turns a stored variant into the texts an edit sheet starts with, checks a typed selling price,
 * and turns the sheet's texts into the values to save. The values are built with a second call to
 * the start texts, to tell whether the quantity was touched. Nothing is kept between calls, so the
 * variant the sheet was opened with has to be passed in again.
 */
#include "features/products/providers/variant_form.h"

#include "core/utils/entered_text.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_form.h"

namespace velmora {

VariantFormInput VariantForm::startTexts(const std::optional<ProductVariant> &variant)
{
    VariantFormInput in;
    if (!variant) {
        in.quantity = in.tax = in.discount = in.reorderLevel = QStringLiteral("0");
        return in;
    }
    in.name = variant->name;
    in.nameAr = variant->nameAr.value_or(QString());
    in.code = variant->code.value_or(QString());
    in.barcode = variant->barcode.value_or(QString());
    in.sellingPrice = ProductDisplay::editableDecimals(variant->sellingPrice);
    in.purchasePrice = ProductDisplay::editableDecimals(variant->purchasePrice);
    in.quantity = ProductDisplay::plainDecimal(variant->quantity);
    in.tax = ProductDisplay::plainDecimal(variant->tax);
    in.discount = ProductDisplay::plainDecimal(variant->discount);
    in.reorderLevel = QString::number(variant->reorderLevel);
    return in;
}

// Changes just the kind of the product's own price field, so its other limits carry over to
// variants.
NumberField VariantForm::priceField()
{
    NumberField field = ProductForm::priceField();
    field.kind = NumberText::Kind::signedAmount;
    return field;
}

std::optional<QString> VariantForm::sellingPriceError(const QString &text, bool english)
{
    const NumberText::Reading r = NumberText::read(text, priceField());
    // These two faults have messages of their own; other unreadable text gets the plain "required"
    // message.
    if (r.fault == NumberText::Fault::tooLarge || r.fault == NumberText::Fault::tooManyPlaces)
        return NumberText::faultMessage(r.fault, priceField(), english);
    if (!r.ok())
        return ProductForm::requiredMessage(english);
    return std::nullopt;
}

VariantValues VariantForm::values(const VariantFormInput &input, const std::optional<ProductVariant> &variant)
{
    VariantValues v;
    v.name = input.name.trimmed();
    v.nameAr = enteredText(input.nameAr);
    v.code = enteredText(input.code);
    v.barcode = enteredText(input.barcode);
    // Text that gives no number becomes 0 without an error, here and in the figures below, so the
    // checks must run first.
    v.sellingPrice = ProductForm::number(input.sellingPrice).value_or(0.0);
    v.purchasePrice = ProductForm::number(input.purchasePrice).value_or(0.0);
    // Compares texts, not numbers: retyping the same text still counts as untouched, while one
    // added space makes it be parsed.
    if (variant && input.quantity == startTexts(variant).quantity)
        v.quantity = variant->quantity;
    else
        v.quantity = ProductForm::number(input.quantity).value_or(0.0);
    v.tax = ProductForm::number(input.tax).value_or(0.0);
    v.discount = ProductForm::number(input.discount).value_or(0.0);
    v.reorderLevel = ProductForm::wholeNumber(input.reorderLevel).value_or(0);
    return v;
}

} // namespace velmora
