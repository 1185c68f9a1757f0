#pragma once

// A variant made on this device before the server knew it has no server id, and a sale line
// cannot name it without one.

#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

// The variant's server id, asked of the server by its product's server id and matched by name;
// stored in the variant's row once found. None when the product has no server id, the server
// names no variant so, or the request fails (the failure is logged, not thrown).
QCoro::Task<std::optional<QString>> lookUpVariantServerId(ProviderScope *scope, Product product, ProductVariant variant);

} // namespace velmora
