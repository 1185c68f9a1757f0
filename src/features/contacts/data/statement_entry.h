#pragma once

// The lines and totals of a statement: a contact's, built on the device from its vouchers or taken
// from the server, and an account's. Plain values with no behaviour, so the contact and the account
// statements (and their screens and exports) share them without depending on each other.
//
// Amounts are in the base currency. A line's debit is what raised the balance (an invoice to a
// customer, a purchase from a supplier), its credit what lowered it (a payment either way).

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct StatementEntry {
    QDateTime date;
    QString voucherNumber;
    QString description; // already in Arabic where it was a known English phrase
    // The description as it was written, before that translation (empty where none was made).
    QString writtenDescription;
    double debit = 0.0;
    double credit = 0.0;
    double balance = 0.0; // the running balance after this line
    QString voucherType;  // the voucher's type code as stored (case kept)
    // The rest only on a contact's statement: the voucher's local id (none on a server line), the
    // effect ("invoice", "payment", "other" locally; the server's text as sent) and the unsigned
    // amount.
    std::optional<QString> voucherId;
    std::optional<QString> effect;
    std::optional<double> amount;

    bool operator==(const StatementEntry &) const = default;
};

// A line's description in the language shown: in Arabic the translation, in English the
// description as it was written.
inline const QString &shownDescription(const StatementEntry &entry, bool arabic)
{
    return arabic || entry.writtenDescription.isEmpty() ? entry.description : entry.writtenDescription;
}

// A contact's statement as the server computes it.
struct ContactStatementResult {
    std::vector<StatementEntry> entries;
    double closingBalance = 0.0;
    double totalDebit = 0.0;
    double totalCredit = 0.0;

    bool operator==(const ContactStatementResult &) const = default;
};

// A contact's balance: what it owes the business when it is a customer, what the business owes it
// when it is a supplier (negative: the other way round).
struct ContactBalanceSummary {
    double balance = 0.0;
    double totalDebit = 0.0;
    double totalCredit = 0.0;
    // Entries of the contact's work (its vouchers, sales, returns, payments, the contact itself)
    // still waiting to reach the server: while there are any the figures are the device's own.
    int unsentEntries = 0;

    bool operator==(const ContactBalanceSummary &) const = default;
};

// One account's statement.
struct AccountStatementResult {
    std::vector<StatementEntry> entries;
    double openingBalance = 0.0;
    double closingBalance = 0.0;
    double totalDebit = 0.0;
    double totalCredit = 0.0;

    bool operator==(const AccountStatementResult &) const = default;
};

} // namespace velmora
