/*
 * Keeps one instance for the process, built on the first instance() call, whose only state is
 * whether initialize() has run.
 */
#include "core/notifications/notification_service.h"

#include "core/platform/debug_log.h"

namespace velmora {

NotificationService &NotificationService::instance()
{
    static NotificationService service;
    return service;
}

QCoro::Task<void> NotificationService::initialize()
{
    if (_initialized)
        co_return;
    _initialized = true;
    debugLog(QStringLiteral("NotificationService"), QStringLiteral("skipped (unsupported platform)"));
}

QCoro::Task<void> NotificationService::showGeneric(QString)
{
    // Nothing is awaited, so the task is already complete when returned.
    co_return;
}

void NotificationService::showConnectionRestored() {}

} // namespace velmora
