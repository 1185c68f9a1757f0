#include "core/db/sqlite_session.h"

#include "core/db/money_sql_functions.h"

#include <sqlite3.h>

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

// The statement's parameter count, which must be the number of values given.
int checkedParameterCount(sqlite3_stmt *statement, const SqlArgs &args, const QString &sql)
{
    const int count = sqlite3_bind_parameter_count(statement);
    if (size_t(count) != args.size())
        throw DatabaseException(
            QStringLiteral("The statement has %1 parameters but %2 values were given").arg(count).arg(args.size()), SQLITE_MISUSE,
            sql);
    return count;
}

constexpr int kStatementCacheSize = 128;
constexpr int kBusyTimeoutMs = 5000;

bool onlyWhitespace(const char *from, const char *to)
{
    for (const char *p = from; p < to; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';')
            return false;
    }
    return true;
}

// Named parameters (:name, @name, $name) and numbered ones (?3) would bind by something other than
// position, which callers here never mean.
bool hasOnlyPositionalParameters(sqlite3_stmt *statement)
{
    const int n = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= n; ++i) {
        if (sqlite3_bind_parameter_name(statement, i) != nullptr)
            return false;
    }
    return true;
}

// Leaves a cached statement ready for its next use, whatever happened.
struct ResetOnExit {
    sqlite3_stmt *statement;
    ~ResetOnExit()
    {
        if (!statement)
            return;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

struct FinalizeOnExit {
    sqlite3_stmt *statement;
    ~FinalizeOnExit() { sqlite3_finalize(statement); }
};

// Whether the UTF-8 bytes spell exactly the text; only plain ASCII is compared, anything else
// counts as different (and is decoded anew).
bool sameAsciiText(const char *utf8, int bytes, const QString &text)
{
    if (text.size() != bytes)
        return false;
    const QChar *chars = text.constData();
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80 || chars[i].unicode() != byte)
            return false;
    }
    return true;
}

// Reads one column into value. A text equal to the same column's in the row before (a result that
// repeats a status or a type on every row) is shared rather than decoded and allocated again;
// previous may be value itself, when one row is read over again.
void readColumn(sqlite3_stmt *statement, int column, SqlValue &value, const SqlValue *previous)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value = SqlValue(qint64(sqlite3_column_int64(statement, column)));
        return;
    case SQLITE_FLOAT:
        value = SqlValue(sqlite3_column_double(statement, column));
        return;
    case SQLITE_TEXT: {
        // The file holds UTF-8: decoding it once here is cheaper than asking SQLite for UTF-16,
        // which converts into a buffer of its own that is then copied again.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        const int bytes = sqlite3_column_bytes(statement, column);
        if (previous && previous->isText() && sameAsciiText(text, bytes, previous->text())) {
            if (previous != &value)
                value = *previous;
            return;
        }
        value = SqlValue(QString::fromUtf8(text, bytes));
        return;
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        value = SqlValue(QByteArray(data, sqlite3_column_bytes(statement, column)));
        return;
    }
    default:
        value = SqlValue();
        return;
    }
}

std::atomic<bool> g_recording{false};
QMutex g_recordedMutex;
QStringList g_recorded;

void record(const QString &sql)
{
    if (!g_recording.load(std::memory_order_relaxed))
        return;
    QMutexLocker lock(&g_recordedMutex);
    g_recorded.append(sql);
}

} // namespace

void SqliteSession::recordStatements(bool on)
{
    QMutexLocker lock(&g_recordedMutex);
    g_recorded.clear();
    g_recording = on;
}

QStringList SqliteSession::recordedStatements()
{
    QMutexLocker lock(&g_recordedMutex);
    return g_recorded;
}

SqliteSession::~SqliteSession()
{
    close();
}

