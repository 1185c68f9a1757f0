#pragma once

// The list of sales ("/orders"): narrowed by a filter and a search, shown in one of five view
// modes, with saved presets, quick dates, the chips of the criteria in force and today's figures.
// A row of the list mode can be swiped (or its context menu used) to start a sales return after
// a question. The filter lives as long as the screen; the search text and the mode outlive it.

#include "core/db/tables/orders_table.h"
#include "features/orders/data/orders_filter_state.h"
#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QWidget>

class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class _FilterAppBarAction;
class _OrdersBodyByViewMode;
class _QuickDateFilterRow;
class _ViewModeAppBarAction;
class OrdersActiveChips;
class PageAppBar;
class SavedFiltersStrip;
class VEmptyState;
class VSearchBar;

class OrderListScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderListScreen(QWidget *parent = nullptr);
    ~OrderListScreen() override;

    const OrdersFilterState &filter() const { return _filter; }
    bool isSearching() const { return _searching; }
    PageAppBar *appBar() const { return _bar; }
    VSearchBar *searchBar() const { return _search; }
    QToolButton *searchToggle() const { return _searchToggle; }
    _ViewModeAppBarAction *viewModeAction() const { return _modeAction; }
    _FilterAppBarAction *filterButton() const { return _filterButton; }
    SavedFiltersStrip *presetsStrip() const { return _strip; }
    _QuickDateFilterRow *quickDates() const { return _quickDates; }
    OrdersActiveChips *activeChips() const { return _chips; }
    // "loading", "error", "empty" or "list".
    QString stateName() const { return _state; }
    VEmptyState *emptyState() const { return _empty; }
    _OrdersBodyByViewMode *body() const { return _body; }
    const std::vector<Order> &orders() const { return _orders; }

    void _applyFilter(OrdersFilterState filter);
    QCoro::Task<void> _openFilterSheet();
    QCoro::Task<void> _openSaveSheet();
    QCoro::Task<void> _applyPreset(SavedFilter preset);
    // Always false: the swiped row stays; a yes opens the return form.
    QCoro::Task<bool> _confirmReturn(Order order);
    void _navigateToReturnWithOrder(const Order &order);
    void _setSearching(bool on);
    void _refresh();
    // The text of the return question for an order.
    static QString returnQuestion(const Order &order, bool english);

private:
    void _retranslate();
    void _resubscribe();
    void _showOrders();
    void _rebuildTop();
    void _openOrder(const Order &order);

    OrdersFilterState _filter;
    bool _searching = false;
    QString _state = QStringLiteral("loading");
    QString _error;
    std::vector<Order> _orders;
    bool _hasOrders = false;
    int _generation = 0;

    PageAppBar *_bar = nullptr;
    VSearchBar *_search = nullptr;
    QToolButton *_searchToggle = nullptr;
    _ViewModeAppBarAction *_modeAction = nullptr;
    _FilterAppBarAction *_filterButton = nullptr;
    SavedFiltersStrip *_strip = nullptr;
    _QuickDateFilterRow *_quickDates = nullptr;
    OrdersActiveChips *_chips = nullptr;
    QVBoxLayout *_top = nullptr;
    QVBoxLayout *_bodyBox = nullptr;
    QWidget *_current = nullptr;
    VEmptyState *_empty = nullptr;
    _OrdersBodyByViewMode *_body = nullptr;
    struct Watch;
    std::unique_ptr<Watch> _watch;
};

} // namespace velmora
