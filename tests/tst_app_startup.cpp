#include "app_startup.h"
#include "core/notifications/notification_service.h"
#include "core/platform/debug_log.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"
#include "support/test_environment.h"
#include "support/test_main.h"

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
};

VELMORA_TEST_MAIN(AppStartupTest)
#include "tst_app_startup.moc"
