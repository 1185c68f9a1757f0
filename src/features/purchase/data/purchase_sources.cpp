#include "features/purchase/data/purchase_sources.h"

#include "core/api/api_providers.h"
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/accounts/data/account_repository.h"
#include "features/warehouses/data/stock_movement.h"

namespace velmora {

PurchaseSources purchaseSources(Ref &ref, std::initializer_list<PurchaseSource> named)
{
    PurchaseSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    for (const PurchaseSource source : named) {
        switch (source) {
        case PurchaseSource::queue:
            sources.queue = scopeReader(ref, syncQueueDaoProvider);
            break;
        case PurchaseSource::client:
            sources.client = scopeReader(ref, tenantClientProvider);
            break;
        case PurchaseSource::connectivity:
            sources.connectivity = scopeReader(ref, connectivityMonitorProvider);
            break;
        case PurchaseSource::numberPool:
            sources.numberPool = scopeReader(ref, numberPoolServiceProvider);
            break;
        case PurchaseSource::accounts:
            sources.accounts = scopeReader(ref, accountRepositoryProvider);
            break;
        case PurchaseSource::pull:
            sources.pull = scopeReader(ref, dataSyncServiceProvider);
            break;
        case PurchaseSource::clock:
            sources.clock = ref.read(clockProvider);
            break;
        case PurchaseSource::deviceWarehouse:
            sources.deviceWarehouse = [] { return storedDeviceWarehouseId(); };
            break;
        }
    }
    return sources;
}

} // namespace velmora
