#include "features/pos/data/print_service.h"

namespace velmora {

PrintService::PrintService(std::shared_ptr<ThermalPrinterService> thermal, std::shared_ptr<A4PrinterService> a4)
    : _thermal(std::move(thermal)), _a4(std::move(a4))
{
}

// Each call holds its printer service for as long as it runs, so the scope may end meanwhile.
QCoro::Task<bool> PrintService::printA4(ReceiptData receipt, std::shared_ptr<CancelToken> cancel)
{
    std::shared_ptr<A4PrinterService> a4 = _a4;
    auto printed = a4->printReceipt(std::move(receipt), std::move(cancel));
    co_return co_await printed;
}

QCoro::Task<> PrintService::printThermal()
{
    std::shared_ptr<ThermalPrinterService> thermal = _thermal;
    auto printed = thermal->printReceipt();
    co_await printed;
}

QCoro::Task<std::vector<PrinterDevice>> PrintService::scanBluetoothPrinters()
{
    std::shared_ptr<ThermalPrinterService> thermal = _thermal;
    auto scan = thermal->scanBluetoothPrinters();
    co_return co_await scan;
}

} // namespace velmora
