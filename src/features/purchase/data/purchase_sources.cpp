/*
 * Builds the set of readers a purchase store works with. The database is set for every store, then
 * one filler from a table runs for each source named. The clock is taken once, here, while sources
 * such as the account store are functions the store calls at each use.
 */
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

#include <iterator>

namespace velmora {

namespace {

using Fill = void (*)(Ref &, PurchaseSources &);

// Each source's read, in the order of PurchaseSource.
constexpr Fill kFills[] = {
    [](Ref &ref, PurchaseSources &s) { s.queue = scopeReader(ref, syncQueueDaoProvider); },
    [](Ref &ref, PurchaseSources &s) { s.client = scopeReader(ref, tenantClientProvider); },
    [](Ref &ref, PurchaseSources &s) { s.connectivity = scopeReader(ref, connectivityMonitorProvider); },
    [](Ref &ref, PurchaseSources &s) { s.numberPool = scopeReader(ref, numberPoolServiceProvider); },
    [](Ref &ref, PurchaseSources &s) { s.accounts = scopeReader(ref, accountRepositoryProvider); },
    [](Ref &ref, PurchaseSources &s) { s.pull = scopeReader(ref, dataSyncServiceProvider); },
    [](Ref &ref, PurchaseSources &s) { s.clock = ref.read(clockProvider); },
    [](Ref &, PurchaseSources &s) { s.deviceWarehouse = [] { return storedDeviceWarehouseId(); }; },
};
// The enum's value is the index into the table, so a source added without its filler must stop the
// build. This checks the count against the last enum value; the order has to be kept by hand.
static_assert(std::size(kFills) == size_t(PurchaseSource::deviceWarehouse) + 1);

} // namespace

PurchaseSources purchaseSources(Ref &ref, std::initializer_list<PurchaseSource> named)
{
    PurchaseSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    // Naming a source twice does no harm, as its field is just set again.
    for (const PurchaseSource source : named)
        kFills[size_t(source)](ref, sources);
    return sources;
}

} // namespace velmora
