#pragma once

#include "features/pos/data/pos_repository.h"

#include <memory>

namespace velmora {

// Turns a scanned or typed code into a product, exactly as the point of sale finds one.
class ScannerService {
public:
    // The repository is read at every lookup, so a database reopened after a restore is the one
    // a scan meets.
    explicit ScannerService(Reader<std::shared_ptr<PosRepository>> repository) : _repository(std::move(repository)) {}
    QCoro::Task<std::optional<Product>> findProduct(QString code);

private:
    Reader<std::shared_ptr<PosRepository>> _repository;
};

inline const Provider<std::shared_ptr<ScannerService>> scannerServiceProvider{
    "scannerServiceProvider", [](Ref &ref) { return std::make_shared<ScannerService>(ref.reader(posRepositoryProvider)); }};

} // namespace velmora
