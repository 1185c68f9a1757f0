#include "app_startup.h"

#include "core/backup/local_backup_providers.h"
#include "core/notifications/firebase_init.h"
#include "core/notifications/notification_service.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"

namespace velmora {

QCoro::Task<void> prepareStartup()
{
    // Before anything opens the database file.
    auto restore = applyPendingLocalRestoreIfAny();
    co_await restore;
    auto device = DeviceInfo::init();
    co_await device;
    auto trace = syncTrace.init(DeviceInfo::deviceId(), std::nullopt);
    co_await trace;
    auto firebase = initializeFirebase();
    co_await firebase;
    auto notifications = NotificationService::instance().initialize();
    co_await notifications;
}

} // namespace velmora
