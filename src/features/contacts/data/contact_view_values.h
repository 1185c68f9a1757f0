#pragma once

// The values the contact screens show and read back, kept apart from the widgets so they can be
// checked (and timed) on their own: the form's texts and what a save hands the store, the wording
// of a balance, the age stamp of an offline balance, a statement narrowed and ordered by its
// filter, and the purchase invoice number a purchase voucher's description names.

#include "core/utils/money.h"
#include "features/contacts/data/contact_repository.h"
#include "features/contacts/data/contact_statement_filter_state.h"
#include "features/contacts/data/statement_entry.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

namespace ContactFormValues {

// The shortest decimal text that reads back as the same number, a whole number keeping ".0"
// (0.0, 250.0, -75.5): how a stored figure is shown in a field.
QString decimalText(double value);
// The trimmed text as a decimal number; none when it is empty or is not one ("abc", "1,000",
// "1.2.3"). A sign and a point alone are allowed ("12." reads 12).
std::optional<double> parseDecimal(const QString &text);

struct Input {
    QString name, phone, email, address, taxNumber, balance;
    bool isCustomer = false, isSupplier = false, isEmployee = false;
};
// What a save hands the store: trimmed texts (blank ones absent), the balance read as a number
// or 0.
ContactFields collect(const Input &input);

} // namespace ContactFormValues

// Where a contact's account stands, by the sign of its balance at the shop's places: a balance
// that reads as zero there is settled, however small the remainder behind it.
enum class ContactBalanceState { settled, youOweSupplier, customerOwesYou, supplierOwesYou, youOweCustomer };

namespace ContactBalanceView {

// The figure as money at the places; none for one no amount can hold (not a number, or past the
// largest), which a screen then shows as it is rather than fail over.
std::optional<Money> heldAt(double value, int places);
// -1, 0 or 1: the sign of the balance as it reads at the shop's places (Formatters::
// amountDecimals()); a figure no amount can hold reads by its own sign.
int balanceSign(double balance);
// A contact that is both customer and supplier reads as a supplier.
ContactBalanceState stateOf(double balance, bool isSupplier);
QString label(ContactBalanceState state, bool arabic);
// The unsigned balance with every one of the shop's places, no grouping and no symbol (-12.5 at
// two places gives 12.50).
QString amountText(double balance);
// Whether the state reads as money owed to the business (green) or by it (red); settled is
// neither.
bool isOwedToUs(ContactBalanceState state);
// "today 14:30" / "اليوم 14:30" on the current day, else "03/03 09:05" (day/month, 24-hour).
QString freshnessStamp(const QDateTime &updated, const QDateTime &now, bool arabic);

} // namespace ContactBalanceView

namespace StatementView {

// A line's sort amount: its debit when above 0, otherwise its credit.
double sortAmount(const StatementEntry &entry);
// The lines the filter keeps, in the provider's order (sort none) or by sort amount; equal
// amounts keep their order.
std::vector<StatementEntry> narrowed(const std::vector<StatementEntry> &entries, const ContactStatementFilterState &filter);
// The first run of capital Latin letters, digits and hyphens after a "#" and optional white
// space; none when the description has no such run.
std::optional<QString> purchaseInvoiceNumberIn(const QString &description);

} // namespace StatementView

} // namespace velmora
