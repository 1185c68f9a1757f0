#include "core/sync/number_pool/pooled_number.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/number_pool/number_pool_service.h"

#include <exception>

namespace velmora {

QCoro::Task<QString> pooledNumber(NumberPoolReader pool, QString entity, QString tag, std::function<QString()> fallback,
                                  QString component, QString failureLead)
{
    std::shared_ptr<NumberPoolService> service;
    try {
        service = pool ? pool() : nullptr;
    } catch (const std::exception &) {
        service = nullptr;
    }
    if (service) {
        try {
            // An empty pool, or any other failure of it (written as a debug line there), gives
            // the placeholder.
            auto issue = numberOrPlaceholder(service, entity, tag);
            const std::optional<QString> number = co_await issue;
            if (number)
                co_return *number;
        } catch (...) {
            debugLog(component, failureLead + exceptionText(std::current_exception()));
        }
    }
    co_return fallback();
}

} // namespace velmora
