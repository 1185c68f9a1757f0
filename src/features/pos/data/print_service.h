#pragma once

// The one way a receipt reaches paper: the A4 page through the system print dialog, or the thermal
// receipt printer (which this platform cannot reach).

#include "features/pos/data/a4_printer_service.h"
#include "features/pos/data/thermal_printer_service.h"

#include <memory>
#include <vector>

namespace velmora {

class PrintService {
public:
    PrintService(std::shared_ptr<ThermalPrinterService> thermal, std::shared_ptr<A4PrinterService> a4);

    // True once printed, false when the user cancelled the system dialog; a cancelled print is
    // never a printed one; a fired `cancel` closes the dialog as cancelled. Fails with the error of
    // the fonts, the page or the dialog.
    QCoro::Task<bool> printA4(ReceiptData receipt, std::shared_ptr<CancelToken> cancel = {});
    // Fails with "Not connected to a printer".
    QCoro::Task<> printThermal();
    // The printers a Bluetooth scan finds: none on this platform.
    QCoro::Task<std::vector<PrinterDevice>> scanBluetoothPrinters();

    ThermalPrinterService &thermalPrinter() const { return *_thermal; }
    A4PrinterService &a4Printer() const { return *_a4; }

private:
    std::shared_ptr<ThermalPrinterService> _thermal;
    std::shared_ptr<A4PrinterService> _a4;
};

// One for the life of the scope, so the receipt's fonts are read once per run.
inline const Provider<std::shared_ptr<PrintService>> printServiceProvider{
    "printServiceProvider", [](Ref &ref) {
        return std::make_shared<PrintService>(
            std::make_shared<ThermalPrinterService>(ref.read(bluetoothAdapterProvider)),
            std::make_shared<A4PrinterService>(ref.read(systemPrintDialogProvider)));
    }};

} // namespace velmora
