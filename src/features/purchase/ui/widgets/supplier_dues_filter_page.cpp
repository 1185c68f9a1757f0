/*
 * Runs the sheet that edits the filter of the supplier dues report. The controls built here work
 * through update(): a callback copies the pending filter with one field changed, and update()
 * stores it and then sets the chips, the supplier row and the summaries from it. The shared frame
 * supplies the rows, Reset and Apply. showSupplierDuesFilterPage() opens the sheet and resumes its
 * caller with the edited filter or with nothing.
 */
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"

#include "core/platform/provider_scope.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "shared/filters/amount_range_text.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora {

QString rangeSummary(const AmountRange &range, const QString &all, const QString &joint)
{
    // Rounding is for display only and the filter keeps its decimals: a bound of 99.6 reads as
    // 100.
    return amountRangeText(range, [](double value) { return wholeNumberText(value); }, joint, all);
}

// The title is worked out from parent because this widget is not yet constructed when the base
// class needs it.
SupplierDuesFilterSheet::SupplierDuesFilterSheet(SupplierDuesFilterState filter, int matchCount, std::shared_ptr<AppDatabase> db,
                                                 QWidget *parent)
    : SupplierFilterSheet(sheetText(parent, "Filter dues", "تصفية المستحقات"), std::move(filter), parent)
{
    setObjectName(QStringLiteral("supplierDuesFilterSheet"));

    _supplier = new SupplierPickBody(
        std::move(db), _pending.supplierIds, _pending.supplierName,
        whileAlive(this, [this](QStringList ids) {
            // The supplier row does not change its own picks. It reports the next list, and
            // update() hands that list back through setValue().
            update(_pending.copyWith({.supplierIds = ids}));
        }),
        whileAlive(this, [this](TextFilter name) {
            update(_pending.copyWith({.supplierName = name}));
        }),
        this);
    _addRow(supplier, MaterialIcon::person, sheetText(this, "Supplier", "المورّد"), _supplier);

    // The order of this list must match the numeric values of BalanceStatus, because the naming
    // loop below and update() turn a chip's index into a status by a cast.
    auto *statuses = _choiceChips<BalanceStatus>(
        _statuses,
        {{BalanceStatus::any, "All", "الكل", {.icon = PurchaseGlyphs::allInclusive}},
         {BalanceStatus::owes, "Owes", "مستحق علينا", {.icon = Glyphs::trendingUp, .color = LedgerAccents::chipRed}},
         {BalanceStatus::overpaid, "Overpaid", "زيادة سداد", {.icon = Glyphs::trendingDown, .color = LedgerAccents::chipBlue}},
         {BalanceStatus::settled, "Settled", "مسدّد", {.icon = MaterialIcon::check, .color = LedgerAccents::chipGreen}}},
        whileAlive(this, [this](BalanceStatus status) { update(_pending.copyWith({.balanceStatus = status})); }));
    for (int i = 0; i < _statuses.size(); ++i)
        _statuses[i]->setObjectName(QStringLiteral("balance_") + balanceStatusName(BalanceStatus(i)));
    _addRow(balance, Glyphs::wallet, sheetText(this, "Balance", "حالة الرصيد"), statuses);

    // The range is read from both fields together, so an edit in either one replaces the whole
    // range.
    _addRow(outstanding, MaterialIcon::attachMoney, sheetText(this, "Outstanding range", "نطاق المستحق"),
            _rangeBody(_pending.outstandingRange, "outstandingFrom", "outstandingTo",
                       [this] { update(_pending.copyWith({.outstandingRange = _fieldsRange()})); }));

    _addSortRow(sort, {{AmountSort::none, "Default", "افتراضي", {}},
                       {AmountSort::desc, "Highest", "الأعلى مستحق", {.icon = Glyphs::arrowDown}},
                       {AmountSort::asc, "Lowest", "الأدنى مستحق", {.icon = Glyphs::arrowUp}}});

    footer()->setMatchCount(matchCount);
    // Brings the selections, summaries, active count and Reset button in line with the starting
    // filter. It comes after the rows are added because the refresh visits only rows that are
    // already registered.
    update(_pending);
}

void SupplierDuesFilterSheet::update(SupplierDuesFilterState next)
{
    // Stored before anything else, since the selections and summaries below are read from
    // _pending. The amount fields are not rewritten here, so half-typed text is kept.
    _pending = std::move(next);
    _supplier->setValue(_pending.supplierIds, _pending.supplierName);
    for (int i = 0; i < _statuses.size(); ++i)
        _statuses[i]->setSelected(int(_pending.balanceStatus) == i);
    _showSort();
    _refresh();
}

QString SupplierDuesFilterSheet::_summary(int section) const
{
    const bool rtl = sheetIsRtl(this);
    const QString all = sheetText(this, "All", "الكل");
    const SupplierDuesFilterState &p = _pending;
    // A number that matches no section leaves the switch and yields the general text at the end.
    switch (Section(section)) {
    case supplier:
        return PurchaseFilterText::supplierSummary(p.supplierIds, p.supplierName, rtl);
    case balance:
        switch (p.balanceStatus) {
        case BalanceStatus::any:
            return all;
        case BalanceStatus::owes:
            return sheetText(this, "Owes", "مستحق");
        case BalanceStatus::overpaid:
            return sheetText(this, "Overpaid", "زيادة سداد");
        case BalanceStatus::settled:
            return sheetText(this, "Settled", "مسدّد");
        }
        // Reached only if the status holds a value outside the four cases; without it, control
        // would fall into the outstanding range.
        return all;
    case outstanding:
        return rangeSummary(p.outstandingRange, all, QStringLiteral(" — "));
    case sort:
        return p.sort == AmountSort::desc  ? sheetText(this, "Highest", "الأعلى مستحق")
               : p.sort == AmountSort::asc ? sheetText(this, "Lowest", "الأدنى مستحق")
                                           : sheetText(this, "Default", "بدون ترتيب");
    }
    return all;
}

// The filter is taken by value so that the coroutine owns it. The context is a plain pointer and
// is used only before the wait.
QCoro::Task<std::optional<SupplierDuesFilterState>> showSupplierDuesFilterPage(QWidget *context, SupplierDuesFilterState filter,
                                                                              int matchCount)
{
    // Outside a provider scope the sheet still opens, but with no database its supplier list stays
    // empty.
    ProviderScope *scope = ProviderScope::of(context);
    std::shared_ptr<AppDatabase> db = scope ? scope->read(appDatabaseProvider) : nullptr;
    auto *sheet = new SupplierDuesFilterSheet(std::move(filter), matchCount, std::move(db), context);
    auto shown = VBottomSheet::show<SupplierDuesFilterState>(context, sheet, {.heightFactor = 0.78, .maxHeightFactor = 0.95});
    co_return co_await shown;
}

} // namespace velmora
