// The entity pulls not written yet: each pulls nothing and says so. Writing one means deleting its
// line here and defining the method in a file of its own.
#include "core/sync/document_pull_frame.h"

#include "core/platform/debug_log.h"

namespace velmora {

namespace {

QCoro::Task<void> notBuilt(QString pull)
{
    debugLog(QStringLiteral("DataSync"), pull + QStringLiteral(": not built yet, nothing pulled"));
    co_return;
}

} // namespace

QCoro::Task<void> DataSyncService::syncRoles() { return notBuilt(QStringLiteral("syncRoles")); }

QCoro::Task<void> DataSyncService::syncEmployees() { return notBuilt(QStringLiteral("syncEmployees")); }

QCoro::Task<void> DataSyncService::syncCurrencies() { return notBuilt(QStringLiteral("syncCurrencies")); }

QCoro::Task<void> DataSyncService::syncSubscriptionTypes() { return notBuilt(QStringLiteral("syncSubscriptionTypes")); }

QCoro::Task<void> DataSyncService::syncCostCenters() { return notBuilt(QStringLiteral("syncCostCenters")); }

QCoro::Task<void> DataSyncService::syncWarehouses() { return notBuilt(QStringLiteral("syncWarehouses")); }

QCoro::Task<void> DataSyncService::syncContacts() { return notBuilt(QStringLiteral("syncContacts")); }

QCoro::Task<void> DataSyncService::syncAccounts() { return notBuilt(QStringLiteral("syncAccounts")); }

QCoro::Task<void> DataSyncService::syncSalaries() { return notBuilt(QStringLiteral("syncSalaries")); }

QCoro::Task<void> DataSyncService::syncAttendance() { return notBuilt(QStringLiteral("syncAttendance")); }

QCoro::Task<void> DataSyncService::syncFixedAssets() { return notBuilt(QStringLiteral("syncFixedAssets")); }

QCoro::Task<void> DataSyncService::syncPartners() { return notBuilt(QStringLiteral("syncPartners")); }

QCoro::Task<void> DataSyncService::syncCustomerSubscriptions() { return notBuilt(QStringLiteral("syncCustomerSubscriptions")); }

QCoro::Task<void> DataSyncService::syncSubscriptionInvoices() { return notBuilt(QStringLiteral("syncSubscriptionInvoices")); }

QCoro::Task<void> DataSyncService::syncPurchaseOrders() { return notBuilt(QStringLiteral("syncPurchaseOrders")); }

QCoro::Task<void> DataSyncService::syncOpeningInventories() { return notBuilt(QStringLiteral("syncOpeningInventories")); }

QCoro::Task<void> DataSyncService::syncWarehouseStocks() { return notBuilt(QStringLiteral("syncWarehouseStocks")); }

QCoro::Task<void> DataSyncService::syncProductBatches() { return notBuilt(QStringLiteral("syncProductBatches")); }

QCoro::Task<void> DataSyncService::syncGoodsReceivedNotes() { return notBuilt(QStringLiteral("syncGoodsReceivedNotes")); }

QCoro::Task<void> DataSyncService::syncVouchers() { return notBuilt(QStringLiteral("syncVouchers")); }

QCoro::Task<void> DataSyncService::syncPurchaseInvoices() { return notBuilt(QStringLiteral("syncPurchaseInvoices")); }

// Until return placeholder vouchers are reconciled, the return pulls leave them as they are (no
// line: it would be one per return pulled).
QCoro::Task<void> reconcileReturnPlaceholder(QueryExecutor, QString, QString, std::optional<QString>)
{
    co_return;
}

std::optional<QString> returnVoucherServerId(const Json &row)
{
    if (std::optional<QString> id = DataSyncService::_str(row, "voucher_id"))
        return id;
    const auto voucher = row.find("voucher");
    if (voucher != row.end() && voucher->is_object() && voucher->contains("id") && !(*voucher)["id"].is_null())
        return DataSyncService::_textForm((*voucher)["id"]);
    return std::nullopt;
}

} // namespace velmora
