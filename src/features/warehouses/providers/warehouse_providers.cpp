#include "features/warehouses/providers/warehouse_providers.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

#include <algorithm>
#include <exception>

namespace velmora {

QCoro::Task<void> loadDeviceWarehouse(DefaultDeviceWarehouseNotifier *self, std::shared_ptr<bool> alive)
{
    std::optional<QString> stored;
    try {
        auto read = PreferenceStore::instance().getString(DefaultDeviceWarehouseNotifier::preferenceKey);
        stored = co_await read;
    } catch (const std::exception &e) {
        // Unreadable: the device keeps the server's default warehouse.
        debugLog(QStringLiteral("DefaultDeviceWarehouse"), QStringLiteral("could not read the device warehouse: ")
                                                               + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!*alive || self->_chosen || !stored || stored->isEmpty())
        co_return;
    self->setState(std::move(stored));
}

DefaultDeviceWarehouseNotifier::DefaultDeviceWarehouseNotifier() : StateNotifier<std::optional<QString>>(std::nullopt)
{
    loadDeviceWarehouse(this, _alive);
}

DefaultDeviceWarehouseNotifier::~DefaultDeviceWarehouseNotifier()
{
    *_alive = false;
}

void DefaultDeviceWarehouseNotifier::dispose()
{
    *_alive = false;
    StateNotifier<std::optional<QString>>::dispose();
}

QCoro::Task<void> DefaultDeviceWarehouseNotifier::set(std::optional<QString> warehouseId)
{
    if (warehouseId && warehouseId->isEmpty())
        warehouseId.reset();
    _chosen = true;
    setState(warehouseId);
    auto &prefs = PreferenceStore::instance();
    if (warehouseId) {
        auto write = prefs.setString(preferenceKey, *warehouseId);
        co_await write;
    } else {
        auto remove = prefs.remove(preferenceKey);
        co_await remove;
    }
}

std::optional<Warehouse> deviceWarehouseRow(const std::optional<QString> &deviceWarehouseId,
                                            const WarehousesSnapshot &warehouses)
{
    if (!deviceWarehouseId || !warehouses.data)
        return std::nullopt;
    for (const Warehouse &w : *warehouses.data) {
        if (w.id == *deviceWarehouseId)
            return w;
    }
    return std::nullopt;
}

std::vector<LineWarehouseOption> lineWarehouseOptions(const std::vector<WarehouseStockRow> &rows,
                                                      const std::optional<QString> &variantId)
{
    std::vector<LineWarehouseOption> grouped;
    for (const WarehouseStockRow &row : rows) {
        if (row.variantId != variantId || !row.isActive)
            continue;
        auto it = std::find_if(grouped.begin(), grouped.end(),
                               [&](const LineWarehouseOption &o) { return o.warehouseLocalId == row.warehouseId; });
        if (it == grouped.end())
            grouped.push_back({row.warehouseId, row.rawName, row.isDefault, row.quantity});
        else
            it->quantity += row.quantity;
    }
    std::vector<LineWarehouseOption> options;
    for (auto &option : grouped) {
        if (option.quantity > 0.0)
            options.push_back(std::move(option));
    }
    return options;
}

std::optional<QString> resolveLineWarehouse(const std::vector<WarehouseStockRow> &rows,
                                            const std::optional<QString> &variantId,
                                            const std::optional<QString> &currentWarehouseId)
{
    const std::vector<LineWarehouseOption> options = lineWarehouseOptions(rows, variantId);
    if (options.empty())
        return std::nullopt;
    if (currentWarehouseId) {
        for (const auto &option : options) {
            if (option.warehouseLocalId == *currentWarehouseId)
                return option.warehouseLocalId;
        }
    }
    const LineWarehouseOption *best = &options.front();
    for (const auto &option : options) {
        if (option.quantity > best->quantity)
            best = &option;
    }
    return best->warehouseLocalId;
}

} // namespace velmora
