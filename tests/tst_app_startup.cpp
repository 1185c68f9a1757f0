#include "app_startup.h"
#include "core/db/database_location.h"
#include "core/db/database_test_support.h"
#include "core/platform/app_paths.h"
#include "core/notifications/notification_service.h"
#include "core/platform/debug_log.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

using namespace velmora;

class AppStartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunInOrderAndTheDeviceIdIsKept()
    {
        test::TestEnvironment env;
        DebugLogCapture log;
        QCoro::waitFor(prepareStartup());

        const QString id = DeviceInfo::deviceId();
        QCOMPARE(QUuid::fromString(id).version(), QUuid::Random);
        QCOMPARE(env.preferences().string(QStringLiteral("velmora_device_id")), std::optional<QString>(id));
        QCOMPARE(syncTrace.deviceId(), id);
        QCOMPARE(syncTrace.tenantDomain(), std::nullopt);
        QVERIFY(NotificationService::instance().isInitialized());

        // No restore is pending, so the trace's line comes first; the two desktop lines close the steps.
        const QStringList expected{
            QStringLiteral("SyncTrace: init (device ") + id + QStringLiteral(", tenant none, tracing off)"),
            QStringLiteral("Firebase: skipped on windows"),
            QStringLiteral("NotificationService: skipped (unsupported platform)"),
        };
        QCOMPARE(log.lines(), expected);

        // A second start reuses the stored identifier and says nothing twice about notifications.
        QCoro::waitFor(prepareStartup());
        QCOMPARE(DeviceInfo::deviceId(), id);
        QCOMPARE(log.lines().count(QStringLiteral("NotificationService: skipped (unsupported platform)")), 1);
        QCOMPARE(log.lines().count(QStringLiteral("Firebase: skipped on windows")), 2);
    }

    // The first step, before anything opens the database: a file where earlier versions kept it
    // moves to the data folder.
    void theDatabaseAtTheOldPlaceMovesFirst()
    {
        test::TestEnvironment env;
        {
            test::RawDatabase old(DatabaseLocation::legacyFilePath());
            test::finish(old.customStatement(QStringLiteral("CREATE TABLE kept (x); INSERT INTO kept VALUES (7)")));
            test::finish(old.close());
        }
        QCOMPARE(QCoro::waitFor(prepareStartup()), QString());
        QVERIFY(!QFileInfo::exists(DatabaseLocation::legacyFilePath()));
        test::RawDatabase moved(appDatabaseFilePath());
        QCOMPARE(test::result(moved.customSelect(QStringLiteral("SELECT x FROM kept")).getSingle()).at(0).integer(), 7);
        test::finish(moved.close());
    }

    // The shop's files, those an earlier version left readable by every account of the machine
    // among them, are the user's alone after a start; and a database made from then on is too,
    // with its journal and shared-memory files.
    void theShopsFilesAreTheUsersAlone()
    {
        test::TestEnvironment env;
        const QString data = AppPaths::appDataDir();
        const QString backups = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("velmora"));
        const QString logs = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("sync_trace"));
        QVERIFY(QDir().mkpath(backups) && QDir().mkpath(logs));
        const QString outside = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("the user's letter.txt"));
        const QString exported = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("products_export_1.csv"));
        const QStringList made{data + QStringLiteral("/old.db"), data + QStringLiteral("/old.db-wal"), backups + QStringLiteral("/velmora_backup_1.db"),
                               logs + QStringLiteral("/trace.log"), exported, outside};
        for (const QString &path : made) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        const auto worldReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QString &folder : {data, backups, logs})
            QVERIFY(QFile::setPermissions(folder, worldReadable));

        QCOMPARE(QCoro::waitFor(prepareStartup()), QString());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        for (const QString &folder : {data, backups, logs})
            QVERIFY2(!(QFile::permissions(folder) & others), qPrintable(folder));
        for (const QString &path : made.mid(0, 5))
            QVERIFY2(!(QFile::permissions(path) & others), qPrintable(path));
        // A file of the user's own beside them is left as it was.
        QVERIFY(QFile::permissions(outside) & QFileDevice::ReadOther);

        // A new database file, and what SQLite makes beside it.
        {
            test::RawDatabase fresh(appDatabaseFilePath());
            test::finish(fresh.customStatement(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1)")));
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                const QString path = appDatabaseFilePath() + suffix;
                if (QFileInfo::exists(path))
                    QVERIFY2(!(QFile::permissions(path) & others), qPrintable(path));
            }
            test::finish(fresh.close());
        }
        QVERIFY(!(QFile::permissions(appDatabaseFilePath()) & others));
    }

    // An old file that cannot move stops the start with a message in both languages (none is
    // stored yet), before an empty database is made beside it.
    void aFileThatCannotMoveStopsTheStart()
    {
        test::TestEnvironment env;
        test::RawDatabase old(DatabaseLocation::legacyFilePath());
        test::finish(old.customStatement(QStringLiteral("CREATE TABLE kept (x)")));
        const QString refusal = QCoro::waitFor(prepareStartup());
        QVERIFY2(refusal.contains(QStringLiteral("could not move its data")), qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("تعذّر")), qPrintable(refusal));
        QVERIFY(!QFileInfo::exists(appDatabaseFilePath()));
        QVERIFY(!env.preferences().contains(QStringLiteral("velmora_device_id"))); // no later step ran
        test::finish(old.close());
    }
};

VELMORA_TEST_MAIN(AppStartupTest)
#include "tst_app_startup.moc"
