/*
 * Nets each account's opening balance, debits and credits into one figure, places its size in the
 * debit or the credit column, and adds both columns up in the same pass. The accounts are read up
 * to the end day, ordered by a.code, and the entries keep that order. The balance check comes
 * last, once both totals are complete.
 */
#include "features/reports/data/trial_balance_repository.h"

#include "core/db/ledger_values.h"
#include "features/reports/data/account_movements.h"

namespace velmora {

bool balancedExactly(Money left, Money right)
{
    return left == right;
}

QCoro::Task<TrialBalanceData> TrialBalanceRepository::getTrialBalance(std::optional<QDateTime> to) const
{
    auto db = _sources.db("TrialBalanceRepository");
    const int scale = _sources.scale();
    auto reading = readAccountMovements(db, scale, std::move(to), QString(), QStringLiteral("a.code"));
    const std::vector<AccountMovement> accounts = co_await reading;

    TrialBalanceData data;
    data.totalDebit = Money::zero(scale);
    data.totalCredit = Money::zero(scale);
    data.entries.reserve(accounts.size());
    for (const AccountMovement &account : accounts) {
        TrialBalanceEntry e = account.entry<TrialBalanceEntry>();
        e.debit = Money::zero(scale);
        e.credit = Money::zero(scale);
        if (account.nature == AccountNature::debit) {
            // With an opening balance of 100, debits of 50 and credits of 180 the net is −30, so
            // 30 goes to the credit column and the debit column stays zero.
            const Money net = account.opening + account.debits - account.credits;
            (net.isNegative() ? e.credit : e.debit) = net.abs();
        } else {
            const Money net = account.opening + account.credits - account.debits;
            (net.isNegative() ? e.debit : e.credit) = net.abs();
        }
        data.totalDebit += e.debit;
        data.totalCredit += e.credit;
        data.entries.push_back(std::move(e));
    }
    data.isBalanced = balancedExactly(data.totalDebit, data.totalCredit);
    co_return data;
}

} // namespace velmora
