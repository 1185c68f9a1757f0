#include "app_instance_lock.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QFile>
#include <QTest>

using namespace velmora;

class AppInstanceLockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A second copy on the same home finds the first one's lock and does not start beside it;
    // once the first has ended, the next copy starts.
    void aSecondCopyIsRefusedWhileTheFirstRuns()
    {
        test::TestEnvironment env;
        auto first = std::make_unique<AppInstanceLock>();
        QVERIFY(first->tryAcquire());
        AppInstanceLock second;
        QVERIFY(!second.tryAcquire());
        QVERIFY(!second.isHeld());
        first.reset();
        QVERIFY(second.tryAcquire());
    }

    // A copy that was killed leaves its lock file; its process is gone, so the next start takes
    // the lock over instead of being refused for ever.
    void aKilledCopysLockIsTakenOver()
    {
        test::TestEnvironment env;
        QFile stale(AppInstanceLock::defaultPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // The lock file's own form: the process id, the program's name, the host.
        stale.write("999999999\nvelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        AppInstanceLock next;
        QVERIFY(next.tryAcquire());
    }
};

VELMORA_TEST_MAIN(AppInstanceLockTest)
#include "tst_app_instance_lock.moc"
