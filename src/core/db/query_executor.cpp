#include "core/db/query_executor.h"

#include "core/db/sqlite_session.h"
#include "core/platform/debug_log.h"
#include "core/platform/failure_log.h"

#include <QObject>
#include <QThread>

#include <mutex>

namespace velmora {

namespace {

class SubscriptionHolder : public QObject {
public:
    SubscriptionHolder(QObject *owner, WatchSubscription subscription)
        : QObject(owner), _subscription(std::move(subscription))
    {
    }

private:
    WatchSubscription _subscription;
};

quint64 tokenOf(const detail::ExecutorHandle &h)
{
    return h.tx ? h.tx->token : 0;
}

// The options of a statement's job: its transaction, and its text for the report of a long wait.
detail::JobOptions jobFor(const detail::ExecutorHandle &h, const QString &sql)
{
    detail::JobOptions options;
    options.tx = tokenOf(h);
    options.what = sql;
    options.inlineWork = h.work.get();
    return options;
}

// A Transaction handle kept after its transaction ended would run outside any transaction.
void checkUsable(const detail::ExecutorHandle &h)
{
    if (h.tx && h.tx->ended)
        throw DatabaseException(QStringLiteral("The transaction has already ended"));
}

// Changes that reach the watchers now: inside a job they wait for its end, on the caller's thread,
// since the watchers live there.
// A transaction gathers the tables of every statement it runs, mostly the same few again and
// again: uniting the sets would copy and insert each time, where an empty set takes the other's
// names shared and a name held already needs no insert.
void addTables(TableSet &into, const TableSet &tables)
{
    if (into.isEmpty()) {
        into = tables;
        return;
    }
    for (const QString &name : tables.names()) {
        if (!into.contains(name))
            into.add(name);
    }
}

void publishUpdates(const detail::ExecutorHandle &h, const TableSet &tables)
{
    if (h.work)
        addTables(h.work->updates, tables);
    else
        h.connection->notifyTablesUpdated(tables);
}

// Holds the frames of job bodies that never finished: what they await may still resume them, so
// they are never destroyed.
std::mutex g_abandonedMutex;
std::vector<std::shared_ptr<void>> &abandonedFrames()
{
    static auto *frames = new std::vector<std::shared_ptr<void>>;
    return *frames;
}

QString savepointName(int depth)
{
    return QStringLiteral("velmora_tx_") + QString::number(depth);
}

// Undoes what was written since the savepoint `name` was set, and ends it.
void giveUpSavepoint(SqliteSession &s, const QString &name)
{
    s.execute(QStringLiteral("ROLLBACK TO ") + name);
    s.execute(QStringLiteral("RELEASE ") + name);
}

// Runs `body` inside the savepoint `name`, so that what it wrote stands whole or not at all,
// inside a transaction or outside one. A failure of the body is rethrown once the savepoint is
// given up; a failure to give it up is left unsaid behind the body's own.
template <typename Body> void allOrNothing(SqliteSession &s, const QString &name, Body body)
{
    s.execute(QStringLiteral("SAVEPOINT ") + name);
    try {
        body();
    } catch (...) {
        try {
            giveUpSavepoint(s, name);
        } catch (...) {
        }
        throw;
    }
    s.execute(QStringLiteral("RELEASE ") + name);
}

void logError(const QString &what, std::exception_ptr error)
{
    debugLogFailure(QStringLiteral("Database"), what, error);
}

} // namespace

void WatchSubscription::bindTo(QObject *owner)
{
    new SubscriptionHolder(owner, std::move(*this));
}

void QueryExecutor::runOnCallerThread(std::function<void()> fn) const
{
    if (_handle.work)
        _handle.work->afterwards.push_back(std::move(fn));
    else
        fn();
}

namespace detail {

QCoro::Task<void> failedTask(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

QCoro::Task<qint64> failedInsert(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return 0;
}

QCoro::Task<int> failedCount(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return 0;
}

QCoro::Task<std::vector<UpsertOutcome>> failedUpserts(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return {};
}

void throwRowCount(size_t count, bool allowNone)
{
    throw DatabaseException(
        (allowNone ? QStringLiteral("Expected at most one row, the query returned %1")
                   : QStringLiteral("Expected exactly one row, the query returned %1"))
            .arg(count));
}

QString orderClause(const std::vector<OrderingTerm> &terms, SqlArgs &args)
{
    if (terms.empty())
        return {};
    QStringList parts;
    for (const auto &t : terms) {
        parts << t.expression.sql() + (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        args.insert(args.end(), t.expression.args().begin(), t.expression.args().end());
    }
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString limitClause(std::optional<int> limit, int offset)
{
    if (!limit)
        return {};
    QString out = QStringLiteral(" LIMIT ") + QString::number(*limit);
    if (offset > 0)
        out += QStringLiteral(" OFFSET ") + QString::number(offset);
    return out;
}

void notifyUpdates(const ExecutorHandle &h, const TableSet &tables)
{
    if (tables.isEmpty())
        return;
    // Inside a transaction the watchers learn of the change once it is committed.
    if (h.tx && !h.tx->ended)
        addTables(h.tx->outermost().pendingUpdates, tables);
    else
        publishUpdates(h, tables);
}

JobOptions jobOptionsOf(const ExecutorHandle &outer, const QString &owner)
{
    checkUsable(outer);
    return jobFor(outer, owner);
}

std::shared_ptr<InlineWork> startInlineWork(SqliteSession &session)
{
    auto work = std::make_shared<InlineWork>();
    work->session = &session;
    work->thread = QThread::currentThreadId();
    return work;
}

void abandonSuspendedBody(std::shared_ptr<void> frame, SqliteSession &session, const ExecutorHandle &outer,
                          bool wasInTransaction, const QString &owner)
{
    {
        std::lock_guard lock(g_abandonedMutex);
        abandonedFrames().push_back(std::move(frame));
    }
    // Whatever the body began is given up, so the next job does not run inside it.
    try {
        if (outer.tx) {
            const QString name = savepointName(outer.tx->depth + 1);
            if (session.inTransaction())
                giveUpSavepoint(session, name);
        } else if (!wasInTransaction && session.inTransaction()) {
            session.execute(QStringLiteral("ROLLBACK"));
        }
    } catch (...) {
        // No savepoint of the job was open: nothing of it to give up.
    }
    throw DatabaseException(QStringLiteral("The database job ") + (owner.isEmpty() ? QStringLiteral("(unnamed)") : owner)
                            + QStringLiteral(" awaited something other than its own statements; a job's body issues its "
                                             "statements through the executor it is handed and awaits nothing else"));
}

void deliverJobEnd(const ExecutorHandle &outer, TableSet updates, std::vector<std::function<void()>> afterwards)
{
    if (!updates.isEmpty()) {
        if (outer.tx && !outer.tx->ended)
            addTables(outer.tx->outermost().pendingUpdates, updates);
        else
            outer.connection->notifyTablesUpdated(updates);
    }
    for (auto &fn : afterwards) {
        try {
            fn();
        } catch (...) {
            logError(QStringLiteral("work after a database job failed"), std::current_exception());
        }
    }
}

void endInlineWork(InlineWork &work, SqliteSession &session, quint64 aloneBefore, JobEnd &out)
{
    work.ended = true;
    out.runsAlone = session.runsAlone() - aloneBefore;
    out.updates = std::move(work.updates);
    out.afterwards = std::move(work.afterwards);
}

void settleJobEnd(const ExecutorHandle &outer, const QString &owner, JobEnd &out)
{
    out.call.reset();
    if (out.runsAlone)
        outer.connection->noteJobRunsOutsideTransactions(owner, out.runsAlone);
    deliverJobEnd(outer, std::move(out.updates), std::move(out.afterwards));
    if (out.error)
        std::rethrow_exception(out.error);
}

JobOptions queryJob(const ExecutorHandle &h, const QString &sql)
{
    try {
        checkUsable(h);
    } catch (...) {
        JobOptions refused;
        refused.refusal = std::current_exception();
        return refused;
    }
    return jobFor(h, sql);
}

QCoro::Task<std::vector<QueryRow>> runQuery(ExecutorHandle h, QString sql, SqlArgs args)
{
    checkUsable(h);
    if (h.work)
        co_return inlineSession(*h.work).query(sql, args);
    auto job = runJob<std::vector<QueryRow>>(h.connection, jobFor(h, sql),
                                             [sql, args](SqliteSession &s) { return s.query(sql, args); });
    co_return co_await job;
}

// One writing statement: run in place inside a job, else as a job of its own.
static QCoro::Task<WriteResult> executeWrite(ExecutorHandle h, QString sql, SqlArgs args)
{
    if (h.work)
        co_return inlineSession(*h.work).execute(sql, args);
    auto job = runJob<WriteResult>(h.connection, jobFor(h, sql),
                                   [sql, args](SqliteSession &s) { return s.execute(sql, args); });
    co_return co_await job;
}

QCoro::Task<int> runUpdate(ExecutorHandle h, QString sql, SqlArgs args, TableSet updates, bool onlyWhenChanged)
{
    checkUsable(h);
    auto write = executeWrite(h, std::move(sql), std::move(args));
    const WriteResult result = co_await write;
    if (!onlyWhenChanged || result.changes > 0)
        notifyUpdates(h, updates);
    co_return result.changes;
}

QCoro::Task<void> runStatement(ExecutorHandle h, QString sql, SqlArgs args)
{
    checkUsable(h);
    auto write = executeWrite(h, std::move(sql), std::move(args));
    co_await write;
}

QCoro::Task<qint64> insertRow(ExecutorHandle h, ColumnMap columns, VerificationResult check, QString rowText)
{
    if (!check.isValid())
        throw InvalidDataException(rowText, std::move(check));
    checkUsable(h);
    const TableSchema &schema = columns.schema();
    const QString sql = schema.insertStatement(columns.presentMask(), columns.sqlOnlyMask());
    auto write = executeWrite(h, sql, columns.takeValues());
    const WriteResult result = co_await write;
    notifyUpdates(h, TableSet{schema});
    co_return result.lastInsertRowId;
}

QCoro::Task<void> insertRows(ExecutorHandle h, std::vector<ColumnMap> rows)
{
    checkUsable(h);
    if (rows.empty())
        co_return;
    const TableSchema &schema = rows.front().schema();
    struct Statement {
        QString sql;
        SqlArgs args;
    };
    auto statements = std::make_shared<std::vector<Statement>>();
    statements->reserve(rows.size());
    quint64 lastMask = 0;
    quint64 lastSqlOnlyMask = 0;
    QString lastSql;
    for (auto &row : rows) {
        // Rows of a batch mostly carry the same columns: one statement text for them all.
        if (lastSql.isNull() || row.presentMask() != lastMask || row.sqlOnlyMask() != lastSqlOnlyMask) {
            lastMask = row.presentMask();
            lastSqlOnlyMask = row.sqlOnlyMask();
            lastSql = row.schema().insertStatement(lastMask, lastSqlOnlyMask);
        }
        statements->push_back({lastSql, row.takeValues()});
    }
    rows.clear();
    auto job = runJob<Unit>(h.connection, jobFor(h, statements->front().sql), [statements](SqliteSession &s) {
        allOrNothing(s, QStringLiteral("velmora_batch"), [&] {
            for (const auto &st : *statements)
                s.execute(st.sql, st.args);
        });
        return Unit{};
    });
    co_await job;
    notifyUpdates(h, TableSet{schema});
}

// The most rows one insert statement of insertEachRow carries: far below SQLite's limit of bound
// values for the widest table, and past the point where more rows to a statement save anything.
constexpr size_t kRowsPerInsert = 64;

QCoro::Task<std::vector<std::exception_ptr>> insertEachRow(ExecutorHandle h, std::vector<std::optional<ColumnMap>> rows,
                                                           std::vector<std::exception_ptr> outcomes)
{
    checkUsable(h);
    struct Statement {
        size_t row;
        QString sql;
        SqlArgs args;
    };
    auto statements = std::make_shared<std::vector<Statement>>();
    const TableSchema *schema = nullptr;
    quint64 lastMask = 0;
    quint64 lastSqlOnlyMask = 0;
    QString lastSql;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i])
            continue;
        ColumnMap &row = *rows[i];
        schema = &row.schema();
        if (lastSql.isNull() || row.presentMask() != lastMask || row.sqlOnlyMask() != lastSqlOnlyMask) {
            lastMask = row.presentMask();
            lastSqlOnlyMask = row.sqlOnlyMask();
            lastSql = row.schema().insertStatement(lastMask, lastSqlOnlyMask);
        }
        statements->push_back({i, lastSql, row.takeValues()});
    }
    rows.clear();
    if (statements->empty())
        co_return outcomes;
    auto job = runJob<std::vector<std::pair<size_t, std::exception_ptr>>>(
        h.connection, jobFor(h, statements->front().sql), [statements](SqliteSession &s) {
            std::vector<std::pair<size_t, std::exception_ptr>> failed;
            const bool inTransaction = s.inTransaction();
            const size_t count = statements->size();
            // Writes the rows from `first` on alone; false once a failure stopped the writing.
            const auto eachAlone = [&](size_t first, size_t end) {
                for (size_t k = first; k < end; ++k) {
                    const Statement &st = (*statements)[k];
                    try {
                        s.execute(st.sql, st.args);
                    } catch (...) {
                        std::exception_ptr error = std::current_exception();
                        failed.emplace_back(st.row, error);
                        if (isConstraintRefusal(error) && s.inTransaction() == inTransaction)
                            continue;
                        // Not a refusal of this row alone (or one that ended the transaction, as a
                        // trigger's RAISE(ROLLBACK) does): nothing more is written.
                        for (size_t rest = k + 1; rest < count; ++rest)
                            failed.emplace_back((*statements)[rest].row, error);
                        return false;
                    }
                }
                return true;
            };
            // Rows of one column set go in together, a run of them to a statement: a statement that
            // writes a full-text index (a trigger keeps one for a table) flushes that index to
            // disk when it ends, so a row to a statement cost a flush and a merge of the index
            // per row. A statement a row of it refuses writes none of them; its rows are
            // then written alone, so each refused row is named and the others kept, as before.
            size_t k = 0;
            while (k < count) {
                const QString &sql = (*statements)[k].sql;
                size_t run = 1;
                while (k + run < count && run < kRowsPerInsert && (*statements)[k + run].sql == sql)
                    ++run;
                // Runs of a few sizes only, so the session keeps a prepared statement for each.
                size_t rows = 1;
                while (rows * 2 <= run)
                    rows *= 2;
                const qsizetype values = sql.lastIndexOf(QStringLiteral(") VALUES ("));
                if (rows < 2 || values < 0) {
                    if (!eachAlone(k, k + 1))
                        break;
                    ++k;
                    continue;
                }
                const QString group = sql.mid(values + 9);
                QString many = sql;
                SqlArgs args = (*statements)[k].args;
                for (size_t r = 1; r < rows; ++r) {
                    many += QLatin1Char(',') + group;
                    const SqlArgs &more = (*statements)[k + r].args;
                    args.insert(args.end(), more.begin(), more.end());
                }
                bool written = true;
                try {
                    s.execute(many, args);
                } catch (...) {
                    written = false;
                    // A failure that ended the transaction took the run's rows with it, and every
                    // row after them is not written outside it.
                    if (s.inTransaction() != inTransaction) {
                        std::exception_ptr error = std::current_exception();
                        for (size_t rest = k; rest < count; ++rest)
                            failed.emplace_back((*statements)[rest].row, error);
                        break;
                    }
                }
                if (!written && !eachAlone(k, k + rows))
                    break;
                k += rows;
            }
            return failed;
        });
    const auto failed = co_await job;
    for (const auto &[row, error] : failed)
        outcomes[row] = error;
    if (failed.size() < statements->size())
        notifyUpdates(h, TableSet{*schema});
    co_return outcomes;
}

QCoro::Task<int> updateRows(ExecutorHandle h, ColumnMap columns, VerificationResult check, QString rowText,
                            SqlExpression where)
{
    if (!check.isValid())
        throw InvalidDataException(rowText, std::move(check));
    checkUsable(h);
    if (columns.empty())
        co_return 0;
    const TableSchema &schema = columns.schema();
    QStringList sets;
    for (const int index : columns.indexes())
        sets << quoteIdentifier(schema.columns[size_t(index)].name()) + QStringLiteral(" = ?");
    for (const int index : columns.sqlOnlyIndexes())
        sets << quoteIdentifier(QString::fromUtf8(schema.sqlOnlyColumns[size_t(index)].name)) + QStringLiteral(" = ?");
    QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(schema.name()) + QStringLiteral(" SET ")
                  + sets.join(QStringLiteral(", "));
    SqlArgs args = columns.takeValues();
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.sql();
        args.insert(args.end(), where.args().begin(), where.args().end());
    }
    auto update = runUpdate(std::move(h), std::move(sql), std::move(args), TableSet{schema}, true);
    co_return co_await update;
}

UpsertPlan upsertPlan(const TableSchema &table, const UpsertOptions &options)
{
    UpsertPlan plan;
    auto check = [&table](const ColumnRef &c) {
        if (c.table != &table || c.index < 0 || size_t(c.index) >= table.columns.size())
            throw DatabaseException(QStringLiteral("An upsert of ") + table.name()
                                    + QStringLiteral(" was given a column of another table"));
        return c.index;
    };
    if (options.matchOn) {
        plan.matchIndex = check(*options.matchOn);
    } else {
        plan.matchIndex = table.columnIndex(u"server_id");
        if (plan.matchIndex < 0)
            throw DatabaseException(QStringLiteral("An upsert of ") + table.name()
                                    + QStringLiteral(" needs a column to match on: the table has no server_id"));
    }
    const int idIndex = table.columnIndex(u"id");
    plan.keepMask = quint64(1) << idIndex;
    for (const ColumnRef &c : options.insertOnly)
        plan.keepMask |= quint64(1) << check(c);
    // Matching on the id (a row the caller has found already) keeps it, as every update does.
    if (plan.matchIndex != idIndex && (plan.keepMask & (quint64(1) << plan.matchIndex)))
        throw DatabaseException(QStringLiteral("An upsert of ") + table.name()
                                + QStringLiteral(" cannot keep the column it matches on"));
    return plan;
}

VerificationResult checkUpsertRow(const ColumnMap &columns, const UpsertPlan &plan)
{
    VerificationResult check = columns.schema().validateIntegrity(columns, true);
    const ColumnSchema &match = columns.schema().columns[size_t(plan.matchIndex)];
    const SqlValue *value = columns.valueOf(plan.matchIndex);
    if (value && !value->isNull())
        return check;
    std::vector<IntegrityFailure> failures = check.failures();
    failures.push_back({match.field(), QStringLiteral("an upsert matches rows on it: a value is required")});
    return VerificationResult(std::move(failures));
}

QCoro::Task<std::vector<UpsertOutcome>> upsertRows(ExecutorHandle h, std::vector<ColumnMap> rows, UpsertPlan plan)
{
    checkUsable(h);
    if (rows.empty())
        co_return {};
    const TableSchema &schema = rows.front().schema();
    const QString select = QStringLiteral("SELECT ") + quoteIdentifier(u"id") + QStringLiteral(" FROM ")
                           + quoteIdentifier(schema.name()) + QStringLiteral(" WHERE ")
                           + quoteIdentifier(schema.columns[size_t(plan.matchIndex)].name()) + QStringLiteral(" = ? LIMIT 1");
    const bool idGiven = !schema.hasAutoIncrement();
    auto all = std::make_shared<std::vector<ColumnMap>>(std::move(rows));
    auto job = runJob<std::vector<UpsertOutcome>>(
        h.connection, jobFor(h, QStringLiteral("upsert into ") + schema.name()),
        [all, plan, select, idGiven](SqliteSession &s) {
            std::vector<UpsertOutcome> out;
            out.reserve(all->size());
            // The texts of the last row's column set: rows of a batch mostly carry the same columns.
            quint64 lastMask = ~quint64(0);
            quint64 lastSqlOnly = ~quint64(0);
            QString insertSql;
            QString updateSql;
            std::vector<bool> keptValue; // per value of the row: left out of the update
            SqlArgs updateArgs;
            allOrNothing(s, QStringLiteral("velmora_upsert"), [&] {
                for (const ColumnMap &row : *all) {
                    const TableSchema &table = row.schema();
                    if (row.presentMask() != lastMask || row.sqlOnlyMask() != lastSqlOnly) {
                        lastMask = row.presentMask();
                        lastSqlOnly = row.sqlOnlyMask();
                        insertSql = table.insertStatement(lastMask, lastSqlOnly);
                        const quint64 updateMask = lastMask & ~plan.keepMask;
                        updateSql = (updateMask || lastSqlOnly) ? table.updateByIdStatement(updateMask, lastSqlOnly)
                                                                : QString();
                        keptValue.clear();
                        for (size_t i = 0; i < table.columns.size(); ++i) {
                            if (lastMask & (quint64(1) << i))
                                keptValue.push_back(plan.keepMask & (quint64(1) << i));
                        }
                        keptValue.resize(size_t(row.size()), false);
                    }
                    const SqlValue &match = *row.valueOf(plan.matchIndex);
                    const auto found = s.query(select, {match});
                    UpsertOutcome outcome;
                    if (found.empty()) {
                        const WriteResult written = s.execute(insertSql, row.values());
                        outcome.inserted = true;
                        // The id column is the first: present (and checked) on a text-keyed table.
                        outcome.localId = idGiven ? row.values().front() : SqlValue(written.lastInsertRowId);
                    } else {
                        outcome.localId = found.front().at(0);
                        if (!updateSql.isNull()) {
                            updateArgs.clear();
                            const SqlArgs &values = row.values();
                            for (size_t i = 0; i < values.size(); ++i) {
                                if (!keptValue[i])
                                    updateArgs.push_back(values[i]);
                            }
                            updateArgs.push_back(outcome.localId);
                            s.execute(updateSql, updateArgs);
                        }
                    }
                    out.push_back(std::move(outcome));
                }
            });
            return out;
        });
    auto outcomes = co_await job;
    notifyUpdates(h, TableSet{schema});
    co_return outcomes;
}

QCoro::Task<Transaction> beginTransaction(ExecutorHandle h, QString owner)
{
    checkUsable(h);
    auto state = std::make_shared<TransactionState>();
    JobOptions options;
    QString sql;
    if (h.tx) {
        state->token = h.tx->token;
        state->depth = h.tx->depth + 1;
        state->outer = h.tx;
        options.tx = state->token;
        sql = QStringLiteral("SAVEPOINT ") + savepointName(state->depth);
    } else {
        // Inside a job the transaction begins and ends in it: the connection has nothing to track.
        state->token = h.work ? 0 : h.connection->newTransactionToken();
        options.opensTx = state->token;
        options.owner = std::move(owner);
        // Takes the write lock at once, waiting (the busy time-out) for another program that holds
        // it: a transaction that read first and then found a newer commit of that program could
        // not write at all, while the program's own statements all queue on its one connection.
        sql = QStringLiteral("BEGIN IMMEDIATE");
    }
    options.what = sql;
    options.inlineWork = h.work.get();
    auto job = runJob<Unit>(h.connection, options, [sql](SqliteSession &s) {
        s.execute(sql);
        return Unit{};
    });
    co_await job;
    co_return Transaction(ExecutorHandle{h.connection, state, h.work});
}

// The job that ends the transaction (or savepoint) of `h`, which counts as ended from now on: on
// its token, the outermost one ending the connection's transaction. `end` runs in it with the
// session, whether the transaction is the outermost one, and the name of its savepoint.
template <typename End> QCoro::Task<Unit> runEndingJob(const ExecutorHandle &h, End end)
{
    h.tx->ended = true;
    JobOptions options;
    options.tx = h.tx->token;
    options.endsTx = h.tx->depth == 0;
    options.inlineWork = h.work.get();
    const bool outermost = options.endsTx;
    const QString name = savepointName(h.tx->depth);
    return runJob<Unit>(h.connection, options, [end, outermost, name](SqliteSession &s) {
        end(s, outermost, name);
        return Unit{};
    });
}

QCoro::Task<void> commitTransaction(ExecutorHandle h)
{
    auto state = h.tx;
    const bool outermost = state->depth == 0;
    auto job = runEndingJob(h, [](SqliteSession &s, bool outermost, const QString &name) {
        if (!outermost) {
            s.execute(QStringLiteral("RELEASE ") + name);
            return;
        }
        try {
            s.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failed commit leaves the transaction open; undo it so the connection is usable.
            try {
                s.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    });
    co_await job;
    if (outermost) {
        const TableSet updates = std::move(state->pendingUpdates);
        publishUpdates(h, updates);
    }
}

QCoro::Task<void> rollbackTransaction(ExecutorHandle h)
{
    auto state = h.tx;
    const bool outermost = state->depth == 0;
    auto job = runEndingJob(h, [](SqliteSession &s, bool outermost, const QString &name) {
        if (outermost)
            s.execute(QStringLiteral("ROLLBACK"));
        else
            giveUpSavepoint(s, name);
    });
    try {
        co_await job;
    } catch (...) {
        // SQLite may have rolled back already (after a full disk, say); the body's error is what
        // the caller needs to see.
        logError(QStringLiteral("rollback failed"), std::current_exception());
    }
    if (outermost)
        state->pendingUpdates = TableSet();
}

namespace {

struct WatchState : std::enable_shared_from_this<WatchState> {
    std::shared_ptr<DatabaseConnection> connection;
    QString sql;
    SqlArgs args;
    WatchRead read;
    std::function<void(std::any)> onValue;
    WatchErrorHandler onError;
    bool running = false;
    bool dirty = false;
    bool cancelled = false;

    void trigger();
    void report(std::exception_ptr error)
    {
        if (onError)
            onError(error);
        else
            logError(QStringLiteral("watched query failed"), error);
    }
};

QCoro::Task<void> runWatch(std::shared_ptr<WatchState> s)
{
    s->running = true;
    do {
        s->dirty = false;
        std::any rows;
        std::exception_ptr error;
        try {
            const ExecutorHandle h{s->connection, nullptr};
            auto query = runJob<std::any>(s->connection, queryJob(h, s->sql),
                                          [read = s->read, sql = s->sql, args = s->args](SqliteSession &session) {
                                              return read(session, sql, args);
                                          });
            rows = co_await query;
        } catch (...) {
            error = std::current_exception();
        }
        if (s->cancelled || s->connection->isClosing())
            break;
        if (error) {
            s->report(error);
        } else {
            try {
                s->onValue(std::move(rows));
            } catch (...) {
                s->report(std::current_exception());
            }
        }
    } while (s->dirty && !s->cancelled);
    s->running = false;
}

void WatchState::trigger()
{
    if (cancelled)
        return;
    // Changes that arrive while the query runs are folded into one more run after it.
    if (running) {
        dirty = true;
        return;
    }
    runWatch(shared_from_this());
}

} // namespace

WatchSubscription watchRead(ExecutorHandle h, QString sql, SqlArgs args, TableSet tables, WatchRead read,
                            std::function<void(std::any)> onValue, WatchErrorHandler onError)
{
    // Watchers live on the caller's thread; a job runs on the database thread.
    if (h.work)
        throw DatabaseException(QStringLiteral("A query cannot be watched from inside a database job"));
    auto state = std::make_shared<WatchState>();
    state->connection = h.connection;
    state->sql = std::move(sql);
    state->args = std::move(args);
    state->read = std::move(read);
    state->onValue = std::move(onValue);
    state->onError = std::move(onError);
    std::weak_ptr<WatchState> weak = state;
    const int id = h.connection->addWatcher(std::move(tables), [weak] {
        if (auto s = weak.lock())
            s->trigger();
    });
    state->trigger();
    return WatchSubscription([state, id] {
        state->cancelled = true;
        state->connection->removeWatcher(id);
    });
}

WatchSubscription watchRows(ExecutorHandle h, QString sql, SqlArgs args, TableSet tables,
                            std::function<void(std::vector<QueryRow>)> onRows, WatchErrorHandler onError)
{
    auto read = [](SqliteSession &s, const QString &sql, const SqlArgs &args) -> std::any { return s.query(sql, args); };
    auto deliver = [onRows = std::move(onRows)](std::any rows) {
        onRows(std::any_cast<std::vector<QueryRow>>(std::move(rows)));
    };
    return watchRead(std::move(h), std::move(sql), std::move(args), std::move(tables), std::move(read), std::move(deliver),
                     std::move(onError));
}

} // namespace detail

// ---- TableSelect ----

JoinedSelectStatement TableSelect::join(std::vector<Join> joins) const
{
    JoinedSelectStatement joined(_handle, *_table, true);
    joined.join(std::move(joins)).where(_where).orderBy(_orderBy);
    if (_limit)
        joined.limit(*_limit, _offset);
    return joined;
}

QString TableSelect::sql() const
{
    SqlArgs ignored;
    QString text = QStringLiteral("SELECT ") + _table->selectList() + QStringLiteral(" FROM ")
                   + quoteIdentifier(_table->name());
    if (!_where.isEmpty())
        text += QStringLiteral(" WHERE ") + _where.sql();
    text += detail::orderClause(_orderBy, ignored);
    text += detail::limitClause(_limit, _offset);
    return text;
}

SqlArgs TableSelect::args() const
{
    SqlArgs out = _where.args();
    detail::orderClause(_orderBy, out);
    return out;
}

// ---- JoinedSelectStatement ----

JoinedSelectStatement::JoinedSelectStatement(detail::ExecutorHandle handle, const TableSchema &table, bool useColumns)
    : _handle(std::move(handle))
{
    _parts.push_back({&table, Join::Kind::Inner, {}, useColumns});
}

JoinedSelectStatement &JoinedSelectStatement::join(std::vector<Join> joins)
{
    for (auto &j : joins)
        _parts.push_back({j.table, j.kind, std::move(j.on), j.useColumns});
    return *this;
}

JoinedSelectStatement &JoinedSelectStatement::addColumns(std::vector<SqlExpression> columns)
{
    _added.insert(_added.end(), columns.begin(), columns.end());
    return *this;
}

JoinedSelectStatement &JoinedSelectStatement::where(const SqlExpression &condition)
{
    _where = _where && condition;
    return *this;
}

JoinedSelectStatement &JoinedSelectStatement::groupBy(std::vector<SqlExpression> terms, SqlExpression having)
{
    _groupBy = std::move(terms);
    _having = std::move(having);
    return *this;
}

JoinedSelectStatement &JoinedSelectStatement::orderBy(std::vector<OrderingTerm> terms)
{
    _orderBy = std::move(terms);
    return *this;
}

JoinedSelectStatement &JoinedSelectStatement::limit(int count, int offset)
{
    _limit = count;
    _offset = offset;
    return *this;
}

QString JoinedSelectStatement::sql() const
{
    QStringList columns;
    for (const auto &p : _parts) {
        if (p.useColumns)
            columns << p.table->selectList(p.table->name());
    }
    for (size_t i = 0; i < _added.size(); ++i)
        columns << _added[i].sql() + QStringLiteral(" AS ") + quoteIdentifier(QStringLiteral("c%1").arg(i));
    if (columns.isEmpty())
        columns << QStringLiteral("NULL");
    QString text = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                   + quoteIdentifier(_parts.front().table->name());
    for (size_t i = 1; i < _parts.size(); ++i) {
        const auto &p = _parts[i];
        const QString table = quoteIdentifier(p.table->name());
        switch (p.kind) {
        case Join::Kind::Inner:
            text += QStringLiteral(" INNER JOIN ") + table + QStringLiteral(" ON ") + p.on.sql();
            break;
        case Join::Kind::LeftOuter:
            text += QStringLiteral(" LEFT OUTER JOIN ") + table + QStringLiteral(" ON ") + p.on.sql();
            break;
        case Join::Kind::Cross:
            text += QStringLiteral(" CROSS JOIN ") + table;
            break;
        }
    }
    if (!_where.isEmpty())
        text += QStringLiteral(" WHERE ") + _where.sql();
    if (!_groupBy.empty()) {
        QStringList terms;
        for (const auto &g : _groupBy)
            terms << g.sql();
        text += QStringLiteral(" GROUP BY ") + terms.join(QStringLiteral(", "));
        if (!_having.isEmpty())
            text += QStringLiteral(" HAVING ") + _having.sql();
    }
    SqlArgs ignored;
    text += detail::orderClause(_orderBy, ignored);
    text += detail::limitClause(_limit, _offset);
    return text;
}

SqlArgs JoinedSelectStatement::args() const
{
    SqlArgs out;
    auto append = [&out](const SqlExpression &e) { out.insert(out.end(), e.args().begin(), e.args().end()); };
    for (const auto &a : _added)
        append(a);
    for (size_t i = 1; i < _parts.size(); ++i)
        append(_parts[i].on);
    append(_where);
    for (const auto &g : _groupBy)
        append(g);
    append(_having);
    detail::orderClause(_orderBy, out);
    return out;
}

std::shared_ptr<const QHash<QString, QString>> JoinedSelectStatement::aliases() const
{
    auto map = std::make_shared<QHash<QString, QString>>();
    for (const auto &p : _parts) {
        if (!p.useColumns)
            continue;
        const QString table = quoteIdentifier(p.table->name());
        for (const auto &c : p.table->columns)
            map->insert(table + QLatin1Char('.') + quoteIdentifier(c.name()), p.table->name() + QLatin1Char('.') + c.name());
    }
    for (size_t i = 0; i < _added.size(); ++i)
        map->insert(_added[i].sql(), QStringLiteral("c%1").arg(i));
    return map;
}

TableSet JoinedSelectStatement::tables() const
{
    TableSet out;
    for (const auto &p : _parts)
        out.add(p.table->name());
    return out;
}

namespace {

QCoro::Task<std::vector<TypedResult>> typedResults(detail::ExecutorHandle h, QString sql, SqlArgs args,
                                                   std::shared_ptr<const QHash<QString, QString>> aliases)
{
    auto query = detail::runQuery(std::move(h), std::move(sql), std::move(args));
    auto raw = co_await query;
    std::vector<TypedResult> out;
    out.reserve(raw.size());
    for (auto &r : raw)
        out.emplace_back(std::move(r), aliases);
    co_return out;
}

} // namespace

QCoro::Task<std::vector<TypedResult>> JoinedSelectStatement::get() const
{
    return typedResults(_handle, sql(), args(), aliases());
}

QCoro::Task<TypedResult> JoinedSelectStatement::getSingle() const
{
    return detail::unwrapSingle<TypedResult>(detail::singleOf<TypedResult>(get(), false));
}

QCoro::Task<std::optional<TypedResult>> JoinedSelectStatement::getSingleOrNull() const
{
    return detail::singleOf<TypedResult>(get(), true);
}

WatchSubscription JoinedSelectStatement::watch(std::function<void(std::vector<TypedResult>)> onData,
                                               WatchErrorHandler onError) const
{
    auto deliver = [onData = std::move(onData), aliases = aliases()](std::vector<QueryRow> raw) {
        std::vector<TypedResult> out;
        out.reserve(raw.size());
        for (auto &r : raw)
            out.emplace_back(std::move(r), aliases);
        onData(std::move(out));
    };
    return detail::watchRows(_handle, sql(), args(), tables(), std::move(deliver), std::move(onError));
}

// ---- DeleteStatement ----

QCoro::Task<int> DeleteStatement::go() const
{
    QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(_table->name());
    if (!_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + _where.sql();
    return detail::runUpdate(_handle, std::move(sql), _where.args(), TableSet{*_table}, true);
}

} // namespace velmora
