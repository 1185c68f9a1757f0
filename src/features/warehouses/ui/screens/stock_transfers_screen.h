#pragma once

// The transfers between warehouses, newest first, narrowed by a status the scope remembers; each
// opens its detail, and a new transfer starts from here.

#include "core/db/tables/stock_transfers_table.h"

#include <QList>
#include <QWidget>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class PageAppBar;
class ProviderScope;
class TransferCard;
class VButton;
class VChip;
class VEmptyState;
class VLoadingShimmer;
class VText;

class StockTransfersScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTransfersScreen(QWidget *parent = nullptr);
    ~StockTransfersScreen() override;

    PageAppBar *appBar() const { return _bar; }
    // All, draft, in transit, received, cancelled.
    QList<VChip *> filterChips() const { return _chips; }
    VButton *newButton() const { return _new; }
    VEmptyState *emptyState() const { return _empty; }
    bool showsEmptyState() const;
    bool showsLoading() const;
    QString errorText() const;
    const std::vector<StockTransfer> &transfers() const { return _transfers; }
    // The cards built now (those in view), in list order.
    QList<TransferCard *> cards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _refresh();
    void _openNew();
    void _placeNewButton();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QList<VChip *> _chips;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VButton *_new = nullptr;
    std::vector<StockTransfer> _transfers;
};

} // namespace velmora
