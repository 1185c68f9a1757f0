#pragma once

#include <QString>

namespace velmora {

// A decimal written with fixed places, without the zeros that end its fraction nor the point when
// no digit is left after it: "12.50" reads "12.5", "3.000" reads "3". A text without a point is
// kept as it is.
inline QString withoutTrailingZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace velmora
