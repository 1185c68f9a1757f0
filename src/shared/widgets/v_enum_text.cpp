/*
 * Splits the comma-separated names and joins the trimmed entry at the index to the type name.
 */
#include "shared/widgets/v_enum_text.h"

#include <QStringList>

namespace velmora::kit {

QString enumText(const char *type, const char *names, int index)
{
    const QStringList all = QString::fromLatin1(names).split(QLatin1Char(','));
    // An index outside the list falls back to its number: 7 among four names gives "Type.7".
    const QString name = index >= 0 && index < all.size() ? all.at(index).trimmed() : QString::number(index);
    return QString::fromLatin1(type) + QLatin1Char('.') + name;
}

} // namespace velmora::kit
