#pragma once

// Units of measure: the reads that selling and buying need, the searchable live list, and the
// creates, changes and deletes of the units screen, each stored with its queue entry in one
// transaction. Payloads carry local ids; the sync engine swaps them for server ids.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/units_table.h"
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

class UnitRepository : public SourcedRepository {
public:
    UnitRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~UnitRepository() = default;

    // The unit with that local id, deleted (inactive) ones included.
    virtual QCoro::Task<std::optional<Unit>> getById(QString id);

    // The active units by name (byte order); a search that is not empty keeps those whose name or
    // Arabic name holds it (LIKE, the text as typed). Delivered again after every change.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::function<void(std::vector<Unit>)> onRows,
                                             WatchErrorHandler onError = {}) const;

    // Stores the unit and queues "/unit/store"; yields its local id.
    QCoro::Task<QString> create(QString name, std::optional<QString> nameAr = std::nullopt,
                                std::optional<QString> shortName = std::nullopt);
    // Writes the name, and the Arabic and short names when given (none keeps the stored one), and
    // queues "/unit/update" with the values as passed.
    QCoro::Task<void> update(QString id, QString name, std::optional<QString> nameAr, std::optional<QString> shortName);
    // Hides the unit and queues "/unit/delete" (a GET); products naming it are left as they are.
    QCoro::Task<void> remove(QString id);
};

std::shared_ptr<UnitRepository> makeUnitRepository(Ref &ref);

inline const Provider<std::shared_ptr<UnitRepository>> unitRepositoryProvider{"unitRepositoryProvider",
                                                                             &makeUnitRepository};

} // namespace velmora
