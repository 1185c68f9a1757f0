#pragma once

// Units of measure: the reads that selling and buying need.

#include "core/db/app_database.h"
#include "core/db/tables/units_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class UnitRepository {
public:
    explicit UnitRepository(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}
    virtual ~UnitRepository() = default;

    // The unit with that local id, deleted (inactive) ones included.
    virtual QCoro::Task<std::optional<Unit>> getById(QString id);

private:
    std::shared_ptr<AppDatabase> _db;
};

inline const Provider<std::shared_ptr<UnitRepository>> unitRepositoryProvider{
    "unitRepositoryProvider", [](Ref &ref) { return std::make_shared<UnitRepository>(ref.read(appDatabaseProvider)); }};

} // namespace velmora
