#include "features/purchase/ui/widgets/purchase_invoices_filter_sheet.h"

#include "core/platform/provider_scope.h"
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

int sortIndex(AmountSort sort)
{
    return sort == AmountSort::none ? 0 : sort == AmountSort::desc ? 1 : 2;
}

AmountSort sortAt(int index)
{
    return index == 1 ? AmountSort::desc : index == 2 ? AmountSort::asc : AmountSort::none;
}

} // namespace

PurchaseInvoicesFilterSheet::PurchaseInvoicesFilterSheet(PurchaseInvoicesFilterState initial, std::shared_ptr<AppDatabase> db,
                                                         bool rtl, QWidget *parent)
    : PurchaseFilterSheetBase(std::move(db), rtl, parent), _pending(std::move(initial))
{
    setObjectName(QStringLiteral("purchaseInvoicesFilterSheet"));
    _amountFrom = new QLineEdit(_pending.amountRange.min ? T::plainDecimal(*_pending.amountRange.min) : QString());
    _amountTo = new QLineEdit(_pending.amountRange.max ? T::plainDecimal(*_pending.amountRange.max) : QString());
    _amountFrom->setObjectName(QStringLiteral("amountFrom"));
    _amountTo->setObjectName(QStringLiteral("amountTo"));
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

void PurchaseInvoicesFilterSheet::update(PurchaseInvoicesFilterState next)
{
    _pending = std::move(next);
    pendingChanged();
}

QWidget *PurchaseInvoicesFilterSheet::makeBody(int section)
{
    const bool r = rtl();
    QPointer<PurchaseInvoicesFilterSheet> self(this);
    auto patch = [self](PurchaseInvoicesFilterChanges changes) {
        if (self)
            self->update(self->_pending.copyWith(changes));
    };
    switch (Section(section)) {
    case invoiceNumber:
        return new FilterTextCondition(_pending.invoiceNumber, [patch](TextFilter f) { patch({.invoiceNumber = f}); },
                                       text("e.g. INV-001", "مثال: INV-001"));
    case status: {
        std::vector<PurchaseFilterChoice> choices{{T::all(r)}};
        for (const QString &s : kStatuses)
            choices.push_back({.label = T::invoiceStatusSheetLabel(s, r), .dot = T::invoiceStatusColor(s)});
        return new PurchaseFilterChoiceRow(choices, statusIndex(_pending.status), [self, patch](int i) {
            if (!self)
                return;
            if (i == 0)
                patch({.clearStatus = true});
            else if (self->_pending.status != kStatuses.at(i - 1))
                patch({.status = kStatuses.at(i - 1)});
        });
    }
    case date:
        return new PurchaseFilterDateBody(_pending.dateRange, [patch](DateRange d) { patch({.dateRange = d}); }, this);
    case supplier:
        return new PurchaseFilterSupplierBody(
            database(), _pending.supplierIds, _pending.supplierName, [patch](QStringList ids) { patch({.supplierIds = ids}); },
            [patch](TextFilter f) { patch({.supplierName = f}); }, this);
    case product:
        return new PurchaseInvoiceProductSection(database(), _pending, [self](PurchaseInvoicesFilterState next) {
            if (self)
                self->update(std::move(next));
        }, r, this);
    case amount:
        return new FilterRangeBody(_amountFrom, _amountTo, [self] {
            if (self)
                self->_commitInvoiceAmount();
        }, this);
    case sort:
        return new PurchaseFilterChoiceRow(
            {{.label = text("Newest", "الأحدث"), .icon = PurchaseFilterIcons::clock},
             {.label = T::sortChoice(AmountSort::desc, r), .icon = PurchaseFilterIcons::arrowDown},
             {.label = T::sortChoice(AmountSort::asc, r), .icon = PurchaseFilterIcons::arrowUp}},
            sortIndex(_pending.sort), [patch](int i) { patch({.sort = sortAt(i)}); });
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
        static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(sortIndex(_pending.sort));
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

WatchSubscription PurchaseInvoicesFilterSheet::watchPendingCount(std::function<void(int)> onCount)
{
    if (!database())
        return {};
    return PurchaseInvoicesFilterQuery::watchMatchCount(database(), _pending, std::move(onCount));
}

void PurchaseInvoicesFilterSheet::resetPending()
{
    _pending = PurchaseInvoicesFilterState{};
    _amountFrom->clear();
    _amountTo->clear();
    if (auto *section = static_cast<PurchaseInvoiceProductSection *>(body(product)))
        section->clearNumberFields();
}

void PurchaseInvoicesFilterSheet::_commitInvoiceAmount()
{
    update(_pending.copyWith({.amountRange = AmountRange{T::parseBound(_amountFrom->text()), T::parseBound(_amountTo->text())}}));
}

QCoro::Task<std::optional<PurchaseInvoicesFilterState>> showPurchaseInvoicesFilterPage(QWidget *context,
                                                                                      PurchaseInvoicesFilterState current)
{
    const bool rtl = context && context->layoutDirection() == Qt::RightToLeft;
    std::shared_ptr<AppDatabase> db;
    if (auto *scope = ProviderScope::of(context))
        db = scope->read(appDatabaseProvider);
    auto *sheet = new PurchaseInvoicesFilterSheet(std::move(current), std::move(db), rtl);
    auto *layer = VBottomSheet::open(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95});
    auto waiting = layer->awaitResult<PurchaseInvoicesFilterState>();
    co_return co_await waiting;
}

} // namespace velmora
