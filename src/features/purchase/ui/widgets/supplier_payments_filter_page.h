#pragma once

// The filter sheet of the supplier payment list. It edits a copy of the list's filter; nothing
// reaches the list until Apply, and the apply button counts the payments the copy matches as it
// changes.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "features/purchase/data/supplier_payments_filter_state.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace velmora {

class FilterTernaryToggle;
class FilterTextCondition;

class SupplierPaymentsFilterSheet : public SupplierFilterSheet<SupplierPaymentsFilterState> {
    Q_OBJECT
public:
    enum Section { number, date, supplier, method, link, sync, amount, sort };

    SupplierPaymentsFilterSheet(SupplierPaymentsFilterState filter, std::shared_ptr<AppDatabase> db, QWidget *parent = nullptr);

    void update(SupplierPaymentsFilterState next) override;
    QString summaryOf(Section section) const { return _summary(section); }

    FilterTextCondition *numberInput() const { return _number; }
    FilterDateBody *dateBody() const { return _date; }
    SupplierPickBody *supplierBody() const { return _supplier; }
    QList<ToneChoiceChip *> methodChips() const { return _methods; }
    FilterTernaryToggle *linkToggle() const { return _link; }
    FilterTernaryToggle *syncToggle() const { return _sync; }
    QLineEdit *amountFrom() const { return _from; }
    QLineEdit *amountTo() const { return _to; }

    // The summary of an amount: 1500 reads 1.5k, 2000 reads 2k, 12.5 reads 12.50.
    static QString summaryAmount(double value);

protected:
    QString _summary(int section) const override;

private:
    void _commitAmount();
    void _watchCount();

    std::shared_ptr<AppDatabase> _db;
    WatchSubscription _count;
    int _countGeneration = 0;
    FilterTextCondition *_number = nullptr;
    FilterDateBody *_date = nullptr;
    SupplierPickBody *_supplier = nullptr;
    QList<ToneChoiceChip *> _methods;
    FilterTernaryToggle *_link = nullptr;
    FilterTernaryToggle *_sync = nullptr;
};

// Opens the sheet over the window of `context`; the filter applied, or none when it is closed.
QCoro::Task<std::optional<SupplierPaymentsFilterState>> showSupplierPaymentsFilterPage(QWidget *context,
                                                                                      SupplierPaymentsFilterState filter);

// The method words of the filter: "Cash" / "نقدي" and so on; another value as it is stored.
QString supplierPaymentMethodFilterLabel(const QString &method, bool rtl);

} // namespace velmora
