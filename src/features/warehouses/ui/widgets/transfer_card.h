#pragma once

// One transfer in the transfer list: its status, number, the two warehouses, the date and whether
// the server has it. Tapping it opens the transfer.

#include "core/db/tables/stock_transfers_table.h"
#include "core/db/tables/warehouses_table.h"
#include "shared/widgets/document_row_card.h"

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class VText;

class TransferCard : public DocumentRowCard {
    Q_OBJECT
public:
    TransferCard(StockTransfer transfer, const std::optional<std::vector<Warehouse>> &warehouses,
                 std::function<void(const StockTransfer &)> onTap, QWidget *parent = nullptr);

    const StockTransfer &transfer() const { return _transfer; }
    QString numberText() const { return referenceText(); }
    QString routeText() const; // "from → to"
    bool showsPlaceholderLine() const { return _placeholder != nullptr; }

private:
    StockTransfer _transfer;
    VText *_from = nullptr;
    VText *_to = nullptr;
    QWidget *_placeholder = nullptr;
};

} // namespace velmora
