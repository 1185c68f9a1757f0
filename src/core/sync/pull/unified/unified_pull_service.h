#pragma once

// One request that asks the tenant which entities changed since the device's cursors, and which
// records it deleted ("/sync/unified-pull"). The full pull asks it first: with an answer it pulls
// each named entity through that entity's own list and applies the deletions; without one it falls
// back to its entity-by-entity pull. A server that answers 404 or 405 does not offer the request:
// that is remembered for the rest of the run and no further request is made.
//
// The service only reads the cursors; the pulls that follow move them. There is no paging.

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

struct UnifiedEntityData {
    // The items the server sent (possibly none); the caller pulls the entity itself.
    Json items = Json::array();
};

struct UnifiedPullResult {
    // The changed entities in the order of the answer's "data".
    std::vector<std::pair<QString, UnifiedEntityData>> entities;
    // Each an object with "entity_type" and "entity_id", in the answer's order.
    std::vector<Json> deletions;

    const UnifiedEntityData *entity(const QString &name) const;
    QStringList entityNames() const;
};

class UnifiedPullService {
public:
    struct Services {
        Reader<std::shared_ptr<HttpClient>> tenantClient;
        std::shared_ptr<SyncTimestamps> cursors;
        std::shared_ptr<Clock> clock;
        SyncTrace *trace = nullptr; // the program's trace when null
    };

    static constexpr int kPageSize = 200;
    static constexpr int kPreviewChars = 800;
    static constexpr std::chrono::seconds kSendTimeout{20};
    static constexpr std::chrono::seconds kReceiveTimeout{45};

    explicit UnifiedPullService(Services services);

    // The entities asked about, in the order they are sent.
    static const QStringList &entities();

    // None when the server does not offer the request, the answer is unusable or the request
    // fails; never throws.
    QCoro::Task<std::optional<UnifiedPullResult>> pull(std::shared_ptr<CancelToken> cancel = {});

    bool supported() const { return _supported; }

    // A short text of an answer body for diagnostics: a text as it is, anything else encoded, cut
    // to 800 characters and "…[truncated]"; none for no body.
    static std::optional<QString> _preview(const Json &body);

private:
    Services _services;
    SyncTrace *_trace;
    // Once false it stays false for the run: the service lives as long as the scope.
    bool _supported = true;
};

inline const Provider<std::shared_ptr<UnifiedPullService>> unifiedPullServiceProvider{
    "unifiedPullServiceProvider", [](Ref &ref) {
        UnifiedPullService::Services s;
        s.tenantClient = ref.reader(tenantClientProvider);
        s.cursors = ref.read(syncTimestampsProvider);
        s.clock = ref.read(clockProvider);
        return std::make_shared<UnifiedPullService>(std::move(s));
    }};

} // namespace velmora
