/*
 * Checks the text typed into currency fields and turns rates to and from text. Each check trims
 * first and answers an empty field with the required message before it looks at the value, so a
 * blank field is never called invalid. The two rate checks share one helper and differ only in the
 * message they hand it; a result of nullopt means the field passes. Nothing here keeps state, so
 * the checks can run in any order.
 */
#include "features/currency/providers/currency_form.h"

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"

#include <cmath>

namespace velmora {

namespace {

QString required(bool english)
{
    return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
}

// A rate is required and must be above zero; `invalid` is what either form says otherwise.
std::optional<QString> positiveRateError(const QString &text, bool english, const QString &invalid)
{
    if (text.trimmed().isEmpty())
        return required(english);
    const std::optional<double> rate = CurrencyForm::number(text);
    // The negated comparison also turns away a NaN, which a plain test for <= 0 would let through.
    // Zero fails too, since amounts are divided by the rate for display.
    if (!rate || !(*rate > 0.0))
        return invalid;
    return std::nullopt;
}

} // namespace

std::optional<double> CurrencyForm::number(const QString &text)
{
    return NumberText::decimal(text);
}

QString CurrencyForm::rateText(double rate)
{
    // At least two places, and every place the rate has: a dialog saved unchanged keeps 3.7625.
    return Formatters::number(rate, {.minDecimals = 2});
}

std::optional<QString> CurrencyForm::requiredError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return required(english);
    return std::nullopt;
}

std::optional<QString> CurrencyForm::codeError(const QString &text, bool english)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return required(english);
    // The length is that of the trimmed text, so " usd " counts as 3 and passes. Letter case and
    // the kind of characters are not checked here.
    if (code.size() < minCodeLength || code.size() > maxCodeLength)
        return english ? QStringLiteral("2-4 characters") : QStringLiteral("2-4 أحرف");
    return std::nullopt;
}

std::optional<QString> CurrencyForm::rateError(const QString &text, bool english)
{
    return positiveRateError(text, english,
                             english ? QStringLiteral("Must be > 0") : QStringLiteral("يجب أن يكون > 0"));
}

std::optional<QString> CurrencyForm::decimalPlacesError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return required(english);
    const std::optional<qint64> places = NumberText::whole(text);
    // Both ends are allowed: 0 and 4 pass, 5 and -1 do not. The message is digits only, so it
    // serves both languages.
    if (!places || *places < 0 || *places > maxDecimalPlaces)
        return QStringLiteral("0-4");
    return std::nullopt;
}

std::optional<QString> CurrencyForm::newRateError(const QString &text, bool english)
{
    return positiveRateError(text, english, english ? QStringLiteral("Invalid") : QStringLiteral("قيمة غير صالحة"));
}

} // namespace velmora
