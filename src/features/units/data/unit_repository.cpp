#include "features/units/data/unit_repository.h"

namespace velmora {

QCoro::Task<std::optional<Unit>> UnitRepository::getById(QString id)
{
    auto db = _db;
    auto &units = db->units();
    auto query = db->select(units);
    query.where(units.id.equals(id));
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

} // namespace velmora
