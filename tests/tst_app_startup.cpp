#include "app_startup.h"
#include "core/db/database_location.h"
#include "core/db/database_test_support.h"
#include "core/notifications/notification_service.h"
#include "core/platform/debug_log.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"
#include "support/test_environment.h"
#include "support/test_main.h"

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
