#pragma once

// The warehouses and where each product's stock lies in them. Every change the device makes to a
// warehouse is written here, together with its outbound queue entry in one transaction: no
// warehouse call goes to the server directly.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/warehouses_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class SyncQueueDao;

// A refusal of the warehouse or the transfer store. The message is Arabic in either language and
// shown unchanged; what() is "WarehouseException: " + message.
class WarehouseException : public std::runtime_error {
public:
    explicit WarehouseException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

// One warehouse_stocks row of a product together with what the sale needs of its warehouse. A
// warehouse appears once for the product itself and once per variant, and more often where the
// table holds duplicates: readers sum by warehouse where they need a total.
struct WarehouseStockRow {
    QString warehouseId;
    QString rawName; // warehouses.name as stored: show it through localizedWarehouseName
    bool isDefault = false;
    bool isActive = true;
    std::optional<QString> variantId; // none: the product's own stock
    double quantity = 0.0;

    bool operator==(const WarehouseStockRow &) const = default;
};

class WarehouseRepository {
public:
    // Read at every call, so the store follows a database reopened after a restore.
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;

    explicit WarehouseRepository(DatabaseReader database, QueueReader queue = {}, std::shared_ptr<Clock> clock = {});
    virtual ~WarehouseRepository() = default;

    // Stores a new, active warehouse that is not the default and queues "/warehouses/store"; yields
    // its local id. The name is stored as {"ar": name, "en": nameEn or name}. Refused when the name
    // or the code is empty after trimming, or when any warehouse, deleted ones included, has the code.
    QCoro::Task<QString> createWarehouse(QString name, QString code, std::optional<QString> nameEn = std::nullopt,
                                         std::optional<QString> address = std::nullopt,
                                         std::optional<QString> phone = std::nullopt);
    // What is given changes, nothing else: an empty name or code keeps the stored one, an empty
    // English name keeps the stored English name, and the English name alone changes nothing.
    // Queues "/warehouses/update" as an entry of its own.
    QCoro::Task<void> updateWarehouse(QString id, std::optional<QString> name = std::nullopt,
                                      std::optional<QString> nameEn = std::nullopt,
                                      std::optional<QString> code = std::nullopt,
                                      std::optional<QString> address = std::nullopt,
                                      std::optional<QString> phone = std::nullopt,
                                      std::optional<bool> isActive = std::nullopt);
    // Makes the active warehouse the one default of the device and queues its set-default call; the
    // previous default loses the flag here and on the server by that same call.
    QCoro::Task<void> setDefault(QString id);
    // Refused for the default warehouse, one holding any quantity other than 0, and one an open
    // transfer names. A warehouse the server has is hidden and its delete queued; one it never had
    // goes with its stock rows and every queue entry it left.
    QCoro::Task<void> deleteWarehouse(QString id);

    // The warehouses that are not deleted (and, with activeOnly, active): the default first, then
    // by sort order and code. Delivered now and after every change of the table.
    [[nodiscard]] WatchSubscription watchWarehouses(std::function<void(std::vector<Warehouse>)> onRows,
                                                    WatchErrorHandler onError = {}, bool activeOnly = true) const;

    // The warehouse with that local id, deleted ones included.
    QCoro::Task<std::optional<Warehouse>> getById(QString id) const;

    // Every stock row of the product in a warehouse that is not deleted, inactive warehouses, every
    // variant and zero or negative quantities included: rows of the default warehouse first, then
    // by the warehouses' sort order (and code, so that equal ones keep one order). Delivered now and
    // after every change of either table.
    [[nodiscard]] WatchSubscription watchProductStockByWarehouse(QString productId,
                                                                 std::function<void(std::vector<WarehouseStockRow>)> onRows,
                                                                 WatchErrorHandler onError = {}) const;

    // The summed quantity of the product's own stock (no variant) or of the variant in the
    // warehouse; 0 without rows. Delivered now and after every change of warehouse_stocks.
    [[nodiscard]] WatchSubscription watchProductQuantity(QString productId, std::optional<QString> variantId,
                                                         QString warehouseId, std::function<void(double)> onQuantity,
                                                         WatchErrorHandler onError = {}) const;
    // Every warehouse id found in warehouse_stocks with the sum of its rows, inactive and deleted
    // warehouses included; a warehouse without rows has no entry.
    [[nodiscard]] WatchSubscription watchTotals(std::function<void(std::map<QString, double>)> onTotals,
                                                WatchErrorHandler onError = {}) const;

private:
    RepositorySources _sources;
    std::shared_ptr<Clock> _clock;
};

// The name to show of a warehouse whose name is stored either as a plain name or as a JSON object
// of names by language code ({"ar": …, "en": …}): the member of the language when it is not empty,
// else the first member that is not empty, else the stored text unchanged.
QString localizedWarehouseName(const QString &stored, const QString &languageCode);

std::shared_ptr<WarehouseRepository> makeWarehouseRepository(Ref &ref);

// One store per scope; a database rebuilt after a restore brings a new one, and with it new
// watched queries.
inline const Provider<std::shared_ptr<WarehouseRepository>> warehouseRepositoryProvider{"warehouseRepositoryProvider",
                                                                                       &makeWarehouseRepository};

} // namespace velmora
