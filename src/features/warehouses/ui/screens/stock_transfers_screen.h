#pragma once

// The transfers between warehouses, newest first, narrowed by a status the scope remembers; each
// opens its detail, and a new transfer starts from here.

#include "core/db/tables/stock_transfers_table.h"
#include "shared/filters/ui/status_chip_list.h"

#include <QList>

#include <vector>

namespace velmora {

class TransferCard;

class StockTransfersScreen : public StatusChipList<StockTransfer> {
    Q_OBJECT
public:
    explicit StockTransfersScreen(QWidget *parent = nullptr);
    ~StockTransfersScreen() override;

    // The chips: all, draft, in transit, received, cancelled.
    const std::vector<StockTransfer> &transfers() const { return _shownRows(); }
    // The cards built now (those in view), in list order.
    QList<TransferCard *> cards() const;

protected:
    void _retranslate() override;
    void _newTapped() override;

private:
    void _refresh();
};

} // namespace velmora
