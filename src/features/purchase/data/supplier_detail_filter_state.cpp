/*
 * Filters one supplier's journal lines in memory and works out the balance after each. Balances
 * come first: withRunningBalances needs the full history, and filterSupplierLines then drops and
 * sorts lines without touching the figures. One matches test serves both the filtered list and the
 * count, so the two agree. A single field table drives copyWith and toMap.
 */
#include "features/purchase/data/supplier_detail_filter_state.h"

#include "core/utils/money.h"
#include "features/purchase/data/filter_fields.h"
#include "features/purchase/data/purchase_filter_support.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Both arrays are indexed by the enum's value, so the names must stay in the order of their enum.
constexpr std::array<const char *, 3> kTypeNames{"any", "pvOnly", "jvOnly"};
constexpr std::array<const char *, 3> kDirectionNames{"any", "debitsOnly", "creditsOnly"};
// Lines are stored to the thousandth; the running sum is kept exact at that scale.
constexpr int kBalanceScale = 3;

} // namespace

QString voucherTypeFilterName(VoucherTypeFilter value)
{
    return QString::fromLatin1(kTypeNames[size_t(value)]);
}

QString txnDirectionName(TxnDirection value)
{
    return QString::fromLatin1(kDirectionNames[size_t(value)]);
}

namespace {

using S = SupplierDetailFilterState;
using C = SupplierDetailFilterState::Changes;
namespace ff = filterfields;

// Nothing reads this filter back: it has no presets.
const FilterFields<S, C> &fields()
{
    // Each entry ties a field of the state to its counterpart in Changes and to its key or keys,
    // so a new field needs an entry here to take part in copyWith and toMap.
    static const FilterFields<S, C> f{
        ff::dates(&S::dateRange, &C::dateRange, "date_from", "date_to"),
        ff::amounts(&S::amountRange, &C::amountRange, "amount_min", "amount_max", ff::Amounts::dropText),
        ff::named(&S::voucherTypes, &C::voucherTypes, "voucher_types", voucherTypeFilterName),
        ff::named(&S::direction, &C::direction, "direction", txnDirectionName),
        ff::named(&S::sort, &C::sort, "sort", amountSortName),
    };
    return f;
}

} // namespace

SupplierDetailFilterState SupplierDetailFilterState::copyWith(const Changes &c) const
{
    return fields().copyWith(*this, c);
}

double SupplierDetailFilterState::amountOf(double debit, double credit)
{
    // A line with debit 0 and credit 50 counts as 50; one with debit 30 and credit 50 counts as
    // 30.
    return debit > 0 ? debit : credit;
}

// A line must pass every test, and a bound that is not set is skipped. Credit comes before debit
// here but after it in amountOf; both are doubles, so the compiler will not notice a swap.
bool SupplierDetailFilterState::matches(const QDateTime &date, const QString &type, double credit, double debit) const
{
    if (dateRange.from && date < *dateRange.from)
        return false;
    if (dateRange.to && date > *dateRange.to)
        return false;
    const double amount = amountOf(debit, credit);
    if (amountRange.min && amount < *amountRange.min)
        return false;
    if (amountRange.max && amount > *amountRange.max)
        return false;
    if (voucherTypes == VoucherTypeFilter::pvOnly && type != u"PV")
        return false;
    if (voucherTypes == VoucherTypeFilter::jvOnly && type != u"JV")
        return false;
    // Written as a negation so that a debit that is not a number is dropped too, along with zero
    // and negative ones.
    if (direction == TxnDirection::debitsOnly && !(debit > 0))
        return false;
    if (direction == TxnDirection::creditsOnly && !(credit > 0))
        return false;
    return true;
}

bool SupplierDetailFilterState::isEmpty() const
{
    return activeCount() == 0;
}

int SupplierDetailFilterState::activeCount() const
{
    // Each range adds at most 1, whether one end is set or both.
    return int(dateRange.isActive()) + int(amountRange.isActive()) + int(sort != AmountSort::none)
           + int(direction != TxnDirection::any) + int(voucherTypes != VoucherTypeFilter::any);
}

Json SupplierDetailFilterState::toMap() const
{
    return fields().toMap(*this);
}

QString SupplierDetailFilterState::toJson() const
{
    return toJsonText(toMap());
}

std::vector<SupplierTransactionWithBalance> withRunningBalances(const std::vector<SupplierTransaction> &lines)
{
    std::vector<SupplierTransactionWithBalance> out(lines.size());
    Money running = Money::zero(kBalanceScale);
    // Runs from the oldest line at the end back to the newest, writing each result at its own
    // index so the order stays. A credit of 100 followed by a debit of 40 arrives as debit, credit
    // and gives balances 60, 100. The test comes before the decrement, so an empty list makes no
    // pass.
    for (size_t i = lines.size(); i-- > 0;) {
        const SupplierTransaction &t = lines[i];
        running = running + Money::fromDouble(t.credit, kBalanceScale) - Money::fromDouble(t.debit, kBalanceScale);
        out[i] = {t, running.toDouble()};
    }
    return out;
}

std::vector<SupplierTransactionWithBalance> filterSupplierLines(const std::vector<SupplierTransactionWithBalance> &lines,
                                                                const SupplierDetailFilterState &filter)
{
    std::vector<SupplierTransactionWithBalance> kept;
    for (const SupplierTransactionWithBalance &line : lines) {
        const SupplierTransaction &t = line.transaction;
        if (filter.matches(t.date, t.type, t.credit, t.debit))
            kept.push_back(line);
    }
    auto amount = [](const SupplierTransactionWithBalance &l) {
        return SupplierDetailFilterState::amountOf(l.transaction.debit, l.transaction.credit);
    };
    // Sorts on the same amount the bounds were tested on. After a sort or a dropped line,
    // neighbouring balances need not follow from one another.
    return purchase_filter::sortedByAmount(std::move(kept), filter.sort, amount);
}

int supplierLinesMatchCount(const std::vector<SupplierTransaction> &lines, const SupplierDetailFilterState &filter)
{
    // Works on the bare lines, so a count needs neither balances nor sorting.
    return int(std::count_if(lines.begin(), lines.end(), [&](const SupplierTransaction &t) {
        return filter.matches(t.date, t.type, t.credit, t.debit);
    }));
}

} // namespace velmora
