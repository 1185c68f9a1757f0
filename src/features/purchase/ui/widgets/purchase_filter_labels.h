#pragma once

// The texts of the purchase filter sheets and chip rows: the one-line summaries of their rows, the
// chip labels, the status names and colours, the date presets, and the name a preset of the list's
// filter is offered under. Every text is Arabic when `rtl` is set (the sheet or row lays out right
// to left) and English otherwise. Times are the local clock's; `today` and `now` are passed in so
// that a test can fix them.

#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "features/purchase/data/purchase_orders_filter_state.h"
#include "features/purchase/data/supplier_filter_dates.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora::PurchaseFilterText {

inline QString tr(bool rtl, const char *english, const char *arabic)
{
    return rtl ? QString::fromUtf8(arabic) : QString::fromUtf8(english);
}
inline QString all(bool rtl)
{
    return tr(rtl, "All", "الكل");
}

// ---- numbers ----

// 1000 and more in thousands with "k" (1.5k, 2k), smaller with two decimals when it has a fraction
// (99.50) and none when whole (250).
QString shortNumber(double value);
// Rounded to a whole number (half away from zero).
QString wholeNumber(double value);
// The text a number field shows for a bound: a whole number keeps its point and a zero (100.0).
QString plainDecimal(double value);
// A field's text as a bound: empty, or anything that is not one decimal number, is no bound.
std::optional<double> parseBound(const QString &text);

// "≥ 1.5k", "≤ 250", "100 — 1k"; "All" without a bound.
QString rangeSummary(const AmountRange &range, bool rtl);
// "≥ 1500", "10 – 25" (whole numbers); empty without a bound.
QString chipRange(const AmountRange &range);

// ---- text conditions ----

// "Contains 'milk'" (the trimmed query), or "All" for a blank query.
QString textSummary(const TextFilter &filter, bool rtl);
// A chip's label: the prefix, " ", and the condition.
QString textChip(const QString &prefix, const TextFilter &filter, bool rtl);

// ---- dates ----
// The presets, how a range reads as one of them and the picked span of days are the supplier
// filters' own (supplier_filter_dates.h), under the names the purchase sheets know them by.

using DatePreset = FilterDatePreset;
// All time, Today, Week (Saturday to Friday), Month and Last 30, from the clock at `now`.
inline std::vector<DatePreset> datePresets(const QDateTime &now)
{
    return paymentDatePresets(now);
}
inline bool rangesMatch(const DateRange &a, const DateRange &b)
{
    return sameDateRange(a, b);
}
inline bool isCustomRange(const DateRange &range, const std::vector<DatePreset> &presets)
{
    return isCustomDateRange(range, presets);
}
inline DateRange daysRange(QDate first, QDate last)
{
    return pickedDayRange(first, last);
}

// A row summary: "All", "Custom" with one bound, "Today", "This month", or "03/05 — 03/09".
QString dateSummary(const DateRange &range, QDate today, bool rtl);
// The order chips' date: "03/05 → 03/09", or "Custom" without both bounds.
QString orderChipDate(const DateRange &range, bool rtl);
// The invoice chips' date: "Custom range" without both bounds, "Today", "This month", or
// "03/05 → 03/09".
QString invoiceChipDate(const DateRange &range, QDate today, bool rtl);

// ---- parts ----

// "All" for no part; up to three joined by " · "; more: the first two, " · +" and how many more.
QString joinParts(const QStringList &parts, bool rtl);
// "2 picked · Contains 'ab'": the chosen suppliers and the name condition.
QString supplierSummary(const QStringList &supplierIds, const TextFilter &name, bool rtl);

// ---- purchase orders ----

// "Draft" / "مسودة", …; "All" for none; any other value as it is.
QString orderStatusLabel(const std::optional<QString> &status, bool rtl);
// The statuses the sheet offers have a colour; any other has none.
std::optional<QColor> orderStatusColor(const std::optional<QString> &status);
// The sheet's row: "None" for "no".
QString orderInvoiceStatusSummary(const std::optional<QString> &status, bool rtl);
// The chips and the sheet's choices: "No invoice" for "no".
QString orderInvoiceStatusChoice(const QString &status, bool rtl);
QString syncSummary(TernaryFlag flag, bool rtl);
// "Date" for the natural order.
QString orderSortSummary(AmountSort sort, bool rtl);
QString orderProductSummary(const PurchaseOrdersFilterState &state, bool rtl);

// ---- purchase invoices ----

// The sheet's names ("Partial" / "جزئي"); "All" for none; any other value as it is.
QString invoiceStatusSheetLabel(const std::optional<QString> &status, bool rtl);
// The chips' names ("Partial" / "مدفوعة جزئياً"); any other value as it is.
QString invoiceStatusChipLabel(const QString &status, bool rtl);
std::optional<QColor> invoiceStatusColor(const std::optional<QString> &status);
// "Newest" for the natural order.
QString invoiceSortSummary(AmountSort sort, bool rtl);
QString invoiceProductSummary(const PurchaseInvoicesFilterState &state, bool rtl);

// The sort chips both sheets offer after their natural order: "Highest" / "الأعلى مبلغاً".
QString sortChoice(AmountSort sort, bool rtl);

// ---- preset names ----
// The name a preset of the list's filter is offered under: its statuses as the chips name them,
// then a word for each other condition set ("Draft · period · supplier"); empty with none set.
QString orderPresetName(const PurchaseOrdersFilterState &state, bool rtl);
QString invoicePresetName(const PurchaseInvoicesFilterState &state, bool rtl);

} // namespace velmora::PurchaseFilterText
