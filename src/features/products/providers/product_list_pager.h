#pragma once

// The product list's rows, read page by page: the search, the category filter and the order it
// reads them with, what it has loaded, and whether a page is on its way or another may follow.
// It holds plain rows; once it follows the products table, every burst of writes to it (an edit
// here, a pull) reads the loaded rows again in their places.

#include "core/db/tables/products_table.h"
#include "core/db/tables_revision.h"
#include "features/products/data/product_repository.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProductListPager : public QObject {
    Q_OBJECT
public:
    using PageReader =
        std::function<QCoro::Task<std::vector<Product>>(int offset, std::optional<QString> search, ProductPageFilter filter)>;

    static constexpr int pageSize = ProductRepository::kPageSize;

    explicit ProductListPager(PageReader reader, QObject *parent = nullptr);
    // Reads through the repository's getPage.
    static PageReader readerOf(std::shared_ptr<ProductRepository> repository);

    const std::vector<Product> &products() const { return _products; }
    bool isLoading() const { return _loading; }
    bool isLoadingMore() const { return _loadingMore; }
    bool hasMore() const { return _hasMore; }
    // Pages asked for so far.
    int requestCount() const { return _requests; }

    const QString &search() const { return _search; }
    const QString &sort() const { return _sort; }
    const std::optional<QStringList> &categoryFilter() const { return _categories; }
    // Each takes effect at the next load; the screen resets after setting them.
    void setSearch(QString search) { _search = std::move(search); }
    void setSort(QString sort) { _sort = std::move(sort); }
    void setCategoryFilter(std::optional<QStringList> ids) { _categories = std::move(ids); }

    // A reset empties the list and reads the first page; otherwise the next page is read, unless
    // a load runs or the last page was short. A page asked for before a later reset is dropped
    // when it arrives: its rows belong to the old search. A failed page leaves its loading flag
    // set until the next reset, so no further page is asked for after a failure.
    QCoro::Task<void> loadPage(bool reset);
    // Takes every loaded row of the product out, leaving the others in their places.
    void removeProduct(const QString &id);
    // From now on, reads the loaded rows again a moment after each burst of writes to the products.
    void followWrites(std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock);
    // The rows loaded so far (at least one page) read again with the same search, filter and order,
    // replacing them when they differ. Skipped while a page is on its way.
    QCoro::Task<void> reloadLoaded();
    int reloadCount() const { return _reloads; }

Q_SIGNALS:
    void changed();

private:
    PageReader _reader;
    std::vector<Product> _products;
    bool _loading = false;
    bool _loadingMore = false;
    bool _hasMore = true;
    bool _reloading = false;
    int _requests = 0;
    int _reloads = 0;
    std::unique_ptr<TablesRevision> _written;
    quint64 _generation = 0;
    QString _search;
    QString _sort = QString::fromLatin1(ProductSort::nameAsc);
    std::optional<QStringList> _categories;
};

} // namespace velmora
