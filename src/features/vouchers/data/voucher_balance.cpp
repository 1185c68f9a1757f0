#include "features/vouchers/data/voucher_balance.h"

#include "core/db/ledger_values.h"
#include "core/db/tables/accounts_table.h"
#include "features/currency/data/base_currency_scale.h"

namespace velmora {

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, double debit,
                                                                  double credit, BalanceDirection direction)
{
    if (debit == 0.0 && credit == 0.0)
        co_return std::nullopt;
    auto scaling = readBaseCurrencyScale(executor);
    const int scale = co_await scaling;
    auto moving = moveAccountBalance(executor, std::move(accountId), Money::fromDouble(debit, scale),
                                     Money::fromDouble(credit, scale), direction);
    co_return co_await moving;
}

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, Money debit,
                                                                  Money credit, BalanceDirection direction)
{
    if (debit.isZero() && credit.isZero())
        co_return std::nullopt;
    const auto &accounts = tableOf<AccountsTable>();
    auto query = executor.select(accounts);
    query.where(accounts.id.equals(accountId)).limit(1);
    auto read = query.getSingleOrNull();
    const std::optional<Account> account = co_await read;
    if (!account)
        co_return std::nullopt;
    auto scaling = readBaseCurrencyScale(executor);
    const int scale = co_await scaling;

    // In money at the base currency's scale, so a balance moved and moved back lands where it
    // started, to the minor unit, and equals the sum of the lines that moved it.
    const Money lineDebit = debit.rounded(scale);
    const Money lineCredit = credit.rounded(scale);
    const Money effect = account->nature == AccountNature::debit ? lineDebit - lineCredit : lineCredit - lineDebit;
    const Money balance = Money::fromDouble(account->currentBalance, scale);
    const Money moved = direction == BalanceDirection::Apply ? balance + effect : balance - effect;
    AccountBalanceMove move{account->id, account->code, balance, moved};
    auto update = executor.update(accounts);
    update.where(accounts.id.equals(accountId));
    const AccountsCompanion change{.currentBalance = moved.toDouble(), .synced = false};
    auto write = update.write(change);
    co_await write;
    co_return move;
}

} // namespace velmora
