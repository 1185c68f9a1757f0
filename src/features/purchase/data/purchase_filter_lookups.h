#pragma once

// The reads behind the purchase filter sheets and chip rows: the watched lists their pick lists and
// lookups offer (suppliers, products, categories, brands, units, each row by its local id and
// name), and the one name a chip shows for a single chosen supplier or product.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct PurchaseFilterLookupRow {
    QString id;
    QString name;

    bool operator==(const PurchaseFilterLookupRow &) const = default;
};
using PurchaseFilterLookupRows = std::vector<PurchaseFilterLookupRow>;
using PurchaseFilterLookupHandler = std::function<void(PurchaseFilterLookupRows)>;

namespace PurchaseFilterLookups {

// Every list is delivered now and again whenever its table changes, in the order the table gives
// its rows, inactive rows included.
// The contacts marked as suppliers.
[[nodiscard]] WatchSubscription watchSuppliers(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows,
                                               WatchErrorHandler onError = {});
[[nodiscard]] WatchSubscription watchProducts(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows,
                                              WatchErrorHandler onError = {});
[[nodiscard]] WatchSubscription watchCategories(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows,
                                                WatchErrorHandler onError = {});
[[nodiscard]] WatchSubscription watchBrands(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows,
                                            WatchErrorHandler onError = {});
[[nodiscard]] WatchSubscription watchUnits(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows,
                                           WatchErrorHandler onError = {});

// The name of the contact or product with that local id; none when there is no such row.
QCoro::Task<std::optional<QString>> contactName(std::shared_ptr<AppDatabase> db, QString id);
QCoro::Task<std::optional<QString>> productName(std::shared_ptr<AppDatabase> db, QString id);

} // namespace PurchaseFilterLookups

} // namespace velmora
