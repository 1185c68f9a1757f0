#pragma once

// What a repository reads afresh at every call rather than once when it is built: signing out
// closes the database and the outbound queue, and a tenant change replaces them. One that is gone
// is refused in the words of the repository that asked, before anything is written.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/query_row.h"
#include "core/platform/uuid.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

class SyncQueueDao;

class RepositorySources {
public:
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using QueueReader = std::function<std::shared_ptr<SyncQueueDao>()>;

    // The owner names the repository in the refusals ("BrandRepository: the database is closed").
    RepositorySources(QString owner, DatabaseReader database, QueueReader queue = {});

    std::shared_ptr<AppDatabase> db() const;
    // The database when it is open, else null: for work that is simply skipped without one.
    std::shared_ptr<AppDatabase> openDb() const { return _database ? _database() : nullptr; }
    std::shared_ptr<SyncQueueDao> queue() const;
    bool hasQueue() const { return bool(_queue); }

    // Runs body(tx, queue, args...) as the transaction named `transaction`: a write and the queue
    // entries that describe it land together or not at all. The database is refused before the
    // queue, and both before the body runs.
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, Transaction &, std::shared_ptr<SyncQueueDao> &, Args &...>
    auto write(const char *transaction, Fn body, Args... args) const
        -> QCoro::Task<typename std::invoke_result_t<Fn &, Transaction &, std::shared_ptr<SyncQueueDao> &, Args &...>::value_type>
    {
        std::shared_ptr<AppDatabase> database = db();
        std::shared_ptr<SyncQueueDao> outbound = queue();
        auto written = database->transaction(transaction, std::move(body), std::move(outbound), std::move(args)...);
        co_return co_await written;
    }

    // Runs read(database, args...) on the open database, which it keeps open until the read ends:
    // a read of a row or of its lines that needs no transaction.
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, AppDatabase &, Args &...>
    auto read(Fn fn, Args... args) const
        -> QCoro::Task<typename std::invoke_result_t<Fn &, AppDatabase &, Args &...>::value_type>
    {
        std::shared_ptr<AppDatabase> database = db();
        auto reading = std::invoke(fn, *database, std::move(args)...);
        co_return co_await reading;
    }

    // write() for a new record: the body is handed a fresh local id after the queue, and the
    // write yields that id.
    template <typename Fn, typename... Args> QCoro::Task<QString> writeNew(const char *transaction, Fn body, Args... args) const
    {
        const QString id = newUuidV4();
        auto written = write(transaction, std::move(body), id, std::move(args)...);
        co_await written;
        co_return id;
    }

private:
    QString _owner;
    DatabaseReader _database;
    QueueReader _queue;
};

// Writes `change` to the row of `table` whose id is `id`; yields the rows changed.
template <typename Table, typename Companion>
QCoro::Task<int> writeById(QueryExecutor executor, const Table &table, QString id, Companion change)
{
    auto update = executor.update(table);
    update.where(table.id.equals(id));
    auto written = update.write(change);
    co_return co_await written;
}

// The row of `table` whose id is `id`, if there is one.
template <typename Table>
QCoro::Task<std::optional<typename Table::Row>> rowWithId(QueryExecutor executor, const Table &table, QString id)
{
    auto query = executor.select(table);
    query.where(table.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

// The row of `table` whose id is `id`, delivered now and after every change of the table; none
// while there is no such row.
template <typename Table>
[[nodiscard]] WatchSubscription watchRowWithId(const QueryExecutor &executor, const Table &table, QString id,
                                               std::function<void(std::optional<typename Table::Row>)> onRow,
                                               WatchErrorHandler onError = {})
{
    using Row = typename Table::Row;
    auto query = executor.select(table);
    query.where(table.id.equals(id)).limit(1);
    return query.watch(
        [onRow = std::move(onRow)](std::vector<Row> rows) {
            onRow(rows.empty() ? std::nullopt : std::optional<Row>(std::move(rows.front())));
        },
        std::move(onError));
}

// Every row of `table` whose `column` holds `value` (a document's lines by their document), in
// the table's order.
template <typename Table, typename Column, typename Value>
QCoro::Task<std::vector<typename Table::Row>> rowsWhere(QueryExecutor executor, const Table &table, const Column &column, Value value)
{
    auto query = executor.select(table);
    query.where(column.equals(value));
    auto rows = query.get();
    co_return co_await rows;
}

// One text column of every row a custom select gives, in its order.
QCoro::Task<std::vector<QString>> selectTexts(QueryExecutor executor, QString sql, SqlArgs args, QString column);

// Every row a custom select gives, each read by `read`, in its order.
template <typename Read, typename Value = std::invoke_result_t<Read &, const QueryRow &>>
QCoro::Task<std::vector<Value>> selectEach(QueryExecutor executor, QString sql, SqlArgs args, Read read)
{
    auto query = executor.customSelect(std::move(sql), std::move(args));
    auto reading = query.get();
    const std::vector<QueryRow> rows = co_await reading;
    std::vector<Value> values;
    values.reserve(rows.size());
    for (const QueryRow &row : rows)
        values.push_back(read(row));
    co_return values;
}

// Every row a custom select gives, each read by Record::fromRow, in its order.
template <typename Record> QCoro::Task<std::vector<Record>> selectRecords(QueryExecutor executor, QString sql, SqlArgs args = {})
{
    return selectEach(std::move(executor), std::move(sql), std::move(args), [](const QueryRow &row) { return Record::fromRow(row); });
}

// The first row a custom select gives, read by Record::fromRow; none without one.
template <typename Record> QCoro::Task<std::optional<Record>> selectRecord(QueryExecutor executor, QString sql, SqlArgs args = {})
{
    auto query = executor.customSelect(std::move(sql), std::move(args));
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    co_return Record::fromRow(*row);
}

} // namespace velmora
