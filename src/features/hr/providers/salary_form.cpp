#include "features/hr/providers/salary_form.h"

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"

namespace velmora {

namespace {

// Amounts keep what the user typed, up to the money type's finest scale; an amount too large to
// hold that many places keeps cents.
std::optional<Money> parsed(const QString &text)
{
    if (std::optional<Money> fine = NumberText::money(text, Money::kMaxScale))
        return fine;
    return NumberText::money(text, Money::kDefaultScale);
}

QString required(bool english)
{
    return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
}

QString invalidNumber(bool english)
{
    return english ? QStringLiteral("Must be a valid number (>= 0)") : QStringLiteral("يجب أن يكون رقماً صالحاً (>= 0)");
}

} // namespace

std::optional<QString> SalaryForm::baseSalaryError(const QString &text, bool english)
{
    if (text.isEmpty())
        return required(english);
    return optionalAmountError(text, english);
}

std::optional<QString> SalaryForm::optionalAmountError(const QString &text, bool english)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Money> amount = parsed(text);
    if (!amount || amount->isNegative())
        return invalidNumber(english);
    return std::nullopt;
}

std::optional<QString> SalaryForm::employeeError(const std::optional<QString> &contactId, bool english)
{
    if (!contactId || contactId->isEmpty())
        return required(english);
    return std::nullopt;
}

Money SalaryForm::amountOf(const QString &text)
{
    return parsed(text).value_or(Money::zero());
}

QString SalaryForm::amountText(double amount)
{
    // Two places at least, and every place the amount has: a form saved unchanged keeps 450.125.
    return Formatters::number(amount, {.minDecimals = 2});
}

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
                              QString paymentFrequency)
{
    return {amountOf(baseSalary), amountOf(allowances), amountOf(deductions), std::move(paymentFrequency)};
}

} // namespace velmora
