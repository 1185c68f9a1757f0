#pragma once

// The purchase order list's filter sheet: ten rows (number, status, invoice status, order date,
// expected delivery, supplier, product, amount, sync, sort) over a copy of the list's filter, with
// the live number of matching orders on Apply.
//
//     auto asking = showPurchaseOrdersFilterPage(this, _filter);
//     if (const auto applied = co_await asking)
//         setFilter(*applied);

#include "features/purchase/data/purchase_orders_filter_state.h"
#include "features/purchase/ui/widgets/purchase_filter_sheet_base.h"

#include <QCoroTask>

#include <optional>

class QLineEdit;

namespace velmora {

class PurchaseOrdersFilterSheet : public PurchaseFilterSheetBase {
    Q_OBJECT
public:
    enum Section { poNumber, status, invoiceStatus, date, expectedDate, supplier, product, amount, sync, sort };

    PurchaseOrdersFilterSheet(PurchaseOrdersFilterState initial, std::shared_ptr<AppDatabase> db, bool rtl,
                              QWidget *parent = nullptr);

    const PurchaseOrdersFilterState &pending() const { return _pending; }
    // Replaces the edited copy, as every body does.
    void update(PurchaseOrdersFilterState next);
    QLineEdit *amountFrom() const { return _amountFrom; }
    QLineEdit *amountTo() const { return _amountTo; }

protected:
    QWidget *makeBody(int section) override;
    void showInBody(int section, QWidget *body) override;
    QString summaryOf(int section) const override;
    std::optional<QColor> iconColorOf(int section) const override;
    int pendingActiveCount() const override { return _pending.activeCount(); }
    bool pendingIsEmpty() const override { return _pending.isEmpty(); }
    WatchSubscription watchPendingCount(std::function<void(int)> onCount) override;
    void resetPending() override;
    std::any pendingResult() const override { return _pending; }

private:
    void _commitAmount();
    PurchaseOrdersFilterState _pending;
    QLineEdit *_amountFrom;
    QLineEdit *_amountTo;
};

// Opens the sheet over the window of `context`, in the language of its layout direction; the
// applied filter, or none when the sheet is closed or dismissed.
QCoro::Task<std::optional<PurchaseOrdersFilterState>> showPurchaseOrdersFilterPage(QWidget *context, PurchaseOrdersFilterState current);

} // namespace velmora
