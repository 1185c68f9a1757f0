#pragma once

// The checks and readings of the salary form. Each check gives the message to show under its
// field, or none; they run only when "Save" is pressed.

#include "core/utils/money.h"
#include "core/utils/number_text.h"
#include "features/hr/data/salary_repository.h"

#include <QString>

#include <optional>

namespace velmora {

// Every amount is at the shop's places (`scale`, the base currency's): a place more is refused at
// its field, never rounded away, and so is an amount beyond the largest the ledger holds there.
struct SalaryForm {
    // What each amount field takes.
    static NumberField amountField(int scale);
    // Required, then an amount of at least 0.
    static std::optional<QString> baseSalaryError(const QString &text, int scale, bool english);
    // May be empty; otherwise as the base salary.
    static std::optional<QString> optionalAmountError(const QString &text, int scale, bool english);
    // Shown at the allowances: the base salary and the allowances together past the largest
    // amount, which no payroll could pay.
    static std::optional<QString> earningsError(const QString &baseSalary, const QString &allowances, int scale, bool english);
    // A new configuration names its employee. The picker may have had nothing to offer (no
    // employees, still loading, failed): the choice is missing all the same.
    static std::optional<QString> employeeError(const std::optional<QString> &contactId, bool english);

    // The amount typed, at the scale; 0 when empty or unreadable.
    static Money amountOf(const QString &text, int scale);
    // How the form shows a stored amount: two decimals or as many as it has, no grouping
    // ("1500.00", "450.125").
    static QString amountText(double amount);
    // Base salary + allowances − deductions, summed exactly with the places each has.
    static double netSalary(const EmployeeSalary &salary);
    static SalaryTerms terms(const QString &baseSalary, const QString &allowances, const QString &deductions,
                             QString paymentFrequency, int scale);
};

} // namespace velmora
