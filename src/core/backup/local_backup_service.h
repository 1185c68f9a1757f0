#pragma once

// Copies of the whole database in the backup folder, each with a JSON manifest (its sidecar), the
// newest five kept; the test a copy must pass before it may replace the live file; and the
// replacement itself. When to back up is the scheduler's business.

#include "core/platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class AppDatabase;

struct BackupManifest {
    int schemaVersion = 0;
    QString appVersion;
    QDateTime createdAt;
    QString backupFileName; // the copy's file name only; never used to find the file
    int pendingSyncCount = 0; // unsynced outbound entries when the backup was made
    // "products", "contacts", "orders", "vouchers", in that order.
    QList<std::pair<QString, qint64>> rowCounts;

    Json toJson() const;
    // The file form: indented by two spaces.
    QByteArray toJsonText() const;
    // None when a member has the wrong type.
    static std::optional<BackupManifest> fromJson(const Json &json);

    bool operator==(const BackupManifest &) const = default;
};

struct BackupEntry {
    QString file;
    std::optional<BackupManifest> manifest; // none: the backup has no readable manifest
    // The manifest's time, or the file's when it has none.
    QDateTime time;
};

struct BackupResult {};

struct RestoreCheck {
    bool ok = false;
    // When not ok: "missing", "corrupt", "schemaTooNew", "foreign" (a database, but not one of
    // this program's: no schema version or not its tables), or "incomplete" (one of this program's
    // schema steps by its label, but not every table and column of that step).
    QString reason;
    std::optional<BackupManifest> manifest;
};

// How far a running backup or restore has come: bytes written (or copied) of the expected size.
struct BackupProgress {
    enum class Operation { none, backup, restore };
    Operation operation = Operation::none;
    qint64 done = 0;
    qint64 total = 0;
    bool running = false;

    // 0 to 100; a finished operation is at 100.
    int percent() const;
    bool operator==(const BackupProgress &) const = default;
};

class LocalBackupService {
public:
    // What a backup's manifest says of its schema (AppDatabase's version).
    static constexpr int kSchemaVersion = 59;
    // The highest schema a backup may carry and still be restored (AppDatabase::kSameSchemaUpTo);
    // an older one is brought up to date when it opens.
    static constexpr int kRestorableSchemaUpTo = 59;
    static constexpr int kKeep = 5;
    static constexpr qint64 kQuietInterval = 6 * 3600; // seconds between backups with nothing pending
    static constexpr qint64 kPendingInterval = 180;    // seconds between backups while changes wait

    using ProgressSink = std::function<void(const BackupProgress &)>;

    LocalBackupService(std::shared_ptr<AppDatabase> db, QString backupFolder, QString mainDbPath, QString appVersion);
    virtual ~LocalBackupService() = default;
    LocalBackupService(const LocalBackupService &) = delete;
    LocalBackupService &operator=(const LocalBackupService &) = delete;

    const QString &backupFolder() const { return _backupFolder; }
    const QString &mainDbPath() const { return _mainDbPath; }
    bool isBusy() const { return _busy; }
    void setProgressSink(ProgressSink sink) { _progress = std::move(sink); }

    // True when it wrote a backup; never fails. A call while another runs returns false at once.
    QCoro::Task<bool> maybeBackup(QDateTime now, bool force);
    // One backup with its manifests, then rotation. Fails when the copy or a manifest cannot be
    // written; a failed backup leaves no file with a backup's name.
    QCoro::Task<BackupResult> performBackup(QDateTime now);
    // Newest first, by the time in the names; never fails.
    virtual QCoro::Task<QList<BackupEntry>> listBackups();
    std::optional<BackupManifest> readLatestManifest() const;
    static std::optional<BackupManifest> readSidecarManifest(const QString &backupFile);
    // Outbound rows pending, in progress or failed; 0 on any error.
    QCoro::Task<int> pendingSyncCount();
    static QString stamp(const QDateTime &time);
    // The verdict on a candidate; never fails.
    virtual QCoro::Task<RestoreCheck> checkRestore(QString candidate);
    // Replaces the live database file with the candidate; the caller has closed the database.
    // Fails when the copy fails, and then leaves the live file as it was.
    virtual QCoro::Task<void> overwriteMainDb(QString candidate);
    // True when products, contacts, orders and the outbound queue hold no row; false on any
    // failure.
    virtual QCoro::Task<bool> looksLikeFreshInstall();

    static bool _looksLikeSqlite(const QString &file);
    // Whether the file opens read-only as this program's database (a schema version, at most ours,
    // and its core tables) that passes SQLite's quick check and holds every table and column of its
    // schema step: "ok", "corrupt", "schemaTooNew", "foreign" or "incomplete".
    static QString _checkDatabaseFile(const QString &file);
    // The tables every file of this program holds, whatever its version.
    static const QStringList &coreTables();
    // Copies a candidate over a database file, crash-safe: a temporary copy beside it, flushed,
    // then renamed over it (its journal files removed first) and the folder flushed. Given
    // `replaced`, the file replaced keeps a second name (`_replacedPath`), handed back there, for
    // the caller to remove once the new file is in place: freed by the rename, a database's blocks
    // held it up about as long as the copy's flush.
    static bool _replaceDatabaseFile(const QString &candidate, const QString &mainDbPath, std::atomic<qint64> *copied,
                                     QString *error, QString *replaced = nullptr);
    static QString _restoreTempPath(const QString &mainDbPath);
    static QString _replacedPath(const QString &mainDbPath);

    QCoro::Task<QList<std::pair<QString, qint64>>> _keyRowCounts();
    // Deletes every backup after the newest five, and what a killed backup left behind.
    void _rotate();

private:
    static QList<BackupEntry> _list(const QString &folder);
    void _report(BackupProgress progress) const;

    std::shared_ptr<AppDatabase> _db;
    QString _backupFolder;
    QString _mainDbPath;
    QString _appVersion;
    bool _busy = false;
    ProgressSink _progress;
};

} // namespace velmora
