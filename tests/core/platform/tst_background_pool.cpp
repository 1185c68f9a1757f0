// Background work runs below the UI thread's priority, and only on the background pool's own
// threads: lowering a thread cannot be undone, so no other thread may ever be lowered by it.
#include "core/platform/background_pool.h"
#include "support/test_main.h"

#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>

using namespace velmora;

namespace {

int niceOfThisThread()
{
#if defined(Q_OS_LINUX)
    errno = 0;
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
#else
    return 0;
#endif
}

} // namespace

class BackgroundPoolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backgroundWorkRunsLowerAndLeavesTheCallerAlone()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("thread priorities are only lowered on Linux");
#endif
        const int before = niceOfThisThread();
        auto inPool = QtConcurrent::run(backgroundPool(), [] {
            lowerCurrentThreadPriority();
            lowerCurrentThreadPriority(); // a second call changes nothing
            return niceOfThisThread();
        });
        const int worker = inPool.result();
        QVERIFY2(worker > before, qPrintable(QStringLiteral("worker %1, caller %2").arg(worker).arg(before)));
        QCOMPARE(niceOfThisThread(), before);

        // The global pool's threads run every other kind of work: they keep their priority.
        auto elsewhere = QtConcurrent::run(QThreadPool::globalInstance(), [] { return niceOfThisThread(); });
        QCOMPARE(elsewhere.result(), before);
    }
};

VELMORA_TEST_GUILESS_MAIN(BackgroundPoolTest)
#include "tst_background_pool.moc"
