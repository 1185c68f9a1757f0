/*
 * Lets the user edit a supplier payments filter in a bottom sheet and hands back the filter it
 * closes with. Editors never change the pending filter in place: they build a changed copy and
 * pass it to update(), which stores it, writes the values back into the editors, refreshes the
 * sheet and restarts the live match count. The row summaries are derived from the same pending
 * filter. The count needs a database, and without one the sheet still edits.
 */
#include "features/purchase/ui/widgets/supplier_payments_filter_page.h"

#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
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
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// The order matters: the chip looks in the constructor and the `_methods` list are matched to
// these codes by index. A new method needs an entry here and in `looks`, and the loop bound
// raised.
const char *const kMethods[] = {"cash", "bank", "check"};

// Two open ends read as all dates and two set ends show both days. A range with just one end has
// no short form and reads as custom.
QString dateSummary(const DateRange &range, const QWidget *w, const QString &joint)
{
    if (!range.from && !range.to)
        return sheetText(w, "All", "الكل");
    if (range.from && range.to)
        return monthDayText(*range.from) + joint + monthDayText(*range.to);
    return sheetText(w, "Custom", "مخصّص");
}

// Prefers the clock from the provider scope, so an overridden clock also moves the presets, and
// falls back to the system time when the widget has no scope.
std::vector<FilterDatePreset> presetsNow(const QWidget *w)
{
    ProviderScope *scope = ProviderScope::of(w);
    return paymentDatePresets(scope ? scope->read(clockProvider)->now() : QDateTime::currentDateTime());
}

} // namespace

// A code outside the three known ones is returned unchanged, so a filter holding it still shows
// something readable in the summary and the chip.
QString supplierPaymentMethodFilterLabel(const QString &method, bool rtl)
{
    if (method == u"cash")
        return rtl ? QStringLiteral("نقدي") : QStringLiteral("Cash");
    if (method == u"bank")
        return rtl ? QStringLiteral("بنكي") : QStringLiteral("Bank");
    if (method == u"check")
        return rtl ? QStringLiteral("شيك") : QStringLiteral("Check");
    return method;
}

// Shortens amounts from 1000 up to thousands, with a decimal only when needed: 2000 gives "2k" and
// 1500 gives "1.5k". Smaller amounts stay in full, with two decimals unless whole: 250 gives "250"
// and 99.5 gives "99.50". It rounds, so it suits summaries and not values to be read back.
QString SupplierPaymentsFilterSheet::summaryAmount(double value)
{
    const auto whole = [](double v) { return std::floor(v) == v; };
    if (value >= 1000) {
        const double k = value / 1000;
        return QString::number(k, 'f', whole(k) ? 0 : 1) + QLatin1Char('k');
    }
    return QString::number(value, 'f', whole(value) ? 0 : 2);
}

