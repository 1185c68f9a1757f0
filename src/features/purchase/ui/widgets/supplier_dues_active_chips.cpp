/*
 * Turns the dues filter into removable chips, one for each criterion that is set. Each chip is
 * given a copy of the filter with just its own criterion cleared, so removing it keeps the others.
 */
#include "features/purchase/ui/widgets/supplier_dues_active_chips.h"

#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "shared/widgets/glyphs.h"

namespace velmora {

SupplierDuesActiveChips::SupplierDuesActiveChips(SupplierDuesFilterState filter, std::function<void(SupplierDuesFilterState)> onChange,
                                                 QWidget *parent)
    : SupplierActiveChips(std::move(filter), std::move(onChange), parent)
{
    setObjectName(QStringLiteral("supplierDuesActiveChips"));
    // Called here and not left to the base constructor, because a virtual call made while the base
    // is being constructed would not reach this class's _addChips().
    _rebuild();
}

void SupplierDuesActiveChips::_addChips(Chips &chips, const SupplierDuesFilterState &f)
{
    // Picked ids and the typed name are cleared separately, so removing one leaves the other in
    // force.
    _addSuppliers(chips, f.supplierIds, _give(f.copyWith({.supplierIds = QStringList{}})));
    _addSupplierName(chips, f.supplierName, _give(f.copyWith({.supplierName = TextFilter::empty()})));
    if (f.balanceStatus != BalanceStatus::any) {
        // The value any is already excluded, so the last branch can only mean settled.
        const QString label = f.balanceStatus == BalanceStatus::owes       ? sheetText(this, "Owes", "مستحق علينا")
                              : f.balanceStatus == BalanceStatus::overpaid ? sheetText(this, "Overpaid", "زيادة سداد")
                                                                           : sheetText(this, "Settled", "مسدّد");
        chips << new ActiveFilterChip(Glyphs::wallet, label, _give(f.copyWith({.balanceStatus = BalanceStatus::any})), false, this);
    }
    // The text for an unbounded range is passed empty below, since this branch runs only for an
    // active range.
    if (f.outstandingRange.isActive())
        chips << new ActiveFilterChip(MaterialIcon::attachMoney,
                                      sheetText(this, "Outstanding: ", "المستحق: ") + rangeSummary(f.outstandingRange, QString(), QStringLiteral(" – ")),
                                      _give(f.copyWith({.outstandingRange = AmountRange{}})), false, this);
    _addSort(chips, f.sort, "الأعلى مستحق", "الأدنى مستحق", _give(f.copyWith({.sort = AmountSort::none})));
}

} // namespace velmora
