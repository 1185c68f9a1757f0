/*
 * Describes the purchase invoice filter sheet as a list of rows and leaves the shared handling to
 * the base class. Simple rows get pointers to a member of the filter and to the matching member of
 * the changes. The product row is put together by hand: its section reports a new filter through
 * update(), and the row's refresh function passes _pending back to the section.
 */
#include "features/purchase/ui/widgets/purchase_invoices_filter_sheet.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "features/purchase/ui/widgets/purchase_invoice_product_section.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora {

namespace {

namespace T = PurchaseFilterText;
using S = PurchaseInvoicesFilterState;
using C = PurchaseInvoicesFilterChanges;

// The status values offered, in the order of the row's choices; their labels and colours come from
// the functions given to choiceRow.
const QStringList kStatuses{QStringLiteral("draft"), QStringLiteral("approved"), QStringLiteral("partial_paid"),
                            QStringLiteral("paid"), QStringLiteral("overdue"), QStringLiteral("cancelled")};

} // namespace

PurchaseInvoicesFilterSheet::PurchaseInvoicesFilterSheet(PurchaseInvoicesFilterState initial, std::shared_ptr<AppDatabase> db,
                                                         bool rtl, QWidget *parent)
    : PurchaseDocumentFilterSheet(std::move(initial), std::move(db), rtl, parent)
{
    setObjectName(QStringLiteral("purchaseInvoicesFilterSheet"));
    // The parts are the heading, the function that builds the body, the one that refreshes it and
    // the one that gives the summary. They read _pending when called, so a section opened late
    // starts from the current edits. The cast in the refresh function relies on the builder
    // creating exactly that type.
    SheetRow productRow{
        {Glyphs::inventory, "Product", "المادة"},
        [this] {
            // `this->rtl()` is spelled out because plain `rtl` would name the constructor's
            // parameter, which the lambda does not capture.
            return new PurchaseInvoiceProductSection(
                database(), _pending, whileAlive(this, [this](PurchaseInvoicesFilterState next) { update(std::move(next)); }),
                this->rtl(), this);
        },
        [this](QWidget *body) { static_cast<PurchaseInvoiceProductSection *>(body)->setFilter(_pending); },
        [this] { return T::invoiceProductSummary(_pending, this->rtl()); }};
    // The rows have to stay in the order of the Section enum, since body() is asked by its values:
    // `product` is 4 and the product row is the fifth. Moving a row means moving its enum value
    // too.
    describe("Filter", "تصفية",
             {
                 textRow(PurchaseGlyphs::sell, "Invoice number", "رقم الفاتورة", &S::invoiceNumber, &C::invoiceNumber,
                         "e.g. INV-001", "مثال: INV-001"),
                 choiceRow(Glyphs::flag, "Status", "الحالة", &S::status, &C::status, &C::clearStatus, kStatuses,
                           T::invoiceStatusSheetLabel, T::invoiceStatusSheetLabel, T::invoiceStatusColor),
                 dateRow(MaterialIcon::calendarToday, "Date", "التاريخ", &S::dateRange, &C::dateRange),
                 supplierRow(PurchaseGlyphs::personOutline, "Supplier", "المورّد"),
                 std::move(productRow),
                 amountRow(MaterialIcon::money, "Invoice amount", "مبلغ الفاتورة"),
                 sortRow(Glyphs::swapVert, "Sort", "الترتيب", "Newest", "الأحدث", T::invoiceSortSummary),
             });
}

void PurchaseInvoicesFilterSheet::resetPending()
{
    PurchaseDocumentFilterSheet::resetPending();
    // There is a section only while the product row is open, hence the null check. Its number
    // fields ignore setFilter, so resetting the filter alone would leave the typed bounds
    // standing.
    if (auto *section = static_cast<PurchaseInvoiceProductSection *>(body(product)))
        section->clearNumberFields();
}

QCoro::Task<std::optional<PurchaseInvoicesFilterState>> showPurchaseInvoicesFilterPage(QWidget *context,
                                                                                      PurchaseInvoicesFilterState current)
{
    // The helper's task is returned as it is, without a coroutine of its own here. The lambda only
    // builds the sheet, from the filter, database and direction that the helper passes in.
    return showPurchaseDocumentFilterSheet(context, std::move(current),
                                           [](PurchaseInvoicesFilterState filter, std::shared_ptr<AppDatabase> db, bool rtl) {
                                               return new PurchaseInvoicesFilterSheet(std::move(filter), std::move(db), rtl);
                                           });
}

} // namespace velmora
