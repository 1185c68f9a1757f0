/*
 * Adds a short name to the shared sheet for named records and turns the entered texts into a
 * create or an update. The constructor builds the extra field and fills it from the record being
 * edited; `_write` later reads the fields and hands back the work to run.
 */
#include "features/units/ui/widgets/unit_form_sheet.h"

#include "core/utils/entered_text.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_text_field.h"

namespace velmora {

namespace {

constexpr MaterialIcon kRuler{0xe41c};

const NamedRecordTexts kTexts{.stem = "unit",
                              .add = {"Add Unit", "إضافة وحدة"},
                              .edit = {"Edit Unit", "تعديل وحدة"},
                              .name = {"Unit Name", "اسم الوحدة"},
                              .nameIcon = kRuler};

} // namespace

UnitFormSheet::UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository, const QWidget *context)
    : NamedRecordSheet(std::move(unit), std::move(repository), context, kTexts)
{
    _shortName = _form.add(new VTextField({.label = _text("Short Name", "الاسم المختصر"),
                                           .prefixIcon = MaterialIcon::label,
                                           .textInputAction = VTextInputAction::done},
                                          this),
                           "unitShortNameField");
    if (_record)
        _shortName->setText(_record->shortName.value_or(QString()));
    _finish({_shortName});
}

std::function<QCoro::Task<void>()> UnitFormSheet::_write()
{
    // A name that fails its check gives an empty function, so neither the create nor the update is
    // built.
    if (!_name->validate())
        return {};
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    const std::optional<QString> shortName = enteredText(_shortName->text());
    // The callbacks hold the repository and the entered texts by value and do not capture the
    // sheet, so the write does not read the fields again.
    std::shared_ptr<UnitRepository> repository = _repository;
    return addOrEdit(
        _record, [repository, name, nameAr, shortName](const Unit &unit) { return repository->update(unit.id, name, nameAr, shortName); },
        [repository, name, nameAr, shortName] { return repository->create(name, nameAr, shortName); });
}

} // namespace velmora
