/*
 * Builds the add and edit sheet for a tax and turns its fields into one repository call. The base
 * sheet supplies the name fields, the record and the repository; the constructor adds rate, type
 * and default flag, fills them from the record if there is one, and then calls _finish(). The
 * chosen type lives in _type, and the two chips only mirror it through selectType(). On saving,
 * _write() checks the fields and returns the write as a function, or an empty function when there
 * is nothing valid to store.
 */
#include "features/tax/ui/widgets/tax_form_sheet.h"

#include "core/utils/while_alive.h"
#include "features/tax/providers/tax_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/hinted_check.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kPercent{0xeb58};
constexpr MaterialIcon kAddCircle{0xe147};

const NamedRecordTexts kTexts{.stem = "tax",
                              .add = {"Add New Tax", "إضافة ضريبة جديدة"},
                              .edit = {"Edit Tax", "تعديل الضريبة"},
                              .name = {"Tax Name", "اسم الضريبة"},
                              .nameIcon = MaterialIcon::receipt,
                              .arabic = BilingualText{"Name (Arabic)", "الاسم (عربي)"}};

} // namespace

TaxFormSheet::TaxFormSheet(std::optional<TaxConfig> tax, std::shared_ptr<TaxRepository> repository, const QWidget *context)
    : NamedRecordSheet(std::move(tax), std::move(repository), context, kTexts)
{
    const auto theme = ResponsiveContext(context).theme();
    const KitColors k = theme->kit;
    const bool english = !_form.arabic();
    QVBoxLayout *column = _form.column();
    // The validator captures the language by value, so its messages keep the language the sheet
    // was opened with and it needs no pointer to the sheet.
    _rate = _form.add(new VTextField({.label = _text("Rate %", "النسبة %"),
                                      .prefixIcon = kPercent,
                                      .validator = [english](const QString &t) { return TaxForm::rateError(t, english); },
                                      .keyboardType = VKeyboardType::decimal,
                                      .textInputAction = VTextInputAction::done,
                                      .number = NumberField::percent()},
                                     this),
                      "taxRateField");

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

    _default = new QCheckBox(_text("Default Tax", "ضريبة افتراضية"), this);
    _default->setObjectName(QStringLiteral("taxDefaultSwitch"));
    column->addLayout(hintedCheck(_default, _text("Automatically applied to new products", "تُطبق تلقائياً على المنتجات الجديدة"),
                                  theme->textTheme.bodySmall.withColor(k.muted), this));

    // When adding, this is skipped: the rate field gets no preset here, the box stays unchecked
    // and the type keeps its initial value, exclusive.
    if (_record) {
        _rate->setText(TaxForm::fieldRateText(_record->rate));
        _default->setChecked(_record->isDefault);
        _type = _record->type;
    }
    // Runs for both cases, after _type has its final value; otherwise a new tax would open with
    // neither chip selected.
    selectType(_type);
    _finish({_rate});
}

// Setting both chips on every call keeps exactly one selected, and tapping the selected chip again
// changes nothing.
void TaxFormSheet::selectType(TaxType type)
{
    _type = type;
    _exclusive->setSelected(type == TaxType::exclusive);
    _inclusive->setSelected(type == TaxType::inclusive);
}

std::function<QCoro::Task<void>()> TaxFormSheet::_write()
{
    if (!VTextField::validateAll(this))
        return {};
    // Validation only answers yes or no, so the number is read from the text again with the same
    // rule. The test below protects the later *rate.
    const std::optional<double> rate = TaxForm::rate(_rate->text());
    if (!rate)
        return {};
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    const bool isDefault = _default->isChecked();
    const TaxType type = _type;
    // Everything is copied into locals so that the lambdas hold no pointer to the sheet: the write
    // uses the values as they were on saving, and the shared pointer keeps the repository alive
    // until it is done.
    std::shared_ptr<TaxRepository> repository = _repository;
    // Waited for: a tax that was not stored must not look saved.
    return addOrEdit(
        _record,
        [repository, isDefault, name, nameAr, rate = *rate, type](const TaxConfig &tax) {
            // An edit sends every field, changed or not, under the existing record's id.
            return repository->update(tax.id, isDefault, name, nameAr, rate, type);
        },
        [repository, isDefault, name, nameAr, rate = *rate, type] { return repository->add(isDefault, name, nameAr, rate, type); });
}

} // namespace velmora
