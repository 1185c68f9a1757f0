#pragma once

// What the sync engine uses of the pull service: the full pull, the pull of one entity and the
// pull of the server's deletions. The pull service implements this interface; tests put their own
// behind dataSyncServiceProvider.
//
// Every call carries the session's cancel token: once it has fired (sign-out, another tenant) the
// pull sends nothing more and writes no answer that arrives after it.

#include "core/api/http_client.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class SyncStateNotifier;

class PullService {
public:
    virtual ~PullService() = default;

    // The full pull of every entity group for the tenant, reporting its progress in `state`. True
    // when it completed; false when it stopped early (connection lost, rate limit). May throw.
    virtual QCoro::Task<bool> syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state,
                                      QString tenantDomain, std::shared_ptr<CancelToken> cancel) = 0;
    // The pull of one entity by its name (item-table and plural aliases accepted). May throw.
    virtual QCoro::Task<void> syncEntityByName(QString entity, std::shared_ptr<CancelToken> cancel) = 0;
    // The server's deletions since the last time; never throws.
    virtual QCoro::Task<void> syncDeletions(std::shared_ptr<CancelToken> cancel) = 0;
    // Deletes the local row of that entity type holding the server id, its child rows first. May
    // throw.
    virtual QCoro::Task<void> deleteLocalByServerId(QString entityType, QString serverId,
                                                    std::shared_ptr<CancelToken> cancel) = 0;
};

// The pull service (entity_pull_service.h), rebuilt with the tenant client; the engine reads it at
// each use.
extern const Provider<std::shared_ptr<PullService>> dataSyncServiceProvider;

} // namespace velmora
