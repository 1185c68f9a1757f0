#pragma once

// One transfer in the transfer list: its status, number, the two warehouses, the date and whether
// the server has it. Tapping it opens the transfer.

#include "core/db/tables/stock_transfers_table.h"
#include "core/db/tables/warehouses_table.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class TransferSyncChip;
class VCard;
class VStatusBadge;
class VText;

class TransferCard : public QWidget {
    Q_OBJECT
public:
    TransferCard(StockTransfer transfer, const std::optional<std::vector<Warehouse>> &warehouses,
                 std::function<void(const StockTransfer &)> onTap, QWidget *parent = nullptr);

    const StockTransfer &transfer() const { return _transfer; }
    QString numberText() const;
    QString statusText() const;
    QString routeText() const; // "from → to"
    QString dateText() const;
    QString syncText() const;
    bool showsPlaceholderLine() const { return _placeholder != nullptr; }
    VCard *card() const { return _card; }

private:
    StockTransfer _transfer;
    VCard *_card = nullptr;
    VText *_number = nullptr;
    VStatusBadge *_badge = nullptr;
    VText *_from = nullptr;
    VText *_to = nullptr;
    VText *_date = nullptr;
    TransferSyncChip *_sync = nullptr;
    QWidget *_placeholder = nullptr;
};

} // namespace velmora
