#include "core/db/tree_table_reads.h"

#include "core/db/repository_sources.h"

namespace velmora {

QCoro::Task<std::vector<QString>> descendantIdsIn(QueryExecutor executor, const QString &table, QString id)
{
    // UNION drops rows already reached, so a loop already in the table still ends the walk.
    return selectTexts(executor,
                       QStringLiteral("WITH RECURSIVE below(id) AS (SELECT id FROM %1 WHERE parent_id = ? "
                                      "UNION SELECT t.id FROM %1 t JOIN below b ON t.parent_id = b.id) SELECT id FROM below")
                           .arg(table),
                       {std::move(id)}, QStringLiteral("id"));
}

} // namespace velmora
