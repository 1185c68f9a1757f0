#pragma once

// The device's Bluetooth radio as the receipt printer scan sees it. The desktop build has no
// Bluetooth interface, so its adapter fails every question; a platform that has one supplies its
// own adapter through the provider.

#include "core/platform/provider_scope.h"

#include <QCoroTask>

#include <memory>
#include <stdexcept>

namespace velmora {

class BluetoothUnavailableError : public std::runtime_error {
public:
    BluetoothUnavailableError() : std::runtime_error("Bluetooth is not available on this platform") {}
};

class BluetoothAdapter {
public:
    virtual ~BluetoothAdapter() = default;
    // Whether the device has Bluetooth at all; fails when the platform cannot say.
    virtual QCoro::Task<bool> isSupported() = 0;
};

// This platform's adapter: every question fails with BluetoothUnavailableError.
class UnavailableBluetoothAdapter final : public BluetoothAdapter {
public:
    QCoro::Task<bool> isSupported() override;
};

inline const Provider<std::shared_ptr<BluetoothAdapter>> bluetoothAdapterProvider{
    "bluetoothAdapterProvider",
    [](Ref &) -> std::shared_ptr<BluetoothAdapter> { return std::make_shared<UnavailableBluetoothAdapter>(); }};

} // namespace velmora
