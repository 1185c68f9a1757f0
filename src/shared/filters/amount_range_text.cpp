/*
 * Chooses the text by which bounds are set: with plain digits and "–" as joint, "10–50" for both,
 * "≥ 10" or "≤ 50" for one.
 */
#include "shared/filters/amount_range_text.h"

namespace velmora {

QString amountRangeText(const AmountRange &range, const std::function<QString(double)> &number, const QString &joint,
                        const QString &unbounded)
{
    if (range.min && range.max)
        return number(*range.min) + joint + number(*range.max);
    if (range.min)
        return QStringLiteral("≥ ") + number(*range.min);
    if (range.max)
        return QStringLiteral("≤ ") + number(*range.max);
    return unbounded;
}

} // namespace velmora
