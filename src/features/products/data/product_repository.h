#pragma once

// The catalogue's products: every create, change and delete is written to the products table and
// queued for the server in one transaction, so a product never exists on the device without the
// entry that brings it (or its change) to the server. The store never calls the server itself.
//
// It also serves the paged, searchable lists of the product screens, the live lists the other
// subsystems search, and the three activity histories of one product.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/categories_table.h"
#include "core/db/tables/products_table.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncQueueDao;

// What create takes beside the code, the names and the selling price. A reference left empty is
// sent as null.
struct ProductCreateOptions {
    double purchasePrice = 0.0;
    double quantity = 0.0;
    double tax = 0.0; // percent
    double discount = 0.0;
    QString discountType = QStringLiteral("flat");
    std::optional<QString> categoryId;
    std::optional<QString> brandId;
    std::optional<QString> unitId;
    qint64 reorderLevel = 0;
    std::optional<QDateTime> expiryDate;
    std::optional<qint64> expiryAlertDays;
    bool multiUnitEnabled = false;
    std::optional<QString> pricingCurrencyId;
    std::optional<double> priceInPricingCurrency;
};

// A new product's own values, as the form, the quick sheets and an import give them.
struct ProductCreateRequest {
    std::optional<QString> code;
    QString name;
    std::optional<QString> nameAr;
    double sellingPrice = 0.0;
    ProductCreateOptions options;
};

// What update may change beside the four numbers: a value left empty keeps its column, so an
// update cannot clear a name, the code or a reference; only the expiry date and the pricing
// currency have flags that clear them.
struct ProductUpdateOptions {
    std::optional<QString> name;
    std::optional<QString> nameAr;
    std::optional<QString> code;
    std::optional<double> discount;
    std::optional<QString> discountType;
    std::optional<QString> categoryId;
    std::optional<QString> brandId;
    std::optional<QString> unitId;
    std::optional<qint64> reorderLevel;
    std::optional<QDateTime> expiryDate;
    bool clearExpiryDate = false;
    std::optional<qint64> expiryAlertDays;
    std::optional<bool> multiUnitEnabled;
    std::optional<QString> pricingCurrencyId;
    std::optional<double> priceInPricingCurrency;
    bool clearPricingCurrency = false;
};

// The orders getPage knows; any other text orders by name.
namespace ProductSort {
inline constexpr const char *nameAsc = "nameAsc";
inline constexpr const char *priceAsc = "priceAsc";
inline constexpr const char *priceDesc = "priceDesc";
inline constexpr const char *newest = "newest";
} // namespace ProductSort

struct ProductPageFilter {
    std::optional<QString> categoryId;
    // A category with its descendants; when not empty it takes the place of categoryId.
    QStringList categoryIds;
    QString sort = QString::fromLatin1(ProductSort::nameAsc);
};

class ProductRepository : public SourcedRepository {
public:
    using ProductsHandler = std::function<void(std::vector<Product>)>;

    static constexpr int kPageSize = 20;

    ProductRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~ProductRepository() = default;

    // Stores an active product and queues "/product/store"; yields its new local id. Neither the
    // code nor the name is checked against other products.
    QCoro::Task<QString> create(std::optional<QString> code, QString name, std::optional<QString> nameAr,
                                double sellingPrice, ProductCreateOptions options = {});
    // Writes the given values (none for the selling price keeps it), marks the product unsynced and
    // queues "/product/update" with the stored version. An id no row has still queues its update.
    QCoro::Task<void> update(QString id, std::optional<double> sellingPrice, double purchasePrice, double quantity,
                             double tax, ProductUpdateOptions options = {});
    // Hides the product (active and synced false) and queues "/product/delete" as a GET.
    QCoro::Task<void> remove(QString id);

    // Up to 20 active products from the offset. The search (a LIKE on name, code and Arabic name,
    // the text as typed, so "%" and "_" are wildcards) applies when not empty. Equal sort keys come
    // in no fixed order; a page shorter than 20 is the last.
    QCoro::Task<std::vector<Product>> getPage(int offset, std::optional<QString> search,
                                              ProductPageFilter filter = {}) const;
    // The product with that id, active or not.
    QCoro::Task<std::optional<Product>> getById(QString id) const;

    // The active categories by name.
    [[nodiscard]] WatchSubscription watchCategories(std::function<void(std::vector<Category>)> onRows,
                                                    WatchErrorHandler onError = {}) const;
    // The active products by name; with a search that is not empty, those whose name, code or
    // Arabic name, or the name, code, barcode or Arabic name of an active variant, holds the text
    // (case folded for A to Z), each once.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, ProductsHandler onRows,
                                             WatchErrorHandler onError = {}) const;
    // The active products of that one category (not of its subcategories) by name.
    [[nodiscard]] WatchSubscription watchByCategory(QString categoryId, ProductsHandler onRows,
                                                    WatchErrorHandler onError = {}) const;

    // The server id of the row with that local id in one of "categories", "brands", "units",
    // "contacts" and "currencies"; none for another table, a missing row or one without.
    static QCoro::Task<std::optional<QString>> _resolveServerId(QueryExecutor executor, QString table, QString localId);

    // The SQL of the variant search and its values (one pattern for each of the seven columns).
    struct SearchQuery {
        QString sql;
        SqlArgs args;
    };
    static SearchQuery variantSearchQuery(const QString &search);
    // The SQL of getPage and its values.
    static SearchQuery pageQuery(int offset, const std::optional<QString> &search, const ProductPageFilter &filter);
};

std::shared_ptr<ProductRepository> makeProductRepository(Ref &ref);

inline const Provider<std::shared_ptr<ProductRepository>> productRepositoryProvider{"productRepositoryProvider",
                                                                                   &makeProductRepository};

} // namespace velmora
