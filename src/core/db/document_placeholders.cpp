#include "core/db/document_placeholders.h"

#include "core/platform/uuid.h"

namespace velmora {

QString draftDocumentNumber(QStringView prefix)
{
    return prefix.toString() + QStringLiteral("-DRAFT-") + newUuidV4().left(8).toUpper();
}

} // namespace velmora
