/*
 * Builds the providers the backup tests run on and takes them down again, with helpers that change
 * the database, write a backup, or forge the files one leaves behind. Database and service are
 * read through `scope`, so a test and the code under test use the same instances. The helpers that
 * touch the database block until the work is done.
 */
#pragma once

// A database in a fresh environment, with the program's backup service over it and a manual
// clock: what the backup tests share.

#include "core/backup/local_backup_providers.h"
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>
#include <vector>

namespace velmora::test {

class BackupFixture {
public:
    // The migrated database is copied before the scope exists, so it is in place when a provider
    // first opens it. The clock starts at a fixed local time, which makes the stamps in file names
    // predictable.
    explicit BackupFixture(std::vector<ProviderOverride> overrides = {})
    {
        madeDatabase = copyMigratedDatabase();
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5)));
        overrides.push_back(clockProvider.overrideWithValue(clock));
        scope = std::make_unique<ProviderScope>(std::move(overrides));
    }
    // Closes the database only if a test has used it; reading the provider otherwise would open
    // one just to close it. The close comes before disposeAll, while the scope can still be read.
    ~BackupFixture()
    {
        if (scope->exists(appDatabaseProvider))
            QCoro::waitFor(scope->read(appDatabaseProvider)->close());
        scope->disposeAll();
    }

    std::shared_ptr<AppDatabase> db() const { return scope->read(appDatabaseProvider); }
    std::shared_ptr<LocalBackupService> service() const { return scope->read(localBackupServiceProvider); }
    static QString folder() { return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("velmora")); }
    static QString inFolder(const QString &name) { return QDir(folder()).filePath(name); }
    QDateTime now() const { return clock->now().toLocalTime(); }

    int exec(const QString &sql, SqlArgs args = {}) const
    {
        // The same three tables are reported as changed whatever the statement touches. The
        // scheduler tests need this for sync_queue, whose count is watched.
        auto write = db()->customUpdate(sql, std::move(args), TableSet{"sync_queue", "products", "contacts"});
        return QCoro::waitFor(write);
    }
    qint64 count(const QString &table) const
    {
        // A table name cannot be a bound parameter in SQL, so it is joined into the text: pass
        // fixed names only.
        auto query = db()->customSelect(QStringLiteral("SELECT COUNT(*) AS c FROM ") + table);
        return QCoro::waitFor(query.getSingle()).read<qint64>(u"c");
    }
    void addPendingRow(const QString &entityId = QStringLiteral("c1")) const
    {
        exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                            "VALUES ('contact', ?, 'create', '{}', '/contacts', 'POST')"),
             {entityId});
    }
    void addProduct(const QString &id) const
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES (?, 'Tea', 1)"), {id});
    }

    // The backup written at `at`; its path.
    QString backup(const QDateTime &at) const
    {
        auto svc = service();
        QCoro::waitFor(svc->performBackup(at));
        // The path is worked out from the same stamp, not reported by the service, so it says
        // nothing about whether the file exists.
        return inFolder(QStringLiteral("velmora_backup_") + LocalBackupService::stamp(at) + QStringLiteral(".db"));
    }
    static QStringList entries()
    {
        // Directories and system entries are listed too, so leftovers of other kinds show up.
        // Sorting by name gives a fixed order to compare with.
        return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // In a helper a failed QVERIFY leaves only the helper; the calling test runs on, marked as
        // failed.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened gives the same empty result as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // "velmora_backup_latest.json" as a backup at `at` would leave it.
    static void writeLatest(const QDateTime &at)
    {
        BackupManifest m;
        m.schemaVersion = 55;
        m.createdAt = at;
        m.backupFileName = QStringLiteral("velmora_backup_") + LocalBackupService::stamp(at) + QStringLiteral(".db");
        writeFile(inFolder(QStringLiteral("velmora_backup_latest.json")), m.toJsonText());
    }
    // A copy of a backup whose header says the given user_version.
    static void setUserVersion(const QString &path, quint32 version)
    {
        // Changes the file in place. ReadWrite keeps the content, which WriteOnly alone would
        // truncate.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // SQLite keeps user_version at byte 60 of the file header, as four bytes with the highest
        // first: 55 becomes 00 00 00 37 in hex.
        QVERIFY(f.seek(60));
        const char bytes[4] = {char(version >> 24), char(version >> 16), char(version >> 8), char(version)};
        f.write(bytes, 4);
    }

    // Declared first, so it is made before the scope and outlives it.
    TestEnvironment env;
    bool madeDatabase = false;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<ProviderScope> scope;
};

} // namespace velmora::test
