/*
 * Turns filter state into the short texts and colours of the sheets' summary rows, the chips and
 * the preset names. Nothing is kept between calls: the direction and the current day come in as
 * arguments. The product summaries collect words in a list and shorten it with joinParts, while
 * preset names join all of theirs. Number formatters are handed to the range text as functions, so
 * sheet rows and chips can differ in precision. A status value no branch knows comes back as its
 * raw text and without a colour.
 */
#include "features/purchase/ui/widgets/purchase_filter_labels.h"

#include "core/platform/json.h"
#include "core/theme/purchase_filter_colors.h"
#include "core/utils/number_text.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "shared/filters/amount_range_text.h"
#include "shared/filters/ui/filter_criterion_editors.h"

#include <cmath>

namespace velmora::PurchaseFilterText {

namespace {

// Rounded half away from zero to the decimals, as a person writes a figure.
QString fixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // A small negative rounds to minus zero: -0.004 to two decimals would otherwise read "-0.00".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

bool hasFraction(double value)
{
    return value != std::floor(value);
}

QString sep()
{
    return QStringLiteral(" · ");
}

} // namespace

QString shortNumber(double value)
{
    // The decimals are chosen before rounding: 1500 gives "1.5k", 2000 "2k" and 1040, being 1.04
    // thousands, "1.0k". A negative value takes the branch below at any size, so -1500 stays
    // "-1500".
    if (value >= 1000) {
        const double thousands = value / 1000;
        return fixed(thousands, hasFraction(thousands) ? 1 : 0) + QLatin1Char('k');
    }
    return fixed(value, hasFraction(value) ? 2 : 0);
}

QString wholeNumber(double value)
{
    return fixed(value, 0);
}

QString plainDecimal(double value)
{
    return QString::fromStdString(Json(value).dump());
}

std::optional<double> parseBound(const QString &text)
{
    return NumberText::decimal(text);
}

QString rangeSummary(const AmountRange &range, bool rtl)
{
    return amountRangeText(range, shortNumber, QStringLiteral(" — "), all(rtl));
}

QString chipRange(const AmountRange &range)
{
    // Unlike the sheet row, a chip spells figures out: 1500 stays "1500" where rangeSummary has
    // "1.5k", and 99.5 becomes "100".
    return amountRangeText(range, wholeNumber, QStringLiteral(" – "));
}

QString textSummary(const TextFilter &filter, bool rtl)
{
    const QString condition = textConditionLabel(filter, rtl);
    return condition.isEmpty() ? all(rtl) : condition;
}

// Has no fallback for a blank query, unlike textSummary: only the prefix and a space would remain,
// so call it for an active condition.
QString textChip(const QString &prefix, const TextFilter &filter, bool rtl)
{
    return prefix + QLatin1Char(' ') + textConditionLabel(filter, rtl);
}

namespace {

// Reads both bounds without testing them; the callers of boundedRange make sure that they are set.
bool isToday(const DateRange &range, QDate today)
{
    // Compared as local days, so the time within a day does not matter: a bound at 22:30 UTC
    // belongs to the next day on a clock at UTC+3.
    return range.from->toLocalTime().date() == today && range.to->toLocalTime().date() == today;
}

bool isThisMonth(const DateRange &range, QDate today)
{
    const QDate first(today.year(), today.month(), 1);
    const QDate last(today.year(), today.month(), today.daysInMonth());
    // Only the whole calendar month matches, such as 1 to 30 April while it is April; the 1st up
    // to today does not, except on the last day.
    return range.from->toLocalTime().date() == first && range.to->toLocalTime().date() == last;
}

// A range with both bounds: "Today", "This month", or its two days joined by `joint`.
QString boundedRange(const DateRange &range, QDate today, bool rtl, const QString &joint)
{
    if (isToday(range, today))
        return tr(rtl, "Today", "اليوم");
    if (isThisMonth(range, today))
        return tr(rtl, "This month", "هذا الشهر");
    return monthDayText(*range.from) + joint + monthDayText(*range.to);
}

} // namespace

QString dateSummary(const DateRange &range, QDate today, bool rtl)
{
    if (!range.from && !range.to)
        return all(rtl);
    // Exactly one bound can be missing here; past this test both are set, as boundedRange needs.
    if (!range.from || !range.to)
        return tr(rtl, "Custom", "مخصّص");
    return boundedRange(range, today, rtl, QStringLiteral(" — "));
}

// Takes no current day, so a range of today alone shows its dates, as in "03/05 → 03/05".
QString orderChipDate(const DateRange &range, bool rtl)
{
    if (range.from && range.to)
        return monthDayText(*range.from) + QStringLiteral(" → ") + monthDayText(*range.to);
    return tr(rtl, "Custom", "مخصّص");
}

QString invoiceChipDate(const DateRange &range, QDate today, bool rtl)
{
    // A range without any bound also reads as custom here, where dateSummary says "All".
    if (!range.from || !range.to)
        return tr(rtl, "Custom range", "فترة مخصّصة");
    return boundedRange(range, today, rtl, QStringLiteral(" → "));
}

QString joinParts(const QStringList &parts, bool rtl)
{
    if (parts.isEmpty())
        return all(rtl);
    if (parts.size() <= 3)
        return parts.join(sep());
    // The figure counts the parts left out: a, b, c, d gives "a · b · +2", while three parts are
    // shown in full.
    return parts.mid(0, 2).join(sep()) + sep() + QLatin1Char('+') + QString::number(parts.size() - 2);
}

QString supplierSummary(const QStringList &supplierIds, const TextFilter &name, bool rtl)
{
    const QStringList parts = pickedAndNamedParts(supplierIds, name, rtl);
    return parts.isEmpty() ? all(rtl) : parts.join(sep());
}

QString orderStatusLabel(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return all(rtl);
    if (*status == PurchaseOrderStatus::draft)
        return tr(rtl, "Draft", "مسودة");
    if (*status == PurchaseOrderStatus::approved)
        return tr(rtl, "Approved", "معتمد");
    if (*status == PurchaseOrderStatus::received)
        return tr(rtl, "Received", "مستلم");
    if (*status == PurchaseOrderStatus::cancelled)
        return tr(rtl, "Cancelled", "ملغى");
    return *status;
}

std::optional<QColor> orderStatusColor(const std::optional<QString> &status)
{
    if (!status)
        return std::nullopt;
    if (*status == PurchaseOrderStatus::draft)
        return PurchaseFilterColors::draft;
    if (*status == PurchaseOrderStatus::approved)
        return PurchaseFilterColors::approved;
    if (*status == PurchaseOrderStatus::received)
        return PurchaseFilterColors::received;
    if (*status == PurchaseOrderStatus::cancelled)
        return PurchaseFilterColors::cancelledOrder;
    return std::nullopt;
}

QString orderInvoiceStatusSummary(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return all(rtl);
    // Only this value has a wording of its own in the sheet's row; it is tested before the shared
    // choice names, which would say "No invoice".
    if (*status == PurchaseOrderInvoiceStatus::no)
        return tr(rtl, "None", "بدون");
    return orderInvoiceStatusChoice(*status, rtl);
}

QString orderInvoiceStatusChoice(const QString &status, bool rtl)
{
    if (status == PurchaseOrderInvoiceStatus::no)
        return tr(rtl, "No invoice", "بدون فاتورة");
    if (status == PurchaseOrderInvoiceStatus::toInvoice)
        return tr(rtl, "To invoice", "للفوترة");
    if (status == PurchaseOrderInvoiceStatus::invoiced)
        return tr(rtl, "Invoiced", "مفوتر");
    return status;
}

QString syncSummary(TernaryFlag flag, bool rtl)
{
    switch (flag) {
    case TernaryFlag::any:
        return all(rtl);
    case TernaryFlag::yes:
        return tr(rtl, "Synced", "متزامن");
    case TernaryFlag::no:
        return tr(rtl, "Pending", "قيد الانتظار");
    }
    // Reached only by a value that none of the cases names.
    return {};
}

QString orderSortSummary(AmountSort sort, bool rtl)
{
    return amountSortSummary(sort, rtl, "Date", "تاريخ");
}

QString invoiceSortSummary(AmountSort sort, bool rtl)
{
    return amountSortSummary(sort, rtl, "Newest", "الأحدث");
}

QString sortChoice(AmountSort sort, bool rtl)
{
    // Everything but asc reads "Highest", so do not pass the natural order; orderSortSummary and
    // invoiceSortSummary have a word for that.
    return sort == AmountSort::asc ? tr(rtl, "Lowest", "الأدنى مبلغاً") : tr(rtl, "Highest", "الأعلى مبلغاً");
}

QString orderProductSummary(const PurchaseOrdersFilterState &s, bool rtl)
{
    // Order matters, since joinParts keeps the first two of four or more: two products picked, a
    // name condition, a category and a brand give "2 picked · Contains 'ab' · +2".
    QStringList parts = pickedAndNamedParts(s.productIds, s.productName, rtl);
    // English names the kind alone; Arabic gives the count with it.
    if (!s.categoryIds.isEmpty())
        parts << (rtl ? QString(QString::number(s.categoryIds.size()) + QStringLiteral(" تصنيف")) : QStringLiteral("cat"));
    if (!s.brandIds.isEmpty())
        parts << tr(rtl, "brand", "علامة");
    if (!s.unitIds.isEmpty())
        parts << tr(rtl, "unit", "وحدة");
    return joinParts(parts, rtl);
}

// Some Arabic words differ from orderStatusLabel's because they agree with the feminine word for
// invoice ("معتمدة" against "معتمد"), so the two functions cannot share their texts.
QString invoiceStatusSheetLabel(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return all(rtl);
    const QString &s = *status;
    if (s == QLatin1String("draft"))
        return tr(rtl, "Draft", "مسودة");
    if (s == QLatin1String("approved"))
        return tr(rtl, "Approved", "معتمدة");
    if (s == QLatin1String("partial_paid"))
        return tr(rtl, "Partial", "جزئي");
    if (s == QLatin1String("paid"))
        return tr(rtl, "Paid", "مدفوعة");
    if (s == QLatin1String("overdue"))
        return tr(rtl, "Overdue", "متأخرة");
    if (s == QLatin1String("cancelled"))
        return tr(rtl, "Cancelled", "ملغاة");
    return s;
}

QString invoiceStatusChipLabel(const QString &status, bool rtl)
{
    // The one status whose chip wording differs, and only in Arabic; all others fall through to
    // the sheet's names.
    if (status == QLatin1String("partial_paid"))
        return tr(rtl, "Partial", "مدفوعة جزئياً");
    return invoiceStatusSheetLabel(status, rtl);
}

std::optional<QColor> invoiceStatusColor(const std::optional<QString> &status)
{
    if (!status)
        return std::nullopt;
    const QString &s = *status;
    if (s == QLatin1String("draft"))
        return PurchaseFilterColors::draft;
    if (s == QLatin1String("approved"))
        return PurchaseFilterColors::approved;
    if (s == QLatin1String("partial_paid"))
        return PurchaseFilterColors::partlyPaid;
    if (s == QLatin1String("paid"))
        return PurchaseFilterColors::received;
    // Overdue takes the constant orders use for cancelled, while a cancelled invoice has one of
    // its own; paid likewise shares the orders' received colour.
    if (s == QLatin1String("overdue"))
        return PurchaseFilterColors::cancelledOrder;
    if (s == QLatin1String("cancelled"))
        return PurchaseFilterColors::cancelledInvoice;
    return std::nullopt;
}

QString invoiceProductSummary(const PurchaseInvoicesFilterState &s, bool rtl)
{
    QStringList parts = pickedAndNamedParts(s.productIds, s.productName, rtl);
    if (s.productSellingPrice.isActive())
        parts << tr(rtl, "sell ✓", "بيع ✓");
    if (s.productPurchasePrice.isActive())
        parts << tr(rtl, "buy ✓", "شراء ✓");
    if (!s.categoryIds.isEmpty())
        parts << QString::number(s.categoryIds.size()) + tr(rtl, " cat", " تصنيف");
    if (!s.brandIds.isEmpty())
        parts << QString::number(s.brandIds.size()) + tr(rtl, " brand", " علامة");
    if (!s.unitIds.isEmpty())
        parts << QString::number(s.unitIds.size()) + tr(rtl, " unit", " وحدة");
    // Yes and no give the same word: it tells that the condition is set, not which way.
    if (s.hasVariantsFlag != TernaryFlag::any)
        parts << tr(rtl, "var", "متغيرات");
    if (s.hasExpiryFlag != TernaryFlag::any)
        parts << tr(rtl, "exp", "صلاحية");
    if (s.stockFlag == StockFlag::low)
        parts << tr(rtl, "low stk", "مخزون↓");
    else if (s.stockFlag == StockFlag::high)
        parts << tr(rtl, "hi stk", "مخزون↑");
    if (s.productQuantityRange.isActive())
        parts << tr(rtl, "qty", "كمية");
    return joinParts(parts, rtl);
}

namespace {

// A word for each condition both lists name after their statuses, in the order they name them.
template <typename State>
QStringList presetWords(const State &s, bool rtl)
{
    // State can be either filter state, as long as both name these members alike; a member renamed
    // in one of them breaks the build here.
    QStringList words;
    if (s.dateRange.isActive())
        words << tr(rtl, "period", "فترة");
    if (s.supplierIsActive())
        words << tr(rtl, "supplier", "مورّد");
    // Picked products and a name condition share one word, so "product" is not named twice.
    if (!s.productIds.isEmpty() || s.productName.isActive())
        words << tr(rtl, "product", "مادة");
    if (s.amountRange.isActive())
        words << tr(rtl, "amount", "مبلغ");
    return words;
}

} // namespace

QString orderPresetName(const PurchaseOrdersFilterState &s, bool rtl)
{
    QStringList parts;
    if (s.status)
        parts << orderStatusLabel(s.status, rtl);
    if (s.invoiceStatus)
        parts << orderInvoiceStatusChoice(*s.invoiceStatus, rtl);
    parts << presetWords(s, rtl);
    // Joined without joinParts, so a long name is not cut and an empty list gives an empty text
    // instead of "All".
    return parts.join(sep());
}

QString invoicePresetName(const PurchaseInvoicesFilterState &s, bool rtl)
{
    QStringList parts;
    if (s.status)
        parts << invoiceStatusChipLabel(*s.status, rtl);
    parts << presetWords(s, rtl);
    if (s.invoiceNumber.isActive())
        parts << tr(rtl, "number", "رقم");
    return parts.join(sep());
}

} // namespace velmora::PurchaseFilterText
