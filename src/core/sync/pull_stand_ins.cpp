// The entity pulls not written yet: each pulls nothing and says so. Writing one means deleting its
// line here and defining the method in a file of its own.
#include "core/sync/data_sync_service.h"

#include "core/platform/debug_log.h"

namespace velmora {

namespace {

// The one body behind the methods below. The name is taken by value, so the coroutine owns its
// text whatever the caller does with its own.
QCoro::Task<void> notBuilt(QString pull)
{
    debugLog(QStringLiteral("DataSync"), pull + QStringLiteral(": not built yet, nothing pulled"));
    // Needed although it returns nothing: without a co_ keyword this would be an ordinary function
    // that ends without the Task it declares.
    co_return;
}

} // namespace

// Not a coroutine itself: it hands on the Task of notBuilt, which finishes without an exception. A
// caller therefore cannot tell it from a pull that found no rows; only the log line does.
QCoro::Task<void> DataSyncService::syncCurrencies() { return notBuilt(QStringLiteral("syncCurrencies")); }

QCoro::Task<void> DataSyncService::syncCostCenters() { return notBuilt(QStringLiteral("syncCostCenters")); }

QCoro::Task<void> DataSyncService::syncWarehouses() { return notBuilt(QStringLiteral("syncWarehouses")); }

QCoro::Task<void> DataSyncService::syncAccounts() { return notBuilt(QStringLiteral("syncAccounts")); }

QCoro::Task<void> DataSyncService::syncPayroll() { return notBuilt(QStringLiteral("syncPayroll")); }

QCoro::Task<void> DataSyncService::syncPurchaseOrders() { return notBuilt(QStringLiteral("syncPurchaseOrders")); }

QCoro::Task<void> DataSyncService::syncStockTakes() { return notBuilt(QStringLiteral("syncStockTakes")); }

QCoro::Task<void> DataSyncService::syncOpeningInventories() { return notBuilt(QStringLiteral("syncOpeningInventories")); }

QCoro::Task<void> DataSyncService::syncStockTransfers() { return notBuilt(QStringLiteral("syncStockTransfers")); }

// The text serves the log alone, so it has to be kept equal to the method's name by hand.
QCoro::Task<void> DataSyncService::syncWarehouseStocks() { return notBuilt(QStringLiteral("syncWarehouseStocks")); }

QCoro::Task<void> DataSyncService::syncProductBatches() { return notBuilt(QStringLiteral("syncProductBatches")); }

QCoro::Task<void> DataSyncService::syncGoodsReceivedNotes() { return notBuilt(QStringLiteral("syncGoodsReceivedNotes")); }

QCoro::Task<void> DataSyncService::syncSalesReturns() { return notBuilt(QStringLiteral("syncSalesReturns")); }

QCoro::Task<void> DataSyncService::syncPurchaseReturns() { return notBuilt(QStringLiteral("syncPurchaseReturns")); }

QCoro::Task<void> DataSyncService::syncVouchers() { return notBuilt(QStringLiteral("syncVouchers")); }

QCoro::Task<void> DataSyncService::syncPurchaseInvoices() { return notBuilt(QStringLiteral("syncPurchaseInvoices")); }

// A definition elsewhere cannot stand beside this one, as the program may hold only one for each
// method.
QCoro::Task<void> DataSyncService::syncSupplierPayments() { return notBuilt(QStringLiteral("syncSupplierPayments")); }

} // namespace velmora
