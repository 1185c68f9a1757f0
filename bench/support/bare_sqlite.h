#pragma once

// What the benchmarks' bare side writes with: SQLite's C interface on the calling thread, no
// program code between, so the program's figure is set beside the least the same rows can cost.

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <string>

namespace velmora::bench {

inline void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "sqlite3_exec failed";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// One prepared statement, kept for the whole run as the program keeps its own.
struct Statement {
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &text(int at, const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        sqlite3_bind_text(s, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &real(int at, double v)
    {
        sqlite3_bind_double(s, at, v);
        return *this;
    }
    Statement &integer(int at, qint64 v)
    {
        sqlite3_bind_int64(s, at, v);
        return *this;
    }
    // True while a row is there to read; at the end the statement is reset for the next use.
    bool step()
    {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return false;
    }
    void run()
    {
        while (step()) {
        }
    }
    QString column(int at) const { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, at))); }
};

// The program's seeded file copied page for page into the same folder (SQLite's own backup, so no
// other descriptor of the live file is opened), with the program's journal and sync settings: the
// bare side starts from the same pages as the program.
inline sqlite3 *bareCopyOf(const QString &file)
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    const QByteArray source = file.toUtf8();
    const QByteArray copy = (file + QStringLiteral(".bare")).toUtf8();
    bool copied = sqlite3_open_v2(source.constData(), &from, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
                  && sqlite3_open_v2(copy.constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr) == SQLITE_OK;
    if (copied) {
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    sqlite3_close(from);
    if (!copied) {
        sqlite3_close(to);
        throw std::runtime_error("cannot copy the seeded file");
    }
    exec(to, "PRAGMA journal_mode = WAL");
    exec(to, "PRAGMA synchronous = FULL");
    return to;
}

} // namespace velmora::bench
