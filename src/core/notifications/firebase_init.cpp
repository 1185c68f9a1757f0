/*
 * Logs the skip and completes at once with false, without ever suspending.
 */
#include "core/notifications/firebase_init.h"

#include "core/platform/debug_log.h"

namespace velmora {

QCoro::Task<bool> initializeFirebase()
{
    debugLog(QStringLiteral("Firebase"), QStringLiteral("skipped on windows"));
    co_return false;
}

} // namespace velmora
