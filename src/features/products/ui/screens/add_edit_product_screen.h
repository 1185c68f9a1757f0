#pragma once

// The full product form: adds a product, or edits the one its route names once it has been read.
// A product may be priced in a foreign currency, from which its selling price is estimated with
// the last synced rate and the optional rounding rule while the server fixes the final price.

#include "core/db/tables/products_table.h"
#include "features/products/providers/product_form.h"
#include "shared/widgets/form_page_frame.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QCheckBox;
class QProgressBar;

namespace velmora {

class ExpiryDateField;
class ProviderScope;
class VDropdownField;
class VText;
class VTextField;

class AddEditProductScreen : public FormPageFrame {
    Q_OBJECT
public:
    explicit AddEditProductScreen(std::optional<QString> id = std::nullopt, QWidget *parent = nullptr);
    ~AddEditProductScreen() override;

    const std::optional<QString> &productId() const { return _id; }
    // The product read for editing; none for a new product, and for an id no row has.
    const std::optional<Product> &existingProduct() const { return _existing; }
    // Whether the product has been asked for (at most once).
    bool isLoadRequested() const { return _loaded; }
    const PriceRounding &rounding() const { return _rounding; }
    bool roundingLoaded() const { return _roundingLoaded; }
    const std::optional<QString> &pricingCurrencyId() const { return _pricingCurrencyId; }
    const QString &discountType() const { return _discountType; }
    const std::optional<QString> &categoryId() const { return _categoryId; }
    const std::optional<QString> &brandId() const { return _brandId; }
    const std::optional<QString> &unitId() const { return _unitId; }
    bool multiUnitEnabled() const;

    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *codeField() const { return _code; }
    VTextField *sellingPriceField() const { return _sellingPrice; }
    VTextField *purchasePriceField() const { return _purchasePrice; }
    VTextField *quantityField() const { return _quantity; }
    VTextField *taxField() const { return _tax; }
    VTextField *reorderLevelField() const { return _reorderLevel; }
    VTextField *expiryAlertDaysField() const { return _expiryAlertDays; }
    VTextField *discountField() const { return _discount; }
    VTextField *priceInCurrencyField() const { return _priceInCurrency; }
    ExpiryDateField *expiryField() const { return _expiry; }
    QCheckBox *multiUnitSwitch() const { return _multiUnit; }
    VDropdownField *discountTypeChoice() const { return _discountTypeChoice; }
    VDropdownField *categoryChoice() const { return _category; }
    VDropdownField *brandChoice() const { return _brand; }
    VDropdownField *unitChoice() const { return _unit; }
    VDropdownField *currencyChoice() const { return _currency; }
    // The pricing-currency section, hidden while no active currency but the base one exists.
    QWidget *pricingSection() const { return _pricingSection; }
    VText *pricingNote() const { return _pricingNote; }
    VText *previewText() const { return _preview; }

    // The estimate shown under the price in the pricing currency, with the currencies in force.
    std::optional<double> previewSellingPrice() const;
    ProductFormInput input() const;

    QCoro::Task<void> save() override;
    QCoro::Task<void> scanBarcode();

private:
    QCoro::Task<void> _loadRoundingSettings();
    QCoro::Task<void> _loadProduct(QString id);
    void _refreshChoices();
    void _refreshPricing();
    QString _text(const char *english, const char *arabic) const;

    ProviderScope *_scope;
    std::optional<QString> _id;
    bool _loaded = false;
    bool _roundingLoaded = false;
    std::optional<Product> _existing;
    PriceRounding _rounding;
    QString _discountType = QStringLiteral("flat");
    std::optional<QString> _categoryId;
    std::optional<QString> _brandId;
    std::optional<QString> _unitId;
    std::optional<QString> _pricingCurrencyId;

    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_code = nullptr;
    VTextField *_sellingPrice = nullptr;
    VTextField *_purchasePrice = nullptr;
    VText *_pricingNote = nullptr;
    QWidget *_pricingSection = nullptr;
    VDropdownField *_currency = nullptr;
    VTextField *_priceInCurrency = nullptr;
    VText *_preview = nullptr;
    VTextField *_quantity = nullptr;
    VTextField *_tax = nullptr;
    VTextField *_reorderLevel = nullptr;
    ExpiryDateField *_expiry = nullptr;
    VTextField *_expiryAlertDays = nullptr;
    QCheckBox *_multiUnit = nullptr;
    VTextField *_discount = nullptr;
    VDropdownField *_discountTypeChoice = nullptr;
    QProgressBar *_categoryProgress = nullptr;
    VDropdownField *_category = nullptr;
    QProgressBar *_brandProgress = nullptr;
    VDropdownField *_brand = nullptr;
    QProgressBar *_unitProgress = nullptr;
    VDropdownField *_unit = nullptr;
};

} // namespace velmora
