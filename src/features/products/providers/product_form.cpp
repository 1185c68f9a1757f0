/*
 * Checks the texts typed on the product form and the quick sheets, and turns them into requests to
 * create or change a product. The checks come first and give a message or none. The request
 * builders then read the same texts again and refuse nothing: a number that does not read becomes
 * 0 or none. A price set in another currency goes through previewSellingPrice, with the rounding
 * PriceRounding::load fetched; createRequest saves that estimate, while updateRequest sends no
 * selling price for it.
 */
#include "features/products/providers/product_form.h"

#include "core/utils/formatters.h"
#include "features/products/data/product_number_fields.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"
#include "core/utils/entered_text.h"


#include <cmath>
#include <exception>

namespace velmora {

namespace {

// Unreadable text gives the same 0 as empty text, so a typing mistake has to be caught by the
// field's check before this is called.
double numberOr0(const QString &text)
{
    return ProductForm::number(text).value_or(0.0);
}

// A quotient that lands a hair off a whole number only through binary fractions (0.3 / 0.1 is
// 2.9999999999999996) counts as that number, or "up" would add a whole step.
double snapped(double quotient)
{
    const double nearest = std::round(quotient);
    // The tolerance grows with the quotient, as the error of a binary division does: near 3 it is
    // 3e-9, near 2,000,000 it is 0.002. Below 1 it stays at 1e-9. A quotient of 2.4 is far outside
    // it and is returned as it is.
    if (std::fabs(quotient - nearest) <= 1e-9 * std::max(1.0, std::fabs(quotient)))
        return nearest;
    return quotient;
}

} // namespace

std::optional<double> PriceRounding::stepFrom(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    return ProductForm::number(*stored);
}

QCoro::Task<PriceRounding> PriceRounding::load()
{
    PriceRounding out;
    try {
        auto readStep = PreferenceStore::instance().getString(stepKey);
        const std::optional<QString> step = co_await readStep;
        auto readMode = PreferenceStore::instance().getString(modeKey);
        const std::optional<QString> mode = co_await readMode;
        out.step = stepFrom(step);
        out.mode = mode;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("ProductForm"), QStringLiteral("could not read the price rounding: ") + QString::fromUtf8(e.what()));
        // A fresh value drops a step that was read before the mode failed. Returning out would
        // round by that step to the nearest even if the stored mode was "up".
        co_return PriceRounding{};
    }
    co_return out;
}

std::optional<double> ProductForm::number(const QString &text)
{
    return NumberText::decimal(text);
}

std::optional<qint64> ProductForm::wholeNumber(const QString &text)
{
    return NumberText::whole(text);
}

// The match is exact, so "flat" and any other text, "Percent" included, makes the discount an
// amount.
NumberText::Kind ProductForm::discountKind(const QString &discountType)
{
    return discountType == QLatin1String("percent") ? NumberText::Kind::percent : NumberText::Kind::amount;
}

NumberField ProductForm::priceField()
{
    return productPriceField();
}

NumberField ProductForm::quantityField()
{
    return NumberField::signedQuantity();
}

NumberField ProductForm::taxField()
{
    return productTaxField();
}

NumberField ProductForm::wholeField()
{
    return NumberField::whole(NumberText::kMaxQuantity);
}

NumberField ProductForm::discountField(const QString &discountType)
{
    return productDiscountField(discountType);
}

std::optional<QString> ProductForm::numberError(const QString &text, const NumberField &field, bool english)
{
    return NumberText::fieldError(text, field, english);
}

std::optional<QString> ProductForm::numberError(const QString &text, NumberText::Kind kind, bool english)
{
    const NumberText::Reading r = NumberText::read(text, kind);
    if (r.ok() || r.isEmpty())
        return std::nullopt;
    return NumberText::faultMessage(r.fault, kind, english);
}

QString ProductForm::requiredMessage(bool english)
{
    return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
}

// Tests the trimmed text because the requests save the name trimmed: three spaces would otherwise
// pass and be stored as an empty name.
std::optional<QString> ProductForm::nameError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return requiredMessage(english);
    return std::nullopt;
}

