#pragma once

// The open SQLite file, used only on the database thread: prepared statements with positional
// parameters, kept in a small cache so that repeated statements are prepared once.

#include "core/db/query_row.h"
#include "core/db/sql_value.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

struct WriteResult {
    int changes = 0;
    qint64 lastInsertRowId = 0;
};

// One stepped row read where SQLite holds it: nothing is decoded, copied or allocated, so it is
// valid only during the call that hands it over.
class SteppedRow {
public:
    enum class Type { null, integer, real, text, blob };

    int size() const { return _columns; }
    Type type(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // A text's UTF-8 bytes; a blob's bytes. Each only of a cell of its type.
    QByteArrayView text(int column) const;
    QByteArrayView blob(int column) const;

private:
    friend class SqliteSession;
    SteppedRow(sqlite3_stmt *statement, int columns) : _statement(statement), _columns(columns) {}
    sqlite3_stmt *_statement;
    int _columns;
};

class SqliteSession {
public:
    SqliteSession() = default;
    ~SqliteSession();
    SqliteSession(const SqliteSession &) = delete;
    SqliteSession &operator=(const SqliteSession &) = delete;

    // Opens (and creates when missing) the file; issues no PRAGMA.
    void open(const QString &path);
    void close() noexcept;
    bool isOpen() const { return _db != nullptr; }

    // Runs every statement of the text; the values bind to the `?` marks in order.
    WriteResult execute(const QString &sql, const SqlArgs &args = {});
    // Runs one statement and returns its rows.
    std::vector<QueryRow> query(const QString &sql, const SqlArgs &args = {});
    // Runs one statement and hands each row to onRow as it is stepped, for a caller that turns rows
    // into values of its own: the row is read over again for each step, so it is valid only
    // during the call.
    void queryEach(const QString &sql, const SqlArgs &args, const std::function<void(const QueryRow &)> &onRow);
    // As queryEach, the row left undecoded: a caller that copies the bytes and decodes them on
    // another thread keeps this one to stepping.
    void queryEachStepped(const QString &sql, const SqlArgs &args, const std::function<void(const SteppedRow &)> &onRow);
    int userVersion();
    // Whether a transaction is open on the connection (SQLite ends one by itself on some errors).
    bool inTransaction() const;
    // The calls so far that ran wholly outside a transaction: SQLite took and gave up the file's
    // locks for each alone. A unit of work whose reads run one by one before its write
    // transaction shows here.
    quint64 runsAlone() const { return _runsAlone; }

    // For tests: the texts of the statements every session runs while recording is on, so that
    // the query plan of a read whose text its repository keeps to itself can be checked.
    static void recordStatements(bool on);
    static QStringList recordedStatements();

private:
    struct Prepared {
        sqlite3_stmt *statement = nullptr;
        quint64 lastUse = 0;
    };
    // nullptr when the text holds more than one statement (those are not cached).
    sqlite3_stmt *cached(const QString &sql);
    // The cached statement of a one-statement query with its values bound.
    sqlite3_stmt *prepareQuery(const QString &sql, const SqlArgs &args);
    // The column names of a prepared query's result, kept with the statement: every row of every
    // run shares them, and with them the positions a typed read works out once. Checked against
    // the statement at each run, since SQLite prepares it again after a change of the schema.
    std::shared_ptr<const ResultColumns> resultColumns(sqlite3_stmt *statement);
    void bind(sqlite3_stmt *statement, const SqlArgs &args, size_t first, int count, const QString &sql);
    [[noreturn]] void fail(const QString &sql);
    [[noreturn]] void failWith(const QString &message, const QString &sql);
    WriteResult executeEach(const QString &sql, const SqlArgs &args);

    struct KnownColumns {
        std::vector<QByteArray> names; // as SQLite gives them
        std::shared_ptr<const ResultColumns> columns;
    };

    // Adds one to _runsAlone when the call began and ended with no transaction open.
    struct RunAloneCount {
        SqliteSession &session;
        bool alone;
        explicit RunAloneCount(SqliteSession &s) : session(s), alone(!s.inTransaction()) {}
        ~RunAloneCount()
        {
            if (alone && !session.inTransaction())
                ++session._runsAlone;
        }
    };

    sqlite3 *_db = nullptr;
    quint64 _runsAlone = 0;
    QHash<QString, Prepared> _cache;
    std::unordered_map<sqlite3_stmt *, KnownColumns> _columns;
    quint64 _clock = 0;
    // The statement used last: repeated writes of one text (a batch) skip the lookup.
    QString _lastSql;
    sqlite3_stmt *_lastStatement = nullptr;
};

} // namespace velmora
