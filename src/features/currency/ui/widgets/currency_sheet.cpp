/*
 * Shows the form that adds a currency or edits an existing one, the presence of a record deciding
 * which. The constructor builds and fills the fields, and save() validates them, copies their
 * values and hands the repository either an add or an update. Code and rate can be entered only
 * while adding, and an update does not send them. The form object shared with the base lays out
 * the fields, runs the write and tells whether one is in progress.
 */
#include "features/currency/ui/widgets/currency_sheet.h"

#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/sheet_form_fields.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QVBoxLayout>

namespace velmora {

// An empty currency opens the sheet for adding, a filled one for editing. The language is settled
// here, once, and stays fixed for the life of the sheet.
CurrencySheet *CurrencySheet::open(QWidget *context, std::optional<CurrencyItem> currency,
                                   std::shared_ptr<CurrencyRepository> repository)
{
    const bool arabic = !ResponsiveContext(context).l10n()->isEnglish();
    return openSheetOver<CurrencySheet>(context, {.maxHeightFactor = 1.0}, std::move(currency), std::move(repository), arabic);
}

// The currency and the repository have been moved into the base by the time the body runs, so the
// body must read _record and not the parameters. The validators capture the language flag by
// value, since they run long after this constructor.
CurrencySheet::CurrencySheet(std::optional<CurrencyItem> currency, std::shared_ptr<CurrencyRepository> repository,
                             bool arabic, QWidget *parent)
    : RecordFormSheet(std::move(currency), std::move(repository), arabic, "currencySheet",
                      {.margins = QMargins(20, 20, 20, 20), .spacing = 12, .titleWeight = 700, .roomAboveSave = 6}, parent)
{
    const bool english = !arabic;
    const auto tr = [this](const char *en, const char *ar) { return _form.text(en, ar); };
    const auto theme = ResponsiveContext(this).theme();
    const KitColors k = kit::colors(this);
    const bool adding = !_record;
    QVBoxLayout *column = _form.column();
    _title = _form.addTitle(title(), "currencySheetTitle");
    const auto field = [this](const char *name, const VTextFieldOptions &options) { return _form.addField(name, options); };
    const auto required = [english](const QString &t) { return CurrencyForm::requiredError(t, english); };
    // The code is fixed once the currency exists. The focus follows from that: it starts here when
    // adding, and on the name when editing, as a disabled field cannot take it.
    _code = field("currencyCode", {.label = tr("Currency Code", "رمز العملة"),
                                   .hint = QStringLiteral("USD, EUR, TRY..."),
                                   .validator = [english](const QString &t) { return CurrencyForm::codeError(t, english); },
                                   .autofocus = adding,
                                   .textInputAction = VTextInputAction::next,
                                   .enabled = adding});
    _name = field("currencyName", {.label = tr("Currency Name", "اسم العملة"),
                                   .validator = required,
                                   .autofocus = !adding,
                                   .textInputAction = VTextInputAction::next});
    // The one field here without a validator: the Arabic name may be left out, and save() passes
    // it on as an optional.
    _nameAr = field("currencyNameAr", {.label = tr("Name (Arabic)", "الاسم (عربي)"), .textInputAction = VTextInputAction::next});
    _symbol = field("currencySymbol", {.label = tr("Symbol", "الرمز"),
                                       .hint = QStringLiteral("$, €, ¥..."),
                                       .validator = required,
                                       .textInputAction = VTextInputAction::next});
    // Like the code, the rate is open only while adding. When editing it shows the stored rate.
    _rate = field("currencyRate", {.label = tr("Exchange Rate", "سعر الصرف"),
                                   .hint = tr("Against base currency", "مقابل العملة الأساسية"),
                                   .validator = [english](const QString &t) { return CurrencyForm::rateError(t, english); },
                                   .keyboardType = VKeyboardType::decimal,
                                   .textInputAction = VTextInputAction::next,
                                   .enabled = adding,
                                   .number = NumberField::factor()});
    // The note explains the locked rate field, so it appears only when editing a foreign currency;
    // when adding the field is open, and the base currency gets no note.
    if (_record && !_record->isBase) {
        _note = new VText(QStringLiteral("تحديث السعر يتم من زر \"تحديث السعر\" — أونلاين وللمالك فقط"),
                          theme->textTheme.bodySmall.withColor(k.muted), this);
        _note->setObjectName(QStringLiteral("currencyRateNote"));
        // Arabic whatever the language.
        _note->setLayoutDirection(Qt::RightToLeft);
        column->addWidget(_note);
    }
    _decimals = field("currencyDecimals", {.label = tr("Decimal Places", "المنازل العشرية"),
                                           .validator = [english](const QString &t) {
                                               return CurrencyForm::decimalPlacesError(t, english);
                                           },
                                           .keyboardType = VKeyboardType::number,
                                           .textInputAction = VTextInputAction::done});
    // Editing starts from the stored values, with an absent Arabic name shown as empty text.
    // Adding presets just the decimal places, to 2.
    if (_record) {
        _code->setText(_record->code);
        _name->setText(_record->name);
        _nameAr->setText(_record->nameAr.value_or(QString()));
        _symbol->setText(_record->symbol);
        _rate->setText(CurrencyForm::rateText(_record->exchangeRate));
        _decimals->setText(QString::number(_record->decimalPlaces));
    } else {
        _decimals->setText(QStringLiteral("2"));
    }
    _save = _form.addSave("currencySave", whileAlive(this, [this] { save(); }));
}

// The constructor already calls this for the heading, which works because the base has set up the
// record by then.
QString CurrencySheet::title() const
{
    return _addOrEdit("Add New Currency", "إضافة عملة جديدة", "Edit Currency", "تعديل عملة");
}

// Stops without writing when a write is running, there is no repository, or a field fails its
// check. The order matters: validation, which makes messages appear, is not reached during a
// running write.
QCoro::Task<void> CurrencySheet::save()
{
    // Every field shows its message, the fixed ones too. A second press while the write runs would
    // store the currency twice.
    if (_form.saving() || !_repository || !VTextField::validateAll(this))
        co_return;
    // The values are copied out of the fields before the write starts, so typing during the write
    // cannot change what is stored.
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = enteredText(_nameAr->text());
    const QString symbol = _symbol->text().trimmed();
    // The fallback of 0 applies when the text gives no whole number; validation has already run by
    // this point.
    const int decimals = int(NumberText::whole(_decimals->text()).value_or(0));
    // Just one of the two callbacks is meant to run, depending on the record. Both capture the
    // repository and the values by copy and never touch the sheet, so they do not depend on its
    // lifetime. Editing USD sends its id, names, symbol and decimal places; adding it also sends
    // the code and the rate.
    auto writing = _form.write(addOrEdit(
        _record,
        [repository = _repository, name, nameAr, symbol, decimals](const CurrencyItem &currency) {
            return repository->update(currency.id, name, nameAr, symbol, decimals);
        },
        [repository = _repository, code = _code->text().trimmed(), name, nameAr, symbol,
         rate = CurrencyForm::number(_rate->text()).value_or(0.0), decimals] {
            return repository->add(code, name, nameAr, symbol, rate, decimals);
        }));
    co_await writing;
}

} // namespace velmora
