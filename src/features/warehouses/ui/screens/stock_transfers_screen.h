#pragma once

// The transfers between warehouses, newest first, narrowed by a status the scope remembers; each
// opens its detail, and a new transfer starts from here.

#include "core/db/tables/stock_transfers_table.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QList>

#include <vector>

namespace velmora {

class TransferCard;
class VButton;
class VChip;

class StockTransfersScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit StockTransfersScreen(QWidget *parent = nullptr);
    ~StockTransfersScreen() override;

    // All, draft, in transit, received, cancelled.
    QList<VChip *> filterChips() const { return _chips; }
    VButton *newButton() const { return _new; }
    const std::vector<StockTransfer> &transfers() const { return _transfers; }
    // The cards built now (those in view), in list order.
    QList<TransferCard *> cards() const;

protected:
    void _retranslate() override;
    // The chips narrow the list; there is no filter of presets.
    bool _filterIsEmpty() const override { return true; }
    QString _filterJson() const override { return QStringLiteral("{}"); }
    void _applyFilterJson(const QString &) override {}
    void _filterActionTapped() override {}
    void _emptyActionTapped() override { _openNew(); }

private:
    void _refresh();
    void _openNew();

    QList<VChip *> _chips;
    VButton *_new = nullptr;
    std::vector<StockTransfer> _transfers;
};

} // namespace velmora
