/*
 * Asks for a new exchange rate, sends it to the repository and reports the outcome. The dialog
 * only checks the text and ends its modal layer with a number; the coroutine that opened it waits
 * for that number, sends it and turns the result into a toast. Success and failure both pass
 * through one report, which picks the wording and the severity.
 */
#include "features/currency/ui/widgets/currency_rate_dialog.h"

#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "features/currency/providers/currency_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

// The currency is stored before the body runs, so title() and the first field text can read it.
// The lambda tr picks one of two UTF-8 texts and hides QObject::tr inside this constructor.
CurrencyRateDialog::CurrencyRateDialog(CurrencyItem currency, bool arabic, QWidget *parent)
    : QWidget(parent), _currency(std::move(currency)), _arabic(arabic)
{
    setObjectName(QStringLiteral("currencyRateDialog"));
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const bool english = !arabic;
    auto tr = [arabic](const char *en, const char *ar) { return QString::fromUtf8(arabic ? ar : en); };
    const auto theme = ResponsiveContext(this).theme();

    auto *column = columnIn(this, QMargins(24, 22, 24, 20), 16);
    _title = new VText(title(), theme->textTheme.titleMedium.withWeight(700), this);
    _title->setObjectName(QStringLiteral("currencyRateTitle"));
    column->addWidget(_title);

    // Submitting from the keyboard runs the same save() as the button, so both pass the same
    // check. The validator holds its own copy of the language flag because it runs after the
    // constructor has returned.
    _rate = new VTextField({.label = tr("New Rate", "السعر الجديد"),
                            .prefixIcon = MaterialIcon::currencyExchange,
                            .validator = [english](const QString &t) { return CurrencyForm::newRateError(t, english); },
                            .keyboardType = VKeyboardType::decimal,
                            .autofocus = true,
                            .number = NumberField::factor(),
                            .textInputAction = VTextInputAction::done,
                            .onSubmitted = [this](const QString &) { save(); }},
                           this);
    _rate->setObjectName(QStringLiteral("currencyNewRateField"));
    _rate->editor()->setObjectName(QStringLiteral("currencyNewRate"));
    _rate->setText(CurrencyForm::rateText(_currency.exchangeRate));
    column->addWidget(_rate);

    auto *buttons = rowIn(nullptr, {}, 10);
    buttons->addStretch(1);
    // Dismissing passes no rate, unlike finish() in save(), and the waiting coroutine then sends
    // nothing.
    _cancel = new VButton(tr("Cancel", "إلغاء"), [this] {
        if (VModalLayer *layer = VModalLayer::of(this))
            layer->dismiss();
    }, {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("currencyRateCancel"));
    buttons->addWidget(_cancel);
    _save = new VButton(tr("Save", "حفظ"), [this] { save(); }, {.variant = VButtonVariant::primary}, this);
    _save->setObjectName(QStringLiteral("currencyRateSave"));
    buttons->addWidget(_save);
    column->addLayout(buttons);
}

QString CurrencyRateDialog::title() const
{
    if (_arabic)
        return QStringLiteral("تحديث سعر صرف ") + _currency.code;
    return QStringLiteral("Update ") + _currency.code + QStringLiteral(" Rate");
}

void CurrencyRateDialog::save()
{
    if (!_rate->validate())
        return;
    // The text is parsed separately from the check; if the check passes but no number comes out,
    // the dialog stays open and nothing is sent. Outside a modal layer a valid rate has nowhere to
    // go and the call does nothing.
    const std::optional<double> rate = CurrencyForm::number(_rate->text());
    if (!rate)
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(*rate);
}

// A null failure means success and must be handled first, because rethrowing a null exception_ptr
// is undefined. Otherwise the exception is rethrown to learn its type: forbidden is an error,
// offline a warning, and anything else falls out of the empty handler to the general "Error: "
// text. Success for USD reads "USD rate updated".
RateUpdateReport rateUpdateReport(const QString &code, std::exception_ptr failure, bool arabic)
{
    if (!failure) {
        if (arabic)
            return {QStringLiteral("تم تحديث سعر ") + code + QStringLiteral(" بنجاح")};
        return {code + QStringLiteral(" rate updated")};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const RateUpdateForbiddenException &) {
        return {RateUpdateForbiddenException::text(), false, true};
    } catch (const RateUpdateOfflineException &) {
        return {RateUpdateOfflineException::text(), true, false};
    } catch (...) {
    }
    return {(arabic ? QStringLiteral("خطأ") : QStringLiteral("Error")) + QStringLiteral(": ") + exceptionText(failure), false,
            true};
}

// The repository and the currency are taken by value, so they stay alive in the coroutine across
// both waits. The context is a plain pointer and may be destroyed meanwhile, so it is tracked by a
// QPointer and the language is read before the first wait.
QCoro::Task<void> showCurrencyUpdateRateDialog(QWidget *context, std::shared_ptr<CurrencyRepository> repository,
                                               CurrencyItem currency)
{
    QPointer<QWidget> screen(context);
    const bool arabic = !ResponsiveContext(context).l10n()->isEnglish();
    auto *content = new CurrencyRateDialog(currency, arabic);
    auto shown = VDialog::show<double>(context, content, {.maxWidth = 420, .stretch = true});
    const std::optional<double> rate = co_await shown;
    // No rate means the dialog was closed without saving.
    if (!rate || !repository)
        co_return;
    // The lambda refers to locals of this coroutine, which is sound because it is awaited before
    // they go. A failure comes back as a value and not as a throw, ready for the report.
    auto sending = exceptionOf([&] { return repository->updateRateOnline(currency.id, *rate); });
    const std::exception_ptr failure = (co_await sending).failure;
    // By now the update has been attempted; if the screen is gone, only the toast is left out.
    if (!screen)
        co_return;
    const RateUpdateReport report = rateUpdateReport(currency.code, failure, arabic);
    VToast::show(screen->window(), report.message,
                 {.kind = report.error ? VToastKind::danger : report.warning ? VToastKind::warn : VToastKind::neutral});
}

} // namespace velmora