void SqliteSession::open(const QString &path)
{
    close();
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseException(message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another reader of the file (a backup tool, a virus scanner, a person's shell) holds its lock
    // for a moment; a write waits that long rather than fail at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    registerMoneySqlFunctions(db);
    // A cached statement with `LIKE ?` is otherwise prepared again each time a new text is bound
    // (SQLite plans such a LIKE by its pattern), which costs a search several times its lookup.
    // No index here could serve a LIKE (none is NOCASE), so no plan is lost by planning without
    // the bound values.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    _db = db;
    // A commit appends its pages to the write-ahead log and syncs that once, instead of writing a
    // rollback journal, syncing it, writing the file, syncing again and deleting the journal: a pull
    // commits once per page of rows, a sale once per sale. FULL keeps every commit on the disk when it
    // returns, as the rollback journal did.
    execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    execute(QStringLiteral("PRAGMA synchronous = FULL"));
}

void SqliteSession::close() noexcept
{
    for (auto &p : _cache)
        sqlite3_finalize(p.statement);
    _cache.clear();
    _columns.clear();
    _lastSql.clear();
    _lastStatement = nullptr;
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

void SqliteSession::fail(const QString &sql)
{
    throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(_db)), sqlite3_extended_errcode(_db), sql);
}

void SqliteSession::failWith(const QString &message, const QString &sql)
{
    throw DatabaseException(message, SQLITE_MISUSE, sql);
}

sqlite3_stmt *SqliteSession::cached(const QString &sql)
{
    if (!_db)
        failWith(QStringLiteral("The database is not open"), sql);
    record(sql);
    if (_lastStatement && sql.constData() == _lastSql.constData() && sql.size() == _lastSql.size())
        return _lastStatement;
    auto it = _cache.find(sql);
    if (it != _cache.end()) {
        it->lastUse = ++_clock;
        _lastSql = sql;
        _lastStatement = it->statement;
        return it->statement;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail)
        != SQLITE_OK)
        fail(sql);
    if (!statement)
        return nullptr;
    if (!onlyWhitespace(tail, text.constData() + text.size())) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    if (!hasOnlyPositionalParameters(statement)) {
        sqlite3_finalize(statement);
        failWith(QStringLiteral("Only positional ? parameters are supported"), sql);
    }
    if (_cache.size() >= kStatementCacheSize) {
        auto oldest = _cache.begin();
        for (auto i = _cache.begin(); i != _cache.end(); ++i) {
            if (i->lastUse < oldest->lastUse)
                oldest = i;
        }
        if (oldest->statement == _lastStatement) {
            _lastSql.clear();
            _lastStatement = nullptr;
        }
        _columns.erase(oldest->statement);
        sqlite3_finalize(oldest->statement);
        _cache.erase(oldest);
    }
    _cache.insert(sql, Prepared{statement, ++_clock});
    _lastSql = sql;
    _lastStatement = statement;
    return statement;
}

void SqliteSession::bind(sqlite3_stmt *statement, const SqlArgs &args, size_t first, int count, const QString &sql)
{
    if (first + size_t(count) > args.size())
        failWith(QStringLiteral("The statement has %1 parameters but %2 values were given")
                     .arg(first + size_t(count))
                     .arg(args.size()),
                 sql);
    for (int i = 0; i < count; ++i) {
        const SqlValue &v = args[first + size_t(i)];
        int rc = SQLITE_OK;
        const int at = i + 1;
        if (v.isNull())
            rc = sqlite3_bind_null(statement, at);
        else if (v.isInteger())
            rc = sqlite3_bind_int64(statement, at, v.integer());
        else if (v.isReal())
            rc = sqlite3_bind_double(statement, at, v.real());
        else if (v.isText()) // the values outlive the step, so SQLite need not copy them
            rc = sqlite3_bind_text16(statement, at, v.text().constData(), int(v.text().size() * 2), SQLITE_STATIC);
        else
            rc = sqlite3_bind_blob(statement, at, v.blob().constData(), int(v.blob().size()), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            fail(sql);
    }
}

WriteResult SqliteSession::execute(const QString &sql, const SqlArgs &args)
{
    const RunAloneCount counted(*this);
    sqlite3_stmt *statement = cached(sql);
    if (!statement)
        return executeEach(sql, args);
    ResetOnExit reset{statement};
    bind(statement, args, 0, checkedParameterCount(statement, args, sql), sql);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(sql);
    return {sqlite3_changes(_db), qint64(sqlite3_last_insert_rowid(_db))};
}

WriteResult SqliteSession::executeEach(const QString &sql, const SqlArgs &args)
{
    const QByteArray text = sql.toUtf8();
    const char *pos = text.constData();
    const char *end = pos + text.size();
    size_t used = 0;
    while (pos < end) {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(_db, pos, int(end - pos), &statement, &tail) != SQLITE_OK)
            fail(sql);
        if (!statement)
            break;
        FinalizeOnExit finalize{statement};
        if (!hasOnlyPositionalParameters(statement))
            failWith(QStringLiteral("Only positional ? parameters are supported"), sql);
        const int count = sqlite3_bind_parameter_count(statement);
        bind(statement, args, used, count, sql);
        used += size_t(count);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(sql);
        pos = tail;
    }
    if (used != args.size())
        failWith(QStringLiteral("The statements have %1 parameters but %2 values were given").arg(used).arg(args.size()),
                 sql);
    return {sqlite3_changes(_db), qint64(sqlite3_last_insert_rowid(_db))};
}

