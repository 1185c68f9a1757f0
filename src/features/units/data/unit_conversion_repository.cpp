#include "features/units/data/unit_conversion_repository.h"

namespace velmora {

QCoro::Task<std::vector<UnitConversion>> UnitConversionRepository::getForUnit(QString unitId)
{
    auto db = _db;
    auto &conversions = db->unitConversions();
    auto query = db->select(conversions);
    query.where(conversions.fromUnitId.equals(unitId) || conversions.toUnitId.equals(unitId))
        .orderBy({conversions.id.asc()});
    auto rows = query.get();
    co_return co_await rows;
}

} // namespace velmora
