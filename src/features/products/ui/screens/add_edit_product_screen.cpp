/*
 * Builds the form that adds or edits a product, fills it from the stored row and writes it back.
 * The constructor creates the fields first, then subscribes to the category, brand, unit and
 * currency lists, since the refreshes those lists trigger write to the fields. What is picked in a
 * dropdown is kept in members, and the refreshes push those members back to the widgets whenever a
 * list changes or the product arrives. Saving validates the fields, copies the texts and members
 * into one input, and hands copies to the write, so later typing does not change what is stored.
 */
#include "features/products/ui/screens/add_edit_product_screen.h"

#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/screen_registrations.h"
#include "core/scanner/scan_one_code.h"
#include "core/utils/formatters.h"
#include "core/utils/none_on_failure.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/brands/providers/brand_providers.h"
#include "features/currency/providers/currency_providers.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_providers.h"
#include "features/products/ui/widgets/expiry_date_field.h"
#include "features/products/ui/widgets/product_form_parts.h"
#include "features/units/data/unit_l10n.h"
#include "features/units/providers/unit_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/hinted_check.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/watched_choice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <tuple>

namespace velmora {

namespace {

// Nothing refers to this object by name; constructing it is what ties the screen to its two
// routes, and the second one carries the id to edit.
const RecordFormScreens<AddEditProductScreen> productFormScreens{"/products/add", "/products/edit/:id"};

} // namespace

// The base is initialised before the members, so it reads id.has_value() while the id is still in
// the parameter; the move into _id comes after.
AddEditProductScreen::AddEditProductScreen(std::optional<QString> id, QWidget *parent)
    : FormPageFrame({.spacing = 16},
                    {.editing = id.has_value(), .add = {"Add Product", "إضافة منتج"}, .edit = {"Edit Product", "تعديل منتج"},
                     .fallback = QStringLiteral("/products"), .barSaveName = "productBarSave", .saveName = "productSave",
                     .barSaveSize = VButtonSize::sm},
                    parent)
    , _scope(ProviderScope::of(this))
    , _id(std::move(id))
{
    setObjectName(QStringLiteral("productForm"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const bool english = ctx.l10n()->isEnglish();

    QWidget *form = content();
    QVBoxLayout *column = this->column();
    auto field = [form](const char *name, const VTextFieldOptions &options) { return productField(form, name, options); };

    column->addWidget(new ProductImagePlaceholder(_text("Product Image", "صورة المنتج"), form), 0, Qt::AlignHCenter);

    // The language is captured by value here and in the validators below, so their messages stay
    // in the language the form was built in.
    _name = field("productName", {.label = _text("Product Name", "اسم المنتج"), .prefixIcon = MaterialIcon::label,
                                  .validator = [english](const QString &t) { return ProductForm::nameError(t, english); },
                                  .textInputAction = VTextInputAction::next});
    column->addWidget(_name);
    _nameAr = field("productNameAr", {.label = _text("Product Name (Arabic)", "اسم المنتج (عربي)"),
                                      .prefixIcon = MaterialIcon::translate, .textInputAction = VTextInputAction::next});
    column->addWidget(_nameAr);
    auto *scan = new VIconButton(VIconData::barcode, whileAlive(this, [this] { scanBarcode(); }),
                                 {.tooltip = _text("Scan Barcode", "مسح الباركود"), .size = 32, .iconSize = 16});
    scan->setObjectName(QStringLiteral("productCodeScan"));
    _code = field("productCode", {.label = _text("Product Code / Barcode", "كود المنتج / الباركود"), .prefixIcon = ProductFormIcons::qrCode,
                                  .suffixIcon = scan, .textInputAction = VTextInputAction::next});
    column->addWidget(_code);

    _sellingPrice = field("productSellingPrice",
                          {.label = _text("Selling Price", "سعر البيع"), .prefixIcon = MaterialIcon::attachMoney,
                           .validator = [english](const QString &t) { return ProductForm::sellingPriceError(t, english); },
                           .keyboardType = VKeyboardType::decimal, .textInputAction = VTextInputAction::next});
    _purchasePrice = field("productPurchasePrice", productFigureOptions(ProductFigure::purchasePrice, english));
    column->addLayout(productFieldPair(_sellingPrice, _purchasePrice));
    // This note has no English text.
    _pricingNote = new VText(QStringLiteral("يُحتسب تلقائياً من سعر الصرف"), theme->textTheme.bodySmall.withColor(k.muted), form);
    // The note says that the price is computed from the exchange rate. _refreshPricing() shows it
    // while a pricing currency is chosen, which is also when the selling price is locked.
    _pricingNote->setObjectName(QStringLiteral("productPricingNote"));
    column->addWidget(_pricingNote);

    // The pricing-currency section; its texts exist in Arabic only.
    _pricingSection = new QWidget(form);
    // One container holds the currency, the price in it and the estimate, so a single setVisible()
    // in _refreshPricing() hides or shows them together.
    _pricingSection->setObjectName(QStringLiteral("productPricingSection"));
    auto *pricingColumn = columnIn(_pricingSection, {}, 6);
    _currency = new VDropdownField({.label = QStringLiteral("عملة التسعير"), .labelIcon = MaterialIcon::currencyExchange,
                                    .onChanged = whileAlive(this,
                                                            [this](const QVariant &value) {
                                                                // Stored before the refresh, because
                                                                // _refreshPricing() decides from this member which
                                                                // of the two price fields can be typed in.
                                                                _pricingCurrencyId = choiceId(value);
                                                                _refreshPricing();
                                                            })},
                                   _pricingSection);
    _currency->setObjectName(QStringLiteral("productPricingCurrency"));
    // The estimate follows the typing: each change of this text runs _refreshPricing(), which
    // computes it again.
    _priceInCurrency = new VTextField(
        {.label = QStringLiteral("السعر بالعملة"),
         .prefixIcon = MaterialIcon::payments,
         .onChanged = whileAlive(this, [this](const QString &) { _refreshPricing(); }),
         .validator = whileAlive(this, [this, english](const QString &t) -> std::optional<QString> {
             // The first error wins, so the estimate is judged once the typed price itself is
             // accepted. previewSellingPrice() reads the field's text rather than t, so the two
             // agree as long as the validator runs on what the field currently holds.
             if (auto error = ProductForm::priceInCurrencyError(t, _pricingCurrencyId.has_value(), english))
                 return error;
             // The estimate is stored as the selling price: it must be an amount too.
             return ProductForm::estimateError(previewSellingPrice(), english);
         }),
         .keyboardType = VKeyboardType::decimal,
         .textInputAction = VTextInputAction::next,
         .number = ProductForm::priceField()},
        _pricingSection);
    _priceInCurrency->setObjectName(QStringLiteral("productPriceInCurrency"));
    pricingColumn->addLayout(productFieldPair(_currency, _priceInCurrency));
    _preview = new VText(QString(), theme->textTheme.bodySmall.withColor(k.primary), _pricingSection);
    _preview->setObjectName(QStringLiteral("productPricePreview"));
    pricingColumn->addWidget(_preview);
    column->addWidget(_pricingSection);

    _quantity = field("productQuantity", productFigureOptions(ProductFigure::quantity, english));
    _tax = field("productTax", productFigureOptions(ProductFigure::tax, english));
    column->addLayout(productFieldPair(_quantity, _tax));
    _reorderLevel = field("productReorderLevel", {.label = _text("Low Stock Alert Qty", "حد التنبيه للمخزون المنخفض"),
                                                  .hint = _text("0 = use system default", "0 = استخدم الإعداد الافتراضي"),
                                                  .prefixIcon = ProductFormIcons::notification,
                                                  .validator = productNumberValidator(ProductForm::wholeField(), english),
                                                  .keyboardType = VKeyboardType::number,
                                                  .textInputAction = VTextInputAction::next,
                                                  .number = ProductForm::wholeField()});
    column->addWidget(_reorderLevel);

    // Asked anew at each call, so a form left open past midnight gets the new day. The time is
    // made local before the date is taken: 23:30 UTC on the 4th is 02:30 on the 5th at UTC+3, and
    // the 5th is the day wanted. Without a scope the system date stands in.
    auto clockToday = whileAlive(this, [this]() -> QDate {
        auto *scope = ProviderScope::of(this);
        return scope ? scope->read(clockProvider)->now().toLocalTime().date() : QDate::currentDate();
    });
    _expiry = new ExpiryDateField(clockToday, form);
    _expiry->setLabel(_text("Expiry Date", "تاريخ الانتهاء"));
    _expiryAlertDays = field("productExpiryAlertDays", {.label = _text("Alert Days", "أيام التنبيه"), .hint = QStringLiteral("30"),
                                                        .prefixIcon = ProductFormIcons::timer,
                                                        .validator = productNumberValidator(ProductForm::wholeField(), english),
                                                        .keyboardType = VKeyboardType::number,
                                                        .textInputAction = VTextInputAction::next,
                                                        .number = ProductForm::wholeField()});
    column->addLayout(productFieldPair(_expiry, _expiryAlertDays));

    _multiUnit = new QCheckBox(_text("Multi-Unit", "الوحدات الإضافية"), form);
    _multiUnit->setObjectName(QStringLiteral("productMultiUnit"));
    column->addLayout(hintedCheck(_multiUnit, _text("Allow selling in alternative units", "السماح بالبيع بوحدات بديلة"),
                                  theme->textTheme.bodySmall.withColor(k.muted), form));

    // Starts from the shared discount options, then replaces the validator and drops the fixed
    // number rule, because the limits depend on the type chosen beside it.
    VTextFieldOptions discount = productFigureOptions(ProductFigure::discount, english);
    // A percentage is checked as one, a flat discount as an amount.
    discount.validator = whileAlive(this, [this, english](const QString &t) {
        // _discountType is read when the check runs, not when the form is built, so changing the
        // type changes the rule without touching the field. save() validates the discount again,
        // under the type in force at that moment.
        return ProductForm::numberError(t, ProductForm::discountField(_discountType), english);
    });
    // Checked as typed by the validator, which follows the discount's type.
    discount.number.reset();
    _discount = field("productDiscount", discount);
    _discountTypeChoice = new VDropdownField({.label = _text("Discount Type", "نوع الخصم"),
                                              .onChanged = whileAlive(this,
                                                                      [this](const QVariant &value) {
                                                                          // An invalid value would turn into an empty string;
                                                                          // skipping it keeps the last type in force.
                                                                          if (value.isValid())
                                                                              _discountType = value.toString();
                                                                      })},
                                             form);
    _discountTypeChoice->setObjectName(QStringLiteral("productDiscountType"));
    _discountTypeChoice->setItems({{_text("Flat", "ثابت"), QStringLiteral("flat")},
                                   {_text("Percentage", "نسبة مئوية"), QStringLiteral("percent")}});
    // For a new product this shows the member's starting value, "flat"; _loadProduct() sets both
    // the member and the dropdown again for a stored one.
    _discountTypeChoice->setValue(_discountType);
    column->addLayout(productFieldPair(_discount, _discountTypeChoice));

    // One helper builds the three dropdowns. The pointer to member says which id the choice
    // writes, so a pick in the brand list lands in _brandId, and the returned progress bar and
    // dropdown are unpacked with std::tie.
    auto choice = [this, column, form](const char *progressName, const char *name, const QString &label,
                                       std::optional<QString> AddEditProductScreen::*id) {
        return addWatchedChoice(column, form, progressName, name, {.label = label},
                                whileAlive(this, [this, id](std::optional<QString> chosen) { this->*id = std::move(chosen); }));
    };
    std::tie(_categoryProgress, _category) =
        choice("productCategoryProgress", "productCategory", _text("Category", "التصنيف"), &AddEditProductScreen::_categoryId);
    std::tie(_brandProgress, _brand) =
        choice("productBrandProgress", "productBrand", _text("Brand", "العلامة التجارية"), &AddEditProductScreen::_brandId);
    std::tie(_unitProgress, _unit) =
        choice("productUnitProgress", "productUnit", _text("Unit", "الوحدة"), &AddEditProductScreen::_unitId);

    column->addSpacing(4);
    addSaveButton();

    // Without a scope nothing is watched, and the refreshes below work from empty lists.
    if (_scope) {
        const std::function<void()> choices = whileAlive(this, [this] { _refreshChoices(); });
        // The snapshot handed over is ignored: _refreshChoices() reads all three lists itself, so
        // the arrival of one refills every one of the three dropdowns from the current data.
        _scope->watch(this, productCategoryListProvider, [choices](const StreamSnapshot<std::vector<Category>> &) { choices(); });
        _scope->watch(this, brandListProvider, [choices](const StreamSnapshot<std::vector<Brand>> &) { choices(); });
        _scope->watch(this, unitListProvider, [choices](const StreamSnapshot<std::vector<Unit>> &) { choices(); });
        // The list passed in is ignored here as well. _refreshPricing() and previewSellingPrice()
        // both read the provider, so the dropdown and the estimate work from the same currencies.
        _scope->watch(this, activeCurrenciesProvider,
                      std::function<void(const std::vector<CurrencyItem> &)>(
                          whileAlive(this, [this](const std::vector<CurrencyItem> &) { _refreshPricing(); })));
    }
    // Run once by hand so the dropdowns and the pricing section have a proper state whether or not
    // a watch has called yet.
    _refreshChoices();
    _refreshPricing();
    // The returned task is dropped, as is the one of _loadProduct() below. A QCoro task starts at
    // once and runs on without its handle, so the constructor returns while the reads are under
    // way and the form first appears with its starting values.
    _loadRoundingSettings();
    if (_id) {
        // Set before the read begins and left true if the read fails or finds no row.
        _loaded = true;
        _loadProduct(*_id);
    }
}

AddEditProductScreen::~AddEditProductScreen() = default;

// The literals are UTF-8 bytes, so they are decoded as such; the Arabic would be garbled by a
// Latin-1 conversion. The language is looked up at each call.
QString AddEditProductScreen::_text(const char *english, const char *arabic) const
{
    return ResponsiveContext(this).text(QString::fromUtf8(english), QString::fromUtf8(arabic));
}

bool AddEditProductScreen::multiUnitEnabled() const
{
    return _multiUnit->isChecked();
}

QCoro::Task<void> AddEditProductScreen::_loadRoundingSettings()
{
    // Taken before the first suspension: the screen may be closed while the settings are read, and
    // after that this must not be touched.
    QPointer<AddEditProductScreen> self(this);
    auto reading = PriceRounding::load();
    const PriceRounding rounding = co_await reading;
    if (!self)
        co_return;
    self->_rounding = rounding;
    self->_roundingLoaded = true;
    // An estimate shown before this point used the default rounding, so it is computed again with
    // the loaded rule.
    self->_refreshPricing();
}

// The id is taken by value so that the coroutine has its own copy; the member it is called with
// goes away with the screen.
QCoro::Task<void> AddEditProductScreen::_loadProduct(QString id)
{
    QPointer<AddEditProductScreen> self(this);
    if (!_scope)
        co_return;
    // The shared pointer lives in the coroutine's frame and keeps the repository alive until the
    // read ends, even if the screen has closed by then.
    std::shared_ptr<ProductRepository> repository = _scope->read(productRepositoryProvider);
    // A failed read leaves nothing to fill in: the form stays as it started.
    auto reading = noneOnFailure(repository->getById(id));
    const std::optional<Product> row = co_await reading;
    if (!self || !row)
        co_return;
    const Product &p = *row;
    // save() hands this row to addOrEdit() and the update request as the record being edited.
    self->_existing = p;
    self->_name->setText(p.name);
    self->_nameAr->setText(p.nameAr.value_or(QString()));
    self->_code->setText(p.code.value_or(QString()));
    self->_sellingPrice->setText(ProductDisplay::plainDecimal(p.sellingPrice));
    self->_purchasePrice->setText(ProductDisplay::plainDecimal(p.purchasePrice));
    self->_quantity->setText(ProductDisplay::plainDecimal(p.quantity));
    self->_tax->setText(ProductDisplay::plainDecimal(p.tax));
    self->_discount->setText(ProductDisplay::plainDecimal(p.discount));
    self->_reorderLevel->setText(QString::number(p.reorderLevel));
    self->_expiry->setDate(p.expiryDate);
    self->_expiryAlertDays->setText(p.expiryAlertDays ? QString::number(*p.expiryAlertDays) : QString());
    self->_multiUnit->setChecked(p.multiUnitEnabled);
    // The member is set as well as the dropdown, because input() and the discount's validator read
    // the member.
    self->_discountType = p.discountType;
    self->_discountTypeChoice->setValue(p.discountType);
    // These ids must be in place before the two refreshes at the end, which are what move the
    // dropdowns to them.
    self->_categoryId = p.categoryId;
    self->_brandId = p.brandId;
    self->_unitId = p.unitId;
    self->_pricingCurrencyId = p.pricingCurrencyId;
    self->_priceInCurrency->setText(p.priceInPricingCurrency ? ProductDisplay::plainDecimal(*p.priceInPricingCurrency) : QString());
    self->_refreshChoices();
    self->_refreshPricing();
}

void AddEditProductScreen::_refreshChoices()
{
    const ResponsiveContext ctx(this);
    const bool rtl = ctx.isRtl();
    // Builds the entry for no choice, so "Brand" gives "-- Brand --".
    auto noneEntry = [](const QString &label) -> QString { return QStringLiteral("-- ") + label + QStringLiteral(" --"); };

    // Language and lists are read afresh on each call. Without a scope a default snapshot is used,
    // here and for the two lists below, instead of reading through a null pointer.
    fillWatchedChoice<Category>(_categoryProgress, _category,
                                _scope ? _scope->read(productCategoryListProvider) : StreamSnapshot<std::vector<Category>>{},
                                ctx.text(QStringLiteral("All"), QStringLiteral("الكل")),
                                [&](const Category &c) { return shownName(c, rtl); }, _categoryId);
    fillWatchedChoice<Brand>(_brandProgress, _brand, _scope ? _scope->read(brandListProvider) : StreamSnapshot<std::vector<Brand>>{},
                             noneEntry(ctx.text(QStringLiteral("Brand"), QStringLiteral("العلامة التجارية"))),
                             [&](const Brand &b) { return shownName(b, rtl); }, _brandId);
    fillWatchedChoice<Unit>(_unitProgress, _unit, _scope ? _scope->read(unitListProvider) : StreamSnapshot<std::vector<Unit>>{},
                            noneEntry(ctx.text(QStringLiteral("Unit"), QStringLiteral("الوحدة"))),
                            [&](const Unit &u) {
                                QString label = UnitL10n::localizedName(u, rtl);
                                // A unit named "Kilogram" with the short name "kg" reads "Kilogram
                                // (kg)"; a missing or empty short name adds no empty brackets.
                                if (u.shortName && !u.shortName->isEmpty())
                                    label += QStringLiteral(" (") + *u.shortName + QLatin1Char(')');
                                return label;
                            },
                            _unitId);
}

// Rebuilds the currency list and derives the rest from _pricingCurrencyId: which price field is
// open, whether the note shows, and the estimate. It can run at any time after the fields exist,
// since it keeps no state of its own.
void AddEditProductScreen::_refreshPricing()
{
    const std::vector<CurrencyItem> currencies = _scope ? _scope->read(activeCurrenciesProvider) : std::vector<CurrencyItem>{};
    // The first entry means a manual price in the base currency and carries an invalid value in
    // place of an id.
    QList<VDropdownItem> items{{QStringLiteral("يدوي — العملة الأساسية"), QVariant()}};
    bool listed = false;
    for (const CurrencyItem &c : currencies) {
        // The base currency is already covered by the manual entry, so listing it too would offer
        // the same choice twice.
        if (c.isBase)
            continue;
        items.append({c.code + QStringLiteral(" (") + c.symbol + QLatin1Char(')'), c.id});
        listed = listed || (_pricingCurrencyId && c.id == *_pricingCurrencyId);
    }
    // The manual entry is there in every case and counts as one. With just the base currency
    // active the size is 1 and the section is hidden; one foreign currency makes it 2 and shows
    // it.
    _pricingSection->setVisible(items.size() > 1);
    _currency->setItems(items);
    // A stored currency that is no longer listed still counts as chosen; only the choice shows
    // the manual entry.
    _currency->setValue(listed ? QVariant(*_pricingCurrencyId) : QVariant());
    // One of the two prices is open at a time. With a currency chosen the selling price is locked,
    // as it comes from the estimate; with none, the price in the currency is locked.
    const bool chosen = _pricingCurrencyId.has_value();
    _priceInCurrency->setEnabled(chosen);
    _sellingPrice->setEnabled(!chosen);
    _pricingNote->setVisible(chosen);
    const std::optional<double> estimate = previewSellingPrice();
    _preview->setVisible(chosen && estimate.has_value());
    // The line reads "Estimate: amount (last synced rate + rounding), the server sets the final
    // price", with the rounding part left out when no step is set. Without an estimate the old
    // text remains, but the label was hidden just above.
    if (estimate)
        _preview->setText(QStringLiteral("تقديري: ") + Formatters::amount(*estimate) + QStringLiteral(" (آخر سعر صرف مُزامَن")
                          + (_rounding.step ? QStringLiteral(" + تقريب") : QString())
                          + QStringLiteral(") — السيرفر يحدد السعر النهائي"));
}

// Computed afresh from the field's current text and the currencies in force, with nothing cached.
// The preview line and the validator both call it, so the amount checked is the amount shown.
std::optional<double> AddEditProductScreen::previewSellingPrice() const
{
    const std::vector<CurrencyItem> currencies = _scope ? _scope->read(activeCurrenciesProvider) : std::vector<CurrencyItem>{};
    return ProductForm::previewSellingPrice(currencies, _pricingCurrencyId, _priceInCurrency->text(), _rounding);
}

// Takes the texts as typed, without trimming or parsing; ProductForm turns them into numbers when
// the request is made. The ids and the discount type come from the members, not the dropdowns, so
// a stored currency that is no longer listed is still passed on.
ProductFormInput AddEditProductScreen::input() const
{
    ProductFormInput in;
    in.name = _name->text();
    in.nameAr = _nameAr->text();
    in.code = _code->text();
    in.sellingPrice = _sellingPrice->text();
    in.purchasePrice = _purchasePrice->text();
    in.quantity = _quantity->text();
    in.tax = _tax->text();
    in.discount = _discount->text();
    in.reorderLevel = _reorderLevel->text();
    in.expiryAlertDays = _expiryAlertDays->text();
    in.priceInCurrency = _priceInCurrency->text();
    in.discountType = _discountType;
    in.categoryId = _categoryId;
    in.brandId = _brandId;
    in.unitId = _unitId;
    in.expiryDate = _expiry->date();
    in.multiUnitEnabled = _multiUnit->isChecked();
    in.pricingCurrencyId = _pricingCurrencyId;
    return in;
}

QCoro::Task<void> AddEditProductScreen::save()
{
    // A second press while a write is running is ignored, so one form does not write twice at the
    // same time.
    if (isSaving() || !_scope)
        co_return;
    bool ok = _name->validate();
    // validate() stands on the left so that it runs even after an earlier failure. With the
    // operands swapped, && would stop at the first bad field and the others would not show their
    // errors.
    ok = _sellingPrice->validate() && ok;
    // Text that is not a number is refused in every figure, never saved as 0.
    for (VTextField *figure : {_purchasePrice, _quantity, _tax, _reorderLevel, _expiryAlertDays, _discount})
        ok = figure->validate() && ok;
    // The price in the currency is checked only where the section is offered.
    if (!_pricingSection->isHidden())
        ok = _priceInCurrency->validate() && ok;
    if (!ok)
        co_return;
    QPointer<AddEditProductScreen> self(this);
    std::shared_ptr<ProductRepository> repository = _scope->read(productRepositoryProvider);
    // From here on the write works with copies. The two functions below hold the repository, the
    // input and the pricing data but not the screen, so they touch no widget if it closes
    // meanwhile.
    const ProductFormInput in = input();
    const std::optional<Product> existing = _existing;
    const std::vector<CurrencyItem> currencies = _scope->read(activeCurrenciesProvider);
    const PriceRounding rounding = _rounding;
    const QString saved = _text("Product saved successfully", "تم حفظ المنتج بنجاح");
    // An edit builds its request from the stored product and the input; a new product's request is
    // also given the currencies and the rounding rule.
    auto writing = writeRecord(addOrEdit(
        existing,
        [repository, in](const Product &product) {
            const ProductUpdateRequest r = ProductForm::updateRequest(product, in);
            return repository->update(r.id, r.sellingPrice, r.purchasePrice, r.quantity, r.tax, r.options);
        },
        [repository, in, currencies, rounding] {
            const ProductCreateRequest r = ProductForm::createRequest(in, currencies, rounding);
            return repository->create(r.code, r.name, r.nameAr, r.sellingPrice, r.options);
        }));
    // co_await binds tighter than &&, so self is tested after the write has ended, which is when
    // it matters.
    if (co_await writing && self)
        leaveForm(self, QStringLiteral("/products"), saved);
}

QCoro::Task<void> AddEditProductScreen::scanBarcode()
{
    QPointer<AddEditProductScreen> self(this);
    auto scanning = scanOneCode(this);
    const QString code = co_await scanning;
    // An empty result leaves the typed code alone; a scanned one replaces the whole text.
    if (self && !code.isEmpty())
        self->_code->setText(code);
}

} // namespace velmora
