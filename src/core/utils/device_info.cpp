/*
 * Keeps the installation's identifier in memory: init() loads it from the preferences or makes and
 * stores a new one, and deviceId() only returns what init() has left there.
 */
#include "core/utils/device_info.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {
const QString kDeviceIdKey = QStringLiteral("velmora_device_id");
QString g_deviceId;
} // namespace

QString DeviceInfo::deviceId()
{
    return g_deviceId;
}

QCoro::Task<void> DeviceInfo::init()
{
    auto read = PreferenceStore::instance().getString(kDeviceIdKey);
    const QString stored = (co_await read).value_or(QString());
    g_deviceId = stored;
    if (!stored.isEmpty())
        co_return;
    // Set before the write is awaited, so a failed write still leaves an id to use.
    g_deviceId = newUuidV4();
    auto write = PreferenceStore::instance().setString(kDeviceIdKey, g_deviceId);
    if (!co_await write)
        debugLog(QStringLiteral("DeviceInfo"), QStringLiteral("could not store the new device id; it holds for this run only"));
}

} // namespace velmora
