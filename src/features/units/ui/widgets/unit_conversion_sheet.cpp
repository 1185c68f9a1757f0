/*
 * Asks for two units and a factor and stores them as a new conversion. open() places the sheet
 * over its context, the constructor builds the fields and gives them the checks from UnitForm, and
 * save() runs those checks before it writes through the repository. The units and the language of
 * the messages are fixed when the sheet is built, so later changes to either do not reach an open
 * sheet.
 */
#include "features/units/ui/widgets/unit_conversion_sheet.h"

#include "core/platform/exception_text.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/units/providers/unit_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kRuler{0xe41c};
constexpr MaterialIcon kSwap{0xe8d4};

// Gives the picked unit's id, or none. An invalid QVariant would turn into an empty string and
// pass for an id, so it counts as nothing chosen.
std::optional<QString> chosenId(const VDropdownField *picker)
{
    const std::optional<QVariant> value = picker->value();
    if (!value || !value->isValid())
        return std::nullopt;
    return value->toString();
}

} // namespace

UnitConversionSheet *UnitConversionSheet::open(QWidget *context, std::vector<Unit> units,
                                               std::shared_ptr<UnitConversionRepository> repository)
{
    // What follows the options is passed to the constructor in its own order: units, repository,
    // context.
    return openSheetOver<UnitConversionSheet>(context, {.maxHeightFactor = 1.0},
                                              std::move(units), std::move(repository), context);
}

// The base gets no record, because this sheet only adds conversions and has none to edit.
UnitConversionSheet::UnitConversionSheet(std::vector<Unit> units, std::shared_ptr<UnitConversionRepository> repository,
                                         const QWidget *context)
    : RecordFormSheet(std::nullopt, std::move(repository), context, "unitConversionSheet")
{
    _title = _form.addTitle(_text("Add Conversion", "إضافة تحويل"), "unitConversionTitle");
    // The pickers name a unit by its own Arabic name in Arabic, not by the word for its name.
    QList<VDropdownItem> items;
    // Each item pairs the shown name with the unit's local id. The id is what the picker yields as
    // its value and what create() receives, so two units with the same name stay distinct.
    for (const Unit &unit : units)
        items.append({shownName(unit, _form.arabic()), unit.id});
    // The validators copy this flag, so the language alone gives them no reason to reach back into
    // the sheet.
    const bool english = !_form.arabic();
    _from = _form.add(new VDropdownField({.label = _text("From Unit", "من وحدة"),
                                          .labelIcon = kRuler,
                                          .validator = [english](const std::optional<QVariant> &v) {
                                              return UnitForm::fromUnitError(
                                                  v && v->isValid() ? std::optional<QString>(v->toString()) : std::nullopt, english);
                                          }},
                                         this),
                      "conversionFrom");
    _from->setItems(items);
    // Unlike the first picker's check, this one needs the sheet, to compare with the other picker,
    // and is therefore wrapped in whileAlive. It reads _from when it runs, so a from-unit changed
    // afterwards is still taken into account on saving.
    _to = _form.add(new VDropdownField({.label = _text("To Unit", "إلى وحدة"),
                                        .labelIcon = kRuler,
                                        .validator = whileAlive(this, [this, english](const std::optional<QVariant> &v) {
                                            const std::optional<QString> from = chosenId(_from);
                                            return UnitForm::toUnitError(
                                                from, v && v->isValid() ? std::optional<QString>(v->toString()) : std::nullopt,
                                                english);
                                        })},
                                       this),
                    "conversionTo");
    // Both pickers offer the full list; choosing the same unit twice is possible and is refused by
    // the check above.
    _to->setItems(items);
    _factor = _form.add(new VTextField({.label = _text("Conversion Factor", "معامل التحويل"),
                                        .prefixIcon = kSwap,
                                        .validator = [english](const QString &t) { return UnitForm::factorError(t, english); },
                                        .keyboardType = VKeyboardType::decimal,
                                        .textInputAction = VTextInputAction::done,
                                        .number = NumberField::factor()},
                                       this),
                        "conversionFactor");
    // The task that save() returns is dropped here. A QCoro task starts at once and runs to its
    // end without being awaited.
    _save = _form.addSave("conversionSave", whileAlive(this, [this] { save(); }));
}

QCoro::Task<void> UnitConversionSheet::save()
{
    // A second press while a write is running does nothing, so one filling of the form is not
    // stored twice.
    if (_form.saving() || !_repository)
        co_return;
    // Every check shows its message, not only the first that fails.
    const bool fromOk = _from->validate();
    const bool toOk = _to->validate();
    const bool factorOk = _factor->validate();
    // The values are read separately because validate() tells only whether a field passed.
    const std::optional<double> factor = UnitForm::conversionFactor(_factor->text());
    const std::optional<QString> from = chosenId(_from);
    const std::optional<QString> to = chosenId(_to);
    // The order matters: from and to are dereferenced only after both are known to hold a value,
    // and the captures below rely on the same tests.
    if (!fromOk || !toOk || !factorOk || !factor || !from || !to || *from == *to)
        co_return;
    // The lambda captures this copy and the three values but not the sheet, so the create itself
    // uses nothing the sheet owns.
    std::shared_ptr<UnitConversionRepository> repository = _repository;
    auto writing = _form.write(
        [repository, from = *from, to = *to, factor = *factor]() -> QCoro::Task<void> {
            // Awaited inside the lambda so that an exception from create() comes out of this task
            // and reaches _form.write().
            auto creating = repository->create(from, to, factor);
            co_await creating;
        },
        _text("Unit conversion saved", "تم حفظ تحويل الوحدات"));
    co_await writing;
}

} // namespace velmora
