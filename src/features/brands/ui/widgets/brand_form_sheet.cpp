#include "features/brands/ui/widgets/brand_form_sheet.h"

#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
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
    return openSheetOver<BrandFormSheet>(context, {.maxHeightFactor = 1.0}, std::move(brand), std::move(repository), context);
}

BrandFormSheet::BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository,
                               const QWidget *context)
    : RecordFormSheet(std::move(brand), std::move(repository), context, "brandFormSheet")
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
    _nameAr = _form.add(new VTextField(arabicNameOptions(_form, nameLabel, VTextInputAction::done), this), "brandNameArField");
    if (_record) {
        _name->setText(_record->name);
        _nameAr->setText(_record->nameAr.value_or(QString()));
    }
    focusInTurn({_name, _nameAr});
    _save = _form.addSave("brandSave", whileAlive(this, [this] { save(); }));
}

QString BrandFormSheet::title() const
{
    return _addOrEdit("Add Brand", "إضافة علامة تجارية", "Edit Brand", "تعديل علامة تجارية");
}

QCoro::Task<void> BrandFormSheet::save()
{
    // A second press while the write runs would store the brand twice.
    if (_form.saving() || !_repository || !_name->validate())
        co_return;
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    std::shared_ptr<BrandRepository> repository = _repository;
    auto writing = _form.write(addOrEdit(
        _record, [repository, name, nameAr](const Brand &brand) { return repository->update(brand.id, name, nameAr); },
        [repository, name, nameAr] { return repository->create(name, nameAr); }));
    co_await writing;
}

} // namespace velmora
