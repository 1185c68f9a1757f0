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
#include <QMetaType>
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

// What the sale screen's grid lists: the products a search text finds (when it is not empty),
// else the active products of the categories given (none: of all).
struct PosProductQuery {
    QString search;
    QStringList categoryIds;
    bool operator==(const PosProductQuery &) const = default;
};

// The grid's list as one delivery hands it over: how many products the query lists, and the
// first of them, in the list's order. The rest are read a page at a time as they come into view.
struct PosProductWindow {
    PosProductQuery query;
    int count = 0;
    std::vector<Product> rows;
    bool operator==(const PosProductWindow &) const = default;
};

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
    // The grid's list for the query: its count and its first rows (up to firstRows), delivered now
    // and after every change of the products or variants. The list is in the order of the lists
    // above, products of one name by the order they were stored in, so that pages read one after
    // another meet without a gap or a product twice.
    [[nodiscard]] WatchSubscription watchProductWindow(PosProductQuery query, int firstRows,
                                                       std::function<void(PosProductWindow)> onWindow,
                                                       WatchErrorHandler onError = {}) const;
    // Up to limit products of the query's list from the offset, in the same order.
    QCoro::Task<std::vector<Product>> productPage(PosProductQuery query, int offset, int limit) const;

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

    // The reads of watchProductWindow and productPage, on the database thread: the list's count,
    // and a page of it. A search whose text is a whole code lists what the code lookup finds,
    // when it finds anything, as searchProducts does.
    struct PageReads {
        std::optional<SearchQuery> wholeCode;
        SearchQuery page;  // the list's rows with two more values: the limit and the offset
        SearchQuery count; // how many rows the list holds
        // A text search's rowids and names in no order: the window of a search counts its rows
        // and picks its first page in one pass over them.
        std::optional<SearchQuery> keys;
        PosProductWindow window(SqliteSession &session, const PosProductQuery &query, int firstRows) const;
        std::vector<Product> read(SqliteSession &session, int offset, int limit) const;
    };
    static PageReads pageReads(const PosProductQuery &query);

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

// A value a QVariant can hold.
Q_DECLARE_METATYPE(velmora::PosProductQuery)
