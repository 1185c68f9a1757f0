#include "features/warehouses/ui/widgets/stock_write.h"

namespace velmora {

QCoro::Task<std::optional<QString>> stockWriteFailure(QCoro::Task<void> write, QPointer<const QWidget> context)
{
    auto attempt = attemptStockWrite(std::move(write));
    const StockWriteOutcome<void> outcome = co_await attempt;
    if (!outcome.failed())
        co_return std::nullopt;
    // A page gone meanwhile is told nothing.
    co_return context ? outcome.text(context) : QString();
}

} // namespace velmora
