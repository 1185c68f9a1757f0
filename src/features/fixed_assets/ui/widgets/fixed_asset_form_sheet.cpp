/*
 * Shows the form that adds an asset or edits an existing one; whether _record is set decides
 * between the two throughout. The constructor builds the fields with their validators and fills
 * them, and save() validates, turns the texts into values, starts the repository write and closes
 * the sheet without waiting for the result. _shownYears and _shownSalvage remember the texts first
 * put in those fields. While editing, a field that still holds its remembered text stands for the
 * exact stored value, which the display may have rounded.
 */
#include "features/fixed_assets/ui/widgets/fixed_asset_form_sheet.h"

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// Up to two decimals, none when whole: what the user typed, or would have.
QString plainNumber(double value)
{
    // 2.5 is written as "2.50" and becomes "2.5", and 5 is written as "5.00" and becomes "5". A
    // third decimal is lost, which is why the form compares texts before it replaces a stored
    // value.
    return Formatters::withoutTrailingZeros(QString::number(value, 'f', 2));
}

// The sheet is gone by the time a write ends: a failure is left to the debug log, and the list
// simply does not change.
template <typename T>
QCoro::Task<void> writeLater(QCoro::Task<T> write)
{
    // The exception has to be caught here, because save() drops the task this returns and nobody
    // would see it. The write is taken by value, so the coroutine's frame owns it for as long as
    // it runs; its result is discarded.
    try {
        co_await write;
    } catch (const std::exception &e) {
        qDebug("Fixed asset write failed: %s", e.what());
    }
}

} // namespace

QString depreciationMethodLabel(const QWidget *context, DepreciationMethod method)
{
    const ResponsiveContext ctx(context);
    // Every method other than declining balance is labelled as straight line.
    return method == DepreciationMethod::decliningBalance
               ? ctx.text(QStringLiteral("Declining Balance"), QStringLiteral("القسط المتناقص"))
               : ctx.text(QStringLiteral("Straight Line"), QStringLiteral("القسط الثابت"));
}

FixedAssetFormSheet *FixedAssetFormSheet::open(QWidget *context, std::optional<FixedAssetModel> asset,
                                               std::shared_ptr<FixedAssetRepository> repository)
{
    // The context serves twice: as the widget the sheet opens over and, as the last argument, as
    // the form's parent.
    return openSheetOver<FixedAssetFormSheet>(context, {.maxHeightFactor = 1.0, .dragHandle = true},
                                              std::move(asset), std::move(repository), context);
}

