/*
 * Checks the texts typed into the salary form and turns them into exact money. The field checks
 * and the reading both use amountField() at the shop's scale, so they apply the same rules.
 * Reading reports no problem and gives zero for bad text, so the checks have to pass before the
 * result of terms() is relied on.
 */
#include "features/hr/providers/salary_form.h"

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"

namespace velmora {

namespace {

QString required(bool english)
{
    return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
}

} // namespace

NumberField SalaryForm::amountField(int scale)
{
    return NumberField::amount(scale);
}

std::optional<QString> SalaryForm::baseSalaryError(const QString &text, int scale, bool english)
{
    if (text.isEmpty())
        return required(english);
    return optionalAmountError(text, scale, english);
}

std::optional<QString> SalaryForm::optionalAmountError(const QString &text, int scale, bool english)
{
    return NumberText::fieldError(text, amountField(scale), english);
}

std::optional<QString> SalaryForm::earningsError(const QString &baseSalary, const QString &allowances, int scale, bool english)
{
    // The sum is made only for the MoneyRangeError it throws when too large; its value is dropped.
    // Two amounts can each pass their own field and still fail here, as when both are the largest
    // allowed. Unreadable text counts as zero, so it adds no second message.
    try {
        (void)(amountOf(baseSalary, scale) + amountOf(allowances, scale));
    } catch (const MoneyRangeError &) {
        const QString bound = Formatters::number(NumberField::largestAmount(scale), {.grouped = true});
        return english ? QString(QStringLiteral("Base salary and allowances together must be at most ") + bound)
                       : QString(QStringLiteral("يجب ألا يزيد مجموع الراتب الأساسي والبدلات عن ") + bound);
    }
    return std::nullopt;
}

std::optional<QString> SalaryForm::employeeError(const std::optional<QString> &contactId, bool english)
{
    if (!contactId || contactId->isEmpty())
        return required(english);
    return std::nullopt;
}

Money SalaryForm::amountOf(const QString &text, int scale)
{
    // Text that the field's rules refuse gives zero, not a rounded amount.
    if (!NumberText::read(text, amountField(scale)).ok())
        return Money::zero(scale);
    return NumberText::money(text, scale).value_or(Money::zero(scale));
}

QString SalaryForm::amountText(double amount)
{
    // Two places at least, and every place the amount has: a form saved unchanged keeps 450.125.
    return Formatters::number(amount, {.minDecimals = 2});
}

// For example, 1500.125 + 200 − 50.5 gives 1649.625. Nothing here holds the result at zero when
// the deductions exceed the pay.
double SalaryForm::netSalary(const EmployeeSalary &salary)
{
    try {
        // With the places each amount has: a three-place shop's salary keeps its third place.
        return (Money::fromDoubleKeepingPlaces(salary.baseSalary) + Money::fromDoubleKeepingPlaces(salary.allowances)
                - Money::fromDoubleKeepingPlaces(salary.deductions))
            .toDouble();
    } catch (const MoneyRangeError &) {
        // Beyond what cents can hold exactly; the figure is shown all the same.
        return salary.baseSalary + salary.allowances - salary.deductions;
    }
}

SalaryTerms SalaryForm::terms(const QString &baseSalary, const QString &allowances, const QString &deductions,
                              QString paymentFrequency, int scale)
{
    // The values are matched to the members of SalaryTerms by position. Three are Money, so
    // swapping two would still compile.
    return {amountOf(baseSalary, scale), amountOf(allowances, scale), amountOf(deductions, scale), std::move(paymentFrequency)};
}

} // namespace velmora
