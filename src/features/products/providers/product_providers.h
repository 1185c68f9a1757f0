#pragma once

// What the product screens and the product searches of other screens watch: the categories they
// offer, the live product list with its search text and category filter, one product by id, and
// the three activity histories of one product.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/products/data/product_repository.h"
#include "core/platform/task_future.h"
#include "shared/filters/repository_streams.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

using ProductListNotifier = StreamNotifier<std::vector<Product>>;

// The active categories by name, as the product screens offer them.
inline const RepositoryStream<std::vector<Category>> productCategoryListProvider{
    "productCategoryListProvider", productRepositoryProvider, &ProductRepository::watchCategories};

// The live list's search text; empty: no search.
inline const StateProvider<QString> productSearchProvider{"productSearchProvider", QString()};
// The live list's category; while one is set the search text is not applied.
inline const StateProvider<std::optional<QString>> productCategoryFilterProvider{"productCategoryFilterProvider", std::nullopt};

std::shared_ptr<ProductListNotifier> makeProductList(Ref &ref);

// The active products of the category filter, else those the search finds (variants included),
// else all, by name. Kept for the life of the scope.
inline const StateNotifierProvider<ProductListNotifier> productListProvider{"productListProvider", &makeProductList};

// One product by local id, active or not; none for an unknown id. A screen refreshes it by
// invalidating the member of that id.
inline const ProviderFamily<QFuture<std::optional<Product>>, QString> productDetailProvider{
    "productDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.read(productRepositoryProvider)->getById(std::move(id))); },
    ProviderLifetime::AutoDispose};

// One sale line of the product: the order's time, the line's quantity and price.
struct SaleRecord {
    QDateTime date;
    double quantity = 0.0;
    double price = 0.0;
    double total = 0.0; // price × quantity, rounded once to the places amounts are shown with
    bool operator==(const SaleRecord &) const = default;
};

// One purchase-order line of the product.
struct PurchaseRecord {
    QDateTime date;
    double quantity = 0.0;
    double cost = 0.0;  // the line's unit price
    double total = 0.0; // quantity × cost, rounded once as a sale line's
    bool operator==(const PurchaseRecord &) const = default;
};

// One stock-take line of the product.
struct StockTakeRecord {
    QDateTime date;
    double systemQuantity = 0.0;
    double countedQuantity = 0.0;
    double variance = 0.0; // counted − system, worked out here rather than read
    bool operator==(const StockTakeRecord &) const = default;
};

// The histories read at most 50 lines of the product (of its variants too), in the order the
// database gives them; a line whose document is gone is left out and not replaced.
QCoro::Task<std::vector<SaleRecord>> productSalesHistory(QueryExecutor executor, QString productId);
QCoro::Task<std::vector<PurchaseRecord>> productPurchaseHistory(QueryExecutor executor, QString productId);
QCoro::Task<std::vector<StockTakeRecord>> productStockTakeHistory(QueryExecutor executor, QString productId);

inline const ProviderFamily<QFuture<std::vector<SaleRecord>>, QString> productSalesHistoryProvider{
    "productSalesHistoryProvider",
    [](Ref &ref, QString id) { return toFuture(productSalesHistory(*ref.read(appDatabaseProvider), std::move(id))); },
    ProviderLifetime::AutoDispose};
inline const ProviderFamily<QFuture<std::vector<PurchaseRecord>>, QString> productPurchaseHistoryProvider{
    "productPurchaseHistoryProvider",
    [](Ref &ref, QString id) { return toFuture(productPurchaseHistory(*ref.read(appDatabaseProvider), std::move(id))); },
    ProviderLifetime::AutoDispose};
inline const ProviderFamily<QFuture<std::vector<StockTakeRecord>>, QString> productStockTakeHistoryProvider{
    "productStockTakeHistoryProvider",
    [](Ref &ref, QString id) { return toFuture(productStockTakeHistory(*ref.read(appDatabaseProvider), std::move(id))); },
    ProviderLifetime::AutoDispose};

} // namespace velmora
