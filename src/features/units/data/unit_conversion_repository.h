#pragma once

// The factors between two units of measure. A conversion reads from its from-unit to its to-unit:
// piece → box with the factor 12 says one box is 12 pieces.
//
// The one catalogue row keyed by an integer. Its queued create names the pair ("from-to"), so a
// second conversion of a pair made before the first reached the server folds into that create; its
// queued delete names the row by the integer written in decimal.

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
#include <vector>

namespace velmora {

class SyncQueueDao;

class UnitConversionRepository : public SourcedRepository {
public:
    UnitConversionRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~UnitConversionRepository() = default;

    // Every conversion whose from-unit or to-unit is the unit, in the table's order; those whose
    // deletion still waits for the server are included.
    virtual QCoro::Task<std::vector<UnitConversion>> getForUnit(QString unitId);
    // The conversions not waiting for their deletion, by from-unit.
    [[nodiscard]] WatchSubscription watchAll(std::function<void(std::vector<UnitConversion>)> onRows,
                                             WatchErrorHandler onError = {}) const;

    // Stores the conversion and queues "/unit/conversions/store". Neither distinct units, a positive
    // factor nor a new pair is checked here (the units screen checks the first two).
    QCoro::Task<void> create(QString fromUnitId, QString toUnitId, double factor);
    // A conversion the server has is hidden (pending_deletion) and its DELETE queued; one it never
    // had is removed with what it still has queued, so nothing of it reaches the server. An unknown
    // id does nothing.
    QCoro::Task<void> remove(qint64 id);

    // The entity id of a pair's queued create.
    static QString pairEntityId(const QString &fromUnitId, const QString &toUnitId);
};

std::shared_ptr<UnitConversionRepository> makeUnitConversionRepository(Ref &ref);

inline const Provider<std::shared_ptr<UnitConversionRepository>> unitConversionRepositoryProvider{
    "unitConversionRepositoryProvider", &makeUnitConversionRepository};

} // namespace velmora
