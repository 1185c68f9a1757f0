#pragma once

// The purchase orders on the device that match the list's filter, live: a new, edited or deleted
// order, or a changed status, shows without a refresh. The filter lives as long as the screen;
// presets keep it under "purchase_orders". A card opens the order; the button opens a new one.
// Each card reads its supplier's name while it is built, so a long list reads the names of the
// cards in view only.

#include "core/db/query_executor.h"
#include "core/db/tables/purchase_orders_table.h"
#include "features/purchase/data/purchase_orders_filter_state.h"
#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class FilterAppBarAction;
class ListViewModeAction;
class PageAppBar;
class PoCard;
class ProviderScope;
class PurchaseOrdersActiveChips;
class SavedFiltersStrip;
class VButton;
class VEmptyState;
class VLoadingShimmer;
class VText;

class PurchaseOrderListScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("purchase_orders");

    explicit PurchaseOrderListScreen(QWidget *parent = nullptr);
    ~PurchaseOrderListScreen() override;

    const PurchaseOrdersFilterState &filter() const { return _filter; }
    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *viewModeAction() const { return _viewMode; }
    FilterAppBarAction *filterAction() const { return _filterAction; }
    SavedFiltersStrip *savedFilters() const { return _strip; }
    PurchaseOrdersActiveChips *activeChips() const { return _chips; }
    VButton *newOrderButton() const { return _new; }
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGridBase *grid() const { return _grid; }
    bool showsLoading() const;
    bool showsEmptyState() const;
    QString errorText() const;
    const std::vector<PurchaseOrder> &orders() const { return _orders; }
    // The cards built now (those in view), in list order.
    QList<PoCard *> cards() const;

    // The name a preset of `filter` is offered under: its set criteria, joined by " · ".
    static QString _suggestPresetName(const PurchaseOrdersFilterState &filter, bool arabic);

    void _applyFilter(PurchaseOrdersFilterState filter);
    void _applyPreset(SavedFilter preset);
    QCoro::Task<void> _openSaveSheet();
    QCoro::Task<void> _openFilterSheet();

private:
    void _retranslate();
    void _watch();
    void _show(std::vector<PurchaseOrder> rows);
    void _showError(const QString &message);
    QWidget *_buildItem(const PurchaseOrder &order, QWidget *parent);

    ProviderScope *_scope;
    PurchaseOrdersFilterState _filter;
    WatchSubscription _subscription;
    int _generation = 0;
    std::vector<PurchaseOrder> _orders;

    PageAppBar *_bar = nullptr;
    ListViewModeAction *_viewMode = nullptr;
    FilterAppBarAction *_filterAction = nullptr;
    SavedFiltersStrip *_strip = nullptr;
    PurchaseOrdersActiveChips *_chips = nullptr;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    QWidget *_error = nullptr;
    VText *_errorTitle = nullptr;
    VText *_errorText = nullptr;
    VEmptyState *_empty = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VButton *_new = nullptr;
};

} // namespace velmora
