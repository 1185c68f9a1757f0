#pragma once

// The purchase invoices of the device that match the list's filter, live: an invoice stored,
// pulled or changed anywhere shows at once. A card opens the invoice; in the list layout a swipe
// (or the card's menu) starts a purchase return for it. The button at the end corner offers a
// direct invoice or an invoice from a purchase order picked in a sheet. The filter lives as long
// as the screen; presets keep it under "purchase_invoices".

#include "core/db/query_executor.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/db/tables/purchase_orders_table.h"
#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class BusyRing;
class FilterAppBarAction;
class InvoiceSwipeSurface;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class PurchaseInvoiceCard;
class PurchaseInvoicesActiveChips;
class SavedFiltersStrip;
class VButton;
class VEmptyState;

// The orders the pick sheet offers: not cancelled or received, approved first, then drafts, then
// the rest, each group in the order given.
std::vector<PurchaseOrder> purchaseInvoicePickableOrders(std::vector<PurchaseOrder> orders);
// The preset name a filter suggests, its parts joined with " · ".
QString purchaseInvoicePresetName(const PurchaseInvoicesFilterState &filter, bool arabic);

// The order pick sheet: the live list of orders to invoice; a tap closes it with the order.
class PurchaseOrderPickSheet : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseOrderPickSheet(QWidget *parent = nullptr);
    const std::vector<PurchaseOrder> &orders() const { return _orders; }
    bool showsEmpty() const;
    void pick(const PurchaseOrder &order);

private:
    void _show(std::vector<PurchaseOrder> rows);
    WatchSubscription _subscription;
    std::vector<PurchaseOrder> _orders;
    QStackedWidget *_body;
    QWidget *_empty;
    QWidget *_list;
};

class PurchaseInvoiceListScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("purchase_invoices");

    explicit PurchaseInvoiceListScreen(QWidget *parent = nullptr);
    ~PurchaseInvoiceListScreen() override;

    const PurchaseInvoicesFilterState &filter() const { return _filter; }
    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *viewModeAction() const { return _viewMode; }
    FilterAppBarAction *filterAction() const { return _filterAction; }
    SavedFiltersStrip *savedFilters() const { return _strip; }
    PurchaseInvoicesActiveChips *activeChips() const { return _chips; }
    VButton *createButton() const { return _create; }
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGridBase *grid() const { return _grid; }
    bool showsLoading() const;
    bool showsEmptyState() const;
    const std::vector<PurchaseInvoice> &invoices() const { return _invoices; }
    QList<PurchaseInvoiceCard *> cards() const;
    QList<InvoiceSwipeSurface *> swipeSurfaces() const;

    void _applyFilter(PurchaseInvoicesFilterState filter);
    void _applyPreset(SavedFilter preset);
    QCoro::Task<void> _openSaveSheet();
    QCoro::Task<void> _openFilterSheet();
    QCoro::Task<void> _showCreateOptions();
    QCoro::Task<void> _showSelectPO();
    // Always answers no: the card stays in the list.
    QCoro::Task<bool> _confirmPurchaseReturn(PurchaseInvoice invoice);
    void _openInvoice(const PurchaseInvoice &invoice);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _watch();
    void _show(std::vector<PurchaseInvoice> rows);
    void _placeCreateButton();
    QWidget *_buildItem(const PurchaseInvoice &invoice, QWidget *parent);

    ProviderScope *_scope;
    PurchaseInvoicesFilterState _filter;
    WatchSubscription _subscription;
    int _generation = 0;
    bool _received = false;
    std::vector<PurchaseInvoice> _invoices;

    PageAppBar *_bar = nullptr;
    ListViewModeAction *_viewMode = nullptr;
    FilterAppBarAction *_filterAction = nullptr;
    SavedFiltersStrip *_strip = nullptr;
    PurchaseInvoicesActiveChips *_chips = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_loading = nullptr;
    VEmptyState *_empty = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VButton *_create = nullptr;
};

} // namespace velmora
