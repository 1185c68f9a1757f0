/*
 * Works out what each account's balance should be from its opening amount and its voucher lines,
 * and lists the accounts whose stored balance differs. The lines are first summed per account into
 * a debit and a credit total; one pass over the accounts then turns these into a balance by the
 * account's nature and compares. Nothing is written or corrected. The figures come from separate
 * reads, so a balance moved between them can show as a gap.
 */
#include "features/accounts/data/account_ledger_check.h"

#include "core/db/ledger_values.h"
#include "core/db/query_row.h"
#include "features/currency/data/base_currency_scale.h"

#include <QHash>

namespace velmora {

QString AccountLedgerGap::text() const
{
    return code + QStringLiteral(": balance ") + balance.toString() + QStringLiteral(", opening plus lines ") + expected.toString();
}

QCoro::Task<std::vector<AccountLedgerGap>> accountsOffTheirLines(QueryExecutor on)
{
    auto scaling = readBaseCurrencyScale(on);
    const int scale = co_await scaling;
    // Each line is rounded to the currency's places before it is added, as a balance is moved.
    auto lines = on.customSelect(QStringLiteral("SELECT vi.account_id, vi.debit, vi.credit FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id WHERE ")
                                 + partyLedgerVoucherCondition(QStringLiteral("v")));
    auto readLines = lines.get();
    const std::vector<QueryRow> booked = co_await readLines;
    auto accounts = on.customSelect(QStringLiteral("SELECT id, code, nature, opening_balance, current_balance FROM accounts ORDER BY code, id"));
    auto readAccounts = accounts.get();
    const std::vector<QueryRow> rows = co_await readAccounts;

    const Money zero = Money::fromDouble(0.0, scale);
    QHash<QString, std::pair<Money, Money>> moved; // debit, credit per account
    for (const QueryRow &line : booked) {
        const QString account = line.readNullable<QString>(u"account_id").value_or(QString());
        auto found = moved.find(account);
        if (found == moved.end())
            found = moved.insert(account, {zero, zero});
        found->first = found->first + Money::fromDouble(line.readNullable<double>(u"debit").value_or(0.0), scale);
        found->second = found->second + Money::fromDouble(line.readNullable<double>(u"credit").value_or(0.0), scale);
    }
    std::vector<AccountLedgerGap> gaps;
    for (const QueryRow &row : rows) {
        const QString id = row.read<QString>(u"id");
        // A nature other than debit, a missing one included, counts as credit. From an opening of
        // 100.00 with 30.00 debit and 50.00 credit, a debit account is expected at 80.00 and a
        // credit account at 120.00.
        const bool debitNature = row.readNullable<QString>(u"nature") == AccountNature::debit;
        const auto [debit, credit] = moved.value(id, {zero, zero});
        const Money opening = Money::fromDouble(row.readNullable<double>(u"opening_balance").value_or(0.0), scale);
        const Money expected = opening + (debitNature ? debit - credit : credit - debit);
        const Money balance = Money::fromDouble(row.readNullable<double>(u"current_balance").value_or(0.0), scale);
        // Both sides were rounded to the same places, so the noise of binary reals makes no gap,
        // while a difference of one smallest unit does.
        if (balance != expected)
            gaps.push_back({id, row.readNullable<QString>(u"code").value_or(QString()), balance, expected});
    }
    co_return gaps;
}

} // namespace velmora
