#pragma once

// The catalogue as the point of sale reads it: the product behind a scanned or typed code, a
// product's active variants, and live lists of the active products and categories. It writes
// nothing.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/categories_table.h"
#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The condition by which the products' trigram index narrows a LIKE '%text%' search (the row,
// named by its rowid column, among the index's matches), with its value. None when the text is
// shorter than three characters or holds a LIKE wildcard: LIKE alone decides then. The index finds
// every row LIKE does, so the LIKE conditions beside it keep deciding. The variants have an index
// of their own (TrigramIndex::variants).
enum class TrigramIndex { products, variants };
std::optional<SqlExpression> productSearchIndexCondition(const QString &text, const QString &rowid,
                                                         TrigramIndex index = TrigramIndex::products);

class PosRepository {
public:
    // Read at every call, so the repository follows a database reopened after a restore.
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using ProductsHandler = std::function<void(std::vector<Product>)>;

    explicit PosRepository(DatabaseReader database) : _database(std::move(database)) {}
    virtual ~PosRepository() = default;

    // The product whose code is exactly the text (active or not); else the product of an active
    // variant whose code or barcode is exactly the text; else none. One database job.
    virtual QCoro::Task<std::optional<Product>> findByCode(QString code);
    // The product's active variants by sort order.
    QCoro::Task<std::vector<ProductVariant>> getVariantsByProduct(QString productId);

    // A text without blanks that is exactly the code of active products, or the code or barcode of
    // active variants of active products (a barcode scanned at the till): those products, found
    // through the code indexes. Otherwise the active products whose name, code or Arabic name
    // holds the text as SQLite's LIKE '%text%' sees it (Latin letters in any case, "%" and "_" as
    // wildcards). By name; delivered now and after every change of the products or variants.
    [[nodiscard]] WatchSubscription searchProducts(QString text, ProductsHandler onRows, WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchProducts(ProductsHandler onRows, WatchErrorHandler onError = {}) const;
    // An empty list means every active product.
    [[nodiscard]] WatchSubscription watchProductsByCategories(QStringList categoryIds, ProductsHandler onRows,
                                                              WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchProductsByCategory(QString categoryId, ProductsHandler onRows,
                                                            WatchErrorHandler onError = {}) const;
    // The active categories by name.
    [[nodiscard]] WatchSubscription watchAllCategories(std::function<void(std::vector<Category>)> onRows,
                                                       WatchErrorHandler onError = {}) const;

    // The reads of searchProducts and their values. Where the text may be a whole code: the active
    // products that hold it as their code or as the code or barcode of an active variant, sought
    // in the code indexes with no temporary table or sort (SQLite hands over one row for each code
    // that holds the text, in the indexes' order; read() keeps each product once, by name). The
    // text search runs where the text cannot be a whole code or no code holds it: the trigram
    // index narrows the rows when the text allows it, and the LIKE conditions decide, so both
    // paths of it give the same rows, by name.
    struct SearchQuery {
        QString sql;
        SqlArgs args;
    };
    struct SearchReads {
        std::optional<SearchQuery> wholeCode;
        SearchQuery text;
        // The rows of one delivery, on the database thread.
        std::vector<Product> read(SqliteSession &session) const;
    };
    static SearchReads searchReads(const QString &text);
    // The statement a search runs first: the whole-code lookup where there is one, else the text
    // search.
    static SearchQuery searchQuery(const QString &text);
    // The SQL of watchProductsByCategories and its values.
    static SearchQuery gridQuery(const QStringList &categoryIds);

private:
    std::shared_ptr<AppDatabase> _db() const;

    DatabaseReader _database;
};

// One repository per database: a database rebuilt after a restore brings a new one.
inline const Provider<std::shared_ptr<PosRepository>> posRepositoryProvider{
    "posRepositoryProvider", [](Ref &ref) {
        auto db = ref.watch(appDatabaseProvider);
        std::weak_ptr<AppDatabase> weak = db;
        return std::make_shared<PosRepository>([weak] { return weak.lock(); });
    }};

} // namespace velmora
