#pragma once

// The stock takes, newest first, under a status filter the scope remembers. One in progress opens
// for counting and a completed one as its report; one not completed can be deleted and one the
// server has not accepted sent again. New stock takes start from here.

#include "core/db/tables/stock_takes_table.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class StockTakeCard;
class VButton;
class VChip;
class VEmptyState;
class VLoadingShimmer;
class VText;

class StockTakeScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakeScreen(QWidget *parent = nullptr);
    ~StockTakeScreen() override;

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    // All, in progress, completed, cancelled.
    QList<VChip *> filterChips() const { return _chips; }
    VButton *newButton() const { return _new; }
    VEmptyState *emptyState() const { return _empty; }
    bool showsEmptyState() const;
    bool showsLoading() const;
    QString errorText() const;
    const std::vector<StockTake> &stockTakes() const { return _takes; }
    // The cards built now (those in view), in list order.
    QList<StockTakeCard *> cards() const;

    // Counting for a stock take in progress, the report for a completed one; nothing otherwise.
    void open(const StockTake &take);
    QCoro::Task<void> confirmDelete(StockTake take);
    QCoro::Task<void> resync(StockTake take);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _refresh();
    void _openNew();
    void _placeNewButton();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    ListViewModeAction *_modeAction = nullptr;
    QList<VChip *> _chips;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VButton *_new = nullptr;
    std::vector<StockTake> _takes;
};

} // namespace velmora
