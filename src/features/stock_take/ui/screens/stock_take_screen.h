#pragma once

// The stock takes, newest first, under a status filter the scope remembers. One in progress opens
// for counting and a completed one as its report; one not completed can be deleted and one the
// server has not accepted sent again. New stock takes start from here.

#include "core/db/tables/stock_takes_table.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>
#include <QList>

#include <vector>

namespace velmora {

class StockTakeCard;
class VButton;
class VChip;

class StockTakeScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit StockTakeScreen(QWidget *parent = nullptr);
    ~StockTakeScreen() override;

    ListViewModeAction *modeAction() const { return viewModeAction(); }
    // All, in progress, completed, cancelled.
    QList<VChip *> filterChips() const { return _chips; }
    VButton *newButton() const { return _new; }
    const std::vector<StockTake> &stockTakes() const { return _takes; }
    // The cards built now (those in view), in list order.
    QList<StockTakeCard *> cards() const;

    // Counting for a stock take in progress, the report for a completed one; nothing otherwise.
    void open(const StockTake &take);
    QCoro::Task<void> confirmDelete(StockTake take);
    QCoro::Task<void> resync(StockTake take);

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
    std::vector<StockTake> _takes;
};

} // namespace velmora
