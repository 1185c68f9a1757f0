#pragma once

// The figures the payroll detail and the payslip show, worked out from what the items store, and
// the pieces a payslip is read from.

#include "core/db/tables/contacts_table.h"
#include "core/db/tables/payrolls_table.h"
#include "features/hr/data/attendance_repository.h"
#include "features/hr/data/payroll_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ContactRepository;

// A payroll's tiles: the sum of its items' nets and how many are paid and pending.
struct PayrollItemsSummary {
    double total = 0;
    int paid = 0;
    int pending = 0;

    static PayrollItemsSummary of(const std::vector<PayrollItemWithEmployee> &items, int scale);
};

// A payslip's computed lines. The daily rate is a thirtieth of the base salary whatever the
// month's length; the net shown is the item's stored one, not the difference of the two totals.
// Each is rounded once, half away from zero, to the places it is shown with (the base currency's,
// at which the payroll took the absence off the net): a base of 30.15 makes a daily rate of 1.01,
// where the exact 1.005 held as a double would show 1.00.
struct PayslipFigures {
    double dailyRate = 0;
    double absenceDeduction = 0;
    double earningsTotal = 0;
    double deductionsTotal = 0;

    static PayslipFigures of(const PayrollItem &item, int places);
};

struct PayslipData {
    Payroll payroll;
    PayrollItem item;
    Contact contact;
    // The employee's attendance in the payroll's month as it is now.
    AttendanceMonthSummary attendance;

    bool operator==(const PayslipData &) const = default;
};

// The payslip of one employee in one payroll; none at the first piece missing (the payroll, the
// employee's item in it, the contact).
QCoro::Task<std::optional<PayslipData>> loadPayslipData(std::shared_ptr<PayrollRepository> payrolls,
                                                        std::shared_ptr<ContactRepository> contacts,
                                                        std::shared_ptr<AttendanceRepository> attendance, QString payrollId,
                                                        QString contactId);

} // namespace velmora
