#pragma once

// What the product form and the two quick sheets check, how a price set in a foreign currency is
// turned into an estimated selling price, and how their texts become the values the product store
// is given.

#include "core/db/tables/products_table.h"
#include "core/utils/number_text.h"
#include "features/currency/data/currency_repository.h"
#include "features/products/data/product_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// Only read: nothing in the program writes these two preferences.
struct PriceRounding {
    static inline const QString stepKey = QStringLiteral("price_rounding_step");
    static inline const QString modeKey = QStringLiteral("price_rounding_mode");

    std::optional<double> step;
    std::optional<QString> mode; // "up", "down"; anything else rounds to the nearest

    // The stored step read as a number; none when absent or unreadable.
    static std::optional<double> stepFrom(const std::optional<QString> &stored);
    // Both from the preference store; a failure leaves both none.
    static QCoro::Task<PriceRounding> load();

    bool operator==(const PriceRounding &) const = default;
};

// The form's texts as typed and its choices.
struct ProductFormInput {
    QString name;
    QString nameAr;
    QString code;
    QString sellingPrice;
    QString purchasePrice;
    QString quantity;
    QString tax;
    QString discount;
    QString reorderLevel;
    QString expiryAlertDays;
    QString priceInCurrency;
    QString discountType = QStringLiteral("flat");
    std::optional<QString> categoryId;
    std::optional<QString> brandId;
    std::optional<QString> unitId;
    std::optional<QDateTime> expiryDate;
    bool multiUnitEnabled = false;
    std::optional<QString> pricingCurrencyId;
};

struct ProductUpdateRequest {
    QString id;
    std::optional<double> sellingPrice; // none: the stored price stays
    double purchasePrice = 0.0;
    double quantity = 0.0;
    double tax = 0.0;
    ProductUpdateOptions options;
};

struct ProductForm {
    // A number read as typed (NumberText: Arabic digits too, "1,000" is not one), or none.
    static std::optional<double> number(const QString &text);
    // A whole number read as typed, or none ("3.5" is not one).
    static std::optional<qint64> wholeNumber(const QString &text);

    // The kind of number each field takes: the quantity may be below 0 (stock sold past zero),
    // the tax rate is a percentage, and so is a discount of type "percent".
    static constexpr NumberText::Kind kPriceKind = NumberText::Kind::amount;
    static constexpr NumberText::Kind kQuantityKind = NumberText::Kind::signedQuantity;
    static constexpr NumberText::Kind kTaxKind = NumberText::Kind::percent;
    static constexpr NumberText::Kind kWholeKind = NumberText::Kind::whole;
    static NumberText::Kind discountKind(const QString &discountType);
    // What each field takes. A price or cost keeps up to six places and stays below the largest
    // unit price of the shop's currency (its line at the largest quantity is still an amount); a
    // quantity keeps its fraction to the millionth; whole figures (an alert level, days) are whole.
    static NumberField priceField();
    static NumberField quantityField();
    static NumberField taxField();
    static NumberField wholeField();
    static NumberField discountField(const QString &discountType);
    static std::optional<QString> numberError(const QString &text, const NumberField &field, bool english);
    // A field that may be left empty (it saves 0, or none): any text in it must read as a number
    // of the kind, else the field shows why. Text that is not a number is never saved as 0.
    static std::optional<QString> numberError(const QString &text, NumberText::Kind kind, bool english);

    static QString requiredMessage(bool english);
    // A name that is blank.
    static std::optional<QString> nameError(const QString &text, bool english);
    // The form's selling price: empty passes (it saves 0); otherwise a number not below 0 that
    // an amount can hold.
    static std::optional<QString> sellingPriceError(const QString &text, bool english);
    // The selling price estimated from a price in another currency, past the largest unit price:
    // the message the price's field shows.
    static std::optional<QString> estimateError(std::optional<double> estimate, bool english);
    // The price in the pricing currency: passes while no pricing currency is chosen; otherwise a
    // number above 0.
    static std::optional<QString> priceInCurrencyError(const QString &text, bool pricingChosen, bool english);
    // The quick sheets' selling price: a number of 0 or more, blank refused.
    static std::optional<QString> quickPriceError(const QString &text, bool english);

    // The selling price estimated from a price in a currency: the price times the currency's rate
    // (1 for the base currency), then, with a step above 0, rounded to a multiple of the step
    // ("up", "down", else the nearest with halves away from zero). None without a pricing
    // currency, for a currency not in the list, a price that is not a number, or a rate of 0 or
    // less.
    static std::optional<double> previewSellingPrice(const std::vector<CurrencyItem> &currencies,
                                                     const std::optional<QString> &pricingCurrencyId,
                                                     const QString &priceText, const PriceRounding &rounding);
    // A price is set in a currency: one is chosen and the price reads as a number above 0.
    static bool pricingApplies(const ProductFormInput &input);

    static ProductCreateRequest createRequest(const ProductFormInput &input, const std::vector<CurrencyItem> &currencies,
                                              const PriceRounding &rounding);
    static ProductUpdateRequest updateRequest(const Product &loaded, const ProductFormInput &input);

    // The quick add sheet: name, Arabic name (none when blank), price, code (none when blank).
    static ProductCreateRequest quickAddRequest(const QString &name, const QString &nameAr, const QString &price,
                                                const QString &code);
    // The quick edit sheet's four numbers, each 0 when it does not read as one.
    static ProductUpdateRequest quickEditRequest(const QString &id, const QString &sellingPrice,
                                                 const QString &purchasePrice, const QString &quantity,
                                                 const QString &tax);
};

} // namespace velmora