SupplierPaymentsFilterSheet::SupplierPaymentsFilterSheet(SupplierPaymentsFilterState filter, std::shared_ptr<AppDatabase> db, QWidget *parent)
    : SupplierFilterSheet(sheetText(parent, "Filter payments", "تصفية الدفعات"), std::move(filter), parent), _db(std::move(db))
{
    setObjectName(QStringLiteral("supplierPaymentsFilterSheet"));
    const bool rtl = sheetIsRtl(this);
    // Wraps a small edit function into an editor callback. The edit is applied to `_pending` as it
    // stands when the callback runs, so changes made through other editors in the meantime are
    // kept. whileAlive ties the callback to the sheet's lifetime.
    auto change = [this](auto edit) {
        return whileAlive(this, [this, edit](auto value) { update(edit(_pending, value)); });
    };

    _number = new FilterTextCondition(_pending.number, change([](const SupplierPaymentsFilterState &p, TextFilter v) {
                                          return p.copyWith({.number = v});
                                      }),
                                      sheetText(this, "PAY- or check #…", "PAY- أو رقم شيك…"), this);
    _addRow(number, MaterialIcon::receipt, sheetText(this, "Payment number", "رقم الدفعة"), _number);

    _date = new FilterDateBody(whileAlive(this, [this] { return presetsNow(this); }), _pending.dateRange,
                               change([](const SupplierPaymentsFilterState &p, DateRange v) { return p.copyWith({.dateRange = v}); }),
                               this);
    _addRow(date, MaterialIcon::calendarToday, sheetText(this, "Date", "التاريخ"), _date);

    // One editor serves two criteria, so it gets two callbacks, and each changes its own field and
    // leaves the other as it was.
    _supplier = new SupplierPickBody(
        _db, _pending.supplierIds, _pending.supplierName,
        change([](const SupplierPaymentsFilterState &p, QStringList v) { return p.copyWith({.supplierIds = v}); }),
        change([](const SupplierPaymentsFilterState &p, TextFilter v) { return p.copyWith({.supplierName = v}); }), this);
    _addRow(supplier, MaterialIcon::person, sheetText(this, "Supplier", "المورّد"), _supplier);

    auto *methods = new QWidget(this);
    auto *methodFlow = new FlowLayout(methods, 8);
    const ToneChoiceChip::Look looks[] = {{.icon = MaterialIcon::payments, .color = LedgerAccents::settled},
                                          {.icon = MaterialIcon::accountBalance, .color = LedgerAccents::link},
                                          {.icon = PurchaseGlyphs::note, .color = LedgerAccents::cheque}};
    // The chips are created unselected; the update at the end of the constructor marks those in
    // the starting filter.
    for (int i = 0; i < 3; ++i) {
        const QString value = QString::fromLatin1(kMethods[i]);
        auto *chip = new ToneChoiceChip(supplierPaymentMethodFilterLabel(value, rtl), looks[i], false, whileAlive(this, [this, value] {
            // Toggles the method in a copy of the list. Starting from cash, tapping bank gives
            // cash and bank, and tapping cash then leaves bank. New codes go at the end, so the
            // summary lists methods in the order they were tapped.
            QStringList next = _pending.paymentMethods;
            if (next.contains(value))
                next.removeAll(value);
            else
                next << value;
            update(_pending.copyWith({.paymentMethods = next}));
        }), methods);
        chip->setObjectName(QStringLiteral("method_") + value);
        _methods << chip;
        methodFlow->addWidget(chip);
    }
    _addRow(method, Glyphs::wallet, sheetText(this, "Payment method", "طريقة الدفع"), methods);

    _link = new FilterTernaryToggle(_pending.linkFlag,
                                    change([](const SupplierPaymentsFilterState &p, TernaryFlag v) { return p.copyWith({.linkFlag = v}); }),
                                    sheetText(this, "Linked", "مرتبطة بفاتورة"), sheetText(this, "Prepayment", "دفعة مقدّمة"), this);
    _addRow(link, MaterialIcon::link, sheetText(this, "Invoice link", "الارتباط بالفاتورة"), _link);

    _sync = new FilterTernaryToggle(_pending.syncFlag,
                                    change([](const SupplierPaymentsFilterState &p, TernaryFlag v) { return p.copyWith({.syncFlag = v}); }),
                                    sheetText(this, "Synced", "متزامن"), sheetText(this, "Pending", "قيد الانتظار"), this);
    _addRow(sync, PurchaseGlyphs::cloud, sheetText(this, "Sync status", "حالة المزامنة"), _sync);

    _addRow(amount, MaterialIcon::attachMoney, sheetText(this, "Amount", "المبلغ"),
            _rangeBody(_pending.amountRange, "amountFrom", "amountTo", [this] { _commitAmount(); }));

    _addSortRow(sort, {{AmountSort::none, "Date", "تاريخ", {.icon = Glyphs::clock}},
                       {AmountSort::desc, "Highest", "الأعلى مبلغاً", {.icon = Glyphs::arrowDown}},
                       {AmountSort::asc, "Lowest", "الأدنى مبلغاً", {.icon = Glyphs::arrowUp}}});

    // Has to come last, because update() uses every editor created above without null checks. It
    // brings the chips, the sort row, the summaries and the count in line with the starting
    // filter. The argument is passed by value, so `_pending` is copied before it is assigned
    // again.
    update(_pending);
}

// The one way a change enters the sheet. The new filter is stored first, because the calls after
// it read `_pending`: the summaries, the sort row and the count would otherwise describe the
// previous filter.
void SupplierPaymentsFilterSheet::update(SupplierPaymentsFilterState next)
{
    _pending = std::move(next);
    _number->setValue(_pending.number);
    _date->setValue(_pending.dateRange);
    _supplier->setValue(_pending.supplierIds, _pending.supplierName);
    // `_methods` was filled in the order of `kMethods`, so the same index names the chip and its
    // code.
    for (int i = 0; i < _methods.size(); ++i)
        _methods[i]->setSelected(_pending.paymentMethods.contains(QString::fromLatin1(kMethods[i])));
    _link->setValue(_pending.linkFlag);
    _sync->setValue(_pending.syncFlag);
    _showSort();
    _refresh();
    _watchCount();
}

