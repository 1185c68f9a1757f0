#include "core/utils/formatters.h"

#include "core/utils/money.h"

#include <QLocale>

#include <algorithm>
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

namespace {
int gAmountDecimals = 2;
} // namespace

int Formatters::amountDecimals()
{
    return gAmountDecimals;
}

void Formatters::setAmountDecimals(int decimals)
{
    gAmountDecimals = std::clamp(decimals, 0, Money::kMaxScale);
}

QString Formatters::amount(double value, const AmountOptions &options)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    const int decimals = std::max(0, options.decimals.value_or(gAmountDecimals));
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

QString Formatters::amount(Money value, const QString &symbol)
{
    const QString digits = value.abs().toString(); // "1234.500"
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString out;
    if (value.isNegative())
        out += QLatin1Char('-');
    out += symbol;
    out += groupThousands(point < 0 ? digits : digits.left(point));
    if (point >= 0)
        out += digits.mid(point);
    return out;
}

QString Formatters::number(double value, const NumberOptions &options)
{
    const int minDecimals = std::max(0, options.minDecimals);
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    // 15 significant digits hold every decimal of up to 15 digits exactly and drop the residue of
    // binary arithmetic (0.1 + 0.2 is 0.3); 'f' after that keeps a large or tiny one out of the
    // exponent form.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    QString text = QString::number(rounded, 'f', QLocale::FloatingPointShortest);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
    if (decimals < minDecimals) {
        if (point < 0)
            text += QLatin1Char('.');
        text += QString(minDecimals - decimals, QLatin1Char('0'));
    }
    if (!options.grouped)
        return text;
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString unsignedText = negative ? text.mid(1) : text;
    const qsizetype at = unsignedText.indexOf(QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + groupThousands(at < 0 ? unsignedText : unsignedText.left(at))
           + (at < 0 ? QString() : unsignedText.mid(at));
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
