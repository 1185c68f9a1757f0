/*
 * Builds placeholder numbers from random UUID characters, so neither function reads a counter or
 * remembers what it issued before.
 */
#include "core/db/document_placeholders.h"

#include "core/platform/uuid.h"

namespace velmora {

QString draftDocumentNumber(QStringView prefix)
{
    return prefix.toString() + QStringLiteral("-DRAFT-") + newUuidV4().left(8).toUpper();
}

QString openingInventoryPlaceholder(int year)
{
    return QStringLiteral("OI-") + QString::number(year) + QLatin1Char('-') + newUuidV4().left(6).toUpper();
}

} // namespace velmora
