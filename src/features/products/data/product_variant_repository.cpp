#include "features/products/data/product_variant_repository.h"

namespace velmora {

QCoro::Task<std::optional<ProductVariant>> ProductVariantRepository::getById(QString id)
{
    auto db = _db;
    auto &variants = db->productVariants();
    auto query = db->select(variants);
    query.where(variants.id.equals(id));
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::vector<ProductVariant>> ProductVariantRepository::getByProduct(QString productId)
{
    auto db = _db;
    auto &variants = db->productVariants();
    auto query = db->select(variants);
    query.where(variants.productId.equals(productId) && variants.active.equals(true))
        .orderBy({variants.sortOrder.asc()});
    auto rows = query.get();
    co_return co_await rows;
}

} // namespace velmora
