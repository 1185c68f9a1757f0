/*
 * Gives the shared add-or-edit sheet its brand wording and its brand write. _write() checks the
 * name first, then returns a function that updates the record held by the sheet or, without one,
 * creates a brand; running that function is left to the caller.
 */
#include "features/brands/ui/widgets/brand_form_sheet.h"

#include "core/utils/entered_text.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_text_field.h"

namespace velmora {

namespace {

const NamedRecordTexts kTexts{.stem = "brand",
                              .add = {"Add Brand", "إضافة علامة تجارية"},
                              .edit = {"Edit Brand", "تعديل علامة تجارية"},
                              .name = {"Brand Name", "اسم العلامة التجارية"},
                              .nameIcon = MaterialIcon::label,
                              .arabicAction = VTextInputAction::done};

} // namespace

BrandFormSheet::BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository,
                               const QWidget *context)
    : NamedRecordSheet(std::move(brand), std::move(repository), context, kTexts)
{
    _finish();
}

std::function<QCoro::Task<void>()> BrandFormSheet::_write()
{
    // A refused name yields an empty function, so the caller must test the result before calling
    // it.
    if (!_name->validate())
        return {};
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    // The lambdas below own the repository pointer and the texts, so the write does not go back to
    // the sheet's fields.
    std::shared_ptr<BrandRepository> repository = _repository;
    return addOrEdit(
        _record, [repository, name, nameAr](const Brand &brand) { return repository->update(brand.id, name, nameAr); },
        [repository, name, nameAr] { return repository->create(name, nameAr); });
}

} // namespace velmora
