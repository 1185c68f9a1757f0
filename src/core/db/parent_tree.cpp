/*
 * Answers questions about parent_id trees in SQL: a recursive query gathers the ids below a row, a
 * count looks one level down, and the loop check searches those ids for the proposed parent.
 */
#include "core/db/parent_tree.h"

#include "core/db/repository_sources.h"

#include <algorithm>

namespace velmora {

// The walk starts from the row's children, so `id` itself is in the result only when a loop leads
// back to it.
QCoro::Task<std::vector<QString>> descendantIdsIn(QueryExecutor executor, QString table, QString id)
{
    // UNION drops rows already reached, so a loop already in the table still ends the walk.
    auto walking = selectTexts(executor,
                               QStringLiteral("WITH RECURSIVE below(id) AS (SELECT id FROM ") + table
                                   + QStringLiteral(" WHERE parent_id = ? UNION SELECT t.id FROM ") + table
                                   + QStringLiteral(" t JOIN below b ON t.parent_id = b.id) SELECT id FROM below"),
                               {id}, QStringLiteral("id"));
    co_return co_await walking;
}

QCoro::Task<int> countActiveChildren(QueryExecutor executor, QString table, QString parentId)
{
    auto select = executor.customSelect(QStringLiteral("SELECT COUNT(id) AS n FROM ") + table
                                            + QStringLiteral(" WHERE active = ? AND parent_id = ?"),
                                        {true, parentId});
    // COUNT without GROUP BY gives one row even when nothing matches, so no children reads as 0.
    auto read = select.getSingle();
    const QueryRow row = co_await read;
    co_return int(row.read<qint64>(u"n"));
}

QCoro::Task<bool> closesLoop(QueryExecutor executor, QString table, QString id, QString parentId)
{
    // The walk below normally leaves out `id` itself, so this case needs its own test.
    if (parentId == id)
        co_return true;
    auto walking = descendantIdsIn(executor, std::move(table), std::move(id));
    const std::vector<QString> below = co_await walking;
    // With A over B over C, moving A under C finds C in {B, C}: true.
    co_return std::find(below.begin(), below.end(), parentId) != below.end();
}

} // namespace velmora