// The base class is initialised before _purchaseAt, so _record can already be read there. A new
// asset starts from the current date and time.
FixedAssetFormSheet::FixedAssetFormSheet(std::optional<FixedAssetModel> asset, std::shared_ptr<FixedAssetRepository> repository,
                                         QWidget *parent)
    : RecordFormSheet(std::move(asset), std::move(repository), this, "fixedAssetFormSheet", SheetFormLook::scrolledColumn(), parent)
    , _purchaseAt(_record ? _record->purchaseDate : QDateTime::currentDateTime())
{
    const ResponsiveContext ctx(this);
    _title = _form.addTitle(title(), "fixedAssetFormTitle");
    QWidget *body = _form.body();
    QVBoxLayout *column = _form.column();
    const auto field = [this, body](const char *name, const VTextFieldOptions &options) {
        return _form.add(new VTextField(options, body), name);
    };
    // These texts are copied into the validators, which run long after the constructor's locals
    // are gone.
    const QString required = _form.requiredText();
    const QString invalid = ctx.text(QStringLiteral("Invalid value"), QStringLiteral("قيمة غير صالحة"));
    _name = field("assetName", {.label = ctx.text(QStringLiteral("Asset Name"), QStringLiteral("اسم الأصل")),
                                .validator = _form.required(),
                                .autofocus = true,
                                .textInputAction = VTextInputAction::next,
                                .required = true});
    _nameAr = field("assetNameAr", {.label = ctx.text(QStringLiteral("Asset Name (Arabic)"), QStringLiteral("اسم الأصل (عربي)")),
                                    .textInputAction = VTextInputAction::next});
    const QString purchaseLabel = ctx.text(QStringLiteral("Purchase Date"), QStringLiteral("تاريخ الشراء"));
    _purchaseDate = _form.add(startDayField(this, purchaseLabel, &_purchaseAt, !_record, body), "assetPurchaseDate");
    // The price can be entered only for a new asset. The field is disabled while editing, and
    // save() passes neither price nor purchase date to an update.
    _price = field("assetPrice", {.label = ctx.text(QStringLiteral("Purchase Price"), QStringLiteral("سعر الشراء")),
                                  .validator = [required, invalid](const QString &t) -> std::optional<QString> {
                                      const QString trimmed = t.trimmed();
                                      if (trimmed.isEmpty())
                                          return required;
                                      const NumberText::Reading r = NumberText::read(trimmed, NumberText::Kind::amount);
                                      // Written as a negated comparison so that a NaN is refused
                                      // together with zero and negative amounts.
                                      if (!r.ok() || !(r.value > 0))
                                          return invalid;
                                      return std::nullopt;
                                  },
                                  .keyboardType = VKeyboardType::decimal,
                                  .textInputAction = VTextInputAction::next,
                                  .enabled = !_record,
                                  .number = NumberField::fineAmount(Formatters::amountDecimals()),
                                  .required = true});
    _method = new VDropdownField({.label = ctx.text(QStringLiteral("Depreciation Method"), QStringLiteral("طريقة الإهلاك"))}, body);
    _method->setObjectName(QStringLiteral("assetMethod"));
    // Each item carries the enum's integer value, which save() casts back to a DepreciationMethod.
    _method->setItems({{depreciationMethodLabel(this, DepreciationMethod::straightLine), static_cast<int>(DepreciationMethod::straightLine)},
                       {depreciationMethodLabel(this, DepreciationMethod::decliningBalance),
                        static_cast<int>(DepreciationMethod::decliningBalance)}});
    _method->setValue(static_cast<int>(_record ? _record->depreciationMethod : DepreciationMethod::straightLine));
    column->addWidget(_method);
    _years = field("assetUsefulLife",
                   {.label = ctx.text(QStringLiteral("Useful Life (years)"), QStringLiteral("العمر الإنتاجي (سنوات)")),
                    .validator = whileAlive(this, [this, required](const QString &t) -> std::optional<QString> {
                        const QString trimmed = t.trimmed();
                        // The stored life as shown, which may be part of a year, is kept as it is.
                        if (_record && trimmed == _shownYears)
                            return std::nullopt;
                        if (trimmed.isEmpty())
                            return required;
                        // A newly typed life must be a whole number from 1 to 1000. The upper
                        // bound also keeps the conversion in save() well inside an int: 1000 years
                        // are 12000 months. A stored life shown as "2.5" never gets this far
                        // unless it is edited, since the check above accepts it.
                        const std::optional<qint64> years = NumberText::whole(trimmed);
                        if (!years || *years < 1 || *years > 1000)
                            return QStringLiteral(">= 1");
                        return std::nullopt;
                    }),
                    .keyboardType = VKeyboardType::number,
                    .textInputAction = VTextInputAction::next,
                    .required = true});
    _salvage = field("assetSalvage",
                     {.label = ctx.text(QStringLiteral("Salvage Value"), QStringLiteral("قيمة الخردة")),
                      .validator = whileAlive(this, [this, ctx, invalid](const QString &t) -> std::optional<QString> {
                          // Refused here, with the sheet still open, rather than by the repository
                          // after it has closed and taken what was typed with it.
                          // The stored value as shown stays; anything typed must be an amount, never
                          // taken as 0.
                          const NumberText::Reading typed = NumberText::read(t, NumberText::Kind::amount);
                          // An empty field passes and is saved as 0. Text that cannot be read is
                          // refused unless it is the stored value as first shown.
                          if (!typed.ok() && !typed.isEmpty() && !(_record && t.trimmed() == _shownSalvage))
                              return invalid;
                          const std::optional<double> price = _priceValue();
                          const bool ok = typed.ok();
                          const double salvage = typed.value;
                          // The comparison is skipped when there is no usable price, so that
                          // mistake is reported at the price field alone. Equality is allowed:
                          // with a price of 1000, a salvage value of 1000 passes and 1001 is
                          // refused.
                          if (ok && price && salvage > *price)
                              return ctx.text(QStringLiteral("Salvage value cannot exceed the purchase price"),
                                              QStringLiteral("لا يمكن أن تتجاوز قيمة الخردة سعر الشراء"));
                          return std::nullopt;
                      }),
                      .keyboardType = VKeyboardType::decimal,
                      .textInputAction = VTextInputAction::next,
                      .number = NumberField::fineAmount(Formatters::amountDecimals())});
    _location = field("assetLocation", {.label = ctx.text(QStringLiteral("Location"), QStringLiteral("الموقع")),
                                        .textInputAction = VTextInputAction::next});
    _notes = field("assetNotes", {.label = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .maxLines = 2});

    if (_record) {
        _name->setText(_record->name);
        _nameAr->setText(_record->nameAr.value_or(QString()));
        // For display only: 1250.75 shows as "1251". While editing, neither _priceValue() nor
        // save() reads this text back, so the rounding does not reach the stored price.
        _price->setText(QString::number(_record->purchasePrice, 'f', 0));
        // Months become years with at most two decimals: 30 show as "2.5" and 28 as "2.33". The
        // second cannot be turned back into 28 months, so save() recognises the text and keeps the
        // stored number.
        _shownYears = plainNumber(_record->usefulLifeMonths / 12.0);
        _shownSalvage = plainNumber(_record->salvageValue);
        _location->setText(_record->location.value_or(QString()));
        _notes->setText(_record->notes.value_or(QString()));
    } else {
        // A new asset starts with five years and no salvage value. These are ordinary input, which
        // save() reads like typed text because there is no record to fall back on.
        _shownYears = QStringLiteral("5");
        _shownSalvage = QStringLiteral("0");
    }
    // The fields receive exactly the remembered strings. Formatting them differently here would
    // make an untouched field look edited.
    _years->setText(_shownYears);
    _salvage->setText(_shownSalvage);

    _save = _form.addSave("assetSave", whileAlive(this, [this] { save(); }));
}

