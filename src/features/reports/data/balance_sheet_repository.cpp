/*
 * Sorts account movements into the sections of a balance sheet and totals them in one pass over
 * the rows. Revenue and expense accounts are never listed; they only feed net income, which joins
 * equity after the loop. The balance check therefore has to come last.
 */
#include "features/reports/data/balance_sheet_repository.h"

#include "core/db/ledger_values.h"
#include "features/reports/data/account_movements.h"
#include "features/reports/data/trial_balance_repository.h"

namespace velmora {

QCoro::Task<BalanceSheetData> BalanceSheetRepository::getBalanceSheet(std::optional<QDateTime> asOf) const
{
    auto db = _sources.db("BalanceSheetRepository");
    const int scale = _sources.scale();
    auto reading = readAccountMovements(db, scale, std::move(asOf),
                                        QStringLiteral(" AND a.type IN ('asset', 'liability', 'equity', 'revenue', 'expense')"),
                                        QStringLiteral("a.type, a.code"));
    const std::vector<AccountMovement> accounts = co_await reading;

    BalanceSheetData data;
    data.totalAssets = data.totalLiabilities = data.totalEquity = data.netIncome = Money::zero(scale);
    Money revenue = Money::zero(scale);
    Money expenses = Money::zero(scale);
    for (const AccountMovement &account : accounts) {
        const QString &type = account.type;
        // Both sides start from the same opening and differ only in the sign of the movements:
        // opening 100, debits 50 and credits 20 give 130 here and 70 on the credit side.
        const Money debitSide = account.opening + account.debits - account.credits;
        const Money creditSide = account.opening + account.credits - account.debits;
        if (type == AccountType::revenue) {
            revenue += creditSide;
            continue;
        }
        if (type == AccountType::expense) {
            expenses += debitSide;
            continue;
        }
        BalanceSheetEntry e = account.entry<BalanceSheetEntry>();
        if (type == AccountType::asset) {
            e.balance = debitSide;
            data.totalAssets += e.balance;
            data.assets.push_back(std::move(e));
        } else if (type == AccountType::liability) {
            e.balance = creditSide;
            data.totalLiabilities += e.balance;
            data.liabilities.push_back(std::move(e));
        } else {
            // The type list in the query leaves only equity accounts for this branch.
            e.balance = creditSide;
            data.totalEquity += e.balance;
            data.equity.push_back(std::move(e));
        }
    }
    data.netIncome = revenue - expenses;
    // Net income goes into the total alone, without a row, so the listed equity balances add up to
    // totalEquity less netIncome.
    data.totalEquity += data.netIncome;
    data.isBalanced = balancedExactly(data.totalAssets, data.totalLiabilities + data.totalEquity);
    co_return data;
}

} // namespace velmora
