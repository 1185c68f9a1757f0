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

class SupplierDuesFilterSheet : public SupplierFilterSheet<SupplierDuesFilterState> {
    Q_OBJECT
public:
    enum Section { supplier, balance, outstanding, sort };

    SupplierDuesFilterSheet(SupplierDuesFilterState filter, int matchCount, std::shared_ptr<AppDatabase> db, QWidget *parent = nullptr);

    void update(SupplierDuesFilterState next) override;
    QString summaryOf(Section section) const { return _summary(section); }
    SupplierPickBody *supplierBody() const { return _supplier; }
    QList<ToneChoiceChip *> balanceChips() const { return _statuses; }
    QLineEdit *rangeFrom() const { return _from; }
    QLineEdit *rangeTo() const { return _to; }

protected:
    QString _summary(int section) const override;

private:
    SupplierPickBody *_supplier = nullptr;
    QList<ToneChoiceChip *> _statuses;
};

QCoro::Task<std::optional<SupplierDuesFilterState>> showSupplierDuesFilterPage(QWidget *context, SupplierDuesFilterState filter,
                                                                              int matchCount);

// A number of the dues and transaction filters' summaries and chips, written with no decimals.
QString rangeSummary(const AmountRange &range, const QString &all, const QString &joint);

} // namespace velmora
