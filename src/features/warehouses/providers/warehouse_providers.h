#pragma once

// This device's warehouse, the warehouse lists every warehouse-aware screen watches, and where a
// product's stock lies.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/stored_choice_notifier.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The warehouse this device's sales are taken from, or none ("Server default"). It is not checked
// against the warehouses: a stale id stays stored until the user changes it, and the readers below
// find no active warehouse for it.
class DefaultDeviceWarehouseNotifier : public StoredChoiceNotifier {
public:
    static inline const QString preferenceKey = QStringLiteral("device_warehouse_id");

    // Unreadable, the device keeps the server's default warehouse.
    DefaultDeviceWarehouseNotifier()
        : StoredChoiceNotifier(preferenceKey, QStringLiteral("DefaultDeviceWarehouse"),
                               QStringLiteral("could not read the device warehouse: "))
    {
    }
};

inline const StateNotifierProvider<DefaultDeviceWarehouseNotifier> defaultDeviceWarehouseProvider{
    "defaultDeviceWarehouseProvider", [](Ref &) { return std::make_shared<DefaultDeviceWarehouseNotifier>(); }};

using WarehousesSnapshot = StreamSnapshot<std::vector<Warehouse>>;
using WarehousesStreamNotifier = StreamNotifier<std::vector<Warehouse>>;

// The active warehouses that are not deleted, the default first, then by sort order and code.
inline const RepositoryStream<std::vector<Warehouse>> warehousesStreamProvider{
    "warehousesStreamProvider", warehouseRepositoryProvider,
    [](WarehouseRepository &repository, std::function<void(std::vector<Warehouse>)> onData, WatchErrorHandler onError) {
        return repository.watchWarehouses(std::move(onData), std::move(onError), true);
    }};

// Every warehouse that is not deleted, inactive ones too, in the same order.
inline const RepositoryStream<std::vector<Warehouse>> allWarehousesStreamProvider{
    "allWarehousesStreamProvider", warehouseRepositoryProvider,
    [](WarehouseRepository &repository, std::function<void(std::vector<Warehouse>)> onData, WatchErrorHandler onError) {
        return repository.watchWarehouses(std::move(onData), std::move(onError), false);
    }};

// The row of this device's warehouse among the active ones; none while no id is set, the list has
// not loaded, or no active warehouse has the id.
std::optional<Warehouse> deviceWarehouseRow(const std::optional<QString> &deviceWarehouseId,
                                            const WarehousesSnapshot &warehouses);

inline const Provider<std::optional<Warehouse>> deviceWarehouseRowProvider{
    "deviceWarehouseRowProvider", [](Ref &ref) {
        return deviceWarehouseRow(ref.watch(defaultDeviceWarehouseProvider), ref.watch(warehousesStreamProvider));
    }};

using ProductStockSnapshot = StreamSnapshot<std::vector<WarehouseStockRow>>;
using ProductStockStreamNotifier = StreamNotifier<std::vector<WarehouseStockRow>>;

// The stock rows of one product (by local id) per warehouse, as the repository orders them. Kept
// for the life of the scope once read.
inline const RepositoryStreamFamily<std::vector<WarehouseStockRow>> productStockByWarehouseProvider{
    "productStockByWarehouseProvider", warehouseRepositoryProvider, &WarehouseRepository::watchProductStockByWarehouse};

// One product (no variant: its own stock) or variant in one warehouse.
struct WarehouseProductKey {
    QString productId;
    std::optional<QString> variantId;
    QString warehouseId;

    QString familyKey() const
    {
        return productId + QLatin1Char('|') + (variantId ? QStringLiteral("v:") + *variantId : QStringLiteral("-"))
             + QLatin1Char('|') + warehouseId;
    }
};

using QuantitySnapshot = StreamSnapshot<double>;
using QuantityStreamNotifier = StreamNotifier<double>;

// The summed quantity of the key's stock rows; disposed when nobody watches it.
inline const RepositoryStreamFamily<double, WarehouseProductKey> warehouseProductQtyProvider{
    "warehouseProductQtyProvider", warehouseRepositoryProvider,
    [](WarehouseRepository &repository, const WarehouseProductKey &key, std::function<void(double)> onData,
       WatchErrorHandler onError) {
        return repository.watchProductQuantity(key.productId, key.variantId, key.warehouseId, std::move(onData),
                                               std::move(onError));
    },
    ProviderLifetime::AutoDispose};

using WarehouseTotals = std::map<QString, double>;
using WarehouseTotalsNotifier = StreamNotifier<WarehouseTotals>;

// Warehouse id → the sum of all its stock rows.
inline const RepositoryStream<WarehouseTotals> warehouseTotalsProvider{
    "warehouseTotalsProvider", warehouseRepositoryProvider, &WarehouseRepository::watchTotals};

// A warehouse a sale line may take its stock from.
struct LineWarehouseOption {
    QString warehouseLocalId;
    QString rawName; // shown through localizedWarehouseName
    bool isDefault = false;
    double quantity = 0.0; // summed over the warehouse's rows of the line's product or variant

    bool operator==(const LineWarehouseOption &) const = default;
};

// The active warehouses holding a positive quantity of exactly that variant (none: the product's
// own stock), in the order of their first row, each warehouse's rows summed.
std::vector<LineWarehouseOption> lineWarehouseOptions(const std::vector<WarehouseStockRow> &rows,
                                                      const std::optional<QString> &variantId);

// The warehouse a line takes its stock from: the current one while it is among the options, else
// the option holding the most (the earlier one on a tie); none when no option is left.
std::optional<QString> resolveLineWarehouse(const std::vector<WarehouseStockRow> &rows,
                                            const std::optional<QString> &variantId,
                                            const std::optional<QString> &currentWarehouseId);

} // namespace velmora
