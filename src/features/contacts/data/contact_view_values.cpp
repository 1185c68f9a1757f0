/*
 * Turns a contact's figures into the texts a screen shows, and typed form texts back into values.
 * For a balance, the sign gives a state and the state gives a label, while the amount is written
 * without its sign because the label tells the direction. Sign and amount are both read at
 * Formatters::amountDecimals(), so they depend on that shared setting. Statement entries are
 * filtered and sorted in a copy, which leaves the caller's list as it was.
 */
#include "features/contacts/data/contact_view_values.h"

#include "core/utils/entered_text.h"
#include "core/utils/formatters.h"
#include "core/utils/number_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace ContactFormValues {

// Writes the fewest digits that read back as the same double, with at least one decimal: 5 becomes
// "5.0" and 0.1 stays "0.1". Infinity and NaN become "0.0".
QString decimalText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Negative zero would otherwise show as "-0.0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> parseDecimal(const QString &text)
{
    return NumberText::decimal(text);
}

// A balance that cannot be read as a number is taken as 0.
ContactFields collect(const Input &input)
{
    return ContactFields{.name = input.name.trimmed(),
                         .phone = enteredText(input.phone),
                         .email = enteredText(input.email),
                         .address = enteredText(input.address),
                         .taxNumber = enteredText(input.taxNumber),
                         .isCustomer = input.isCustomer,
                         .isSupplier = input.isSupplier,
                         .isEmployee = input.isEmployee,
                         .balance = parseDecimal(input.balance).value_or(0.0)};
}

} // namespace ContactFormValues

namespace ContactBalanceView {

// Empty when the value lies outside what Money can hold at these places, so callers can choose
// another way to show it.
std::optional<Money> heldAt(double value, int places)
{
    try {
        return Money::fromDouble(value, places);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

int balanceSign(double balance)
{
    return shownSign(balance, Formatters::amountDecimals());
}

// A positive balance is the usual direction: the customer owes the business, or the business owes
// the supplier. A negative one reverses it.
ContactBalanceState stateOf(double balance, bool isSupplier)
{
    const int sign = balanceSign(balance);
    if (sign == 0)
        return ContactBalanceState::settled;
    if (sign > 0)
        return isSupplier ? ContactBalanceState::youOweSupplier : ContactBalanceState::customerOwesYou;
    return isSupplier ? ContactBalanceState::supplierOwesYou : ContactBalanceState::youOweCustomer;
}

QString label(ContactBalanceState state, bool arabic)
{
    switch (state) {
    case ContactBalanceState::settled:
        return arabic ? QStringLiteral("الحساب مسوّى") : QStringLiteral("Account Settled");
    case ContactBalanceState::youOweSupplier:
        return arabic ? QStringLiteral("مستحق للمورد") : QStringLiteral("You owe supplier");
    case ContactBalanceState::customerOwesYou:
        return arabic ? QStringLiteral("مستحق لك من العميل") : QStringLiteral("Customer owes you");
    case ContactBalanceState::supplierOwesYou:
        return arabic ? QStringLiteral("مستحق لك من المورد") : QStringLiteral("Supplier owes you");
    case ContactBalanceState::youOweCustomer:
        return arabic ? QStringLiteral("مستحق للعميل") : QStringLiteral("You owe customer");
    }
    // Reached only by a value that is none of the enumerators.
    return QString();
}

QString amountText(double balance)
{
    if (const std::optional<Money> shown = heldAt(balance, Formatters::amountDecimals()))
        return shown->abs().toString();
    // A balance too large for Money is still written, from the double itself at the same number of
    // decimals.
    return QString::number(std::abs(balance), 'f', Formatters::amountDecimals());
}

bool isOwedToUs(ContactBalanceState state)
{
    return state == ContactBalanceState::customerOwesYou || state == ContactBalanceState::supplierOwesYou;
}

// Both times are compared as local dates: at UTC+3, 22:30 UTC on the 4th is 01:30 on the 5th and
// reads as today on the 5th. Other days show day and month without the year.
QString freshnessStamp(const QDateTime &updated, const QDateTime &now, bool arabic)
{
    const QDateTime local = updated.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == now.toLocalTime().date())
        return (arabic ? QStringLiteral("اليوم ") : QStringLiteral("today ")) + time;
    return local.toString(QStringLiteral("dd/MM")) + QLatin1Char(' ') + time;
}

} // namespace ContactBalanceView

namespace StatementView {

// An entry with neither a debit nor a credit sorts as 0, even if its amount field holds a figure.
double sortAmount(const StatementEntry &entry)
{
    return entry.debit > 0 ? entry.debit : entry.credit;
}

// Each kept entry retains the balance it had in the full list; nothing is added up again after
// filtering.
std::vector<StatementEntry> narrowed(const std::vector<StatementEntry> &entries, const ContactStatementFilterState &filter)
{
    std::vector<StatementEntry> kept;
    kept.reserve(entries.size());
    for (const StatementEntry &e : entries) {
        if (filter.matches(e))
            kept.push_back(e);
    }
    // The stable sort keeps entries of equal amount in statement order. With neither direction
    // chosen, the incoming order stays.
    if (filter.sort == AmountSort::desc)
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return sortAmount(a) > sortAmount(b); });
    else if (filter.sort == AmountSort::asc)
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return sortAmount(a) < sortAmount(b); });
    return kept;
}

std::optional<QString> purchaseInvoiceNumberIn(const QString &description)
{
    // Takes the capitals, digits and hyphens after a "#", with spaces allowed between: "Invoice #
    // PI-0042 paid" gives "PI-0042", while "#pi-1" gives nothing.
    static const QRegularExpression number(QStringLiteral("#\\s*([A-Z0-9\\-]+)"));
    const QRegularExpressionMatch m = number.match(description);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

} // namespace StatementView

} // namespace velmora
