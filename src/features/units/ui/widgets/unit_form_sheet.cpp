#include "features/units/ui/widgets/unit_form_sheet.h"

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

namespace {

constexpr MaterialIcon kRuler{0xe41c};

} // namespace

UnitFormSheet *UnitFormSheet::open(QWidget *context, std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository)
{
    return openSheetOver<UnitFormSheet>(context, {.maxHeightFactor = 1.0}, std::move(unit), std::move(repository), context);
}

UnitFormSheet::UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository, const QWidget *context)
    : RecordFormSheet(std::move(unit), std::move(repository), context, "unitFormSheet")
{
    _form.addTitle(title(), "unitFormTitle");
    const QString nameLabel = _text("Unit Name", "اسم الوحدة");
    _name = _form.add(new VTextField({.label = nameLabel,
                                      .prefixIcon = kRuler,
                                      .validator = _form.required(),
                                      .autofocus = true,
                                      .textInputAction = VTextInputAction::next},
                                     this),
                      "unitNameField");
    _nameAr = _form.add(new VTextField(arabicNameOptions(_form, nameLabel, VTextInputAction::next), this), "unitNameArField");
    _shortName = _form.add(new VTextField({.label = _text("Short Name", "الاسم المختصر"),
                                           .prefixIcon = MaterialIcon::label,
                                           .textInputAction = VTextInputAction::done},
                                          this),
                           "unitShortNameField");
    if (_record) {
        _name->setText(_record->name);
        _nameAr->setText(_record->nameAr.value_or(QString()));
        _shortName->setText(_record->shortName.value_or(QString()));
    }
    focusInTurn({_name, _nameAr, _shortName});
    _save = _form.addSave("unitSave", whileAlive(this, [this] { save(); }));
}

QString UnitFormSheet::title() const
{
    return _addOrEdit("Add Unit", "إضافة وحدة", "Edit Unit", "تعديل وحدة");
}

QCoro::Task<void> UnitFormSheet::save()
{
    // A second press while the write runs would store the unit twice.
    if (_form.saving() || !_repository || !_name->validate())
        co_return;
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    const std::optional<QString> shortName = enteredText(_shortName->text());
    std::shared_ptr<UnitRepository> repository = _repository;
    auto writing = _form.write(addOrEdit(
        _record, [repository, name, nameAr, shortName](const Unit &unit) { return repository->update(unit.id, name, nameAr, shortName); },
        [repository, name, nameAr, shortName] { return repository->create(name, nameAr, shortName); }));
    co_await writing;
}

} // namespace velmora
