/*
 * Builds the placeholder list in one allocation; a count of 0 gives empty text.
 */
#include "core/db/sql_marks.h"

namespace velmora {

QString sqlMarks(qsizetype count)
{
    QString text;
    text.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

} // namespace velmora
