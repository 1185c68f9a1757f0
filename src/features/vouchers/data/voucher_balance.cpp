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
    auto moving = moveAccountBalanceAt(executor, std::move(accountId), Money::fromDouble(debit, scale),
                                       Money::fromDouble(credit, scale), scale, direction);
    co_return co_await moving;
}

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, Money debit,
                                                                  Money credit, BalanceDirection direction)
{
    if (debit.isZero() && credit.isZero())
        co_return std::nullopt;
    auto scaling = readBaseCurrencyScale(executor);
    const int scale = co_await scaling;
    auto moving = moveAccountBalanceAt(executor, std::move(accountId), debit, credit, scale, direction);
    co_return co_await moving;
}

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalanceAt(QueryExecutor executor, QString accountId, Money debit,
                                                                    Money credit, int scale, BalanceDirection direction)
{
    if (debit.isZero() && credit.isZero())
        co_return std::nullopt;
    const auto &accounts = tableOf<AccountsTable>();
    // Only what the move needs: a voucher moves several accounts in its transaction, and the whole
    // row (a date among its columns) costs more to read than its update.
    auto query = executor.customSelect(QStringLiteral("SELECT code, nature, current_balance FROM accounts WHERE id = ? LIMIT 1"),
                                       {accountId}, TableSet{accounts});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> account = co_await read;
    if (!account)
        co_return std::nullopt;
    const QString code = account->readNullable<QString>(u"code").value_or(QString());
    const bool debitNature = account->readNullable<QString>(u"nature") == AccountNature::debit;
    const double stored = account->readNullable<double>(u"current_balance").value_or(0.0);

    // In money at the base currency's scale, so a balance moved and moved back lands where it
    // started, to the minor unit, and equals the sum of the lines that moved it.
    const Money lineDebit = debit.rounded(scale);
    const Money lineCredit = credit.rounded(scale);
    const Money effect = debitNature ? lineDebit - lineCredit : lineCredit - lineDebit;
    const Money balance = Money::fromDouble(stored, scale);
    const Money moved = direction == BalanceDirection::Apply ? balance + effect : balance - effect;
    AccountBalanceMove move{accountId, code, balance, moved};
    auto update = executor.update(accounts);
    update.where(accounts.id.equals(accountId));
    const AccountsCompanion change{.currentBalance = moved.toDouble(), .synced = false};
    auto write = update.write(change);
    co_await write;
    co_return move;
}

} // namespace velmora
