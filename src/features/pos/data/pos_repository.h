#pragma once

// What the scanner uses of the point of sale's repository. The point of sale is not built yet:
// the stand-in finds no product and says so.

#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velmora {

class PosRepository {
public:
    virtual ~PosRepository() = default;
    // The first product whose code is the text; else the product of the first active variant
    // whose code or barcode is the text; else none.
    virtual QCoro::Task<std::optional<Product>> findByCode(QString code);
};

inline const Provider<std::shared_ptr<PosRepository>> posRepositoryProvider{
    "posRepositoryProvider", [](Ref &) { return std::make_shared<PosRepository>(); }};

} // namespace velmora
