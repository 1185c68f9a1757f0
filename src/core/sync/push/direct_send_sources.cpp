/*
 * Gathers what a direct send needs, the database, the queue, the tenant client and the
 * connectivity monitor, each as a scopeReader over its provider and all on the same ref.
 */
#include "core/sync/push/direct_send_sources.h"

#include "core/api/api_providers.h"
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

DirectSendSources directSendSources(Ref &ref)
{
    DirectSendSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.queue = scopeReader(ref, syncQueueDaoProvider);
    sources.client = scopeReader(ref, tenantClientProvider);
    sources.connectivity = scopeReader(ref, connectivityMonitorProvider);
    return sources;
}

} // namespace velmora
