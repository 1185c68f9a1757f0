#pragma once

// The factors between two units of measure. A conversion reads from its from-unit to its to-unit:
// piece → box with the factor 12 says one box is 12 pieces.

#include "core/db/app_database.h"
#include "core/db/tables/units_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace velmora {

class UnitConversionRepository {
public:
    explicit UnitConversionRepository(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}
    virtual ~UnitConversionRepository() = default;

    // Every conversion whose from-unit or to-unit is the unit, in the table's order; those whose
    // deletion still waits for the server are included.
    virtual QCoro::Task<std::vector<UnitConversion>> getForUnit(QString unitId);

private:
    std::shared_ptr<AppDatabase> _db;
};

inline const Provider<std::shared_ptr<UnitConversionRepository>> unitConversionRepositoryProvider{
    "unitConversionRepositoryProvider",
    [](Ref &ref) { return std::make_shared<UnitConversionRepository>(ref.read(appDatabaseProvider)); }};

} // namespace velmora
