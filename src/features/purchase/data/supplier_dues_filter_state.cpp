#include "features/purchase/data/supplier_dues_filter_state.h"

#include "core/utils/money.h"
#include "features/purchase/data/supplier_filter_json.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

constexpr std::array<const char *, 4> kStatusNames{"any", "owes", "overpaid", "settled"};
constexpr double kSettledBand = 0.01;
// The dues store sums in thousandths; the total keeps that precision.
constexpr int kTotalScale = 3;

} // namespace

QString balanceStatusName(BalanceStatus status)
{
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

BalanceStatus balanceStatusFromName(const Json &value)
{
    if (!value.is_string())
        return BalanceStatus::any;
    const std::string name = value.get<std::string>();
    for (size_t i = 0; i < kStatusNames.size(); ++i) {
        if (name == kStatusNames[i])
            return static_cast<BalanceStatus>(i);
    }
    return BalanceStatus::any;
}

BalanceStatus balanceStatusOf(double balance)
{
    if (balance > kSettledBand)
        return BalanceStatus::owes;
    if (balance < -kSettledBand)
        return BalanceStatus::overpaid;
    return BalanceStatus::settled;
}

SupplierDuesFilterState SupplierDuesFilterState::copyWith(const Changes &c) const
{
    SupplierDuesFilterState next = *this;
    if (c.supplierIds)
        next.supplierIds = *c.supplierIds;
    if (c.supplierName)
        next.supplierName = *c.supplierName;
    if (c.balanceStatus)
        next.balanceStatus = *c.balanceStatus;
    if (c.outstandingRange)
        next.outstandingRange = *c.outstandingRange;
    if (c.sort)
        next.sort = *c.sort;
    return next;
}

bool SupplierDuesFilterState::matches(const QString &contactId, const QString &name, double balance) const
{
    if (!supplierIds.isEmpty() && !supplierIds.contains(contactId))
        return false;
    if (!supplierName.matches(name))
        return false;
    if (outstandingRange.min && balance < *outstandingRange.min)
        return false;
    if (outstandingRange.max && balance > *outstandingRange.max)
        return false;
    switch (balanceStatus) {
    case BalanceStatus::any:
        return true;
    case BalanceStatus::owes:
        return balance > kSettledBand;
    case BalanceStatus::overpaid:
        return balance < -kSettledBand;
    case BalanceStatus::settled:
        return std::abs(balance) <= kSettledBand;
    }
    return true;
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
    Json map = Json::object();
    map["supplier_ids"] = filterjson::textList(supplierIds);
    map["supplier_name"] = supplierName.toMap();
    map["balance_status"] = balanceStatusName(balanceStatus).toStdString();
    outstandingRange.writeTo(map, "out_min", "out_max");
    map["sort"] = amountSortName(sort).toStdString();
    return map;
}

QString SupplierDuesFilterState::toJson() const
{
    return toJsonText(toMap());
}

SupplierDuesFilterState SupplierDuesFilterState::fromMap(const Json &map)
{
    SupplierDuesFilterState f;
    if (!map.is_object())
        return f;
    using namespace filterjson;
    f.supplierIds = textListAt(member(map, "supplier_ids"));
    f.supplierName = TextFilter::fromMap(member(map, "supplier_name"));
    f.balanceStatus = balanceStatusFromName(member(map, "balance_status"));
    f.outstandingRange.min = amountAt(member(map, "out_min"));
    f.outstandingRange.max = amountAt(member(map, "out_max"));
    f.sort = amountSortFromName(member(map, "sort"));
    return f;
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
        total = total + Money::fromDouble(row.balance, kTotalScale);
        if (row.balance > kSettledBand)
            ++report.owingCount;
    }
    if (filter.sort == AmountSort::desc)
        std::stable_sort(report.rows.begin(), report.rows.end(),
                         [](const SupplierDueSummary &a, const SupplierDueSummary &b) { return a.balance > b.balance; });
    else if (filter.sort == AmountSort::asc)
        std::stable_sort(report.rows.begin(), report.rows.end(),
                         [](const SupplierDueSummary &a, const SupplierDueSummary &b) { return a.balance < b.balance; });
    report.total = total.toDouble();
    return report;
}

int supplierDuesMatchCount(const std::vector<SupplierDueSummary> &rows, const SupplierDuesFilterState &filter)
{
    return int(std::count_if(rows.begin(), rows.end(), [&](const SupplierDueSummary &row) {
        return filter.matches(row.contactId, row.name, row.balance);
    }));
}

} // namespace velmora
