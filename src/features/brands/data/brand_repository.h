#pragma once

// The brands products carry: the searchable live list the product form and the brand list show,
// and the creates, changes and deletes of the brand list, each stored with its queue entry in one
// transaction. Payloads carry the local id; the sync engine swaps it for the server's.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/brands_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncQueueDao;

class BrandRepository : public SourcedRepository {
public:
    BrandRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~BrandRepository() = default;

    // The active brands by name (byte order); a search that is not empty keeps those whose name or
    // Arabic name holds it (LIKE, the text as typed). Delivered again after every change.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::function<void(std::vector<Brand>)> onRows,
                                             WatchErrorHandler onError = {}) const;

    // Nothing is checked here (blank or repeated names, unknown ids): the callers trim and check.
    //
    // Stores an active brand and queues "/brand/store"; yields its local id.
    QCoro::Task<QString> create(QString name, std::optional<QString> nameAr = std::nullopt);
    // Writes the name, and the Arabic name when one is given (none keeps the stored one), and
    // queues "/brand/update" with the values as passed.
    QCoro::Task<void> update(QString id, QString name, std::optional<QString> nameAr);
    // Hides the brand and queues "/brand/delete" (a GET); products naming it keep it.
    QCoro::Task<void> remove(QString id);
};

std::shared_ptr<BrandRepository> makeBrandRepository(Ref &ref);

inline const Provider<std::shared_ptr<BrandRepository>> brandRepositoryProvider{"brandRepositoryProvider",
                                                                               &makeBrandRepository};

} // namespace velmora
