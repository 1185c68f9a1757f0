#pragma once

// The overall stock every product carries (products.quantity): the stock list, its summary, the
// products low on stock and manual adjustments. An adjustment changes that quantity alone (never a
// warehouse's stock rows or a variant) and is queued for the server in the same transaction.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/query_executor.h"
#include "core/db/tables/products_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class SyncQueueDao;

enum class StockSort { name, quantityAsc, quantityDesc, valueDesc };

enum class StockAdjustmentReason { purchase, returnReason, damage, correction, opening };

// What the server is told of the reason: a damage is a "loss", opening stock is "found".
QString stockAdjustmentReasonWire(StockAdjustmentReason reason);
QString stockAdjustmentReasonLabel(StockAdjustmentReason reason, bool arabic);

struct StockSummary {
    qint64 totalProducts = 0; // active products
    Money totalValue;         // Σ purchase price × quantity over them, each term rounded once to the base places
    qint64 lowStockCount = 0; // of them, those at or below the threshold

    bool operator==(const StockSummary &) const = default;
};

// An adjustment refused: the product is missing, or the quantity would fall below zero.
class StockStateException : public std::logic_error {
public:
    explicit StockStateException(const QString &message) : std::logic_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// An adjustment so large it is likelier a typing slip than a count: more than 1000 at once, or more
// than 100 times what is held. The caller may confirm it and ask again.
class StockAdjustmentTooLargeException : public std::runtime_error {
public:
    StockAdjustmentTooLargeException(QString productId, double attempted, double current);
    const QString &productId() const { return _productId; }
    double attempted() const { return _attempted; }
    double current() const { return _current; }
    const QString &message() const { return _message; }

private:
    QString _productId;
    double _attempted;
    double _current;
    QString _message;
};

// What the stock list shows: the active products a search keeps (empty: all) in an order, or,
// with lowAtOrBelow, those at or below that quantity, fewest first (search and order aside).
struct StockListQuery {
    QString search;
    StockSort sort = StockSort::name;
    std::optional<qint64> lowAtOrBelow;
    bool operator==(const StockListQuery &) const = default;
};

// The stock list as one delivery hands it over: how many products it holds and the first of
// them; the rest are read a page at a time as they come into view.
struct StockWindow {
    StockListQuery query;
    int count = 0;
    std::vector<Product> rows;
    bool operator==(const StockWindow &) const = default;
};

// A real as the messages write it: the shortest text that reads back as the value, always with a
// fractional part (1500.0, -3.0, 0.25).
QString stockNumberText(double value);

class StockRepository {
public:
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;
    using ProductsHandler = std::function<void(std::vector<Product>)>;

    StockRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~StockRepository() = default;

    // What keeps a product in the stock reads: it is active. The flag is read unindexed, as these
    // reads take the whole catalogue: the (active, created_at) index, made for the product list's
    // newest page, would have them walk the catalogue through it.
    static SqlExpression activeProducts();

    // The active products; a search that is not empty keeps those whose name, code or Arabic name
    // holds it (LIKE, as typed, bound). Delivered now and after every change of products.
    [[nodiscard]] WatchSubscription watchStock(QString search, StockSort sort, ProductsHandler onRows,
                                               WatchErrorHandler onError = {}) const;
    QCoro::Task<StockSummary> getStockSummary(qint64 threshold) const;
    // The list's count and first rows (up to firstRows), now and after every change of products;
    // in the orders above, products of one key in the order they were stored in, so that pages
    // read one after another meet without a gap or a product twice.
    [[nodiscard]] WatchSubscription watchStockWindow(StockListQuery query, int firstRows,
                                                     std::function<void(StockWindow)> onWindow,
                                                     WatchErrorHandler onError = {}) const;
    // Up to limit products of the list from the offset, in the same order.
    QCoro::Task<std::vector<Product>> stockPage(StockListQuery query, int offset, int limit) const;
    // The SQL of a page (its last two values, the limit and the offset, to be added) and of the
    // count, with their values.
    struct ListReads {
        QString page;
        QString count;
        SqlArgs args;
    };
    static ListReads listReads(const StockListQuery &query);
    // The active products at or below the threshold, fewest first.
    [[nodiscard]] WatchSubscription watchLowStock(qint64 threshold, ProductsHandler onRows,
                                                  WatchErrorHandler onError = {}) const;

    // Adds (or removes) `amount` to the product's quantity and queues "/product/stock-adjustment";
    // yields the new quantity. Refused, writing nothing, with StockStateException ("Product not
    // found", "Cannot decrease stock below 0") and, unless confirmed, with
    // StockAdjustmentTooLargeException.
    QCoro::Task<double> adjustStock(QString productId, double amount, bool isIncrease, StockAdjustmentReason reason,
                                    std::optional<QString> notes = std::nullopt, bool confirmLargeAdjustment = false);

private:

    RepositorySources _sources;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<StockRepository> makeStockRepository(Ref &ref);

inline const Provider<std::shared_ptr<StockRepository>> stockRepositoryProvider{"stockRepositoryProvider",
                                                                               &makeStockRepository};

} // namespace velmora
