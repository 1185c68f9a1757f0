#include "core/db/database_location.h"

#include "core/db/native_path.h"
#include "core/db/sqlite_library.h"
#include "core/platform/app_paths.h"
#include "core/platform/debug_log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("Database");
const char *const kJournals[] = {"-wal", "-shm", "-journal"};

// Makes a rename or removal in the folder durable (Windows needs nothing).
void syncFolder(const QString &folder)
{
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void syncFile(const QString &path)
{
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

bool writeMarker(const QString &marker, const QString &from)
{
    QSaveFile file(marker);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = from.toUtf8() + '\n';
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    syncFolder(folderOf(marker));
    return true;
}

void removeMarker(const QString &marker)
{
    QFile::remove(marker);
    syncFolder(folderOf(marker));
}

// The file with its journals; a missing one is fine.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : kJournals)
        QFile::remove(path + QLatin1String(suffix));
    QFile::remove(path);
}

class Connection {
public:
    Connection(const QString &path, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, flags, nullptr) != SQLITE_OK) {
            _error = QString::fromUtf8(_db ? sqlite3_errmsg(_db) : "cannot open");
            sqlite3_close_v2(_db);
            _db = nullptr;
            return;
        }
        sqlite3_busy_timeout(_db, 5000);
    }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return _db; }
    const QString &error() const { return _error; }
    void close()
    {
        if (_db)
            sqlite3_close_v2(_db);
        _db = nullptr;
    }
    // The first column of each row; false (with the error kept) when the statement fails.
    bool rows(const char *sql, QList<qint64> *out = nullptr)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            _error = QString::fromUtf8(sqlite3_errmsg(_db));
            return false;
        }
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (out)
                out->append(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) {
            _error = QString::fromUtf8(sqlite3_errmsg(_db));
            return false;
        }
        return true;
    }

private:
    sqlite3 *_db = nullptr;
    QString _error;
};

// Brings everything of the old file into the file itself and closes it again; empty when the file
// alone now holds the database and no other connection has it open, else why not.
QString checkpointAndClose(const QString &path)
{
    Connection db(path, SQLITE_OPEN_READWRITE);
    if (!db.handle())
        return QStringLiteral("cannot open ") + path + QStringLiteral(": ") + db.error();
    // Reading the schema replays a rollback journal a crash left; the checkpoint empties a
    // write-ahead log into the file and reports whether a reader kept it from finishing.
    QList<qint64> checkpoint;
    if (!db.rows("SELECT COUNT(*) FROM sqlite_master") || !db.rows("PRAGMA wal_checkpoint(TRUNCATE)", &checkpoint))
        return QStringLiteral("cannot read ") + path + QStringLiteral(": ") + db.error();
    if (!checkpoint.isEmpty() && checkpoint.first() != 0)
        return QStringLiteral("another program is reading ") + path;
    db.close();
    // The last connection to close removes the log; one still there belongs to another program.
    for (const char *suffix : {"-wal", "-journal"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            return QStringLiteral("another program has ") + path + QStringLiteral(" open");
    }
    return {};
}

// A copy of the database made by SQLite (across file systems, where a rename cannot go).
QString copyWithSqlite(const QString &from, const QString &to)
{
    removeDatabaseFiles(to);
    Connection source(from, SQLITE_OPEN_READONLY);
    if (!source.handle())
        return QStringLiteral("cannot open ") + from + QStringLiteral(": ") + source.error();
    Connection target(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!target.handle())
        return QStringLiteral("cannot make ") + to + QStringLiteral(": ") + target.error();
    sqlite3_backup *backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup)
        return QStringLiteral("cannot copy ") + from + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(target.handle()));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(target.handle()));
        target.close();
        removeDatabaseFiles(to);
        return QStringLiteral("cannot copy ") + from + QStringLiteral(": ") + why;
    }
    target.close();
    source.close();
    syncFile(to);
    return {};
}

DatabaseMoveResult refused(const QString &marker, const QString &why)
{
    removeMarker(marker);
    debugLog(kComponent, QStringLiteral("the database file was not moved: ") + why);
    return {DatabaseMoveResult::Outcome::refused, why};
}

} // namespace

QString DatabaseLocation::filePath()
{
    return QDir(AppPaths::appDataDir()).filePath(kFileName);
}

QString DatabaseLocation::legacyFilePath()
{
    return QDir(AppPaths::documentsDir()).filePath(kFileName);
}

QString DatabaseLocation::moveMarkerPath()
{
    return filePath() + QStringLiteral(".moving");
}

DatabaseMoveResult moveLegacyDatabase()
{
    using Outcome = DatabaseMoveResult::Outcome;
    const QString from = DatabaseLocation::legacyFilePath();
    const QString to = DatabaseLocation::filePath();
    const QString marker = DatabaseLocation::moveMarkerPath();
    const QString partial = to + QStringLiteral(".partial");
    const bool underWay = QFileInfo::exists(marker);

    // The new file gets its name only once it is whole: all that can be left is the old place.
    if (underWay && QFileInfo::exists(to)) {
        removeDatabaseFiles(from);
        syncFolder(folderOf(from));
        removeDatabaseFiles(partial);
        removeMarker(marker);
        debugLog(kComponent, QStringLiteral("the move of the database file to ") + to + QStringLiteral(" was completed"));
        return {Outcome::finished, {}};
    }
    if (!QFileInfo::exists(from)) {
        if (underWay) {
            removeDatabaseFiles(partial);
            removeMarker(marker);
        }
        return {Outcome::none, {}};
    }
    if (!underWay && QFileInfo::exists(to)) {
        // Not a move of ours (an earlier version may have run again since): nothing is deleted.
        debugLog(kComponent, QStringLiteral("a database file at the old place ") + from + QStringLiteral(" is left as it is; the program uses ") + to);
        return {Outcome::keptBoth, {}};
    }

    if (!writeMarker(marker, from))
        return refused(marker, QStringLiteral("cannot write ") + marker);
    removeDatabaseFiles(partial); // of a copy that an earlier start did not finish
    try {
        ensureSqliteLibrary();
    } catch (const std::exception &e) {
        return refused(marker, QString::fromUtf8(e.what()));
    }
    const QString busy = checkpointAndClose(from);
    if (!busy.isEmpty())
        return refused(marker, busy);
    // The index of a log that no longer exists.
    QFile::remove(from + QStringLiteral("-shm"));

    std::error_code code;
    std::filesystem::rename(nativePath(from), nativePath(to), code);
    if (code == std::errc::cross_device_link) {
        const QString why = copyWithSqlite(from, partial);
        if (!why.isEmpty())
            return refused(marker, why);
        code.clear();
        std::filesystem::rename(nativePath(partial), nativePath(to), code);
        if (!code) {
            syncFolder(folderOf(to));
            removeDatabaseFiles(from);
        }
    }
    if (code) {
        removeDatabaseFiles(partial);
        return refused(marker, QStringLiteral("cannot move ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ") +
                                   QString::fromStdString(code.message()));
    }
    syncFolder(folderOf(to));
    syncFolder(folderOf(from));
    removeMarker(marker);
    debugLog(kComponent, QStringLiteral("the database file was moved from ") + from + QStringLiteral(" to ") + to);
    return {Outcome::moved, {}};
}

QCoro::Task<DatabaseMoveResult> moveLegacyDatabaseIfAny()
{
    auto moving = QtConcurrent::run(&moveLegacyDatabase);
    co_return co_await moving;
}

} // namespace velmora
