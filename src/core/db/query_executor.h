#pragma once

// The operations of the typed relational layer. A QueryExecutor is a cheap, copyable handle:
// the database object is one (outside any transaction), and so is the Transaction handed to a
// transaction's body (whose statements run inside it).
//
// The executor is always passed in: a data-access function that writes (or reads what a caller's
// transaction may have written) takes the QueryExecutor it runs on as its first parameter, by
// value, and issues every statement through it; it never reaches for the database object itself.
// The caller hands it the open Transaction inside a transaction's body and the database object
// elsewhere, so one function serves both:
//
//     QCoro::Task<void> markSynced(QueryExecutor on, ProductsTable &products, QString id);
//
//     auto placed = db->transaction("OrderService.placeOrder", &placeOrder, db, order);
//     // inside placeOrder(Transaction tx, ...): auto marked = markSynced(tx, db->products(), id);
//
// A statement issued through the database object inside a transaction's body would wait for the
// transaction, which waits for it: the connection reports such a wait, naming the transaction's
// owner, and fails it in debug builds (TransactionDeadlockException, see connection.h).
//
// Every operation returns a QCoro::Task that completes on the caller's thread once the database
// thread has run the statement. With GCC 12, build statements and values in named locals and
// co_await the task of a named statement:
//
//     auto query = db->select(products);
//     query.where(products.active.equals(true)).orderBy({products.name.asc()});
//     auto rows = co_await query.get();
//
// never co_await an expression that makes temporaries with destructors (GCC destroys them twice).
//
// Each statement awaited that way is a round trip between the two threads. Work that reads what it
// needs to decide what to write runs as one database job instead: its body is a coroutine of the
// same shape as a transaction's, handed an executor whose statements run at once on the database
// thread, so the caller's thread waits once for the whole body:
//
//     auto placed = db->transactionJob("OrderService.placeOrder", &storeSale, sale);
//
// The body issues every statement through the executor it is handed and awaits nothing else: a
// request, a timer or a statement of the database object fails the job (it cannot complete while
// the database thread runs it). It runs on the database thread, so it uses the values handed to
// it, descriptors of tableOf<>() and thread-safe helpers, never the providers or objects of the UI
// thread; what must run there it hands to runOnCallerThread(). Watchers hear of its changes once
// the job has ended (once its transaction has committed). Any function that takes a QueryExecutor
// or a Transaction serves inside a job as it does outside one.

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/expression.h"
#include "core/db/query_row.h"
#include "core/db/sqlite_session.h"
#include "core/db/table_schema.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace velmora {

class Transaction;

// What an upsert did with one row.
struct UpsertOutcome {
    bool inserted = false; // false: an existing row was updated
    SqlValue localId;      // the id of the row written (text, or an integer for an auto-increment id)

    QString localIdText() const { return localId.isText() ? localId.text() : QString::number(localId.integer()); }
};

struct UpsertOptions {
    // The column that finds the stored row to update; server_id when not given. The id serves for
    // rows whose local row the caller has found itself.
    std::optional<ColumnRef> matchOn;
    // Columns written when the row is inserted and left as stored when it is updated (created_at,
    // say). The id always is.
    std::vector<ColumnRef> insertOnly;
};

// A partial row of an upsert with values for columns that only the SQL text adds.
template <typename Companion> struct UpsertRow {
    Companion row;
    SqlOnlyValues sqlOnly;
};

namespace detail {

struct TransactionState {
    quint64 token = 0;
    int depth = 0;          // 0 for a transaction, 1 and up for one nested in it (a savepoint)
    bool ended = false;
    std::shared_ptr<TransactionState> outer; // the enclosing transaction of a nested one
    TableSet pendingUpdates;                 // kept on the outermost until it commits

    TransactionState &outermost() { return outer ? outer->outermost() : *this; }
};

struct ExecutorHandle {
    std::shared_ptr<DatabaseConnection> connection;
    std::shared_ptr<TransactionState> tx;
    // Set inside a database job: the statements run in it, on the database thread (see job()).
    std::shared_ptr<InlineWork> work;
};

} // namespace detail

