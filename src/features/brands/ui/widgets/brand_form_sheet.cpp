#include "features/brands/ui/widgets/brand_form_sheet.h"

#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_validators.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

BrandFormSheet *BrandFormSheet::open(QWidget *context, std::optional<Brand> brand,
                                     std::shared_ptr<BrandRepository> repository)
{
    auto *sheet = new BrandFormSheet(std::move(brand), std::move(repository), context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0});
    return sheet;
}

BrandFormSheet::BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository,
                               const QWidget *context)
    : _brand(std::move(brand))
    , _repository(std::move(repository))
    , _arabic(!ResponsiveContext(context).l10n()->isEnglish())
{
    setObjectName(QStringLiteral("brandFormSheet"));
    setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const auto theme = ResponsiveContext(context).theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    _title = new VText(title(), theme->textTheme.titleLarge, this);
    _title->setObjectName(QStringLiteral("brandFormTitle"));
    column->addWidget(_title);

    const QString nameLabel = _text("Brand Name", "اسم العلامة التجارية");
    _name = new VTextField({.label = nameLabel,
                            .prefixIcon = MaterialIcon::label,
                            .validator = VValidators::required(_text("This field is required", "هذا الحقل مطلوب")),
                            .autofocus = true,
                            .textInputAction = VTextInputAction::next},
                           this);
    _name->setObjectName(QStringLiteral("brandNameField"));
    column->addWidget(_name);
    _nameAr = new VTextField({.label = nameLabel + QStringLiteral(" (") + _text("Arabic", "العربية") + QLatin1Char(')'),
                              .prefixIcon = MaterialIcon::translate,
                              .textInputAction = VTextInputAction::done},
                             this);
    _nameAr->setObjectName(QStringLiteral("brandNameArField"));
    column->addWidget(_nameAr);
    if (_brand) {
        _name->setText(_brand->name);
        _nameAr->setText(_brand->nameAr.value_or(QString()));
    }
    connect(_name, &VTextField::submitted, _nameAr, [this] { _nameAr->editor()->setFocus(); });

    column->addSpacing(4);
    _save = new VButton(_text("Save", "حفظ"),
                        whileAlive(this, [this] {
                            save();
                        }),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        this);
    _save->setObjectName(QStringLiteral("brandSave"));
    column->addWidget(_save);
}

QString BrandFormSheet::_text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

QString BrandFormSheet::title() const
{
    return _brand ? _text("Edit Brand", "تعديل علامة تجارية") : _text("Add Brand", "إضافة علامة تجارية");
}

void BrandFormSheet::_setSaving(bool saving)
{
    _saving = saving;
    _save->setLoading(saving);
}

QCoro::Task<void> BrandFormSheet::save()
{
    // A second press while the write runs would store the brand twice.
    if (_saving || !_repository)
        co_return;
    const bool nameOk = _name->validate();
    if (!nameOk)
        co_return;
    const QString name = _name->text().trimmed();
    const QString arabic = _nameAr->text().trimmed();
    const std::optional<QString> nameAr = arabic.isEmpty() ? std::nullopt : std::optional<QString>(arabic);
    std::shared_ptr<BrandRepository> repository = _repository;
    const std::optional<Brand> brand = _brand;
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    auto writing = writeForm(
        this, [this](bool saving) { _setSaving(saving); },
        [repository, brand, name, nameAr]() -> QCoro::Task<void> {
            if (brand) {
                auto updating = repository->update(brand->id, name, nameAr);
                co_await updating;
            } else {
                auto creating = repository->create(name, nameAr);
                co_await creating;
            }
        },
        errorPrefix);
    if (co_await writing)
        finishSheet(this);
}

} // namespace velmora
