#include "core/platform/background_pool.h"

#include <QThread>
#include <QThreadPool>

#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

// Linux gives each thread its own nice value. 10 leaves such a thread about a tenth of the weight of
// one at the usual 0, so a core shared with the UI thread goes to the UI thread when it wants it,
// and the background work still has every core the rest of the time.
constexpr int kBackgroundNice = 10;

} // namespace

void lowerCurrentThreadPriority()
{
#if defined(Q_OS_LINUX)
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto tid = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && now < kBackgroundNice)
        ::setpriority(PRIO_PROCESS, tid, kBackgroundNice);
#endif
}

QThreadPool *backgroundPool()
{
    // Never destroyed: work may still be queued on it while the program's statics go away.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("background"));
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return pool;
}

} // namespace velmora
