#include "core/utils/formatters.h"


#include <cmath>

namespace velmora {

namespace {

QString groupThousands(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString Formatters::amount(double value, const AmountOptions &options)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    const int decimals = std::max(0, options.decimals);
    const double magnitude = std::fabs(value);
    QString digits; // every digit of the rounded magnitude, without the decimal point
    bool nonZero = true;
    if (std::isinf(magnitude)) {
        digits = QStringLiteral("∞");
    } else {
        // Rounded half away from zero on the scaled value, as a cashier reads 0.125 as 0.13.
        const double scaled = std::round(magnitude * std::pow(10.0, decimals));
        nonZero = scaled != 0;
        if (scaled < 9.0e15)
            digits = QString::number(static_cast<qint64>(scaled)).rightJustified(decimals + 1, QLatin1Char('0'));
        else
            digits = QString::number(magnitude, 'f', decimals).remove(QLatin1Char('.'));
    }
    const bool infinite = std::isinf(magnitude);
    const QString whole = infinite ? digits : digits.left(digits.size() - decimals);
    const QString fraction = infinite ? QString() : digits.right(decimals);

    QString out;
    // Only a value that shows as non-zero carries a sign: -0.001 reads "0.00", not "-0.00".
    if (value < 0 && nonZero)
        out += QLatin1Char('-');
    out += options.symbol;
    out += infinite ? whole : groupThousands(whole);
    if (decimals > 0 && !infinite)
        out += QLatin1Char('.') + fraction;
    return out;
}

QString Formatters::date(const QDateTime &value)
{
    // The format-string overload writes with the C locale: Western digits whatever the language.
    return value.toString(QStringLiteral("yyyy/MM/dd"));
}

QString Formatters::dateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString Formatters::compactAmount(const QString &prefix, double value)
{
    if (std::isnan(value))
        return prefix + QStringLiteral("NaN");
    auto fixed = [](double x, int decimals) -> QString {
        if (std::isinf(x))
            return x < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
        return QString::number(x, 'f', decimals);
    };
    const double a = std::fabs(value);
    if (a >= 1'000'000)
        return prefix + fixed(value / 1'000'000, 1) + QLatin1Char('M');
    if (a >= 1'000)
        return prefix + fixed(value / 1'000, 1) + QLatin1Char('K');
    return prefix + fixed(value, 0);
}

} // namespace velmora
