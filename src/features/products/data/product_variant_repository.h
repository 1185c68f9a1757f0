#pragma once

// The variants of a product: the reads that selling and the product screens need.

#include "core/db/app_database.h"
#include "core/db/tables/product_variants_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProductVariantRepository {
public:
    explicit ProductVariantRepository(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}
    virtual ~ProductVariantRepository() = default;

    // The variant with that local id, active or not.
    virtual QCoro::Task<std::optional<ProductVariant>> getById(QString id);
    // The product's active variants by sort order; empty when it has none.
    virtual QCoro::Task<std::vector<ProductVariant>> getByProduct(QString productId);

private:
    std::shared_ptr<AppDatabase> _db;
};

inline const Provider<std::shared_ptr<ProductVariantRepository>> productVariantRepositoryProvider{
    "productVariantRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ProductVariantRepository>(ref.read(appDatabaseProvider)); }};

} // namespace velmora
