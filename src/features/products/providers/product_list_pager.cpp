/*
 * Loads product rows a page at a time and keeps them in step with the table. loadPage either
 * starts over or appends the next page, and reloadLoaded reads the loaded stretch again after
 * writes. The loading flags keep next pages and reloads from overlapping, while a reset may start
 * at any time and raises the generation, by which older reads find on arrival that they are out of
 * date.
 */
#include "features/products/providers/product_list_pager.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <QPointer>

#include <algorithm>

namespace velmora {

ProductListPager::ProductListPager(PageReader reader, QObject *parent) : QObject(parent), _reader(std::move(reader)) {}

ProductListPager::PageReader ProductListPager::readerOf(std::shared_ptr<ProductRepository> repository)
{
    // The closure shares ownership of the repository, which therefore lives as long as the reader.
    return [repository](int offset, std::optional<QString> search, ProductPageFilter filter) {
        return repository->getPage(offset, std::move(search), std::move(filter));
    };
}

QCoro::Task<void> ProductListPager::loadPage(bool reset)
{
    if (!reset && (!_hasMore || _loading || _loadingMore || _reloading))
        co_return;
    if (!_reader)
        co_return;
    // The pager may be destroyed while the read is suspended, so after the await members are
    // reached only through this pointer.
    QPointer<ProductListPager> self(this);
    if (reset) {
        ++_generation;
        _loading = true;
        // A next page still on its way will be dropped without clearing its flag, so the reset
        // clears it.
        _loadingMore = false;
        _products.clear();
        _hasMore = true;
    } else {
        _loadingMore = true;
    }
    const quint64 generation = _generation;
    // Counts rows, not pages, so a row taken out by removeProduct moves the next offset back by
    // one.
    const int offset = reset ? 0 : int(_products.size());
    const std::optional<QString> search = _search.isEmpty() ? std::nullopt : std::optional<QString>(_search);
    ProductPageFilter filter;
    if (_categories)
        filter.categoryIds = *_categories;
    filter.sort = _sort;
    ++_requests;
    Q_EMIT changed();
    std::vector<Product> page;
    try {
        auto reading = _reader(offset, search, std::move(filter));
        page = co_await reading;
    } catch (...) {
        debugLog(QStringLiteral("ProductList"), QStringLiteral("a page could not be read: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (!self || generation != self->_generation)
        co_return;
    self->_products.insert(self->_products.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    self->_loading = false;
    self->_loadingMore = false;
    // A full page only suggests more: when the rows end exactly at a page's end, one further read
    // returns none and settles it.
    self->_hasMore = int(page.size()) >= pageSize;
    Q_EMIT self->changed();
}

void ProductListPager::followWrites(std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock)
{
    if (!database || !clock)
        return;
    _written = std::make_unique<TablesRevision>(std::move(database), std::move(clock), TableSet{tableOf<ProductsTable>()});
    QPointer<ProductListPager> self(this);
    _written->addListener([self] {
        if (self)
            self->reloadLoaded();
    });
}

QCoro::Task<void> ProductListPager::reloadLoaded()
{
    if (!_reader || _loading || _loadingMore || _reloading)
        co_return;
    QPointer<ProductListPager> self(this);
    _reloading = true;
    ++_reloads;
    const quint64 generation = _generation;
    // Whole pages are read: with a page size of 50, 70 loaded rows take offsets 0 and 50, and up
    // to 100 rows may come back.
    const int wanted = std::max<int>(pageSize, int(_products.size()));
    const std::optional<QString> search = _search.isEmpty() ? std::nullopt : std::optional<QString>(_search);
    ProductPageFilter filter;
    if (_categories)
        filter.categoryIds = *_categories;
    filter.sort = _sort;
    std::vector<Product> rows;
    bool more = true;
    try {
        for (int offset = 0; offset < wanted; offset += pageSize) {
            // The filter is copied, not moved, because the next round of the loop needs it again.
            auto reading = _reader(offset, search, filter);
            std::vector<Product> page = co_await reading;
            if (!self)
                co_return;
            more = int(page.size()) >= pageSize;
            rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
            if (!more)
                break;
        }
    } catch (...) {
        debugLog(QStringLiteral("ProductList"), QStringLiteral("the rows could not be read again: ") + exceptionText(std::current_exception()));
        if (self)
            self->_reloading = false;
        co_return;
    }
    // Cleared before the generation test, or a dropped result would block every later page and
    // reload.
    self->_reloading = false;
    // A reset meanwhile (another search) has rows of its own.
    if (generation != self->_generation || rows == self->_products)
        co_return;
    self->_products = std::move(rows);
    self->_hasMore = more;
    Q_EMIT self->changed();
}

void ProductListPager::removeProduct(const QString &id)
{
    const auto before = _products.size();
    _products.erase(std::remove_if(_products.begin(), _products.end(), [&](const Product &p) { return p.id == id; }),
                    _products.end());
    if (_products.size() != before)
        Q_EMIT changed();
}

} // namespace velmora
