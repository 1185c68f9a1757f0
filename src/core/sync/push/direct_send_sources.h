#pragma once

// What a store that sends a change at once when the device is online, and queues it otherwise,
// reads at the moment each is needed: so that it follows a database reopened after a restore and
// the tenant client of the current sign-in. Any may give nothing once its scope has gone.

#include "core/platform/online_now.h"
#include "core/sync/push/keyed_send.h"

#include <functional>
#include <memory>

namespace velmora {

class AppDatabase;
class Ref;
class SyncQueueDao;

struct DirectSendSources {
    std::function<std::shared_ptr<AppDatabase>()> database;
    std::function<std::shared_ptr<SyncQueueDao>()> queue;
    TenantClientReader client;
    ConnectivityReader connectivity;
};

// The database, the outbound queue, the tenant client and the connectivity monitor of `ref`'s scope.
DirectSendSources directSendSources(Ref &ref);

} // namespace velmora