QString FixedAssetFormSheet::title() const
{
    const ResponsiveContext ctx(this);
    return _record ? ctx.text(QStringLiteral("Edit Asset"), QStringLiteral("تعديل أصل"))
                  : ctx.text(QStringLiteral("Add New Asset"), QStringLiteral("إضافة أصل جديد"));
}

// Gives the price that the salvage value is checked against. For an existing asset it is the
// stored one, not the rounded text: with 1250.75 stored, a salvage value of 1251 is refused
// although the field shows 1251. For a new asset, unreadable, zero and negative input all give no
// price.
std::optional<double> FixedAssetFormSheet::_priceValue() const
{
    if (_record)
        return _record->purchasePrice;
    const std::optional<double> price = NumberText::read(_price->text(), NumberText::Kind::amount).number();
    return price && *price > 0 ? price : std::nullopt;
}

// Returns true once the write has been started and the sheet told to close, which does not mean
// that the write succeeded. False means that there is no repository or a field was refused, and
// the sheet stays open.
bool FixedAssetFormSheet::save()
{
    if (!_repository || !VTextField::validateAll(this))
        return false;
    const QString years = _years->text().trimmed();
    const QString salvageText = _salvage->text().trimmed();
    // An untouched life keeps its stored months, so 28 shown as "2.33" stays 28. Anything else is
    // read as whole years: "4" gives 48 months.
    const int months = _record && years == _shownYears ? _record->usefulLifeMonths : int(NumberText::whole(years).value_or(0)) * 12;
    const std::optional<double> typedSalvage = NumberText::decimal(salvageText);
    // The same rule for the salvage value: a stored 99.999 shows as "100" and is written back as
    // 99.999 if left alone. An emptied field gives 0.
    const double salvage = _record && salvageText == _shownSalvage ? _record->salvageValue : typedSalvage.value_or(0.0);
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    const std::optional<QString> location = enteredText(_location->text());
    const std::optional<QString> notes = enteredText(_notes->text());
    const auto method = static_cast<DepreciationMethod>(_method->value().value_or(QVariant(0)).toInt());
    std::shared_ptr<FixedAssetRepository> repository = _repository;
    if (_record) {
        // The returned task is dropped on purpose of running on: a QCoro task starts at once and
        // continues without its handle, and writeLater() logs a failure.
        writeLater(repository->update(_record->id, {.depreciationMethod = method, .location = location, .name = name,
                                                   .nameAr = nameAr, .notes = notes, .salvageValue = salvage,
                                                   .usefulLifeMonths = months}));
    } else {
        // Only a new asset sends the purchase date and price. The date comes from _purchaseAt,
        // whose address the date field was given, and not from the field's text.
        writeLater(repository->create({.depreciationMethod = method, .location = location, .name = name, .nameAr = nameAr,
                                       .notes = notes, .purchaseDate = _purchaseAt,
                                       .purchasePrice = NumberText::decimal(_price->text()).value_or(0.0), .salvageValue = salvage,
                                       .usefulLifeMonths = months}));
    }
    // Comes after every field has been read into locals. The write may still be running at this
    // point.
    finishSheet(this);
    return true;
}

} // namespace velmora
