#pragma once

// What the business owes each supplier according to the journal: a card with the total over the
// suppliers shown, then one card per supplier, narrowed, ordered and totalled in memory by the dues
// filter. The journal is read afresh on every visit and on F5; a supplier's card opens its lines.
// The filter lives as long as the screen; presets keep it under "supplier_dues".

#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/supplier_due_card.h"
#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class FilterAppBarAction;
class ListViewModeAction;
class PageAppBar;
class SavedFiltersStrip;
class SupplierDuesActiveChips;
class VButton;
class VEmptyState;
class VLoadingShimmer;
class VText;

class SupplierDuesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("supplier_dues");

    explicit SupplierDuesScreen(QWidget *parent = nullptr);
    ~SupplierDuesScreen() override;

    const SupplierDuesFilterState &filter() const { return _filter; }
    PageAppBar *appBar() const { return _bar; }
    FilterAppBarAction *filterAction() const { return _filterAction; }
    SavedFiltersStrip *savedFilters() const { return _strip; }
    SupplierDuesActiveChips *activeChips() const { return _chips; }
    bool showsLoading() const;
    bool showsEmptyState() const;
    QString errorText() const;
    VButton *retryButton() const { return _retry; }
    // The summary card's figures as shown.
    QString totalText() const;
    QColor totalColor() const { return _totalColor; }
    QString countText() const;
    const SupplierDuesReport &report() const { return _report; }
    QList<SupplierDueCard *> cards() const;

    void _applyFilter(SupplierDuesFilterState filter);
    void _applyPreset(SavedFilter preset);
    QCoro::Task<void> _openSaveSheet();
    QCoro::Task<void> _openFilterSheet(int matchCount);
    // The filter button: counts the rows the filter matches (of the last list read) and opens the sheet.
    void openFilter();
    // Reads the journal again; what shows stays until the new list arrives.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _listen(const QFuture<std::vector<SupplierDueSummary>> &reading);
    QCoro::Task<void> _await(QFuture<std::vector<SupplierDueSummary>> reading, int generation);
    void _showReport();
    void _buildSummaryCard();
    void _buildDuesSliver();
    void _toast(const QString &message);

    ProviderScope *_scope;
    SupplierDuesFilterState _filter;
    ProviderSubscription _watch;
    int _generation = 0;
    std::optional<std::vector<SupplierDueSummary>> _rows;
    std::optional<QString> _error;
    SupplierDuesReport _report;
    QColor _totalColor;

    PageAppBar *_bar = nullptr;
    ListViewModeAction *_viewMode = nullptr;
    FilterAppBarAction *_filterAction = nullptr;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    QWidget *_errorBlock = nullptr;
    VText *_errorTitle = nullptr;
    VText *_errorText = nullptr;
    VButton *_retry = nullptr;
    QWidget *_reportView = nullptr;
    SavedFiltersStrip *_strip = nullptr;
    SupplierDuesActiveChips *_chips = nullptr;
    QWidget *_summary = nullptr;
    VText *_summaryLabel = nullptr;
    VText *_summaryTotal = nullptr;
    VText *_summaryCount = nullptr;
    class MaterialIconView *_summaryIcon = nullptr;
    QStackedWidget *_list = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VEmptyState *_empty = nullptr;
};

} // namespace velmora
