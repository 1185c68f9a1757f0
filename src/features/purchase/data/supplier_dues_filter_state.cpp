/*
 * Filters the list of supplier balances in memory, totals the rows that remain, and writes and
 * reads the filter as JSON. supplierDuesReport makes one pass that keeps, sums and counts, then
 * sorts; supplierDuesMatchCount uses the same test without building rows. One field table serves
 * copyWith, toMap and fromMap, so the keys written are the keys read.
 */
#include "features/purchase/data/supplier_dues_filter_state.h"

#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/purchase/data/filter_fields.h"
#include "features/purchase/data/purchase_filter_support.h"
#include "shared/filters/filter_readers.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Indexed by the enum's value, so the order must follow BalanceStatus. These names end up in saved
// presets, and changing one would leave the old text unknown, which reads back as any.
constexpr std::array<const char *, 4> kStatusNames{"any", "owes", "overpaid", "settled"};
// The dues store sums in thousandths; the total keeps that precision.
constexpr int kTotalScale = 3;

} // namespace

QString balanceStatusName(BalanceStatus status)
{
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

BalanceStatus balanceStatusFromName(const Json &value)
{
    return filterjson::valueAtName<BalanceStatus>(kStatusNames, value).value_or(BalanceStatus::any);
}

BalanceStatus balanceStatusOf(double balance)
{
    // A remainder that reads as 0 at the shop's places is rounding left over from the journal, not
    // a due: the card shows 0.00 beside it, as the contact's own account does.
    const int sign = shownSign(balance, Formatters::amountDecimals());
    // At two places 0.004 is settled, 0.02 owes and -0.02 is overpaid.
    if (sign == 0)
        return BalanceStatus::settled;
    return sign > 0 ? BalanceStatus::owes : BalanceStatus::overpaid;
}

namespace {

using S = SupplierDuesFilterState;
using C = SupplierDuesFilterState::Changes;
namespace ff = filterfields;

const FilterFields<S, C> &fields()
{
    // Unlike a filter that is only written, the enum entries here carry a reading function beside
    // the writing one, since fromMap goes through this table. Keys and their order are part of the
    // preset text that gets compared.
    static const FilterFields<S, C> f{
        ff::list(&S::supplierIds, &C::supplierIds, "supplier_ids"),
        ff::text(&S::supplierName, &C::supplierName, "supplier_name"),
        ff::named(&S::balanceStatus, &C::balanceStatus, "balance_status", balanceStatusName, balanceStatusFromName),
        ff::amounts(&S::outstandingRange, &C::outstandingRange, "out_min", "out_max", ff::Amounts::dropText),
        ff::named(&S::sort, &C::sort, "sort", amountSortName, amountSortFromName),
    };
    return f;
}

} // namespace

SupplierDuesFilterState SupplierDuesFilterState::copyWith(const Changes &c) const
{
    return fields().copyWith(*this, c);
}

bool SupplierDuesFilterState::matches(const QString &contactId, const QString &name, double balance) const
{
    // No picked suppliers means no limit by id. When both ids and a name are set, a row must pass
    // both.
    if (!supplierIds.isEmpty() && !supplierIds.contains(contactId))
        return false;
    if (!supplierName.matches(name))
        return false;
    // The bounds take the balance as it is, not as shown: a minimum of 0 drops a balance of
    // -0.001, although its status at two places is settled.
    if (outstandingRange.min && balance < *outstandingRange.min)
        return false;
    if (outstandingRange.max && balance > *outstandingRange.max)
        return false;
    return balanceStatus == BalanceStatus::any || balanceStatusOf(balance) == balanceStatus;
}

bool SupplierDuesFilterState::isEmpty() const
{
    return activeCount() == 0;
}

int SupplierDuesFilterState::activeCount() const
{
    return int(!supplierIds.isEmpty() || supplierName.isActive()) + int(balanceStatus != BalanceStatus::any)
           + int(outstandingRange.isActive()) + int(sort != AmountSort::none);
}

Json SupplierDuesFilterState::toMap() const
{
    return fields().toMap(*this);
}

QString SupplierDuesFilterState::toJson() const
{
    return toJsonText(toMap());
}

SupplierDuesFilterState SupplierDuesFilterState::fromMap(const Json &map)
{
    // Null, an array or a bare value gives the default filter, which lets everything through.
    return map.is_object() ? fields().fromMap(map) : SupplierDuesFilterState{};
}

SupplierDuesFilterState SupplierDuesFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<SupplierDuesFilterState>(text);
}

SupplierDuesReport supplierDuesReport(const std::vector<SupplierDueSummary> &rows, const SupplierDuesFilterState &filter)
{
    SupplierDuesReport report;
    Money total = Money::zero(kTotalScale);
    for (const SupplierDueSummary &row : rows) {
        if (!filter.matches(row.contactId, row.name, row.balance))
            continue;
        report.rows.push_back(row);
        // Added in thousandths, so balances of 0.1, 0.2 and -0.3 total exactly 0.
        total = total + Money::fromDouble(row.balance, kTotalScale);
        // Judged from the balance, not from the filter: an overpaid row lowers the total but is
        // not counted, and a filter on settled rows gives a count of 0.
        if (balanceStatusOf(row.balance) == BalanceStatus::owes)
            ++report.owingCount;
    }
    // Sorting comes last, as neither the total nor the count depends on order. The rows are moved
    // out and the sorted result takes their place.
    report.rows = purchase_filter::sortedByAmount(std::move(report.rows), filter.sort,
                                                  [](const SupplierDueSummary &row) { return row.balance; });
    report.total = total.toDouble();
    return report;
}

int supplierDuesMatchCount(const std::vector<SupplierDueSummary> &rows, const SupplierDuesFilterState &filter)
{
    // Uses the same test as the report, so for the same rows and filter it equals the number of
    // rows the report keeps.
    return int(std::count_if(rows.begin(), rows.end(), [&](const SupplierDueSummary &row) {
        return filter.matches(row.contactId, row.name, row.balance);
    }));
}

} // namespace velmora
