/*
 * Lets the user narrow and sort a supplier's transactions in a bottom sheet. The constructor
 * builds one row per criterion, and each editor's callback copies _pending with its own criterion
 * changed and passes the copy to update(). That function stores the new state and brings the date
 * editor, chips and sort back in line with it, while _summary() words the current choice of each
 * section. showSupplierDetailFilterPage() opens the sheet and returns what it closes with.
 */
#include "features/purchase/ui/widgets/supplier_detail_filter_page.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/while_alive.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora {

namespace {

// Takes the time from the scope's clock, so the presets follow whatever clock the app provides,
// and falls back to the system time when the widget has no scope.
std::vector<FilterDatePreset> detailPresetsNow(const QWidget *w)
{
    ProviderScope *scope = ProviderScope::of(w);
    return transactionDatePresets(scope ? scope->read(clockProvider)->now() : QDateTime::currentDateTime());
}

} // namespace

// The title is worded through `parent` because the base class, and so this widget, is not
// constructed yet at that point.
SupplierDetailFilterSheet::SupplierDetailFilterSheet(SupplierDetailFilterState filter, int matchCount, QWidget *parent)
    : SupplierFilterSheet(sheetText(parent, "Filter transactions", "تصفية الحركات"), std::move(filter), parent)
{
    setObjectName(QStringLiteral("supplierDetailFilterSheet"));

    // The presets are passed as a function, not a list, so they are worked out from the time at
    // which the editor asks for them. The change callback reads _pending when it runs, so it keeps
    // choices made in other rows since the sheet opened.
    _date = new FilterDateBody(whileAlive(this, [this] { return detailPresetsNow(this); }), _pending.dateRange,
                               whileAlive(this, [this](DateRange range) {
                                   update(_pending.copyWith({.dateRange = range}));
                               }),
                               this);
    _addRow(date, MaterialIcon::calendarToday, sheetText(this, "Date", "التاريخ"), _date);

    using TypeEntry = ToneChoiceEntry<VoucherTypeFilter>;
    // The order matters: update() selects the chip whose index equals the enum's numeric value, so
    // a new or moved entry has to keep position and value equal. The directions below follow the
    // same rule.
    const std::vector<TypeEntry> types{{VoucherTypeFilter::any, "All", "الكل", {}},
                                       {VoucherTypeFilter::pvOnly, "PV", "سندات صرف", {.dot = LedgerAccents::owed}},
                                       {VoucherTypeFilter::jvOnly, "JV", "قيود يومية", {.dot = LedgerAccents::link}}};
    _addRow(voucherType, MaterialIcon::receipt, sheetText(this, "Voucher type", "نوع السند"),
            _choiceChips<VoucherTypeFilter>(_types, types, whileAlive(this, [this](VoucherTypeFilter v) {
                update(_pending.copyWith({.voucherTypes = v}));
            })));

    using DirectionEntry = ToneChoiceEntry<TxnDirection>;
    const std::vector<DirectionEntry> directions{
        {TxnDirection::any, "All", "الكل", {.icon = Glyphs::swapHoriz}},
        {TxnDirection::debitsOnly, "Debits", "مدين", {.icon = PurchaseGlyphs::northEast, .color = LedgerAccents::chipGreen}},
        {TxnDirection::creditsOnly, "Credits", "دائن", {.icon = PurchaseGlyphs::southWest, .color = LedgerAccents::chipRed}}};
    _addRow(direction, Glyphs::swapHoriz, sheetText(this, "Direction", "الاتجاه"),
            _choiceChips<TxnDirection>(_directions, directions, whileAlive(this, [this](TxnDirection v) {
                update(_pending.copyWith({.direction = v}));
            })));

    // The callback carries no value; the range is read from the fields through _fieldsRange() each
    // time it runs.
    _addRow(amount, MaterialIcon::attachMoney, sheetText(this, "Amount", "المبلغ"),
            _rangeBody(_pending.amountRange, "amountFrom", "amountTo",
                       [this] { update(_pending.copyWith({.amountRange = _fieldsRange()})); }));

    // AmountSort::none is labelled "Date": with no sort by amount chosen, the list is described as
    // ordered by date.
    _addSortRow(sort, {{AmountSort::none, "Date", "تاريخ", {.icon = Glyphs::clock}},
                       {AmountSort::desc, "Highest", "الأعلى مبلغاً", {.icon = Glyphs::arrowDown}},
                       {AmountSort::asc, "Lowest", "الأدنى مبلغاً", {.icon = Glyphs::arrowUp}}});

    footer()->setMatchCount(matchCount);
    // Runs last because update() uses _date and the chip lists, which exist only once the rows
    // above are built. It gives the controls their first selection from the filter passed in.
    update(_pending);
}

void SupplierDetailFilterSheet::update(SupplierDetailFilterState next)
{
    // `next` is a copy of its own, so a caller may pass _pending itself, as the constructor does,
    // without the move emptying the source.
    _pending = std::move(next);
    _date->setValue(_pending.dateRange);
    // With voucherTypes at value 1, only the chip at index 1 is selected and the others are
    // cleared, so exactly one choice shows at a time.
    for (int i = 0; i < _types.size(); ++i)
        _types[i]->setSelected(int(_pending.voucherTypes) == i);
    for (int i = 0; i < _directions.size(); ++i)
        _directions[i]->setSelected(int(_pending.direction) == i);
    _showSort();
    _refresh();
}

QString SupplierDetailFilterSheet::_summary(int section) const
{
    const QString all = sheetText(this, "All", "الكل");
    const SupplierDetailFilterState &p = _pending;
    switch (Section(section)) {
    case date:
        if (!p.dateRange.isActive())
            return all;
        // Only a range with both ends is written out, as the two days joined by an arrow. An
        // active range with a single end, such as a start without a finish, reads "Custom".
        if (p.dateRange.from && p.dateRange.to)
            return monthDayText(*p.dateRange.from) + QStringLiteral(" → ") + monthDayText(*p.dateRange.to);
        return sheetText(this, "Custom", "مخصّص");
    case voucherType:
        return p.voucherTypes == VoucherTypeFilter::pvOnly   ? sheetText(this, "PV only", "سندات صرف (PV)")
               : p.voucherTypes == VoucherTypeFilter::jvOnly ? sheetText(this, "JV only", "قيود يومية (JV)")
                                                             : all;
    case direction:
        return p.direction == TxnDirection::debitsOnly    ? sheetText(this, "Debits only", "مدين فقط")
               : p.direction == TxnDirection::creditsOnly ? sheetText(this, "Credits only", "دائن فقط")
                                                          : all;
    case amount:
        return rangeSummary(p.amountRange, all, QStringLiteral(" — "));
    case sort:
        return amountSortSummary(p.sort, sheetIsRtl(this), "Date", "تاريخ");
    }
    // Reached only for a number that matches none of the sections above.
    return all;
}

QCoro::Task<std::optional<SupplierDetailFilterState>> showSupplierDetailFilterPage(QWidget *context, SupplierDetailFilterState filter,
                                                                                  int matchCount)
{
    auto *sheet = new SupplierDetailFilterSheet(std::move(filter), matchCount, context);
    // The sheet is given 0.72 as its height factor and 0.95 as the maximum.
    auto shown = VBottomSheet::show<SupplierDetailFilterState>(context, sheet, {.heightFactor = 0.72, .maxHeightFactor = 0.95});
    co_return co_await shown;
}

} // namespace velmora
