#include "core/scanner/scanner_service.h"

namespace velmora {

QCoro::Task<std::optional<Product>> ScannerService::findProduct(QString code)
{
    auto repository = _repository(); // kept while the lookup runs
    auto lookup = repository->findByCode(std::move(code));
    co_return co_await lookup;
}

} // namespace velmora
