#pragma once

// The stock takes, newest first, under a status filter the scope remembers. One in progress opens
// for counting and a completed one as its report; one not completed can be deleted and one the
// server has not accepted sent again. New stock takes start from here.

#include "core/db/tables/stock_takes_table.h"
#include "shared/filters/ui/status_chip_list.h"

#include <QCoroTask>
#include <QList>

#include <vector>

namespace velmora {

class StockTakeCard;

class StockTakeScreen : public StatusChipList<StockTake> {
    Q_OBJECT
public:
    explicit StockTakeScreen(QWidget *parent = nullptr);
    ~StockTakeScreen() override;

    ListViewModeAction *modeAction() const { return viewModeAction(); }
    // The chips: all, in progress, completed, cancelled.
    const std::vector<StockTake> &stockTakes() const { return _shownRows(); }
    // The cards built now (those in view), in list order.
    QList<StockTakeCard *> cards() const;

    // Counting for a stock take in progress, the report for a completed one; nothing otherwise.
    void open(const StockTake &take);
    QCoro::Task<void> confirmDelete(StockTake take);
    QCoro::Task<void> resync(StockTake take);

protected:
    void _retranslate() override;
    void _newTapped() override;

private:
    void _refresh();
};

} // namespace velmora
