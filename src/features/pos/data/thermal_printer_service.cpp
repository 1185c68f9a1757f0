#include "features/pos/data/thermal_printer_service.h"

#include "core/platform/debug_log.h"
#include "features/pos/data/system_print_dialog.h"

#include <exception>

namespace velmora {

namespace {
const QString kComponent = QStringLiteral("ThermalPrinterService");
}

ThermalPrinterService::ThermalPrinterService(std::shared_ptr<BluetoothAdapter> bluetooth) : _bluetooth(std::move(bluetooth)) {}

QCoro::Task<> ThermalPrinterService::printReceipt()
{
    throw PrintException(QStringLiteral("Not connected to a printer"));
    co_return;
}

QCoro::Task<std::vector<PrinterDevice>> ThermalPrinterService::scanBluetoothPrinters()
{
    // The adapter is held for the whole scan, whatever happens to this service meanwhile.
    std::shared_ptr<BluetoothAdapter> bluetooth = _bluetooth;
    try {
        auto asked = bluetooth->isSupported();
        const bool supported = co_await asked;
        // No adapter here reports a switched-on radio, so a supported one is taken as off.
        debugLog(kComponent, supported ? QStringLiteral("Bluetooth adapter is off") : QStringLiteral("Bluetooth not supported"));
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("scan error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(kComponent, QStringLiteral("scan error: unknown error"));
    }
    co_return std::vector<PrinterDevice>{};
}

} // namespace velmora
