#pragma once

#include <QCoroTask>
#include <QString>

namespace velmora {

// This installation's device identifier, read once at start-up and sent with every tenant request.
class DeviceInfo {
public:
    DeviceInfo() = delete;

    // Empty until init() has run.
    static QString deviceId();

    // Reads the preference "velmora_device_id"; when it is missing or empty, makes a new
    // version-4 UUID and stores it there.
    static QCoro::Task<void> init();
};

} // namespace velmora