namespace {

// A price past the largest, or with a place more than kept, says so; any other fault reads as a
// price still to be given.
std::optional<QString> priceError(const NumberText::Reading &r, bool english)
{
    if (r.fault == NumberText::Fault::tooLarge || r.fault == NumberText::Fault::tooManyPlaces)
        return NumberText::faultMessage(r.fault, ProductForm::priceField(), english);
    return ProductForm::requiredMessage(english);
}

} // namespace

std::optional<QString> ProductForm::sellingPriceError(const QString &text, bool english)
{
    const NumberText::Reading r = NumberText::read(text, priceField());
    // Blank text is let off only here; quickPriceError, which reads against the same field, sends
    // it on to priceError.
    if (r.ok() || r.isEmpty())
        return std::nullopt;
    return priceError(r, english);
}

// Takes the result of previewSellingPrice. A modest price in the other currency can pass the bound
// once multiplied by its rate, which a check of the typed text can't see. An estimate exactly at
// the bound is accepted.
std::optional<QString> ProductForm::estimateError(std::optional<double> estimate, bool english)
{
    if (!estimate || *estimate <= NumberField::largestUnitPrice(Formatters::amountDecimals()))
        return std::nullopt;
    const QString bound = Formatters::number(NumberField::largestUnitPrice(Formatters::amountDecimals()), {.grouped = true});
    if (english)
        return QString(QStringLiteral("The selling price it makes must be at most ") + bound);
    return QString(QStringLiteral("يجب ألا يزيد سعر البيع الناتج عن ") + bound);
}

std::optional<QString> ProductForm::priceInCurrencyError(const QString &text, bool pricingChosen, bool english)
{
    if (!pricingChosen)
        return std::nullopt;
    // Read by kind, not against priceField, whose bound is for the shop's own currency;
    // estimateError holds the converted price to that bound.
    const NumberText::Reading r = NumberText::read(text, kPriceKind);
    if (!r.ok() || !(r.value > 0))
        return requiredMessage(english);
    return std::nullopt;
}

std::optional<QString> ProductForm::quickPriceError(const QString &text, bool english)
{
    const NumberText::Reading r = NumberText::read(text, priceField());
    if (!r.ok())
        return priceError(r, english);
    return std::nullopt;
}

// With a price of 10, a rate of 3.75 and a step of 5, the estimate is 37.5 and the quotient 7.5:
// "up" takes 8 steps and gives 40, "down" takes 7 and gives 35, and the nearest is 8, so 40.
std::optional<double> ProductForm::previewSellingPrice(const std::vector<CurrencyItem> &currencies,
                                                       const std::optional<QString> &pricingCurrencyId,
                                                       const QString &priceText, const PriceRounding &rounding)
{
    if (!pricingCurrencyId)
        return std::nullopt;
    const CurrencyItem *currency = nullptr;
    for (const CurrencyItem &c : currencies) {
        if (c.id == *pricingCurrencyId) {
            currency = &c;
            break;
        }
    }
    const std::optional<double> price = number(priceText);
    // The base currency needs a rate above 0 too, although its price is then multiplied by 1.
    if (!currency || !price || !(currency->exchangeRate > 0))
        return std::nullopt;
    double estimate = *price * (currency->isBase ? 1.0 : currency->exchangeRate);
    if (rounding.step && *rounding.step > 0) {
        const double step = *rounding.step;
        // Snapping has to come before the rounding, and "down" needs it as well: 0.3 with a step
        // of 0.1 would floor to 2 steps and give 0.2.
        const double quotient = snapped(estimate / step);
        double whole = 0;
        if (rounding.mode == QLatin1String("up"))
            whole = std::ceil(quotient);
        else if (rounding.mode == QLatin1String("down"))
            whole = std::floor(quotient);
        else
            whole = std::round(quotient);
        estimate = whole * step;
    }
    return estimate;
}

// A chosen currency with a blank or zero price does not count, and the requests then take the
// typed selling price.
bool ProductForm::pricingApplies(const ProductFormInput &input)
{
    const std::optional<double> price = number(input.priceInCurrency);
    return input.pricingCurrencyId && price && *price > 0;
}