sqlite3_stmt *SqliteSession::prepareQuery(const QString &sql, const SqlArgs &args)
{
    sqlite3_stmt *statement = cached(sql);
    if (!statement)
        failWith(QStringLiteral("A query must be exactly one statement"), sql);
    ResetOnExit reset{statement};
    bind(statement, args, 0, checkedParameterCount(statement, args, sql), sql);
    reset.statement = nullptr;
    return statement;
}

std::shared_ptr<const ResultColumns> SqliteSession::resultColumns(sqlite3_stmt *statement)
{
    const int columnCount = sqlite3_column_count(statement);
    KnownColumns &known = _columns[statement];
    if (known.columns && int(known.names.size()) == columnCount) {
        bool same = true;
        for (int c = 0; c < columnCount && same; ++c)
            same = std::strcmp(sqlite3_column_name(statement, c), known.names[size_t(c)].constData()) == 0;
        if (same)
            return known.columns;
    }
    known.names.clear();
    known.names.reserve(size_t(columnCount));
    QStringList names;
    names.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        const char *name = sqlite3_column_name(statement, c);
        known.names.emplace_back(name);
        names << QString::fromUtf8(name);
    }
    known.columns = std::make_shared<const ResultColumns>(names);
    return known.columns;
}

std::vector<QueryRow> SqliteSession::query(const QString &sql, const SqlArgs &args)
{
    const RunAloneCount counted(*this);
    sqlite3_stmt *statement = prepareQuery(sql, args);
    ResetOnExit reset{statement};
    const auto columns = resultColumns(statement);
    const int columnCount = int(columns->names().size());

    std::vector<QueryRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<SqlValue> values(static_cast<size_t>(columnCount));
        const SqlValue *before = rows.empty() ? nullptr : rows.back()._values.data();
        for (int c = 0; c < columnCount; ++c)
            readColumn(statement, c, values[size_t(c)], before ? before + c : nullptr);
        rows.emplace_back(columns, std::move(values));
    }
    if (rc != SQLITE_DONE)
        fail(sql);
    return rows;
}

void SqliteSession::queryEach(const QString &sql, const SqlArgs &args, const std::function<void(const QueryRow &)> &onRow)
{
    const RunAloneCount counted(*this);
    sqlite3_stmt *statement = prepareQuery(sql, args);
    ResetOnExit reset{statement};
    const auto columns = resultColumns(statement);
    const int columnCount = int(columns->names().size());
    // One row, read over again for each step.
    QueryRow row(columns, std::vector<SqlValue>(size_t(columnCount)));
    // The caller turns each row into its values here, date-times too.
    DateTimeReadCache dateTimes;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columnCount; ++c)
            readColumn(statement, c, row._values[size_t(c)], &row._values[size_t(c)]);
        onRow(row);
    }
    if (rc != SQLITE_DONE)
        fail(sql);
}

void SqliteSession::queryEachStepped(const QString &sql, const SqlArgs &args, const std::function<void(const SteppedRow &)> &onRow)
{
    const RunAloneCount counted(*this);
    sqlite3_stmt *statement = prepareQuery(sql, args);
    ResetOnExit reset{statement};
    const SteppedRow row(statement, sqlite3_column_count(statement));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        onRow(row);
    if (rc != SQLITE_DONE)
        fail(sql);
}

SteppedRow::Type SteppedRow::type(int column) const
{
    switch (sqlite3_column_type(_statement, column)) {
    case SQLITE_INTEGER:
        return Type::integer;
    case SQLITE_FLOAT:
        return Type::real;
    case SQLITE_TEXT:
        return Type::text;
    case SQLITE_BLOB:
        return Type::blob;
    default:
        return Type::null;
    }
}

qint64 SteppedRow::integer(int column) const
{
    return sqlite3_column_int64(_statement, column);
}

double SteppedRow::real(int column) const
{
    return sqlite3_column_double(_statement, column);
}

// The pointer first, then its size: asked for first, the size could convert the value after.
QByteArrayView SteppedRow::text(int column) const
{
    const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(_statement, column));
    return QByteArrayView(utf8, sqlite3_column_bytes(_statement, column));
}

QByteArrayView SteppedRow::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(_statement, column));
    return QByteArrayView(data, sqlite3_column_bytes(_statement, column));
}

bool SqliteSession::inTransaction() const
{
    return _db && sqlite3_get_autocommit(_db) == 0;
}

int SqliteSession::userVersion()
{
    const auto rows = query(QStringLiteral("PRAGMA user_version;"));
    return rows.empty() ? 0 : int(rows.front().at(0).isInteger() ? rows.front().at(0).integer() : 0);
}

} // namespace velmora
