#include "core/db/row_support.h"

#include <cmath>

namespace velmora {

QString dbText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(v);
    if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        QString text = QString::number(v, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        if (std::signbit(v) && !text.startsWith(QLatin1Char('-'))) // Qt drops the sign of -0.0
            text.prepend(QLatin1Char('-'));
        return text;
    }
    // Qt writes at least two exponent digits (1e-07); the exponent reads better without padding.
    QString text = QString::number(v, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    qsizetype digits = e + 2; // past the exponent's sign
    while (digits < text.size() - 1 && text.at(digits) == QLatin1Char('0'))
        text.remove(digits, 1);
    return text;
}

QString dbText(const QDateTime &v)
{
    if (!v.isValid())
        return QStringLiteral("null");
    QString text = v.toString(u"yyyy-MM-dd HH:mm:ss.zzz");
    if (v.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

} // namespace velmora
