#include "features/products/ui/screens/add_edit_product_screen.h"

#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "features/brands/providers/brand_providers.h"
#include "features/currency/providers/currency_providers.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_providers.h"
#include "features/products/ui/widgets/expiry_date_field.h"
#include "features/units/data/unit_l10n.h"
#include "features/units/providers/unit_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kAddPhoto{0xe439};
constexpr MaterialIcon kQrCode{0xef6b};
constexpr MaterialIcon kPercent{0xeb58};
constexpr MaterialIcon kDiscount{0xe54e};
constexpr MaterialIcon kNotification{0xe7f4};
constexpr MaterialIcon kTimer{0xe425};

const ScreenRegistration productFormScreens{
    {"/products/add", [](const RouteMatch &) -> QWidget * { return new AddEditProductScreen; }},
    {"/products/edit/:id",
     [](const RouteMatch &m) -> QWidget * { return new AddEditProductScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// The picture's place; choosing a picture is not offered on this form.
class ImagePlaceholder : public QWidget {
public:
    explicit ImagePlaceholder(const QString &caption, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("productImagePlaceholder"));
        setFixedSize(120, 120);
        const ResponsiveContext ctx(this);
        const KitColors k = ctx.theme()->kit;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(6);
        column->addStretch(1);
        column->addWidget(new MaterialIconView(kAddPhoto, 32, k.muted, this), 0, Qt::AlignHCenter);
        auto *text = new VText(caption, ctx.textTheme().labelSmall.withColor(k.muted), this);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
        p.fillPath(shape, kit::colors(this).hover);
    }
};

QProgressBar *thinProgress(QWidget *parent, const char *name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    return bar;
}

// A field that may stay empty: what is typed in it must read as a number of the kind.
VValidator numberOf(NumberText::Kind kind, bool english)
{
    return [kind, english](const QString &t) { return ProductForm::numberError(t, kind, english); };
}

QHBoxLayout *pair(QWidget *start, QWidget *end)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(start, 1);
    row->addWidget(end, 1);
    return row;
}

std::optional<QString> idOf(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

AddEditProductScreen::AddEditProductScreen(std::optional<QString> id, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _id(std::move(id))
{
    setObjectName(QStringLiteral("productForm"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const bool english = ctx.l10n()->isEnglish();
    QPointer<AddEditProductScreen> self(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(_id ? _text("Edit Product", "تعديل منتج") : _text("Add Product", "إضافة منتج"), this);
    _bar->setFallbackLocation(QStringLiteral("/products"));
    _barSave = new VButton(_text("Save", "حفظ"), [self] { if (self) self->save(); },
                           {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .icon = MaterialIcon::check}, _bar);
    _barSave->setObjectName(QStringLiteral("productBarSave"));
    _bar->addTrailing(_barSave);
    layout->addWidget(_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    const int inset = int(ctx.contentPadding());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(16);
    auto field = [form](const char *name, const VTextFieldOptions &options) {
        auto *f = new VTextField(options, form);
        f->setObjectName(QLatin1String(name));
        return f;
    };

    column->addWidget(new ImagePlaceholder(_text("Product Image", "صورة المنتج"), form), 0, Qt::AlignHCenter);

    _name = field("productName", {.label = _text("Product Name", "اسم المنتج"), .prefixIcon = MaterialIcon::label,
                                  .validator = [english](const QString &t) { return ProductForm::nameError(t, english); },
                                  .textInputAction = VTextInputAction::next});
    column->addWidget(_name);
    _nameAr = field("productNameAr", {.label = _text("Product Name (Arabic)", "اسم المنتج (عربي)"),
                                      .prefixIcon = MaterialIcon::translate, .textInputAction = VTextInputAction::next});
    column->addWidget(_nameAr);
    auto *scan = new VIconButton(VIconData::barcode, [self] { if (self) self->scanBarcode(); },
                                 {.tooltip = _text("Scan Barcode", "مسح الباركود"), .size = 32, .iconSize = 16});
    scan->setObjectName(QStringLiteral("productCodeScan"));
    _code = field("productCode", {.label = _text("Product Code / Barcode", "كود المنتج / الباركود"), .prefixIcon = kQrCode,
                                  .suffixIcon = scan, .textInputAction = VTextInputAction::next});
    column->addWidget(_code);

    _sellingPrice = field("productSellingPrice",
                          {.label = _text("Selling Price", "سعر البيع"), .prefixIcon = MaterialIcon::attachMoney,
                           .validator = [english](const QString &t) { return ProductForm::sellingPriceError(t, english); },
                           .keyboardType = VKeyboardType::decimal, .textInputAction = VTextInputAction::next});
    _purchasePrice = field("productPurchasePrice", {.label = _text("Purchase Price", "سعر الشراء"),
                                                    .prefixIcon = MaterialIcon::shoppingCart,
                                                    .validator = numberOf(ProductForm::kPriceKind, english),
                                                    .keyboardType = VKeyboardType::decimal,
                                                    .textInputAction = VTextInputAction::next});
    column->addLayout(pair(_sellingPrice, _purchasePrice));
    // This note has no English text.
    _pricingNote = new VText(QStringLiteral("يُحتسب تلقائياً من سعر الصرف"), theme->textTheme.bodySmall.withColor(k.muted), form);
    _pricingNote->setObjectName(QStringLiteral("productPricingNote"));
    column->addWidget(_pricingNote);

    // The pricing-currency section; its texts exist in Arabic only.
    _pricingSection = new QWidget(form);
    _pricingSection->setObjectName(QStringLiteral("productPricingSection"));
    auto *pricingColumn = new QVBoxLayout(_pricingSection);
    pricingColumn->setContentsMargins(0, 0, 0, 0);
    pricingColumn->setSpacing(6);
    _currency = new VDropdownField({.label = QStringLiteral("عملة التسعير"), .labelIcon = MaterialIcon::currencyExchange,
                                    .onChanged =
                                        [self](const QVariant &value) {
                                            if (!self)
                                                return;
                                            self->_pricingCurrencyId = idOf(value);
                                            self->_refreshPricing();
                                        }},
                                   _pricingSection);
    _currency->setObjectName(QStringLiteral("productPricingCurrency"));
    _priceInCurrency = new VTextField(
        {.label = QStringLiteral("السعر بالعملة"),
         .prefixIcon = MaterialIcon::payments,
         .onChanged = [self](const QString &) { if (self) self->_refreshPricing(); },
         .validator = [self, english](const QString &t) -> std::optional<QString> {
             if (auto error = ProductForm::priceInCurrencyError(t, self && self->_pricingCurrencyId.has_value(), english))
                 return error;
             // The estimate is stored as the selling price: it must be an amount too.
             const std::optional<double> estimate = self ? self->previewSellingPrice() : std::nullopt;
             if (estimate && !NumberText::fits(*estimate, ProductForm::kPriceKind))
                 return ProductForm::requiredMessage(english);
             return std::nullopt;
         },
         .keyboardType = VKeyboardType::decimal,
         .textInputAction = VTextInputAction::next},
        _pricingSection);
    _priceInCurrency->setObjectName(QStringLiteral("productPriceInCurrency"));
    pricingColumn->addLayout(pair(_currency, _priceInCurrency));
    _preview = new VText(QString(), theme->textTheme.bodySmall.withColor(k.primary), _pricingSection);
    _preview->setObjectName(QStringLiteral("productPricePreview"));
    pricingColumn->addWidget(_preview);
    column->addWidget(_pricingSection);

    _quantity = field("productQuantity", {.label = _text("Stock Quantity", "الكمية في المخزون"),
                                          .prefixIcon = MaterialIcon::inventory2,
                                          .validator = numberOf(ProductForm::kQuantityKind, english),
                                          .keyboardType = VKeyboardType::number,
                                          .textInputAction = VTextInputAction::next});
    _tax = field("productTax", {.label = _text("Tax Rate (%)", "نسبة الضريبة (%)"), .prefixIcon = kPercent,
                                .validator = numberOf(ProductForm::kTaxKind, english),
                                .keyboardType = VKeyboardType::decimal, .textInputAction = VTextInputAction::next});
    column->addLayout(pair(_quantity, _tax));
    _reorderLevel = field("productReorderLevel", {.label = _text("Low Stock Alert Qty", "حد التنبيه للمخزون المنخفض"),
                                                  .hint = _text("0 = use system default", "0 = استخدم الإعداد الافتراضي"),
                                                  .prefixIcon = kNotification,
                                                  .validator = numberOf(ProductForm::kWholeKind, english),
                                                  .keyboardType = VKeyboardType::number,
                                                  .textInputAction = VTextInputAction::next});
    VNumberFilter::apply(_reorderLevel, VNumberShape::whole);
    column->addWidget(_reorderLevel);

    auto clockToday = [self]() -> QDate {
        auto *scope = self ? ProviderScope::of(self) : nullptr;
        return scope ? scope->read(clockProvider)->now().toLocalTime().date() : QDate::currentDate();
    };
    _expiry = new ExpiryDateField(clockToday, form);
    _expiry->setLabel(_text("Expiry Date", "تاريخ الانتهاء"));
    _expiryAlertDays = field("productExpiryAlertDays", {.label = _text("Alert Days", "أيام التنبيه"), .hint = QStringLiteral("30"),
                                                        .prefixIcon = kTimer,
                                                        .validator = numberOf(ProductForm::kWholeKind, english),
                                                        .keyboardType = VKeyboardType::number,
                                                        .textInputAction = VTextInputAction::next});
    VNumberFilter::apply(_expiryAlertDays, VNumberShape::whole);
    column->addLayout(pair(_expiry, _expiryAlertDays));

    auto *multiRow = new QVBoxLayout;
    multiRow->setSpacing(2);
    _multiUnit = new QCheckBox(_text("Multi-Unit", "الوحدات الإضافية"), form);
    _multiUnit->setObjectName(QStringLiteral("productMultiUnit"));
    multiRow->addWidget(_multiUnit);
    multiRow->addWidget(new VText(_text("Allow selling in alternative units", "السماح بالبيع بوحدات بديلة"),
                                  theme->textTheme.bodySmall.withColor(k.muted), form));
    column->addLayout(multiRow);

    _discount = field("productDiscount", {.label = _text("Discount Amount", "مبلغ الخصم"), .prefixIcon = kDiscount,
                                          .validator = [self, english](const QString &t) {
                                              const QString type = self ? self->_discountType : QStringLiteral("flat");
                                              return ProductForm::numberError(t, ProductForm::discountKind(type), english);
                                          },
                                          .keyboardType = VKeyboardType::decimal,
                                          .textInputAction = VTextInputAction::next});
    _discountTypeChoice = new VDropdownField({.label = _text("Discount Type", "نوع الخصم"),
                                              .onChanged =
                                                  [self](const QVariant &value) {
                                                      if (self && value.isValid())
                                                          self->_discountType = value.toString();
                                                  }},
                                             form);
    _discountTypeChoice->setObjectName(QStringLiteral("productDiscountType"));
    _discountTypeChoice->setItems({{_text("Flat", "ثابت"), QStringLiteral("flat")},
                                   {_text("Percentage", "نسبة مئوية"), QStringLiteral("percent")}});
    _discountTypeChoice->setValue(_discountType);
    column->addLayout(pair(_discount, _discountTypeChoice));

    _categoryProgress = thinProgress(form, "productCategoryProgress");
    column->addWidget(_categoryProgress);
    _category = new VDropdownField({.label = _text("Category", "التصنيف"),
                                    .onChanged = [self](const QVariant &value) { if (self) self->_categoryId = idOf(value); }},
                                   form);
    _category->setObjectName(QStringLiteral("productCategory"));
    column->addWidget(_category);
    _brandProgress = thinProgress(form, "productBrandProgress");
    column->addWidget(_brandProgress);
    _brand = new VDropdownField({.label = _text("Brand", "العلامة التجارية"),
                                 .onChanged = [self](const QVariant &value) { if (self) self->_brandId = idOf(value); }},
                                form);
    _brand->setObjectName(QStringLiteral("productBrand"));
    column->addWidget(_brand);
    _unitProgress = thinProgress(form, "productUnitProgress");
    column->addWidget(_unitProgress);
    _unit = new VDropdownField({.label = _text("Unit", "الوحدة"),
                                .onChanged = [self](const QVariant &value) { if (self) self->_unitId = idOf(value); }},
                               form);
    _unit->setObjectName(QStringLiteral("productUnit"));
    column->addWidget(_unit);

    column->addSpacing(4);
    _save = new VButton(_text("Save", "حفظ"), [self] { if (self) self->save(); },
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        form);
    _save->setObjectName(QStringLiteral("productSave"));
    column->addWidget(_save);
    column->addStretch(1);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);

    if (_scope) {
        auto choices = [self] { if (self) self->_refreshChoices(); };
        _scope->watch(this, productCategoryListProvider, [choices](const StreamSnapshot<std::vector<Category>> &) { choices(); });
        _scope->watch(this, brandListProvider, [choices](const StreamSnapshot<std::vector<Brand>> &) { choices(); });
        _scope->watch(this, unitListProvider, [choices](const StreamSnapshot<std::vector<Unit>> &) { choices(); });
        _scope->watch(this, activeCurrenciesProvider, [self](const std::vector<CurrencyItem> &) {
            if (self)
                self->_refreshPricing();
        });
    }
    _refreshChoices();
    _refreshPricing();
    _loadRoundingSettings();
    if (_id) {
        _loaded = true;
        _loadProduct(*_id);
    }
}

AddEditProductScreen::~AddEditProductScreen() = default;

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
    QPointer<AddEditProductScreen> self(this);
    auto reading = PriceRounding::load();
    const PriceRounding rounding = co_await reading;
    if (!self)
        co_return;
    self->_rounding = rounding;
    self->_roundingLoaded = true;
    self->_refreshPricing();
}

QCoro::Task<void> AddEditProductScreen::_loadProduct(QString id)
{
    QPointer<AddEditProductScreen> self(this);
    if (!_scope)
        co_return;
    std::shared_ptr<ProductRepository> repository = _scope->read(productRepositoryProvider);
    std::optional<Product> row;
    try {
        auto reading = repository->getById(id);
        row = co_await reading;
    } catch (...) {
        // Nothing to fill in: the form stays as it started.
        co_return;
    }
    if (!self || !row)
        co_return;
    const Product &p = *row;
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
    self->_discountType = p.discountType;
    self->_discountTypeChoice->setValue(p.discountType);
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
    auto place = [](QProgressBar *progress, VDropdownField *choice, bool loading, bool ready) {
        progress->setVisible(loading);
        choice->setVisible(ready);
    };
    auto noneEntry = [](const QString &label) -> QString { return QStringLiteral("-- ") + label + QStringLiteral(" --"); };
    auto display = [rtl](const QString &name, const std::optional<QString> &nameAr) {
        return rtl && nameAr ? *nameAr : name;
    };

    const auto categories = _scope ? _scope->read(productCategoryListProvider) : StreamSnapshot<std::vector<Category>>{};
    place(_categoryProgress, _category, !categories.data && !categories.error, categories.data && !categories.error);
    if (categories.data && !categories.error) {
        QList<VDropdownItem> items{{ctx.text(QStringLiteral("All"), QStringLiteral("الكل")), QVariant()}};
        for (const Category &c : *categories.data)
            items.append({display(c.name, c.nameAr), c.id});
        _category->setItems(items);
        _category->setValue(_categoryId ? QVariant(*_categoryId) : QVariant());
    }

    const auto brands = _scope ? _scope->read(brandListProvider) : StreamSnapshot<std::vector<Brand>>{};
    place(_brandProgress, _brand, !brands.data && !brands.error, brands.data && !brands.error);
    if (brands.data && !brands.error) {
        QList<VDropdownItem> items{{noneEntry(ctx.text(QStringLiteral("Brand"), QStringLiteral("العلامة التجارية"))), QVariant()}};
        for (const Brand &b : *brands.data)
            items.append({display(b.name, b.nameAr), b.id});
        _brand->setItems(items);
        _brand->setValue(_brandId ? QVariant(*_brandId) : QVariant());
    }

    const auto units = _scope ? _scope->read(unitListProvider) : StreamSnapshot<std::vector<Unit>>{};
    place(_unitProgress, _unit, !units.data && !units.error, units.data && !units.error);
    if (units.data && !units.error) {
        QList<VDropdownItem> items{{noneEntry(ctx.text(QStringLiteral("Unit"), QStringLiteral("الوحدة"))), QVariant()}};
        for (const Unit &u : *units.data) {
            QString label = UnitL10n::localizedName(u, rtl);
            if (u.shortName && !u.shortName->isEmpty())
                label += QStringLiteral(" (") + *u.shortName + QLatin1Char(')');
            items.append({label, u.id});
        }
        _unit->setItems(items);
        _unit->setValue(_unitId ? QVariant(*_unitId) : QVariant());
    }
}

void AddEditProductScreen::_refreshPricing()
{
    const std::vector<CurrencyItem> currencies = _scope ? _scope->read(activeCurrenciesProvider) : std::vector<CurrencyItem>{};
    QList<VDropdownItem> items{{QStringLiteral("يدوي — العملة الأساسية"), QVariant()}};
    bool listed = false;
    for (const CurrencyItem &c : currencies) {
        if (c.isBase)
            continue;
        items.append({c.code + QStringLiteral(" (") + c.symbol + QLatin1Char(')'), c.id});
        listed = listed || (_pricingCurrencyId && c.id == *_pricingCurrencyId);
    }
    _pricingSection->setVisible(items.size() > 1);
    _currency->setItems(items);
    // A stored currency that is no longer listed still counts as chosen; only the choice shows
    // the manual entry.
    _currency->setValue(listed ? QVariant(*_pricingCurrencyId) : QVariant());
    const bool chosen = _pricingCurrencyId.has_value();
    _priceInCurrency->setEnabled(chosen);
    _sellingPrice->setEnabled(!chosen);
    _pricingNote->setVisible(chosen);
    const std::optional<double> estimate = previewSellingPrice();
    _preview->setVisible(chosen && estimate.has_value());
    if (estimate)
        _preview->setText(QStringLiteral("تقديري: ") + Formatters::amount(*estimate) + QStringLiteral(" (آخر سعر صرف مُزامَن")
                          + (_rounding.step ? QStringLiteral(" + تقريب") : QString())
                          + QStringLiteral(") — السيرفر يحدد السعر النهائي"));
}

std::optional<double> AddEditProductScreen::previewSellingPrice() const
{
    const std::vector<CurrencyItem> currencies = _scope ? _scope->read(activeCurrenciesProvider) : std::vector<CurrencyItem>{};
    return ProductForm::previewSellingPrice(currencies, _pricingCurrencyId, _priceInCurrency->text(), _rounding);
}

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

void AddEditProductScreen::_setSaving(bool saving)
{
    _saving = saving;
    _save->setLoading(saving);
    _barSave->setLoading(saving);
}

void AddEditProductScreen::_leave()
{
    if (auto router = AppRouter::of(this)) {
        if (!router->pop())
            router->go(QStringLiteral("/products"));
    }
}

QCoro::Task<void> AddEditProductScreen::save()
{
    return _runSave();
}

QCoro::Task<void> AddEditProductScreen::_runSave()
{
    if (_saving || !_scope)
        co_return;
    bool ok = _name->validate();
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
    const ProductFormInput in = input();
    const std::optional<Product> existing = _existing;
    const std::vector<CurrencyItem> currencies = _scope->read(activeCurrenciesProvider);
    const PriceRounding rounding = _rounding;
    const QString saved = _text("Product saved successfully", "تم حفظ المنتج بنجاح");
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    _setSaving(true);
    std::exception_ptr failure;
    try {
        if (existing) {
            ProductUpdateRequest r = ProductForm::updateRequest(*existing, in);
            auto writing = repository->update(r.id, r.sellingPrice, r.purchasePrice, r.quantity, r.tax, r.options);
            co_await writing;
        } else {
            ProductCreateRequest r = ProductForm::createRequest(in, currencies, rounding);
            auto writing = repository->create(r.code, r.name, r.nameAr, r.sellingPrice, r.options);
            co_await writing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->_setSaving(false);
    if (failure) {
        VToast::show(self, errorPrefix + exceptionText(failure), {.kind = VToastKind::danger});
        co_return;
    }
    QWidget *window = self->window();
    VToast::show(window, saved, {.kind = VToastKind::ok});
    self->_leave();
}

QCoro::Task<void> AddEditProductScreen::scanBarcode()
{
    QPointer<AddEditProductScreen> self(this);
    auto router = AppRouter::of(this);
    if (!router)
        co_return;
    auto scanning = router->pushNamed(QStringLiteral("scanner"), {}, {{QStringLiteral("mode"), QStringLiteral("stockTake")}});
    const std::optional<QVariant> result = co_await scanning;
    if (!self || !result || !result->canConvert<QString>())
        co_return;
    const QString code = result->toString();
    if (!code.isEmpty())
        self->_code->setText(code);
}

} // namespace velmora
