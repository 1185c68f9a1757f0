#pragma once

// What the business owes each supplier according to the journal: a card with the total over the
// suppliers shown, then one card per supplier, narrowed, ordered and totalled in memory by the dues
// filter. The journal is read afresh on every visit and on F5; a supplier's card opens its lines.
// The filter lives as long as the screen; presets keep it under "supplier_dues".

#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/supplier_due_card.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>

#include <optional>
#include <vector>

namespace velmora {

class SupplierDuesActiveChips;
class SupplierDuesSummaryCard;

class SupplierDuesScreen : public FilterableListFrame {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("supplier_dues");

    explicit SupplierDuesScreen(QWidget *parent = nullptr);
    ~SupplierDuesScreen() override;

    const SupplierDuesFilterState &filter() const { return _filter; }
    SupplierDuesActiveChips *activeChips() const { return _chips; }
    // The summary card's figures as shown.
    QString totalText() const;
    QColor totalColor() const;
    QString countText() const;
    const SupplierDuesReport &report() const { return _report; }
    QList<SupplierDueCard *> cards() const;

    void _applyFilter(SupplierDuesFilterState filter);
    QCoro::Task<void> _openFilterSheet(int matchCount);
    // The filter button: counts the rows the filter matches (of the last list read) and opens the sheet.
    void openFilter();
    // Reads the journal again; what shows stays until the new list arrives.
    void refresh();

protected:
    void _retranslate() override;
    bool _filterIsEmpty() const override { return _filter.isEmpty(); }
    QString _filterJson() const override { return _filter.toJson(); }
    void _applyFilterJson(const QString &json) override { _applyFilter(SupplierDuesFilterState::fromJson(json)); }
    void _filterActionTapped() override { openFilter(); }
    void _retryTapped() override { refresh(); }

private:
    void _listen(const QFuture<std::vector<SupplierDueSummary>> &reading);
    QCoro::Task<void> _await(QFuture<std::vector<SupplierDueSummary>> reading, int generation);
    void _showReport();

    SupplierDuesFilterState _filter;
    ProviderSubscription _watch;
    int _generation = 0;
    std::optional<std::vector<SupplierDueSummary>> _rows;
    std::optional<QString> _error;
    SupplierDuesReport _report;

    QWidget *_head = nullptr;
    SupplierDuesActiveChips *_chips = nullptr;
    SupplierDuesSummaryCard *_summary = nullptr;
};

} // namespace velmora