namespace {

// What a new product and a changed one take from the form alike: the discount, the references,
// the stock alert, the expiry and, while it applies, the pricing currency.
template <typename Options> void fillShared(Options &o, const ProductFormInput &input, bool pricing)
{
    o.discount = numberOr0(input.discount);
    o.discountType = input.discountType;
    o.categoryId = input.categoryId;
    o.brandId = input.brandId;
    o.unitId = input.unitId;
    // Text that is not whole, such as "3.5", gives a level of 0, while the alert days below stay
    // none, which keeps "no days set" apart from 0 days.
    o.reorderLevel = ProductForm::wholeNumber(input.reorderLevel).value_or(0);
    o.expiryDate = input.expiryDate;
    o.expiryAlertDays = ProductForm::wholeNumber(input.expiryAlertDays);
    o.multiUnitEnabled = input.multiUnitEnabled;
    if (pricing) {
        o.pricingCurrencyId = input.pricingCurrencyId;
        o.priceInPricingCurrency = ProductForm::number(input.priceInCurrency);
    }
}

} // namespace

ProductCreateRequest ProductForm::createRequest(const ProductFormInput &input, const std::vector<CurrencyItem> &currencies,
                                                const PriceRounding &rounding)
{
    const bool pricing = pricingApplies(input);
    ProductCreateRequest r;
    r.code = enteredText(input.code);
    r.name = input.name.trimmed();
    r.nameAr = enteredText(input.nameAr);
    // The estimate replaces the typed selling price, so the currencies and rounding passed in must
    // be those of the preview if the saved price is to match it.
    r.sellingPrice = pricing
                         ? previewSellingPrice(currencies, input.pricingCurrencyId, input.priceInCurrency, rounding).value_or(0.0)
                         : numberOr0(input.sellingPrice);
    ProductCreateOptions &o = r.options;
    o.purchasePrice = numberOr0(input.purchasePrice);
    o.quantity = numberOr0(input.quantity);
    o.tax = numberOr0(input.tax);
    fillShared(o, input, pricing);
    return r;
}

ProductUpdateRequest ProductForm::updateRequest(const Product &loaded, const ProductFormInput &input)
{
    const bool pricing = pricingApplies(input);
    ProductUpdateRequest r;
    r.id = loaded.id;
    // While the server fixes the price of a product priced in a currency, the stored one stays.
    if (!pricing)
        r.sellingPrice = numberOr0(input.sellingPrice);
    r.purchasePrice = numberOr0(input.purchasePrice);
    r.quantity = numberOr0(input.quantity);
    r.tax = numberOr0(input.tax);
    ProductUpdateOptions &o = r.options;
    o.name = input.name.trimmed();
    o.nameAr = enteredText(input.nameAr);
    o.code = enteredText(input.code);
    fillShared(o, input, pricing);
    // Set only when the product had a pricing currency and the form no longer prices by it.
    // Blanking the price is enough, even with the currency still chosen, and the typed selling
    // price then goes out in the same request.
    o.clearPricingCurrency = !pricing && loaded.pricingCurrencyId.has_value();
    o.clearExpiryDate = !input.expiryDate && loaded.expiryDate.has_value();
    return r;
}

ProductCreateRequest ProductForm::quickAddRequest(const QString &name, const QString &nameAr, const QString &price,
                                                  const QString &code)
{
    ProductCreateRequest r;
    r.code = enteredText(code);
    r.name = name.trimmed();
    r.nameAr = enteredText(nameAr);
    r.sellingPrice = numberOr0(price);
    return r;
}

// All four numbers are sent, changed or not, so the texts must start from the stored figures: a
// field left blank saves 0.
ProductUpdateRequest ProductForm::quickEditRequest(const QString &id, const QString &sellingPrice,
                                                   const QString &purchasePrice, const QString &quantity,
                                                   const QString &tax)
{
    ProductUpdateRequest r;
    r.id = id;
    r.sellingPrice = numberOr0(sellingPrice);
    r.purchasePrice = numberOr0(purchasePrice);
    r.quantity = numberOr0(quantity);
    r.tax = numberOr0(tax);
    return r;
}

} // namespace velmora
