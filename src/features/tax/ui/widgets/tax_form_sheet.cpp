#include "features/tax/ui/widgets/tax_form_sheet.h"

#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"
#include "features/tax/providers/tax_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_validators.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kPercent{0xeb58};
constexpr MaterialIcon kAddCircle{0xe147};

} // namespace

TaxFormSheet *TaxFormSheet::open(QWidget *context, std::optional<TaxConfig> tax, std::shared_ptr<TaxRepository> repository)
{
    auto *sheet = new TaxFormSheet(std::move(tax), std::move(repository), context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0});
    return sheet;
}

TaxFormSheet::TaxFormSheet(std::optional<TaxConfig> tax, std::shared_ptr<TaxRepository> repository, const QWidget *context)
    : _tax(std::move(tax)), _repository(std::move(repository)), _arabic(!ResponsiveContext(context).l10n()->isEnglish())
{
    setObjectName(QStringLiteral("taxFormSheet"));
    setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const auto theme = ResponsiveContext(context).theme();
    const KitColors k = theme->kit;
    const bool english = !_arabic;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *heading = new VText(title(), theme->textTheme.titleLarge, this);
    heading->setObjectName(QStringLiteral("taxFormTitle"));
    column->addWidget(heading);

    _name = new VTextField({.label = _text("Tax Name", "اسم الضريبة"),
                            .prefixIcon = MaterialIcon::receipt,
                            .validator = VValidators::required(_text("This field is required", "هذا الحقل مطلوب")),
                            .autofocus = true,
                            .textInputAction = VTextInputAction::next},
                           this);
    _name->setObjectName(QStringLiteral("taxNameField"));
    column->addWidget(_name);
    _nameAr = new VTextField({.label = _text("Name (Arabic)", "الاسم (عربي)"),
                              .prefixIcon = MaterialIcon::translate,
                              .textInputAction = VTextInputAction::next},
                             this);
    _nameAr->setObjectName(QStringLiteral("taxNameArField"));
    column->addWidget(_nameAr);
    _rate = new VTextField({.label = _text("Rate %", "النسبة %"),
                            .prefixIcon = kPercent,
                            .validator = [english](const QString &t) { return TaxForm::rateError(t, english); },
                            .keyboardType = VKeyboardType::decimal,
                            .textInputAction = VTextInputAction::done},
                           this);
    _rate->setObjectName(QStringLiteral("taxRateField"));
    column->addWidget(_rate);
    connect(_name, &VTextField::submitted, _nameAr, [this] { _nameAr->editor()->setFocus(); });
    connect(_nameAr, &VTextField::submitted, _rate, [this] { _rate->editor()->setFocus(); });

    column->addWidget(new VText(_text("Tax Type", "نوع الضريبة"), theme->textTheme.titleSmall, this));
    auto *types = new QHBoxLayout;
    types->setSpacing(8);
    _exclusive = new VChip(_text("Exclusive", "مضافة"),
                           {.icon = kAddCircle, .onTap = whileAlive(this, [this] { selectType(TaxType::exclusive); })}, this);
    _exclusive->setObjectName(QStringLiteral("taxExclusive"));
    _inclusive = new VChip(_text("Inclusive", "شاملة"),
                           {.icon = MaterialIcon::checkCircle,
                            .onTap = whileAlive(this, [this] { selectType(TaxType::inclusive); })},
                           this);
    _inclusive->setObjectName(QStringLiteral("taxInclusive"));
    types->addWidget(_exclusive);
    types->addWidget(_inclusive);
    types->addStretch(1);
    column->addLayout(types);

    auto *defaultRow = new QVBoxLayout;
    defaultRow->setSpacing(2);
    _default = new QCheckBox(_text("Default Tax", "ضريبة افتراضية"), this);
    _default->setObjectName(QStringLiteral("taxDefaultSwitch"));
    defaultRow->addWidget(_default);
    defaultRow->addWidget(new VText(_text("Automatically applied to new products", "تُطبق تلقائياً على المنتجات الجديدة"),
                                    theme->textTheme.bodySmall.withColor(k.muted), this));
    column->addLayout(defaultRow);

    if (_tax) {
        _name->setText(_tax->name);
        _nameAr->setText(_tax->nameAr.value_or(QString()));
        _rate->setText(TaxForm::fieldRateText(_tax->rate));
        _default->setChecked(_tax->isDefault);
        _type = _tax->type;
    }
    selectType(_type);

    column->addSpacing(4);
    _save = new VButton(_text("Save", "حفظ"), whileAlive(this, [this] { save(); }),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        this);
    _save->setObjectName(QStringLiteral("taxSave"));
    column->addWidget(_save);
}

QString TaxFormSheet::_text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

QString TaxFormSheet::title() const
{
    return _tax ? _text("Edit Tax", "تعديل الضريبة") : _text("Add New Tax", "إضافة ضريبة جديدة");
}

void TaxFormSheet::selectType(TaxType type)
{
    _type = type;
    _exclusive->setSelected(type == TaxType::exclusive);
    _inclusive->setSelected(type == TaxType::inclusive);
}

QCoro::Task<void> TaxFormSheet::save()
{
    if (_saving || !_repository)
        co_return;
    if (!VTextField::validateAll(this))
        co_return;
    const std::optional<double> rate = TaxForm::rate(_rate->text());
    if (!rate)
        co_return;
    const QString name = _name->text().trimmed();
    const QString arabic = _nameAr->text().trimmed();
    const std::optional<QString> nameAr = arabic.isEmpty() ? std::nullopt : std::optional<QString>(arabic);
    const bool isDefault = _default->isChecked();
    const TaxType type = _type;
    const std::optional<TaxConfig> tax = _tax;
    std::shared_ptr<TaxRepository> repository = _repository;
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    // Waited for: a tax that was not stored must not look saved.
    auto writing = writeForm(
        this,
        [this](bool saving) {
            _saving = saving;
            _save->setLoading(saving);
        },
        [repository, tax, isDefault, name, nameAr, rate = *rate, type]() -> QCoro::Task<void> {
            if (tax) {
                auto updating = repository->update(tax->id, isDefault, name, nameAr, rate, type);
                co_await updating;
            } else {
                auto adding = repository->add(isDefault, name, nameAr, rate, type);
                co_await adding;
            }
        },
        errorPrefix);
    if (co_await writing)
        finishSheet(this);
}

} // namespace velmora
