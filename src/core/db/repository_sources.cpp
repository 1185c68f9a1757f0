/*
 * Fetches the database and queue through the stored readers at each call, and throws
 * DatabaseException naming the owner when one is missing. Text selects go through selectEach.
 */
#include "core/db/repository_sources.h"

#include "core/db/database_error.h"

namespace velmora {

RepositorySources::RepositorySources(QString owner, DatabaseReader database, QueueReader queue)
    : _owner(std::move(owner))
    , _database(std::move(database))
    , _queue(std::move(queue))
{
}

std::shared_ptr<AppDatabase> RepositorySources::db() const
{
    // Calling an empty std::function would throw bad_function_call, so an unset reader counts as a
    // closed database.
    std::shared_ptr<AppDatabase> database = _database ? _database() : nullptr;
    if (!database)
        throw DatabaseException(_owner + QStringLiteral(": the database is closed"));
    return database;
}

std::shared_ptr<SyncQueueDao> RepositorySources::queue() const
{
    // A reader may be set yet return null, so hasQueue() being true does not rule out this
    // refusal.
    std::shared_ptr<SyncQueueDao> queue = _queue ? _queue() : nullptr;
    if (!queue)
        throw DatabaseException(_owner + QStringLiteral(": the outbound queue is gone"));
    return queue;
}

QCoro::Task<std::vector<QString>> selectTexts(QueryExecutor executor, QString sql, SqlArgs args, QString column)
{
    // The lambda owns the column name, which must outlast this call while the query is awaited.
    return selectEach(std::move(executor), std::move(sql), std::move(args),
                      [column = std::move(column)](const QueryRow &row) { return row.read<QString>(column); });
}

} // namespace velmora
