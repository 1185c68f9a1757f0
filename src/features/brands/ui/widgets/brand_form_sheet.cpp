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
    , _form(this, context, "brandFormSheet")
{
    _title = _form.addTitle(title(), "brandFormTitle");
    const QString nameLabel = _text("Brand Name", "اسم العلامة التجارية");
    _name = _form.add(new VTextField({.label = nameLabel,
                                      .prefixIcon = MaterialIcon::label,
                                      .validator = _form.required(),
                                      .autofocus = true,
                                      .textInputAction = VTextInputAction::next},
                                     this),
                      "brandNameField");
    _nameAr = _form.add(new VTextField({.label = nameLabel + QStringLiteral(" (") + _text("Arabic", "العربية") + QLatin1Char(')'),
                                        .prefixIcon = MaterialIcon::translate,
                                        .textInputAction = VTextInputAction::done},
                                       this),
                        "brandNameArField");
    if (_brand) {
        _name->setText(_brand->name);
        _nameAr->setText(_brand->nameAr.value_or(QString()));
    }
    connect(_name, &VTextField::submitted, _nameAr, [this] { _nameAr->editor()->setFocus(); });
    _save = _form.addSave("brandSave", whileAlive(this, [this] { save(); }));
}

QString BrandFormSheet::title() const
{
    return _brand ? _text("Edit Brand", "تعديل علامة تجارية") : _text("Add Brand", "إضافة علامة تجارية");
}

QCoro::Task<void> BrandFormSheet::save()
{
    // A second press while the write runs would store the brand twice.
    if (_form.saving() || !_repository)
        co_return;
    const bool nameOk = _name->validate();
    if (!nameOk)
        co_return;
    const QString name = _name->text().trimmed();
    const QString arabic = _nameAr->text().trimmed();
    const std::optional<QString> nameAr = arabic.isEmpty() ? std::nullopt : std::optional<QString>(arabic);
    std::shared_ptr<BrandRepository> repository = _repository;
    const std::optional<Brand> brand = _brand;
    auto writing = _form.write([repository, brand, name, nameAr]() -> QCoro::Task<void> {
        if (brand) {
            auto updating = repository->update(brand->id, name, nameAr);
            co_await updating;
        } else {
            auto creating = repository->create(name, nameAr);
            co_await creating;
        }
    });
    co_await writing;
}

} // namespace velmora
