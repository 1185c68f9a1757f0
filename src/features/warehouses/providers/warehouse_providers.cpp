/*
 * Picks warehouses out of rows already loaded and keeps no state of its own. One lookup finds the
 * device's warehouse in a snapshot. The other path groups a product's stock rows into options per
 * warehouse, from which the warehouse of a sale line is then chosen.
 */
#include "features/warehouses/providers/warehouse_providers.h"

#include <algorithm>

namespace velmora {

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
        // Searching the list itself keeps the warehouses in the order of their first row, on which
        // the tie rule of resolveLineWarehouse rests.
        auto it = std::find_if(grouped.begin(), grouped.end(),
                               [&](const LineWarehouseOption &o) { return o.warehouseLocalId == row.warehouseId; });
        if (it == grouped.end())
            grouped.push_back({row.warehouseId, row.rawName, row.isDefault, row.quantity});
        else
            it->quantity += row.quantity;
    }
    // Filtered after summing, because rows can cancel out: 5 and -5 in one warehouse give 0 and
    // drop it, while -2 and 6 leave it with 4.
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
        // Strictly greater, so of options holding 3, 7 and 7 the second wins.
        if (option.quantity > best->quantity)
            best = &option;
    }
    return best->warehouseLocalId;
}

} // namespace velmora
