#pragma once

// The brands products carry: the searchable live list the product form and the brand list show.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/brands_table.h"
#include "core/platform/provider_scope.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncQueueDao;

class BrandRepository {
public:
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using QueueReader = std::function<std::shared_ptr<SyncQueueDao>()>;

    BrandRepository(DatabaseReader database, QueueReader queue);
    virtual ~BrandRepository() = default;

    // The active brands by name (byte order); a search that is not empty keeps those whose name or
    // Arabic name holds it (LIKE, the text as typed). Delivered again after every change.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::function<void(std::vector<Brand>)> onRows,
                                             WatchErrorHandler onError = {}) const;

private:
    std::shared_ptr<AppDatabase> _db() const;

    DatabaseReader _database;
    QueueReader _queueReader;
};

std::shared_ptr<BrandRepository> makeBrandRepository(Ref &ref);

inline const Provider<std::shared_ptr<BrandRepository>> brandRepositoryProvider{"brandRepositoryProvider",
                                                                               &makeBrandRepository};

} // namespace velmora
