/*
 * Reads and checks the rate typed in the tax sheet and writes a rate as text with a different
 * number of decimals for each place that shows it.
 */
#include "features/tax/providers/tax_form.h"

#include "core/utils/number_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

// Infinity equals its own floor, so without the finite check it would count as whole.
bool whole(double rate)
{
    return std::isfinite(rate) && std::floor(rate) == rate;
}

} // namespace

std::optional<double> TaxForm::rate(const QString &text)
{
    return NumberText::read(text, NumberText::Kind::percent).number();
}

std::optional<QString> TaxForm::rateError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
    if (!rate(text))
        return QStringLiteral("0-100");
    return std::nullopt;
}

QString TaxForm::cardRateText(double rate)
{
    // Rounding comes after the test: 99.96 is not whole and reads "100.0".
    return QString::number(rate, 'f', whole(rate) ? 0 : 1);
}

QString TaxForm::bannerRateText(double rate)
{
    return QString::number(rate, 'f', whole(rate) ? 0 : 2);
}

QString TaxForm::fieldRateText(double rate)
{
    return QString::number(rate, 'f', 2);
}

} // namespace velmora
