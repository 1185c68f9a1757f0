/*
 * Sends a list request whose HttpException is logged instead of thrown, and fills the id caches
 * that stock pulls look references up in. Both coroutines hold the service by shared pointer, so
 * it outlives their suspensions.
 */
#include "core/sync/pull/frames/entity_pull_support.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

namespace velmora {

QCoro::Task<std::optional<HttpResponse>> getListOrLog(std::shared_ptr<EntityPullService> service, QString path, HttpQuery query,
                                                      std::optional<QString> cursor, QString failure, PullRun call)
{
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    try {
        auto send = service->_get(std::move(path), std::move(query), std::move(call));
        co_return co_await send;
    } catch (const HttpException &) {
        debugLog(QStringLiteral("DataSync"), failure + exceptionText(std::current_exception()));
    }
    // Reached only after a caught HttpException.
    co_return std::nullopt;
}

QCoro::Task<void> ensureStockCaches(std::shared_ptr<EntityPullService> service)
{
    // One at a time: each fill is awaited before the next starts.
    for (const IdCacheKind kind : {IdCacheKind::Product, IdCacheKind::Variant, IdCacheKind::Warehouse}) {
        auto ensure = service->_ensureIdCache(kind);
        co_await ensure;
    }
}

} // namespace velmora
