#include "features/products/ui/widgets/quick_add_product_sheet.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/product_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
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

QuickAddProductSheet *QuickAddProductSheet::open(QWidget *context)
{
    auto *scope = ProviderScope::of(context);
    auto *sheet = new QuickAddProductSheet(scope ? scope->read(productRepositoryProvider) : nullptr, context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0, .dragHandle = true});
    return sheet;
}

QCoro::Task<void> showQuickAddProduct(QWidget *context)
{
    QuickAddProductSheet *sheet = QuickAddProductSheet::open(context);
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return;
    auto closing = layer->awaitResult<bool>();
    co_await closing;
}

QuickAddProductSheet::QuickAddProductSheet(std::shared_ptr<ProductRepository> repository, const QWidget *context)
    : _repository(std::move(repository)), _arabic(!ResponsiveContext(context).l10n()->isEnglish())
{
    setObjectName(QStringLiteral("quickAddProductSheet"));
    setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(context);
    const auto theme = ctx.theme();
    const bool english = !_arabic;
    auto *column = new QVBoxLayout(this);
    const int side = int(ctx.contentPadding());
    column->setContentsMargins(side, 8, side, 16);
    column->setSpacing(14);

    _title = new VText(_text("Quick Add Product", "إضافة منتج سريعة"), theme->textTheme.titleLarge.withWeight(600), this);
    _title->setObjectName(QStringLiteral("quickAddTitle"));
    column->addWidget(_title);
    auto *subtitle = new VText(_text("Add Product", "إضافة منتج"), theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
    column->addWidget(subtitle);

    _name = new VTextField({.label = _text("Product Name", "اسم المنتج"),
                            .prefixIcon = MaterialIcon::label,
                            .validator = [english](const QString &t) { return ProductForm::nameError(t, english); },
                            .autofocus = true,
                            .textInputAction = VTextInputAction::next},
                           this);
    _name->setObjectName(QStringLiteral("quickAddName"));
    column->addWidget(_name);
    _nameAr = new VTextField({.label = _text("Product Name (Arabic)", "اسم المنتج (عربي)"),
                              .prefixIcon = MaterialIcon::translate,
                              .textInputAction = VTextInputAction::next},
                             this);
    _nameAr->setObjectName(QStringLiteral("quickAddNameAr"));
    column->addWidget(_nameAr);
    _price = new VTextField({.label = _text("Selling Price", "سعر البيع"),
                             .prefixIcon = MaterialIcon::attachMoney,
                             .validator = [english](const QString &t) { return ProductForm::quickPriceError(t, english); },
                             .keyboardType = VKeyboardType::decimal,
                             .textInputAction = VTextInputAction::next},
                            this);
    _price->setObjectName(QStringLiteral("quickAddPrice"));
    column->addWidget(_price);
    _code = new VTextField({.label = _text("Product Code / Barcode", "كود المنتج / الباركود"),
                            .prefixIcon = kQrCode,
                            .textInputAction = VTextInputAction::done,
                            .onSubmitted = whileAlive(this, [this](const QString &) { save(); })},
                           this);
    _code->setObjectName(QStringLiteral("quickAddCode"));
    column->addWidget(_code);
    connect(_name, &VTextField::submitted, this, [this] { _nameAr->editor()->setFocus(); });
    connect(_nameAr, &VTextField::submitted, this, [this] { _price->editor()->setFocus(); });
    connect(_price, &VTextField::submitted, this, [this] { _code->editor()->setFocus(); });

    column->addSpacing(4);
    _save = new VButton(_text("Save", "حفظ"), whileAlive(this, [this] { save(); }),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        this);
    _save->setObjectName(QStringLiteral("quickAddSave"));
    column->addWidget(_save);
}

QString QuickAddProductSheet::_text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

void QuickAddProductSheet::_setSaving(bool saving)
{
    _saving = saving;
    _save->setLoading(saving);
}

QCoro::Task<void> QuickAddProductSheet::save()
{
    // A second press while the write runs would store the product twice.
    if (_saving || !_repository)
        co_return;
    const bool nameOk = _name->validate();
    const bool priceOk = _price->validate();
    if (!nameOk || !priceOk)
        co_return;
    ProductCreateRequest request = ProductForm::quickAddRequest(_name->text(), _nameAr->text(), _price->text(), _code->text());
    std::shared_ptr<ProductRepository> repository = _repository;
    const QString created = _text("Product created successfully", "تم إنشاء المنتج بنجاح");
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    auto writing = writeForm(
        this, [this](bool saving) { _setSaving(saving); },
        [repository, request]() -> QCoro::Task<void> {
            auto creating = repository->create(request.code, request.name, request.nameAr, request.sellingPrice);
            co_await creating;
        },
        errorPrefix);
    if (co_await writing)
        finishSheet(this, created);
}

} // namespace velmora
