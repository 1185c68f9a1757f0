#include "features/purchase/ui/widgets/purchase_invoices_filter_sheet.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "features/purchase/ui/widgets/purchase_invoice_product_section.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora {

namespace {

namespace T = PurchaseFilterText;
using Section = PurchaseInvoicesFilterSheet::Section;

const QStringList kStatuses{QStringLiteral("draft"), QStringLiteral("approved"), QStringLiteral("partial_paid"),
                            QStringLiteral("paid"), QStringLiteral("overdue"), QStringLiteral("cancelled")};

// The chip of a status, after "All" at 0; -1 for a status the sheet does not offer.
int statusIndex(const std::optional<QString> &status)
{
    if (!status)
        return 0;
    const int i = int(kStatuses.indexOf(*status));
    return i < 0 ? -1 : i + 1;
}

} // namespace

PurchaseInvoicesFilterSheet::PurchaseInvoicesFilterSheet(PurchaseInvoicesFilterState initial, std::shared_ptr<AppDatabase> db,
                                                         bool rtl, QWidget *parent)
    : PurchaseDocumentFilterSheet(std::move(initial), std::move(db), rtl, parent)
{
    setObjectName(QStringLiteral("purchaseInvoicesFilterSheet"));
    build("Filter", "تصفية",
          {
              {PurchaseFilterIcons::tag, "Invoice number", "رقم الفاتورة"},
              {PurchaseFilterIcons::flag, "Status", "الحالة"},
              {MaterialIcon::calendarToday, "Date", "التاريخ"},
              {PurchaseFilterIcons::personOutline, "Supplier", "المورّد"},
              {PurchaseFilterIcons::box, "Product", "المادة"},
              {MaterialIcon::money, "Invoice amount", "مبلغ الفاتورة", true},
              {PurchaseFilterIcons::swapVert, "Sort", "الترتيب"},
          });
}

QWidget *PurchaseInvoicesFilterSheet::makeBody(int section)
{
    const bool r = rtl();
    const auto patch = _patcher();
    switch (Section(section)) {
    case invoiceNumber:
        return new FilterTextCondition(_pending.invoiceNumber, [patch](TextFilter f) { patch({.invoiceNumber = f}); },
                                       text("e.g. INV-001", "مثال: INV-001"));
    case status: {
        std::vector<PurchaseFilterChoice> choices{{T::all(r)}};
        for (const QString &s : kStatuses)
            choices.push_back({.label = T::invoiceStatusSheetLabel(s, r), .dot = T::invoiceStatusColor(s)});
        return new PurchaseFilterChoiceRow(choices, statusIndex(_pending.status), whileAlive(this, [this, patch](int i) {
            if (i == 0)
                patch({.clearStatus = true});
            else if (_pending.status != kStatuses.at(i - 1))
                patch({.status = kStatuses.at(i - 1)});
        }));
    }
    case date:
        return new PurchaseFilterDateBody(_pending.dateRange, [patch](DateRange d) { patch({.dateRange = d}); }, this);
    case supplier:
        return new PurchaseFilterSupplierBody(
            database(), _pending.supplierIds, _pending.supplierName, [patch](QStringList ids) { patch({.supplierIds = ids}); },
            [patch](TextFilter f) { patch({.supplierName = f}); }, this);
    case product:
        return new PurchaseInvoiceProductSection(
            database(), _pending, whileAlive(this, [this](PurchaseInvoicesFilterState next) { update(std::move(next)); }), r, this);
    case amount:
        return new FilterRangeBody(amountFrom(), amountTo(), whileAlive(this, [this] { _commitAmount(); }), this);
    case sort:
        return new PurchaseFilterChoiceRow(
            {{.label = text("Newest", "الأحدث"), .icon = PurchaseFilterIcons::clock},
             {.label = T::sortChoice(AmountSort::desc, r), .icon = PurchaseFilterIcons::arrowDown},
             {.label = T::sortChoice(AmountSort::asc, r), .icon = PurchaseFilterIcons::arrowUp}},
            purchaseSortIndex(_pending.sort), [patch](int i) { patch({.sort = purchaseSortAt(i)}); });
    }
    return new QWidget;
}

void PurchaseInvoicesFilterSheet::showInBody(int section, QWidget *body)
{
    switch (Section(section)) {
    case invoiceNumber:
        static_cast<FilterTextCondition *>(body)->setValue(_pending.invoiceNumber);
        break;
    case status:
        static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(statusIndex(_pending.status));
        break;
    case date:
        static_cast<PurchaseFilterDateBody *>(body)->setValue(_pending.dateRange);
        break;
    case supplier:
        static_cast<PurchaseFilterSupplierBody *>(body)->setValue(_pending.supplierIds, _pending.supplierName);
        break;
    case product:
        static_cast<PurchaseInvoiceProductSection *>(body)->setFilter(_pending);
        break;
    case amount:
        break;
    case sort:
        static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(purchaseSortIndex(_pending.sort));
        break;
    }
}

QString PurchaseInvoicesFilterSheet::summaryOf(int section) const
{
    const bool r = rtl();
    switch (Section(section)) {
    case invoiceNumber:
        return T::textSummary(_pending.invoiceNumber, r);
    case status:
        return T::invoiceStatusSheetLabel(_pending.status, r);
    case date:
        return T::dateSummary(_pending.dateRange, today(), r);
    case supplier:
        return T::supplierSummary(_pending.supplierIds, _pending.supplierName, r);
    case product:
        return T::invoiceProductSummary(_pending, r);
    case amount:
        return T::rangeSummary(_pending.amountRange, r);
    case sort:
        return T::invoiceSortSummary(_pending.sort, r);
    }
    return {};
}

std::optional<QColor> PurchaseInvoicesFilterSheet::iconColorOf(int section) const
{
    return section == status ? T::invoiceStatusColor(_pending.status) : std::nullopt;
}

void PurchaseInvoicesFilterSheet::resetPending()
{
    PurchaseDocumentFilterSheet::resetPending();
    if (auto *section = static_cast<PurchaseInvoiceProductSection *>(body(product)))
        section->clearNumberFields();
}

QCoro::Task<std::optional<PurchaseInvoicesFilterState>> showPurchaseInvoicesFilterPage(QWidget *context,
                                                                                      PurchaseInvoicesFilterState current)
{
    return showPurchaseDocumentFilterSheet(context, std::move(current),
                                           [](PurchaseInvoicesFilterState filter, std::shared_ptr<AppDatabase> db, bool rtl) {
                                               return new PurchaseInvoicesFilterSheet(std::move(filter), std::move(db), rtl);
                                           });
}

} // namespace velmora
