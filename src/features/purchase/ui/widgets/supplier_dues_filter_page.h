#pragma once

// The filter sheet of the supplier dues report. It edits a copy of the report's filter; nothing
// reaches the report until Apply, whose button shows the number of suppliers that matched the
// report's filter when the sheet opened.

#include "core/db/app_database.h"
#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace velmora {

class SupplierDuesFilterSheet : public SupplierFilterSheetFrame {
    Q_OBJECT
public:
    enum Section { supplier, balance, outstanding, sort };

    SupplierDuesFilterSheet(SupplierDuesFilterState filter, int matchCount, std::shared_ptr<AppDatabase> db, QWidget *parent = nullptr);

    const SupplierDuesFilterState &pending() const { return _pending; }
    void update(SupplierDuesFilterState next);
    QString summaryOf(Section section) const { return _summary(section); }
    SupplierPickBody *supplierBody() const { return _supplier; }
    QList<ToneChoiceChip *> balanceChips() const { return _statuses; }
    QLineEdit *rangeFrom() const { return _from; }
    QLineEdit *rangeTo() const { return _to; }
    QList<ToneChoiceChip *> sortChips() const { return _sorts; }

protected:
    QString _summary(int section) const override;
    int _pendingActiveCount() const override { return _pending.activeCount(); }
    void _resetPending() override;
    void _finish() override;

private:
    SupplierDuesFilterState _pending;
    SupplierPickBody *_supplier = nullptr;
    QList<ToneChoiceChip *> _statuses;
    QLineEdit *_from = nullptr;
    QLineEdit *_to = nullptr;
    QList<ToneChoiceChip *> _sorts;
};

QCoro::Task<std::optional<SupplierDuesFilterState>> showSupplierDuesFilterPage(QWidget *context, SupplierDuesFilterState filter,
                                                                              int matchCount);

// A number of the dues and transaction filters' summaries and chips, written with no decimals.
QString rangeSummary(const AmountRange &range, const QString &all, const QString &joint);

} // namespace velmora
