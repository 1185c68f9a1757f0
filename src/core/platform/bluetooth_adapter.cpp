/*
 * Fails through the returned task: the exception surfaces when it is awaited.
 */
#include "core/platform/bluetooth_adapter.h"

namespace velmora {

QCoro::Task<bool> UnavailableBluetoothAdapter::isSupported()
{
    throw BluetoothUnavailableError();
    // Never reached, but makes this function a coroutine.
    co_return false;
}

} // namespace velmora
