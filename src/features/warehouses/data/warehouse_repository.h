#pragma once

// The warehouses and where each product's stock lies in them: the reads that selling needs.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/warehouses_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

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
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;

    explicit WarehouseRepository(DatabaseReader database) : _database(std::move(database)) {}
    virtual ~WarehouseRepository() = default;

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

private:
    std::shared_ptr<AppDatabase> _db() const;

    DatabaseReader _database;
};

// The name to show of a warehouse whose name is stored either as a plain name or as a JSON object
// of names by language code ({"ar": …, "en": …}): the member of the language when it is not empty,
// else the first member that is not empty, else the stored text unchanged.
QString localizedWarehouseName(const QString &stored, const QString &languageCode);

// One store per scope; a database rebuilt after a restore brings a new one, and with it new
// watched queries.
inline const Provider<std::shared_ptr<WarehouseRepository>> warehouseRepositoryProvider{
    "warehouseRepositoryProvider", [](Ref &ref) {
        auto db = ref.watch(appDatabaseProvider);
        std::weak_ptr<AppDatabase> weak = db;
        return std::make_shared<WarehouseRepository>([weak] { return weak.lock(); });
    }};

} // namespace velmora
