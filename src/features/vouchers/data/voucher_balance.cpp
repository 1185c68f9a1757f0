#include "features/vouchers/data/voucher_balance.h"

#include "core/db/ledger_values.h"
#include "core/db/tables/accounts_table.h"
#include "core/utils/money.h"

namespace velmora {

namespace {

// Independent of any one database object: its statements run on the executor they are given.
} // namespace

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId,
                                                                  double debit, double credit,
                                                                  BalanceDirection direction)
{
    if (debit == 0.0 && credit == 0.0)
        co_return std::nullopt;
    const auto &accounts = tableOf<AccountsTable>();
    auto query = executor.select(accounts);
    query.where(accounts.id.equals(accountId)).limit(1);
    auto read = query.getSingleOrNull();
    const std::optional<Account> account = co_await read;
    if (!account)
        co_return std::nullopt;

    // In money, so a balance moved and moved back lands where it started, to the minor unit.
    const Money lineDebit = Money::fromDouble(debit);
    const Money lineCredit = Money::fromDouble(credit);
    const Money effect = account->nature == AccountNature::debit ? lineDebit - lineCredit : lineCredit - lineDebit;
    const Money balance = Money::fromDouble(account->currentBalance);
    const Money moved = direction == BalanceDirection::Apply ? balance + effect : balance - effect;
    AccountBalanceMove move{account->id, account->code, account->currentBalance, moved.toDouble()};
    auto update = executor.update(accounts);
    update.where(accounts.id.equals(accountId));
    const AccountsCompanion change{.currentBalance = move.newBalance, .synced = false};
    auto write = update.write(change);
    co_await write;
    co_return move;
}

} // namespace velmora
