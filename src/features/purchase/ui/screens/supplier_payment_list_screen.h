#pragma once

// The supplier payments recorded on the device, narrowed and ordered by the payment filter, live:
// a payment recorded, synced, reversed or deleted anywhere shows, changes its pills or goes at
// once. A payment opens its voucher once the server has booked one, else its pending sheet; a
// swipe (in the list layout) or a long press takes it off: reversed on the server when the server
// holds it, deleted on the device with its queued request when it does not. The filter lives as
// long as the screen; presets keep it under "supplier_payments".

#include "core/db/query_executor.h"
#include "core/db/tables/supplier_payments_table.h"
#include "features/purchase/data/supplier_payments_filter_state.h"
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
class ProviderScope;
class SavedFiltersStrip;
class SupplierPaymentCard;
class SupplierPaymentsActiveChips;
class SwipeToDeleteSurface;
class VButton;
class VEmptyState;
class VLoadingShimmer;
class VText;

class SupplierPaymentListScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("supplier_payments");

    explicit SupplierPaymentListScreen(QWidget *parent = nullptr);
    ~SupplierPaymentListScreen() override;

    const SupplierPaymentsFilterState &filter() const { return _filter; }
    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *viewModeAction() const { return _viewMode; }
    FilterAppBarAction *filterAction() const { return _filterAction; }
    SavedFiltersStrip *savedFilters() const { return _strip; }
    SupplierPaymentsActiveChips *activeChips() const { return _chips; }
    VButton *newPaymentButton() const { return _new; }
    VEmptyState *emptyState() const { return _empty; }
    bool showsLoading() const;
    bool showsEmptyState() const;
    // The error's text while the error block shows, else empty.
    QString errorText() const;
    const std::vector<SupplierPayment> &payments() const { return _payments; }
    const SupplierPaymentNames &names() const { return _names; }
    // The cards built now (those in view), in list order, and the swipe surfaces around them.
    QList<SupplierPaymentCard *> cards() const;
    QList<SwipeToDeleteSurface *> swipeSurfaces() const;

    void _applyFilter(SupplierPaymentsFilterState filter);
    void _applyPreset(SavedFilter preset);
    QCoro::Task<void> _openSaveSheet();
    QCoro::Task<void> _openFilterSheet();
    // Asks, then reverses or deletes; true when the payment went.
    QCoro::Task<bool> _confirmDelete(SupplierPayment payment);
    void _onDeletePayment(SupplierPayment payment);
    void _openPayment(const SupplierPayment &payment);
    // The voucher a synced payment's link names, resolved to the local voucher first.
    QCoro::Task<void> _openVoucher(QString link);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _watch();
    void _show(std::vector<SupplierPayment> rows);
    void _showError(const QString &message);
    QCoro::Task<void> _resolveMaps(int generation);
    void _rebuildItems();
    void _placeNewButton();
    void _toast(const QString &message, bool ok, int durationMs = 0);
    QWidget *_buildItem(const SupplierPayment &payment, QWidget *parent);

    ProviderScope *_scope;
    SupplierPaymentsFilterState _filter;
    WatchSubscription _subscription;
    int _generation = 0;
    std::vector<SupplierPayment> _payments;
    SupplierPaymentNames _names;

    PageAppBar *_bar = nullptr;
    ListViewModeAction *_viewMode = nullptr;
    FilterAppBarAction *_filterAction = nullptr;
    SavedFiltersStrip *_strip = nullptr;
    SupplierPaymentsActiveChips *_chips = nullptr;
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
