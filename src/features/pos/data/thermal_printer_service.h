#pragma once

// The thermal receipt printer path. On this platform there is no Bluetooth interface: a scan finds
// nothing and a print fails with "Not connected to a printer"; nothing is ever sent anywhere.

#include "core/platform/bluetooth_adapter.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace velmora {

// One printer a Bluetooth scan found.
struct PrinterDevice {
    QString name;
    QString address;

    bool operator==(const PrinterDevice &) const = default;
};

class ThermalPrinterService {
public:
    explicit ThermalPrinterService(std::shared_ptr<BluetoothAdapter> bluetooth = std::make_shared<UnavailableBluetoothAdapter>());

    // Fails with PrintException "Not connected to a printer".
    QCoro::Task<> printReceipt();
    // Never fails: every error becomes the empty list and a debug line.
    QCoro::Task<std::vector<PrinterDevice>> scanBluetoothPrinters();

private:
    std::shared_ptr<BluetoothAdapter> _bluetooth;
};

} // namespace velmora
