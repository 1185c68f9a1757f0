/*
 * Turns an applied supplier payments filter into chips that each undo one criterion. For every
 * active criterion it pairs a short label with a copy of the filter in which just that criterion
 * is reset, and the copy goes to the change callback through the base class. The filter held here
 * is read and never edited.
 */
#include "features/purchase/ui/widgets/supplier_payments_active_chips.h"

#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "features/purchase/ui/widgets/supplier_payments_filter_page.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/glyphs.h"

namespace velmora {

// The rebuild is started from this body because virtual calls made while the base is still being
// constructed would not reach the _addChips below.
SupplierPaymentsActiveChips::SupplierPaymentsActiveChips(SupplierPaymentsFilterState filter,
                                                         std::function<void(SupplierPaymentsFilterState)> onChange, QWidget *parent)
    : SupplierActiveChips(std::move(filter), std::move(onChange), parent)
{
    setObjectName(QStringLiteral("supplierPaymentsActiveChips"));
    _rebuild();
}

void SupplierPaymentsActiveChips::_addChips(Chips &chips, const SupplierPaymentsFilterState &f)
{
    using Changes = SupplierPaymentsFilterState::Changes;
    const bool rtl = sheetIsRtl(this);
    // Works out the changed filter while the chip is being built, not when it is tapped. A chip is
    // therefore right only for the filter `f` it was made from.
    const auto add = [&](MaterialIcon icon, const QString &label, Changes changes) {
        chips << new ActiveFilterChip(icon, label, _give(f.copyWith(changes)), false, this);
    };
    if (f.number.isActive())
        add(MaterialIcon::receipt,
            sheetText(this, "# ", "رقم ") + textConditionLabel(f.number, rtl),
            {.number = TextFilter::empty()});
    if (f.dateRange.isActive()) {
        // With both ends set the label shows the two days; with one end open it just says the
        // range is custom.
        const QString label = f.dateRange.from && f.dateRange.to
                                  ? monthDayText(*f.dateRange.from) + QStringLiteral(" → ") + monthDayText(*f.dateRange.to)
                                  : sheetText(this, "Custom", "مخصّص");
        add(MaterialIcon::calendarToday, label, {.dateRange = DateRange{}});
    }
    // Picked suppliers and the supplier name condition are separate criteria, so removing one
    // keeps the other.
    _addSuppliers(chips, f.supplierIds, _give(f.copyWith({.supplierIds = QStringList{}})));
    _addSupplierName(chips, f.supplierName, _give(f.copyWith({.supplierName = TextFilter::empty()})));
    // All chosen methods share one chip: cash and bank read "Cash · Bank", and removing it clears
    // both.
    if (!f.paymentMethods.isEmpty()) {
        QStringList names;
        for (const QString &m : f.paymentMethods)
            names << supplierPaymentMethodFilterLabel(m, rtl);
        add(Glyphs::wallet, names.join(QStringLiteral(" · ")), {.paymentMethods = QStringList{}});
    }
    // `any` means no restriction and gets no chip, which is also the value that removal restores.
    if (f.linkFlag != TernaryFlag::any)
        add(MaterialIcon::link, f.linkFlag == TernaryFlag::yes ? sheetText(this, "Linked", "مرتبطة") : sheetText(this, "Prepayment", "مقدّمة"),
            {.linkFlag = TernaryFlag::any});
    if (f.syncFlag != TernaryFlag::any)
        add(PurchaseGlyphs::cloud, f.syncFlag == TernaryFlag::yes ? sheetText(this, "Synced", "متزامن") : sheetText(this, "Pending", "معلّق"),
            {.syncFlag = TernaryFlag::any});
    if (f.amountRange.isActive())
        add(MaterialIcon::attachMoney, sheetText(this, "Amount: ", "المبلغ: ") + rangeSummary(f.amountRange, QString(), QStringLiteral(" – ")),
            {.amountRange = AmountRange{}});
    _addSort(chips, f.sort, "الأعلى", "الأدنى", _give(f.copyWith(Changes{.sort = AmountSort::none})));
}

} // namespace velmora
