#pragma once

// The variants of a product: the reads that selling and the product screens need, and the creates
// and changes the variant sheet makes. Each write stores the variant (and marks its product as
// having variants) together with its queue entry, in one transaction.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/stream_notifier.h"
#include "core/db/tables/product_variants_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "shared/filters/repository_streams.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncQueueDao;

// What a variant is made or changed with. On a change, an Arabic name, code or barcode left empty
// keeps the stored one.
struct VariantValues {
    QString name;
    std::optional<QString> nameAr;
    std::optional<QString> code;
    std::optional<QString> barcode;
    double sellingPrice = 0.0;
    double purchasePrice = 0.0;
    double quantity = 0.0;
    double tax = 0.0;      // percent
    double discount = 0.0; // an amount
    qint64 reorderLevel = 0;
};

class ProductVariantRepository : public SourcedRepository {
public:
    ProductVariantRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~ProductVariantRepository() = default;

    // The variant with that local id, active or not.
    virtual QCoro::Task<std::optional<ProductVariant>> getById(QString id);
    // The product's active variants by sort order; empty when it has none.
    virtual QCoro::Task<std::vector<ProductVariant>> getByProduct(QString productId);
    // The same, delivered again after every change of the variants.
    [[nodiscard]] WatchSubscription watchByProduct(QString productId,
                                                   std::function<void(std::vector<ProductVariant>)> onRows,
                                                   WatchErrorHandler onError = {}) const;

    // Stores the variant, marks the product as having variants (and unsynced, with nothing queued
    // for it) and queues "/product-variant/store"; yields the stored variant. No code or barcode is
    // checked for uniqueness.
    QCoro::Task<ProductVariant> create(QString productId, VariantValues values);
    // Writes the values and queues "/product-variant/update"; an id no row has changes nothing.
    QCoro::Task<void> update(QString id, VariantValues values);
};

std::shared_ptr<ProductVariantRepository> makeProductVariantRepository(Ref &ref);

inline const Provider<std::shared_ptr<ProductVariantRepository>> productVariantRepositoryProvider{
    "productVariantRepositoryProvider", &makeProductVariantRepository};

// The live list of one product's active variants by sort order; goes when no one watches it.
inline const RepositoryStreamFamily<std::vector<ProductVariant>> variantsByProductProvider{
    "variantsByProductProvider", productVariantRepositoryProvider, &ProductVariantRepository::watchByProduct,
    ProviderLifetime::AutoDispose};

} // namespace velmora
