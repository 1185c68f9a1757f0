#pragma once

// The purchase order list's filter sheet: ten rows (number, status, invoice status, order date,
// expected delivery, supplier, product, amount, sync, sort) over a copy of the list's filter, with
// the live number of matching orders on Apply.
//
//     auto asking = showPurchaseOrdersFilterPage(this, _filter);
//     if (const auto applied = co_await asking)
//         setFilter(*applied);

#include "features/purchase/data/purchase_orders_filter_query.h"
#include "features/purchase/data/purchase_orders_filter_state.h"
#include "features/purchase/ui/widgets/purchase_document_filter_sheet.h"

#include <QCoroTask>

#include <optional>

namespace velmora {

class PurchaseOrdersFilterSheet
    : public PurchaseDocumentFilterSheet<PurchaseOrdersFilterState, PurchaseOrdersFilterChanges, PurchaseOrdersFilterQuery> {
    Q_OBJECT
public:
    enum Section { poNumber, status, invoiceStatus, date, expectedDate, supplier, product, amount, sync, sort };

    PurchaseOrdersFilterSheet(PurchaseOrdersFilterState initial, std::shared_ptr<AppDatabase> db, bool rtl, QWidget *parent = nullptr);
};

// Opens the sheet over the window of `context`, in the language of its layout direction; the
// applied filter, or none when the sheet is closed or dismissed.
QCoro::Task<std::optional<PurchaseOrdersFilterState>> showPurchaseOrdersFilterPage(QWidget *context, PurchaseOrdersFilterState current);

} // namespace velmora