// Unlike the other editors, the amount fields pass no value along; the range is read from them at
// the moment of the commit.
void SupplierPaymentsFilterSheet::_commitAmount()
{
    update(_pending.copyWith({.amountRange = _fieldsRange()}));
}

void SupplierPaymentsFilterSheet::_watchCount()
{
    // The previous watch is closed before the database check, so it ends even when no new one can
    // be started.
    _count.close();
    if (!_db)
        return;
    // A late count of an earlier pending filter never stands over the current one's.
    const int generation = ++_countGeneration;
    // Failures can come two ways: thrown while the watch is being set up, or reported later
    // through the error callback. Both are just logged and neither calls setMatchCount, so a
    // failed count does not stop the filter from being edited.
    try {
        _count = SupplierPaymentsFilterQuery::watchMatchCount(
            _db, _pending,
            whileAlive(this, [this, generation](int n) {
                // Each call to _watchCount raises the counter, and the callback remembers its own
                // number. If watch 4 reports after watch 5 has started, 4 no longer matches and
                // its count is dropped.
                if (_countGeneration == generation)
                    footer()->setMatchCount(n);
            }),
            [](std::exception_ptr error) { debugLog(QStringLiteral("SupplierPaymentsFilterSheet"), exceptionText(error)); });
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentsFilterSheet"), exceptionText(std::current_exception()));
    }
}

// Gives the short text for one row, read from `_pending`, so it is current only after update() has
// stored the new filter.
QString SupplierPaymentsFilterSheet::_summary(int section) const
{
    const bool rtl = sheetIsRtl(this);
    const QString all = sheetText(this, "All", "الكل");
    const SupplierPaymentsFilterState &p = _pending;
    switch (Section(section)) {
    case number:
        return PurchaseFilterText::textSummary(p.number, rtl);
    case date:
        return dateSummary(p.dateRange, this, QStringLiteral(" — "));
    case supplier:
        return PurchaseFilterText::supplierSummary(p.supplierIds, p.supplierName, rtl);
    case method: {
        if (p.paymentMethods.isEmpty())
            return all;
        QStringList names;
        for (const QString &m : p.paymentMethods)
            names << supplierPaymentMethodFilterLabel(m, rtl);
        return names.join(QStringLiteral(" · "));
    }
    case link:
        return p.linkFlag == TernaryFlag::yes  ? sheetText(this, "Linked", "مرتبطة بفاتورة")
               : p.linkFlag == TernaryFlag::no ? sheetText(this, "Prepayment", "دفعة مقدّمة")
                                               : all;
    case sync:
        return p.syncFlag == TernaryFlag::yes  ? sheetText(this, "Synced", "متزامن")
               : p.syncFlag == TernaryFlag::no ? sheetText(this, "Pending", "قيد الانتظار")
                                               : all;
    case amount:
        // summaryAmount is passed as the formatter, so a bound of 1500 appears as "1.5k", and the
        // "All" text is handed over for a range without bounds.
        return amountRangeText(p.amountRange, summaryAmount, QStringLiteral(" — "), all);
    case sort:
        return amountSortSummary(p.sort, rtl, "Date", "تاريخ");
    }
    // Reached just for a number that matches none of the sections, since each case above returns.
    return all;
}

// The filter is taken by value, so the coroutine holds its own copy and the caller's filter stays
// untouched while the sheet is open. The caller gets the edited filter solely through the returned
// optional.
QCoro::Task<std::optional<SupplierPaymentsFilterState>> showSupplierPaymentsFilterPage(QWidget *context,
                                                                                      SupplierPaymentsFilterState filter)
{
    ProviderScope *scope = ProviderScope::of(context);
    // Without a provider scope the database is null, and the sheet then opens without a match
    // count.
    std::shared_ptr<AppDatabase> db = scope ? scope->read(appDatabaseProvider) : nullptr;
    auto *sheet = new SupplierPaymentsFilterSheet(std::move(filter), std::move(db), context);
    auto shown = VBottomSheet::show<SupplierPaymentsFilterState>(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95});
    co_return co_await shown;
}

} // namespace velmora
