#pragma once

// The purchase invoice list's filter sheet: seven rows (number, status, date, supplier, product,
// amount, sort) over a copy of the list's filter, with the live number of matching invoices on
// Apply. The product row is PurchaseInvoiceProductSection.
//
//     auto asking = showPurchaseInvoicesFilterPage(this, _filter);
//     if (const auto applied = co_await asking)
//         setFilter(*applied);

#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "features/purchase/ui/widgets/purchase_document_filter_sheet.h"

#include <QCoroTask>

#include <optional>

namespace velmora {

class PurchaseInvoicesFilterSheet
    : public PurchaseDocumentFilterSheet<PurchaseInvoicesFilterState, PurchaseInvoicesFilterChanges, PurchaseInvoicesFilterQuery> {
    Q_OBJECT
public:
    enum Section { invoiceNumber, status, date, supplier, product, amount, sort };

    PurchaseInvoicesFilterSheet(PurchaseInvoicesFilterState initial, std::shared_ptr<AppDatabase> db, bool rtl, QWidget *parent = nullptr);

protected:
    void resetPending() override;
};

// Opens the sheet over the window of `context`, in the language of its layout direction; the
// applied filter, or none when the sheet is closed or dismissed.
QCoro::Task<std::optional<PurchaseInvoicesFilterState>> showPurchaseInvoicesFilterPage(QWidget *context, PurchaseInvoicesFilterState current);

} // namespace velmora
