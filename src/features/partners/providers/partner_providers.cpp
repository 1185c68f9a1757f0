#include "features/partners/providers/partner_providers.h"

#include <QLocale>

namespace velmora {

bool partnerSharesOff(double totalPercentage)
{
    // The very text the summary shows, so the flag and the figure can never disagree.
    return QString::number(totalPercentage, 'f', 1) != QLatin1String("100.0");
}

QString partnerShareText(double share)
{
    return QString::number(share, 'f', QLocale::FloatingPointShortest);
}

} // namespace velmora