// Keeps a watched query running; destroying (or closing) it stops the query.
class WatchSubscription {
public:
    WatchSubscription() = default;
    explicit WatchSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    WatchSubscription(WatchSubscription &&other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    WatchSubscription &operator=(WatchSubscription &&other) noexcept
    {
        if (this != &other) {
            close();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    WatchSubscription(const WatchSubscription &) = delete;
    WatchSubscription &operator=(const WatchSubscription &) = delete;
    ~WatchSubscription() { close(); }

    void close()
    {
        if (auto c = std::exchange(_cancel, {}))
            c();
    }
    bool active() const { return bool(_cancel); }
    // Keeps the query running for as long as owner lives.
    void bindTo(QObject *owner);

private:
    std::function<void()> _cancel;
};

using WatchErrorHandler = std::function<void(std::exception_ptr)>;

namespace detail {

QCoro::Task<std::vector<QueryRow>> runQuery(ExecutorHandle h, QString sql, SqlArgs args);
// The job of a read through the handle; when the handle's transaction has ended, a job refused
// with that failure (the task that runs it fails with it).
JobOptions queryJob(const ExecutorHandle &h, const QString &sql);
QCoro::Task<int> runUpdate(ExecutorHandle h, QString sql, SqlArgs args, TableSet updates, bool onlyWhenChanged);
QCoro::Task<void> runStatement(ExecutorHandle h, QString sql, SqlArgs args);
QCoro::Task<qint64> insertRow(ExecutorHandle h, ColumnMap columns, VerificationResult check, QString rowText);
QCoro::Task<void> insertRows(ExecutorHandle h, std::vector<ColumnMap> rows);
// The rows an integrity check refused are empty, with their error already in `outcomes`.
QCoro::Task<std::vector<std::exception_ptr>> insertEachRow(ExecutorHandle h, std::vector<std::optional<ColumnMap>> rows,
                                                           std::vector<std::exception_ptr> outcomes);
QCoro::Task<int> updateRows(ExecutorHandle h, ColumnMap columns, VerificationResult check, QString rowText,
                            SqlExpression where);
struct UpsertPlan {
    int matchIndex = -1;   // the typed column that finds the stored row
    quint64 keepMask = 0;  // the typed columns an update leaves as stored
};
// The options checked against the table; throws when they name another table's column or the
// table has no server_id to match on.
UpsertPlan upsertPlan(const TableSchema &table, const UpsertOptions &options);
// The insert integrity check, and a present, non-NULL value in the match column.
VerificationResult checkUpsertRow(const ColumnMap &columns, const UpsertPlan &plan);
QCoro::Task<std::vector<UpsertOutcome>> upsertRows(ExecutorHandle h, std::vector<ColumnMap> rows, UpsertPlan plan);
QCoro::Task<Transaction> beginTransaction(ExecutorHandle h, QString owner);
QCoro::Task<void> commitTransaction(ExecutorHandle tx);
QCoro::Task<void> rollbackTransaction(ExecutorHandle tx);
void notifyUpdates(const ExecutorHandle &h, const TableSet &tables);
WatchSubscription watchRows(ExecutorHandle h, QString sql, SqlArgs args, TableSet tables,
                            std::function<void(std::vector<QueryRow>)> onRows, WatchErrorHandler onError);
// A watched query whose rows are turned into their delivered form by read, on the database thread;
// onValue gets what read made, on the caller's thread.
using WatchRead = std::function<std::any(SqliteSession &, const QString &sql, const SqlArgs &args)>;
WatchSubscription watchRead(ExecutorHandle h, QString sql, SqlArgs args, TableSet tables, WatchRead read,
                            std::function<void(std::any)> onValue, WatchErrorHandler onError);
[[noreturn]] void throwRowCount(size_t count, bool allowNone);
QCoro::Task<void> failedTask(std::exception_ptr error);
QCoro::Task<qint64> failedInsert(std::exception_ptr error);
QCoro::Task<int> failedCount(std::exception_ptr error);
QCoro::Task<std::vector<UpsertOutcome>> failedUpserts(std::exception_ptr error);

QString orderClause(const std::vector<OrderingTerm> &terms, SqlArgs &args);
QString limitClause(std::optional<int> limit, int offset);

// Each row is built straight into its type as it is stepped, on the database thread: no result of
// raw rows is kept, and the caller's thread gets the typed rows moved to it.
template <typename Row>
std::vector<Row> readRows(SqliteSession &session, const QString &sql, const SqlArgs &args,
                          Row (*mapRow)(const QueryRow &, QStringView))
{
    std::vector<Row> rows;
    session.queryEach(sql, args, [&rows, mapRow](const QueryRow &r) { rows.push_back(mapRow(r, {})); });
    return rows;
}

template <typename Row> struct RowsJob final : ResultJob<std::vector<Row>> {
    RowsJob(QString text, SqlArgs values, Row (*map)(const QueryRow &, QStringView))
        : sql(std::move(text)), args(std::move(values)), mapRow(map)
    {
    }
    void run(SqliteSession &session) override { this->value.emplace(readRows<Row>(session, sql, args, mapRow)); }

    QString sql;
    SqlArgs args;
    Row (*mapRow)(const QueryRow &, QStringView);
};

template <typename Row>
QCoro::Task<std::vector<Row>> selectRows(ExecutorHandle h, QString sql, SqlArgs args,
                                         Row (*mapRow)(const QueryRow &, QStringView))
{
    JobOptions options = queryJob(h, sql);
    return awaitJob<std::vector<Row>>(h.connection, std::move(options),
                                      std::make_shared<RowsJob<Row>>(std::move(sql), std::move(args), mapRow));
}

template <typename Row> QCoro::Task<std::optional<Row>> singleOf(QCoro::Task<std::vector<Row>> rows, bool allowNone)
{
    auto all = co_await rows;
    if (all.size() > 1 || (all.empty() && !allowNone))
        throwRowCount(all.size(), allowNone);
    if (all.empty())
        co_return std::nullopt;
    co_return std::move(all.front());
}

template <typename Row> QCoro::Task<Row> unwrapSingle(QCoro::Task<std::optional<Row>> row)
{
    auto value = co_await row;
    co_return std::move(*value);
}

} // namespace detail

// One row of a join or of a select of expressions.
class TypedResult {
public:
    TypedResult() = default;
    TypedResult(QueryRow row, std::shared_ptr<const QHash<QString, QString>> aliases)
        : _row(std::move(row)), _aliases(std::move(aliases))
    {
    }

    // The row of a table that took part in the select (its columns come prefixed with its name).
    template <typename Table> typename Table::Row readTable(const Table &table) const
    {
        return Table::mapRow(_row, table.tableName());
    }
    // Nothing when a left outer join found no row of that table.
    template <typename Table> std::optional<typename Table::Row> readTableOrNull(const Table &table) const
    {
        const QString prefix = table.tableName();
        if (RowReader(_row, table.schema(), prefix).allNull())
            return std::nullopt;
        return Table::mapRow(_row, prefix);
    }
    // The value of an added column (or of a column of a joined table).
    template <typename T> std::optional<T> read(const TypedExpression<T> &expression) const
    {
        if (!_aliases || !_aliases->contains(expression.sql()))
            throw RowReadException(QStringLiteral("The select has no column ") + expression.sql());
        return _row.readNullable<T>(_aliases->value(expression.sql()));
    }
    const QueryRow &rawData() const { return _row; }

private:
    QueryRow _row;
    std::shared_ptr<const QHash<QString, QString>> _aliases;
};

class QueryExecutor;

struct Join {
    enum class Kind { Inner, LeftOuter, Cross };
    Kind kind = Kind::Inner;
    const TableSchema *table = nullptr;
    SqlExpression on;
    bool useColumns = true;
};

template <typename Table> Join innerJoin(const Table &table, SqlExpression on, bool useColumns = true)
{
    return {Join::Kind::Inner, &table.schema(), std::move(on), useColumns};
}
template <typename Table> Join leftOuterJoin(const Table &table, SqlExpression on, bool useColumns = true)
{
    return {Join::Kind::LeftOuter, &table.schema(), std::move(on), useColumns};
}
template <typename Table> Join crossJoin(const Table &table, bool useColumns = true)
{
    return {Join::Kind::Cross, &table.schema(), {}, useColumns};
}

// A select over one table and any joined ones, reading whole rows of the tables that take part and
// any added expressions (`selectOnly` starts with no table columns, for counts and sums).
class JoinedSelectStatement {
public:
    JoinedSelectStatement(detail::ExecutorHandle handle, const TableSchema &table, bool useColumns);

    JoinedSelectStatement &join(std::vector<Join> joins);
    JoinedSelectStatement &addColumns(std::vector<SqlExpression> columns);
    JoinedSelectStatement &where(const SqlExpression &condition);
    JoinedSelectStatement &groupBy(std::vector<SqlExpression> terms, SqlExpression having = {});
    JoinedSelectStatement &orderBy(std::vector<OrderingTerm> terms);
    JoinedSelectStatement &limit(int count, int offset = 0);

    QCoro::Task<std::vector<TypedResult>> get() const;
    QCoro::Task<TypedResult> getSingle() const;
    QCoro::Task<std::optional<TypedResult>> getSingleOrNull() const;
    // Delivers the result now and again whenever one of the tables taking part changes.
    [[nodiscard]] WatchSubscription watch(std::function<void(std::vector<TypedResult>)> onData,
                                          WatchErrorHandler onError = {}) const;

    QString sql() const;
    SqlArgs args() const;

private:
    struct Part {
        const TableSchema *table;
        Join::Kind kind;
        SqlExpression on;
        bool useColumns;
    };
    std::shared_ptr<const QHash<QString, QString>> aliases() const;
    TableSet tables() const;

    detail::ExecutorHandle _handle;
    std::vector<Part> _parts;
    std::vector<SqlExpression> _added;
    SqlExpression _where;
    std::vector<SqlExpression> _groupBy;
    SqlExpression _having;
    std::vector<OrderingTerm> _orderBy;
    std::optional<int> _limit;
    int _offset = 0;
};

// What a select of whole rows of one table says, whatever the table's row type: its text and
// values are made once, in query_executor.cpp.
class TableSelect {
public:
    // Turns the select into a join; read each row's tables with TypedResult::readTable.
    JoinedSelectStatement join(std::vector<Join> joins) const;

    QString sql() const;
    SqlArgs args() const;

protected:
    TableSelect(detail::ExecutorHandle handle, const TableSchema &table) : _handle(std::move(handle)), _table(&table) {}

    detail::ExecutorHandle _handle;
    const TableSchema *_table;
    SqlExpression _where;
    std::vector<OrderingTerm> _orderBy;
    std::optional<int> _limit;
    int _offset = 0;
};

// A select of whole rows of one table.
template <typename Table> class SelectStatement : public TableSelect {
public:
    using Row = typename Table::Row;

    SelectStatement(detail::ExecutorHandle handle, const TableSchema &table) : TableSelect(std::move(handle), table) {}

    // Called more than once, the conditions are joined by AND.
    SelectStatement &where(const SqlExpression &condition)
    {
        _where = _where && condition;
        return *this;
    }
    SelectStatement &orderBy(std::vector<OrderingTerm> terms)
    {
        _orderBy = std::move(terms);
        return *this;
    }
    SelectStatement &limit(int count, int offset = 0)
    {
        _limit = count;
        _offset = offset;
        return *this;
    }

    QCoro::Task<std::vector<Row>> get() const { return detail::selectRows<Row>(_handle, sql(), args(), &Table::mapRow); }
    // Exactly one row, else it throws.
    QCoro::Task<Row> getSingle() const { return detail::unwrapSingle<Row>(detail::singleOf<Row>(get(), false)); }
    // The one row or nothing; more than one row throws.
    QCoro::Task<std::optional<Row>> getSingleOrNull() const { return detail::singleOf<Row>(get(), true); }

    // Delivers the rows now and again after every change of the table.
    [[nodiscard]] WatchSubscription watch(std::function<void(std::vector<Row>)> onData, WatchErrorHandler onError = {}) const
    {
        auto read = [](SqliteSession &s, const QString &sql, const SqlArgs &args) -> std::any {
            return detail::readRows<Row>(s, sql, args, &Table::mapRow);
        };
        auto deliver = [onData = std::move(onData)](std::any rows) {
            onData(std::any_cast<std::vector<Row>>(std::move(rows)));
        };
        return detail::watchRead(_handle, sql(), args(), TableSet{*_table}, std::move(read), std::move(deliver),
                                 std::move(onError));
    }
};

template <typename Table> class InsertStatement {
public:
    using Companion = typename Table::Companion;

    InsertStatement(detail::ExecutorHandle handle, const TableSchema &table) : _handle(std::move(handle)), _table(&table) {}

    // Runs the integrity check, then inserts the present columns; absent ones take their SQL
    // default. Yields the new row's rowid (the id of an auto-increment table). sqlOnly sets
    // columns that only the SQL text adds (`{products.idempotencyKey.set(key)}`).
    QCoro::Task<qint64> insert(const Companion &row, const SqlOnlyValues &sqlOnly = {}) const
    {
        ColumnMap columns = row.toColumns();
        try {
            addSqlOnlyValues(columns, sqlOnly);
        } catch (...) {
            return detail::failedInsert(std::current_exception());
        }
        VerificationResult check = _table->validateIntegrity(columns, true);
        QString text = check.isValid() ? QString() : row.toString();
        return detail::insertRow(_handle, std::move(columns), std::move(check), std::move(text));
    }

    // Inserts every row in one go on the database thread, all or none: the integrity check of
    // every row runs before any SQL, and a failing statement undoes the rows before it.
    QCoro::Task<void> insertAll(const std::vector<Companion> &rows) const
    {
        std::vector<ColumnMap> maps;
        maps.reserve(rows.size());
        for (const auto &row : rows) {
            ColumnMap columns = row.toColumns();
            VerificationResult check = _table->validateIntegrity(columns, true);
            if (!check.isValid())
                return detail::failedTask(std::make_exception_ptr(InvalidDataException(row.toString(), std::move(check))));
            maps.push_back(std::move(columns));
        }
        return detail::insertRows(_handle, std::move(maps));
    }

    // Inserts the rows in one job on the database thread, each by itself: a row the database
    // refuses (see isConstraintRefusal) leaves nothing of itself and the rows after it are still
    // inserted, as is a row that fails the integrity check, refused before any SQL. Yields per row,
    // in order, what stopped it (none: inserted). Any other failure (a full disk) ends the job:
    // that row and every row after it carry the error, and the rows before it stay inserted.
    QCoro::Task<std::vector<std::exception_ptr>> insertEach(const std::vector<Companion> &rows) const
    {
        std::vector<std::optional<ColumnMap>> maps;
        std::vector<std::exception_ptr> outcomes(rows.size());
        maps.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            ColumnMap columns = rows[i].toColumns();
            VerificationResult check = _table->validateIntegrity(columns, true);
            if (check.isValid()) {
                maps.emplace_back(std::move(columns));
            } else {
                outcomes[i] = std::make_exception_ptr(InvalidDataException(rows[i].toString(), std::move(check)));
                maps.emplace_back(std::nullopt);
            }
        }
        return detail::insertEachRow(_handle, std::move(maps), std::move(outcomes));
    }

    // Inserts or updates every row in one job on the database thread: a row whose match column
    // (server_id unless the options name another) equals that of a stored row updates that row,
    // keeping its id and the options' insert-only columns; any other row is inserted. All or none,
    // like insertAll, and every row must pass the insert integrity check and carry a value in the
    // match column before any SQL runs (a row may turn out to be new). Yields per row, in order,
    // whether it was inserted and the local id it ended with; a later row with the match value of
    // an earlier one updates the row the earlier one wrote.
    QCoro::Task<std::vector<UpsertOutcome>> upsertAll(const std::vector<UpsertRow<Companion>> &rows,
                                                      UpsertOptions options = {}) const
    {
        return upsert(rows, [](const UpsertRow<Companion> &r) -> const Companion & { return r.row; },
                      [](const UpsertRow<Companion> &r) -> const SqlOnlyValues * { return &r.sqlOnly; }, options);
    }
    QCoro::Task<std::vector<UpsertOutcome>> upsertAll(const std::vector<Companion> &rows, UpsertOptions options = {}) const
    {
        return upsert(rows, [](const Companion &r) -> const Companion & { return r; },
                      [](const Companion &) -> const SqlOnlyValues * { return nullptr; }, options);
    }

private:
    template <typename Rows, typename RowOf, typename SqlOnlyOf>
    QCoro::Task<std::vector<UpsertOutcome>> upsert(const Rows &rows, RowOf rowOf, SqlOnlyOf sqlOnlyOf,
                                                   const UpsertOptions &options) const
    {
        std::vector<ColumnMap> maps;
        detail::UpsertPlan plan;
        try {
            plan = detail::upsertPlan(*_table, options);
            maps.reserve(rows.size());
            for (const auto &r : rows) {
                const Companion &row = rowOf(r);
                ColumnMap columns = row.toColumns();
                if (const SqlOnlyValues *sqlOnly = sqlOnlyOf(r))
                    addSqlOnlyValues(columns, *sqlOnly);
                VerificationResult check = detail::checkUpsertRow(columns, plan);
                if (!check.isValid())
                    throw InvalidDataException(row.toString(), std::move(check));
                maps.push_back(std::move(columns));
            }
        } catch (...) {
            return detail::failedUpserts(std::current_exception());
        }
        return detail::upsertRows(_handle, std::move(maps), plan);
    }

    detail::ExecutorHandle _handle;
    const TableSchema *_table;
};

template <typename Table> class UpdateStatement {
public:
    using Companion = typename Table::Companion;

    UpdateStatement(detail::ExecutorHandle handle, const TableSchema &table) : _handle(std::move(handle)), _table(&table) {}

    // Without a condition every row is updated.
    UpdateStatement &where(const SqlExpression &condition)
    {
        _where = _where && condition;
        return *this;
    }
    // Writes the present columns of row (and the sqlOnly values) to every selected row; yields the
    // number of rows changed.
    QCoro::Task<int> write(const Companion &row, const SqlOnlyValues &sqlOnly = {}) const
    {
        ColumnMap columns = row.toColumns();
        try {
            addSqlOnlyValues(columns, sqlOnly);
        } catch (...) {
            return detail::failedCount(std::current_exception());
        }
        VerificationResult check = _table->validateIntegrity(columns, false);
        QString text = check.isValid() ? QString() : row.toString();
        return detail::updateRows(_handle, std::move(columns), std::move(check), std::move(text), _where);
    }

private:
    detail::ExecutorHandle _handle;
    const TableSchema *_table;
    SqlExpression _where;
};

class DeleteStatement {
public:
    DeleteStatement(detail::ExecutorHandle handle, const TableSchema &table) : _handle(std::move(handle)), _table(&table) {}

    DeleteStatement &where(const SqlExpression &condition)
    {
        _where = _where && condition;
        return *this;
    }
    // Deletes the selected rows (every row without a condition); yields how many.
    QCoro::Task<int> go() const;

private:
    detail::ExecutorHandle _handle;
    const TableSchema *_table;
    SqlExpression _where;
};

// A select written in SQL with positional `?` values. Name the tables it reads so that watch()
// re-runs when they change.
class CustomSelectStatement {
public:
    CustomSelectStatement(detail::ExecutorHandle handle, QString sql, SqlArgs args, TableSet readsFrom)
        : _handle(std::move(handle)), _sql(std::move(sql)), _args(std::move(args)), _readsFrom(std::move(readsFrom))
    {
    }

    QCoro::Task<std::vector<QueryRow>> get() const { return detail::runQuery(_handle, _sql, _args); }
    QCoro::Task<QueryRow> getSingle() const
    {
        return detail::unwrapSingle<QueryRow>(detail::singleOf<QueryRow>(get(), false));
    }
    QCoro::Task<std::optional<QueryRow>> getSingleOrNull() const { return detail::singleOf<QueryRow>(get(), true); }
    [[nodiscard]] WatchSubscription watch(std::function<void(std::vector<QueryRow>)> onData,
                                          WatchErrorHandler onError = {}) const
    {
        return detail::watchRows(_handle, _sql, _args, _readsFrom, std::move(onData), std::move(onError));
    }
    // The same with each row built into its type as it is stepped, on the database thread: the
    // caller's thread gets the rows ready to use (mapRow reads one result row, as a table's does).
    template <typename Row>
    [[nodiscard]] WatchSubscription watchAs(Row (*mapRow)(const QueryRow &, QStringView),
                                            std::function<void(std::vector<Row>)> onData, WatchErrorHandler onError = {}) const
    {
        auto read = [mapRow](SqliteSession &s, const QString &sql, const SqlArgs &args) -> std::any {
            return detail::readRows<Row>(s, sql, args, mapRow);
        };
        auto deliver = [onData = std::move(onData)](std::any rows) {
            onData(std::any_cast<std::vector<Row>>(std::move(rows)));
        };
        return detail::watchRead(_handle, _sql, _args, _readsFrom, std::move(read), std::move(deliver), std::move(onError));
    }

private:
    detail::ExecutorHandle _handle;
    QString _sql;
    SqlArgs _args;
    TableSet _readsFrom;
};

class QueryExecutor {
public:
    QueryExecutor() = default;

    bool inTransaction() const { return bool(_handle.tx); }
    const detail::ExecutorHandle &handle() const { return _handle; }

    template <typename Table> SelectStatement<Table> select(const Table &table) const
    {
        return SelectStatement<Table>(_handle, table.schema());
    }
    // Reads only what addColumns adds (counts, sums, single columns).
    template <typename Table> JoinedSelectStatement selectOnly(const Table &table) const
    {
        return JoinedSelectStatement(_handle, table.schema(), false);
    }
    template <typename Table> InsertStatement<Table> into(const Table &table) const
    {
        return InsertStatement<Table>(_handle, table.schema());
    }
    template <typename Table> UpdateStatement<Table> update(const Table &table) const
    {
        return UpdateStatement<Table>(_handle, table.schema());
    }
    template <typename Table> DeleteStatement deleteFrom(const Table &table) const
    {
        return DeleteStatement(_handle, table.schema());
    }

    CustomSelectStatement customSelect(QString sql, SqlArgs args = {}, TableSet readsFrom = {}) const
    {
        return CustomSelectStatement(_handle, std::move(sql), std::move(args), std::move(readsFrom));
    }
    // A statement that changes nothing watched queries would see (or that should not wake them).
    QCoro::Task<void> customStatement(QString sql, SqlArgs args = {}) const
    {
        return detail::runStatement(_handle, std::move(sql), std::move(args));
    }
    // A write whose changed tables are named: their watched queries re-run. Yields the rows changed.
    QCoro::Task<int> customUpdate(QString sql, SqlArgs args = {}, TableSet updates = {}) const
    {
        return detail::runUpdate(_handle, std::move(sql), std::move(args), std::move(updates), false);
    }
    // Re-runs the watched queries of the tables (after a transaction commits, inside one).
    void markTablesUpdated(const TableSet &tables) const { detail::notifyUpdates(_handle, tables); }

    // Runs body(executor, args...) on the database thread as one job (see the top of this file):
    // every statement the body issues through the executor it is handed runs there at once, and
    // the caller's thread resumes once, with the body's result or its exception. Inside a
    // transaction the job belongs to it; inside a job the body simply runs in place. Statements
    // outside a transaction commit one by one, as they would one awaited statement at a time.
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, QueryExecutor &, Args &...>
    auto job(QString owner, Fn body, Args... args) const;
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, QueryExecutor &, Args &...>
    auto job(const char *owner, Fn body, Args... args) const
    {
        return job(QString::fromUtf8(owner), std::move(body), std::move(args)...);
    }
    // The same as one transaction, begun and ended in the job: it commits when the body's task
    // completes and rolls back (and rethrows) when it throws. Inside a transaction it is a
    // savepoint of it. A transaction's body moves here unchanged once it issues every statement
    // through its Transaction and awaits nothing else.
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, Transaction &, Args &...>
    auto transactionJob(QString owner, Fn body, Args... args) const;
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, Transaction &, Args &...>
    auto transactionJob(const char *owner, Fn body, Args... args) const
    {
        return transactionJob(QString::fromUtf8(owner), std::move(body), std::move(args)...);
    }

    // Whether the executor runs its statements inside a job, on the database thread.
    bool inJob() const { return bool(_handle.work); }
    // Runs fn on the caller's thread: at once, or, inside a job, once the job has ended (whether
    // it succeeded or not), in the order given.
    void runOnCallerThread(std::function<void()> fn) const;

    // Runs body(tx, args...) as one transaction: it commits when the body's task completes and rolls
    // back (and rethrows) when it throws. Until it ends, every statement not issued through tx
    // waits, also while the body awaits something else. Inside a transaction, tx.transaction(...)
    // nests as a savepoint. Pass a function and its arguments by value; the body must issue its
    // statements through tx (through the database object they would wait for the transaction).
    //
    // The owner names the transaction in the report of a statement left waiting behind it
    // ("OrderService.placeOrder"); give every transaction one.
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, Transaction &, Args &...>
    auto transaction(QString owner, Fn body, Args... args) const;
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, Transaction &, Args &...>
    auto transaction(const char *owner, Fn body, Args... args) const
    {
        return transaction(QString::fromUtf8(owner), std::move(body), std::move(args)...);
    }
    // The same without an owner name.
    template <typename Fn, typename... Args>
        requires std::is_invocable_v<Fn &, Transaction &, Args &...>
    auto transaction(Fn body, Args... args) const
    {
        return transaction(QString(), std::move(body), std::move(args)...);
    }

protected:
    explicit QueryExecutor(detail::ExecutorHandle handle) : _handle(std::move(handle)) {}
    friend QueryExecutor detail_executorOf(detail::ExecutorHandle handle);
    detail::ExecutorHandle _handle;
};

inline QueryExecutor detail_executorOf(detail::ExecutorHandle handle)
{
    return QueryExecutor(std::move(handle));
}

class Transaction : public QueryExecutor {
public:
    Transaction() = default;
    explicit Transaction(detail::ExecutorHandle handle) : QueryExecutor(std::move(handle)) {}
};

namespace detail {

template <typename R, typename Fn, typename... Args>
QCoro::Task<R> runTransaction(ExecutorHandle outer, QString owner, Fn body, Args... args)
{
    auto begin = beginTransaction(std::move(outer), std::move(owner));
    Transaction tx = co_await begin;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<R>, Unit, R>> result;
    try {
        auto work = std::invoke(body, tx, args...);
        if constexpr (std::is_void_v<R>) {
            co_await work;
            result.emplace();
        } else {
            result.emplace(co_await work);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto rollback = rollbackTransaction(tx.handle());
        co_await rollback;
        std::rethrow_exception(failure);
    }
    auto commit = commitTransaction(tx.handle());
    co_await commit;
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result);
}

} // namespace detail

namespace detail {

template <typename R> using ValueOrUnit = std::conditional_t<std::is_void_v<R>, Unit, R>;

// What a job hands back to the caller's thread beside the body's result: its failure, and what
// waits for the job's end.
struct JobEnd {
    std::exception_ptr error;
    TableSet updates;
    std::vector<std::function<void()>> afterwards;
    quint64 runsAlone = 0; // statements the body ran outside any transaction
    std::shared_ptr<void> call; // the call's values, released on the caller's thread with the outcome
};

template <typename R> struct JobOutcome : JobEnd {
    std::optional<ValueOrUnit<R>> value;
};

// Moves the outcome of a completed task into the references; runs to its end at once, since the
// task it awaits has completed, so the references never outlive the call.
template <typename R>
QCoro::Task<void> drainFinished(QCoro::Task<R> &task, std::optional<ValueOrUnit<R>> &value, std::exception_ptr &error)
{
    try {
        if constexpr (std::is_void_v<R>) {
            co_await task;
            value.emplace();
        } else {
            value.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
}

// A job whose body is still suspended cannot finish on the database thread: what it waits for
// never comes there. Its frame is kept (what it awaits may still resume it), what it began is
// undone, and the job fails.
[[noreturn]] void abandonSuspendedBody(std::shared_ptr<void> frame, SqliteSession &session, const ExecutorHandle &outer,
                          bool wasInTransaction, const QString &owner);
// On the caller's thread once the job has ended: its changes reach the watchers (or the enclosing
// transaction), then its afterwards run.
void deliverJobEnd(const ExecutorHandle &outer, TableSet updates, std::vector<std::function<void()>> afterwards);
JobOptions jobOptionsOf(const ExecutorHandle &outer, const QString &owner);
std::shared_ptr<InlineWork> startInlineWork(SqliteSession &session);
// On the database thread once the body has run: the job's statements end, and what they changed
// and what waits for the job's end go into out.
void endInlineWork(InlineWork &work, SqliteSession &session, quint64 aloneBefore, JobEnd &out);
// On the caller's thread: the call's values are released, the job's end is delivered (see
// deliverJobEnd), and the body's failure rethrown.
void settleJobEnd(const ExecutorHandle &outer, const QString &owner, JobEnd &out);

template <typename R, bool Transactional, typename Fn, typename... Args>
QCoro::Task<R> runInOneJob(ExecutorHandle outer, QString owner, Fn body, Args... args)
{
    if (outer.work) {
        // Already inside a job, on the database thread: the body runs in place.
        if constexpr (Transactional) {
            auto inPlace = runTransaction<R>(std::move(outer), std::move(owner), std::move(body), std::move(args)...);
            co_return co_await inPlace;
        } else {
            auto inPlace = std::invoke(body, detail_executorOf(outer), args...);
            co_return co_await inPlace;
        }
    }
    JobOptions options = jobOptionsOf(outer, owner);
    // The call's values go to the database thread in one holder that comes back to be released
    // here: a database object or a service that a value holds must never be destroyed there.
    struct Call {
        ExecutorHandle outer;
        QString owner;
        Fn body;
        std::tuple<Args...> args;
    };
    QObject *context = outer.connection->callbackContext();
    // Should the last reference go on the database thread all the same (a job failed before it
    // ran), the holder is handed back to be deleted.
    std::shared_ptr<Call> call(new Call{outer, owner, body, std::tuple<Args...>(args...)},
                               [context](Call *held) { runOnThreadOf(context, [held] { delete held; }); });
    std::function<JobOutcome<R>(SqliteSession &)> run = [call = std::move(call)](SqliteSession &session) mutable {
        auto work = startInlineWork(session);
        const bool wasInTransaction = session.inTransaction();
        const quint64 aloneBefore = session.runsAlone();
        ExecutorHandle h{call->outer.connection, call->outer.tx, work};
        JobOutcome<R> out;
        try {
            auto task = std::apply(
                [&](auto &...values) {
                    if constexpr (Transactional)
                        return runTransaction<R>(h, call->owner, call->body, values...);
                    else
                        return std::invoke(call->body, detail_executorOf(h), values...);
                },
                call->args);
            if (!task.isReady()) {
                auto frame = std::make_shared<decltype(task)>(std::move(task));
                abandonSuspendedBody(frame, session, call->outer, wasInTransaction, call->owner);
            }
            auto drained = drainFinished<R>(task, out.value, out.error);
            Q_UNUSED(drained);
        } catch (...) {
            out.error = std::current_exception();
        }
        endInlineWork(*work, session, aloneBefore, out);
        // Back with the outcome, in the job's one post to the caller's thread: a post of its own
        // would wake that thread twice per job.
        out.call = std::move(call);
        return out;
    };
    auto job = runJob<JobOutcome<R>>(outer.connection, std::move(options), std::move(run));
    JobOutcome<R> out = co_await job;
    settleJobEnd(outer, owner, out);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*out.value);
}

} // namespace detail

template <typename Fn, typename... Args>
    requires std::is_invocable_v<Fn &, QueryExecutor &, Args &...>
auto QueryExecutor::job(QString owner, Fn body, Args... args) const
{
    using BodyTask = std::invoke_result_t<Fn &, QueryExecutor &, Args &...>;
    using R = typename BodyTask::value_type;
    return detail::runInOneJob<R, false>(_handle, std::move(owner), std::move(body), std::move(args)...);
}

template <typename Fn, typename... Args>
    requires std::is_invocable_v<Fn &, Transaction &, Args &...>
auto QueryExecutor::transactionJob(QString owner, Fn body, Args... args) const
{
    using BodyTask = std::invoke_result_t<Fn &, Transaction &, Args &...>;
    using R = typename BodyTask::value_type;
    return detail::runInOneJob<R, true>(_handle, std::move(owner), std::move(body), std::move(args)...);
}

template <typename Fn, typename... Args>
    requires std::is_invocable_v<Fn &, Transaction &, Args &...>
auto QueryExecutor::transaction(QString owner, Fn body, Args... args) const
{
    using BodyTask = std::invoke_result_t<Fn &, Transaction &, Args &...>;
    using R = typename BodyTask::value_type;
    return detail::runTransaction<R>(_handle, std::move(owner), std::move(body), std::move(args)...);
}

} // namespace velmora
