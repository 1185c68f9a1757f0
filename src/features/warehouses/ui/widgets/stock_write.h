#pragma once

// How the warehouse and transfer screens run a write of the store: a refusal of the store is
// shown as the store words it, any other failure as "Error: " and its text.

#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

namespace velmora {

// How a write failed, if it did.
struct StockWriteFailure {
    std::optional<QString> refusal; // the store's refusal
    std::exception_ptr failure;     // anything else

    bool failed() const { return refusal || failure; }
    // The toast's text of a failed write.
    QString text(const QWidget *context) const { return refusal ? *refusal : stockErrorText(context, failure); }
};

template <class T>
struct StockWriteOutcome : StockWriteFailure {
    std::optional<T> value; // what the write gave back, when it went through
};

template <>
struct StockWriteOutcome<void> : StockWriteFailure {};

// Awaits the write and keeps how it ended; it never throws.
template <class T>
QCoro::Task<StockWriteOutcome<T>> attemptStockWrite(QCoro::Task<T> write)
{
    StockWriteOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await write;
        else
            outcome.value = co_await write;
    } catch (const WarehouseException &e) {
        outcome.refusal = e.message();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Awaits the write: none once it went through, else its failure as a toast tells it in the
// language of `context` when it ends.
QCoro::Task<std::optional<QString>> stockWriteFailure(QCoro::Task<void> write, QPointer<const QWidget> context);

} // namespace velmora
