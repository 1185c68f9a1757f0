#pragma once

// Goods that come in or go out on a document (a refund, a return or its reversal, a purchase, a
// stock take) move two figures together: the product's (or the variant's) own quantity and the
// stock row of the warehouse they come into or leave. Written apart, the two drift: the warehouses
// would no longer add up to what the product says it holds. Every document that moves goods writes
// both through applyStockMove, inside its own transaction.
//
//     auto where = stockWarehouseFor(tx, line.warehouseId, deviceWarehouse);
//     const std::optional<QString> warehouse = co_await where;
//     auto move = applyStockMove(tx, {.productId = id, .variantId = variant, .warehouseId = warehouse, .quantity = 12}, now);
//     co_await move;

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct StockMove {
    QString productId;
    // The variant's stock moves, and the product then holds what its active variants hold (a
    // product not marked as having variants takes the change itself).
    std::optional<QString> variantId;
    // None: only the product's own figure moves (a device without any warehouse).
    std::optional<QString> warehouseId;
    double quantity = 0.0; // base units; negative when the goods leave
};

// The warehouse goods come into or leave when a document names none of its own: the one named
// when the device holds it (deleted ones aside), else this device's warehouse while it is active,
// else the warehouse marked default, else the first active one by sort order and code; none on a
// device without active warehouses.
QCoro::Task<std::optional<QString>> stockWarehouseFor(QueryExecutor executor, std::optional<QString> named,
                                                      std::optional<QString> deviceWarehouse);

// Which figures a move writes: both, or only the warehouse rows for a caller that has written the
// product's (or the variant's) own quantity itself (a purchase, with its moving-average cost). The
// product of a variant that moved is kept in step either way.
enum class StockFigures { all, warehousesOnly };

// Moves the stock; false, with nothing changed, when the product (or the variant) is not on the
// device. A warehouse row may go below zero, as a transfer lets it.
QCoro::Task<bool> applyStockMove(QueryExecutor executor, StockMove move, QDateTime now);
// The same for many lines at once, a few hundred rows a statement; moves of products (variants)
// the device does not hold are left out. Yields how many moves were applied.
QCoro::Task<int> applyStockMoves(QueryExecutor executor, std::vector<StockMove> moves, QDateTime now,
                                 StockFigures figures = StockFigures::all);

// The quantity of the product (or variant) held in one warehouse: the sum of its rows there.
QCoro::Task<double> warehouseQuantity(QueryExecutor executor, QString warehouseId, QString productId,
                                      std::optional<QString> variantId);

// This device's warehouse as the preference holds it; none for "Server default".
std::optional<QString> storedDeviceWarehouseId();

} // namespace velmora
