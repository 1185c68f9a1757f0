#include "features/hr/providers/payroll_figures.h"

#include "core/db/ledger_values.h"
#include "core/utils/money.h"
#include "features/contacts/data/contact_repository.h"

namespace velmora {

namespace {

constexpr int kDaysPerMonth = 30;

// Works in exact money at the given scale, else at two places when the amounts are too large for
// it; amounts too large even for that are worked out as they are.
template <typename F> double exactly(F &&compute, double fallback, int firstScale = Money::kMaxScale)
{
    for (int scale : {firstScale, Money::kDefaultScale}) {
        try {
            return compute(scale).toDouble();
        } catch (const MoneyRangeError &) {
        }
    }
    return fallback;
}

} // namespace

PayrollItemsSummary PayrollItemsSummary::of(const std::vector<PayrollItemWithEmployee> &items, int scale)
{
    PayrollItemsSummary summary;
    double plain = 0;
    for (const PayrollItemWithEmployee &row : items) {
        plain += row.item.netSalary;
        if (row.item.status == PayrollItemStatus::paid)
            ++summary.paid;
    }
    summary.pending = int(items.size()) - summary.paid;
    // At the shop's places, which every net salary has: a finer scale first would overflow a
    // total of a thousand million and fall back to cents, losing a three-place shop's last place.
    summary.total = exactly(
        [&items](int at) {
            Money sum = Money::zero(at);
            for (const PayrollItemWithEmployee &row : items)
                sum += Money::fromDouble(row.item.netSalary, at);
            return sum;
        },
        plain, scale);
    return summary;
}

PayslipFigures PayslipFigures::of(const PayrollItem &item, int places)
{
    const int absent = int(item.daysAbsent);
    PayslipFigures f;
    f.dailyRate = exactly([&item](int scale) { return Money::fromDouble(item.baseSalary, scale).dividedBy(kDaysPerMonth); },
                          item.baseSalary / kDaysPerMonth, places);
    // Worked out as the payroll worked it out for the net.
    f.absenceDeduction = exactly(
        [&item, absent](int scale) { return payrollAbsenceDeduction(Money::fromDouble(item.baseSalary, scale), absent); },
        absent * (item.baseSalary / kDaysPerMonth), places);
    f.earningsTotal = exactly(
        [&item](int scale) { return Money::fromDouble(item.baseSalary, scale) + Money::fromDouble(item.allowances, scale); },
        item.baseSalary + item.allowances, places);
    f.deductionsTotal = exactly(
        [&item, &f](int scale) {
            return Money::fromDouble(item.deductions, scale) + Money::fromDouble(f.absenceDeduction, scale);
        },
        item.deductions + f.absenceDeduction, places);
    return f;
}

QCoro::Task<std::optional<PayslipData>> loadPayslipData(std::shared_ptr<PayrollRepository> payrolls,
                                                        std::shared_ptr<ContactRepository> contacts,
                                                        std::shared_ptr<AttendanceRepository> attendance, QString payrollId,
                                                        QString contactId)
{
    auto readPayroll = payrolls->getById(payrollId);
    std::optional<Payroll> payroll = co_await readPayroll;
    if (!payroll)
        co_return std::nullopt;
    auto readItem = payrolls->getPayrollItem(payrollId, contactId);
    std::optional<PayrollItem> item = co_await readItem;
    if (!item)
        co_return std::nullopt;
    auto readContact = contacts->getNamedById(contactId);
    std::optional<Contact> contact = co_await readContact;
    if (!contact)
        co_return std::nullopt;
    auto readSummary = attendance->getMonthSummary(contactId, int(payroll->month), int(payroll->year));
    AttendanceMonthSummary summary = co_await readSummary;
    co_return PayslipData{std::move(*payroll), std::move(*item), std::move(*contact), summary};
}

} // namespace velmora
