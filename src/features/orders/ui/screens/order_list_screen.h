#pragma once

// The list of sales ("/orders"): narrowed by a filter and a search, shown in one of five view
// modes, with saved presets, quick dates, the chips of the criteria in force and today's figures.
// A row of the list mode can be swiped (or its context menu used) to start a sales return after
// a question. The filter lives as long as the screen; the search text and the mode outlive it.

#include "core/db/query_executor.h"
#include "core/db/tables/orders_table.h"
#include "features/orders/data/orders_filter_state.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>

class QToolButton;
class QVBoxLayout;

namespace velmora {

class _FilterAppBarAction;
class _OrdersBodyByViewMode;
class _QuickDateFilterRow;
class _ViewModeAppBarAction;
class OrdersActiveChips;
class VSearchBar;

class OrderListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit OrderListScreen(QWidget *parent = nullptr);
    ~OrderListScreen() override;

    const OrdersFilterState &filter() const { return _filter; }
    bool isSearching() const { return _searching; }
    VSearchBar *searchBar() const { return _search; }
    QToolButton *searchToggle() const { return _searchToggle; }
    // The five modes of this list, kept apart from the other lists' modes.
    _ViewModeAppBarAction *viewModeAction() const { return _modeAction; }
    _FilterAppBarAction *filterButton() const { return _filterButton; }
    SavedFiltersStrip *presetsStrip() const { return savedFilters(); }
    _QuickDateFilterRow *quickDates() const { return _quickDates; }
    OrdersActiveChips *activeChips() const { return _chips; }
    // "loading", "error", "empty" or "list".
    QString stateName() const;
    // The rows in the current mode; none while another face shows.
    _OrdersBodyByViewMode *body() const { return _body; }
    const std::vector<Order> &orders() const { return _orders; }

    void _applyFilter(OrdersFilterState filter);
    QCoro::Task<void> _openFilterSheet();
    QCoro::Task<void> _applyPreset(SavedFilter preset) { return _applyPresetAndRecord(std::move(preset)); }
    // Always false: the swiped row stays; a yes opens the return form.
    QCoro::Task<bool> _confirmReturn(Order order);
    void _navigateToReturnWithOrder(const Order &order);
    void _setSearching(bool on);
    void _refresh();
    // The text of the return question for an order.
    static QString returnQuestion(const Order &order, bool english);

private:
    void _retranslate() override;
    bool _filterIsEmpty() const override;
    QString _filterJson() const override { return _filter.toJson(); }
    void _applyFilterJson(const QString &json) override { _applyFilter(OrdersFilterState::fromJson(json)); }
    void _filterActionTapped() override { _openFilterSheet(); }

    void _retranslateBar();
    void _resubscribe();
    void _dropBody();
    // The rows of the last answer in the current mode, or the empty face.
    void _showRows();
    // Shows the current state again: the rows in the current mode, or a face with a fresh banner.
    void _showOrders();
    void _rebuildFilterRows();
    void _openOrder(const Order &order);

    OrdersFilterState _filter;
    bool _searching = false;
    std::vector<Order> _orders;
    int _generation = 0;

    VSearchBar *_search = nullptr;
    QToolButton *_searchToggle = nullptr;
    _ViewModeAppBarAction *_modeAction = nullptr;
    _FilterAppBarAction *_filterButton = nullptr;
    _QuickDateFilterRow *_quickDates = nullptr;
    OrdersActiveChips *_chips = nullptr;
    QVBoxLayout *_filterRows = nullptr;
    QVBoxLayout *_rowsBox = nullptr;
    _OrdersBodyByViewMode *_body = nullptr;
    WatchSubscription _subscription;
};

} // namespace velmora
