#include "features/pos/data/pos_repository.h"

#include "core/platform/debug_log.h"

namespace velmora {

QCoro::Task<std::optional<Product>> PosRepository::findByCode(QString code)
{
    debugLog(QStringLiteral("PosRepository"), QStringLiteral("not built yet: no product looked up for code ") + code);
    co_return std::nullopt;
}

} // namespace velmora
