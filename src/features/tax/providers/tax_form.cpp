#include "features/tax/providers/tax_form.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

bool whole(double rate)
{
    return std::isfinite(rate) && std::floor(rate) == rate;
}

} // namespace

std::optional<double> TaxForm::rate(const QString &text)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    // NaN fails both comparisons, so "nan" is refused as well.
    if (!ok || !(value >= 0 && value <= 100))
        return std::nullopt;
    return value;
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
