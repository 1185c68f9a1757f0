/*
 * Moves account balances by the debit and credit of voucher lines and reports the balance before
 * and after. The single-account functions read the account, compute in moved() and write back; the
 * versions for several lines first gather the accounts in a map, so that lines on the same account
 * build on one another. A line that moves nothing, or whose account is not found, yields no move.
 * No transaction is opened here, and balances are written as absolute values, so the caller's
 * transaction has to span the read and the write.
 */
#include "features/vouchers/data/voucher_balance.h"

#include "core/db/ledger_values.h"
#include "core/db/tables/accounts_table.h"
#include "features/currency/data/base_currency_scale.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace velmora {

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, double debit,
                                                                  double credit, BalanceDirection direction)
{
    // Tested before the scale is read, so an empty line costs no query. Only two zeros count as
    // empty: a debit of 50 with a credit of 50 goes through and reports a move with an unchanged
    // balance.
    if (debit == 0.0 && credit == 0.0)
        co_return std::nullopt;
    auto scaling = readBaseCurrencyScale(executor);
    const int scale = co_await scaling;
    // Here the amounts become Money at the base currency's scale, and the rest of the work avoids
    // floating-point sums.
    auto moving = moveAccountBalanceAt(executor, std::move(accountId), Money::fromDouble(debit, scale),
                                       Money::fromDouble(credit, scale), scale, direction);
    co_return co_await moving;
}

QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, Money debit,
                                                                  Money credit, BalanceDirection direction)
{
    // The amounts are already Money and are passed on as they are; moved() rounds them to the
    // scale.
    if (debit.isZero() && credit.isZero())
        co_return std::nullopt;
    auto scaling = readBaseCurrencyScale(executor);
    const int scale = co_await scaling;
    auto moving = moveAccountBalanceAt(executor, std::move(accountId), debit, credit, scale, direction);
    co_return co_await moving;
}

namespace {

// What a move needs of the account: a voucher moves several accounts in its transaction, and the
// whole row (a date among its columns) costs more to read than its update.
struct StoredBalance {
    QString code;
    bool debitNature = false;
    Money balance;
};

StoredBalance storedBalanceOf(const std::optional<QString> &code, const std::optional<QString> &nature,
                              std::optional<double> currentBalance, int scale)
{
    // Missing columns get defaults: an empty code and a balance of zero. A nature that is null or
    // anything other than debit makes the account count as credit-natured.
    return {code.value_or(QString()), nature == AccountNature::debit, Money::fromDouble(currentBalance.value_or(0.0), scale)};
}

StoredBalance storedBalanceOf(const QueryRow &row, int scale)
{
    // The query behind the row has to select these three columns by name.
    return storedBalanceOf(row.readNullable<QString>(u"code"), row.readNullable<QString>(u"nature"),
                           row.readNullable<double>(u"current_balance"), scale);
}

// In money at the base currency's scale, so a balance moved and moved back lands where it
// started, to the minor unit, and equals the sum of the lines that moved it.
AccountBalanceMove moved(const QString &accountId, StoredBalance &account, Money debit, Money credit, int scale,
                         BalanceDirection direction)
{
    // Both sides are rounded before they are subtracted, so the effect is itself an amount at the
    // base scale.
    const Money lineDebit = debit.rounded(scale);
    const Money lineCredit = credit.rounded(scale);
    // A debit raises a debit-natured account and lowers the others. Applying a debit of 30 to a
    // balance of 100 gives 130 for a debit nature and 70 for a credit nature; a direction other
    // than Apply turns the two around.
    const Money effect = account.debitNature ? lineDebit - lineCredit : lineCredit - lineDebit;
    const Money before = account.balance;
    // The account is taken by reference, so the new balance stays in the caller's map and is the
    // starting point for the next line on that account.
    account.balance = direction == BalanceDirection::Apply ? before + effect : before - effect;
    return AccountBalanceMove{accountId, account.code, before, account.balance};
}

QCoro::Task<void> writeBalance(QueryExecutor executor, QString accountId, Money balance)
{
    // The synced flag is cleared in the same statement, so a changed balance cannot be stored
    // while the row still counts as synced.
    auto update = executor.customUpdate(QStringLiteral("UPDATE accounts SET current_balance = ?, synced = 0 WHERE id = ?"),
                                        {balance.toDouble(), accountId}, TableSet{tableOf<AccountsTable>()});
    co_await update;
}

} // namespace

// The scale comes from the caller, so one who moves several accounts reads it only once.
QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalanceAt(QueryExecutor executor, QString accountId, Money debit,
                                                                    Money credit, int scale, BalanceDirection direction)
{
    if (debit.isZero() && credit.isZero())
        co_return std::nullopt;
    auto query = executor.customSelect(QStringLiteral("SELECT code, nature, current_balance FROM accounts WHERE id = ? LIMIT 1"),
                                       {accountId}, TableSet{tableOf<AccountsTable>()});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> account = co_await read;
    // An unknown account gives the same empty result as a line of zeros; the caller cannot tell
    // the two apart.
    if (!account)
        co_return std::nullopt;
    StoredBalance stored = storedBalanceOf(*account, scale);
    const AccountBalanceMove move = moved(accountId, stored, debit, credit, scale, direction);
    auto write = writeBalance(executor, accountId, move.newBalance);
    co_await write;
    co_return move;
}

// The columns become part of the SQL text as they stand, so they have to be a column list written
// in code; the ids are bound as arguments. Rows come back in the database's order and unknown ids
// are simply absent, so a caller has to match rows by id, not by position.
QCoro::Task<std::vector<QueryRow>> readAccountsByIds(QueryExecutor executor, QString columns, QStringList ids)
{
    std::vector<QueryRow> rows;
    constexpr qsizetype kIdsPerRead = 500;
    // Splits the ids so that no statement carries more than 500 marks: 1200 ids are read as 500,
    // 500 and 200. With no ids the loop does not run and no query is made.
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerRead) {
        QString marks;
        SqlArgs args;
        for (qsizetype i = first; i < std::min(ids.size(), first + kIdsPerRead); ++i) {
            // Three ids give "?, ?, ?", one mark for each argument added below.
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            args.emplace_back(ids[i]);
        }
        auto query = executor.customSelect(
            QString(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM accounts WHERE id IN (") + marks + QStringLiteral(")")),
            std::move(args), TableSet{tableOf<AccountsTable>()});
        auto read = query.get();
        std::vector<QueryRow> part = co_await read;
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    co_return rows;
}

namespace {

bool movesNothing(const AccountBalanceLine &line)
{
    return line.debit.isZero() && line.credit.isZero();
}

QCoro::Task<std::vector<std::optional<AccountBalanceMove>>> moveStoredBalancesAt(QueryExecutor executor,
                                                                                 std::vector<AccountBalanceLine> lines,
                                                                                 QHash<QString, StoredBalance> accounts,
                                                                                 int scale, BalanceDirection direction)
{
    // Sized up front with empty entries, so result i belongs to line i even when lines are
    // skipped.
    std::vector<std::optional<AccountBalanceMove>> moves(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const AccountBalanceLine &line = lines[i];
        if (movesNothing(line))
            continue;
        const auto found = accounts.find(line.accountId);
        if (found == accounts.end())
            continue;
        // The map entry is updated in place. Two lines on a debit-natured account at 100, a debit
        // of 30 and a credit of 10, report 100 to 130 and then 130 to 120. Both balances are
        // written in turn and the last one stands, so the lines must not be reordered or run side
        // by side.
        moves[i] = moved(line.accountId, *found, line.debit, line.credit, scale, direction);
        auto write = writeBalance(executor, line.accountId, moves[i]->newBalance);
        co_await write;
    }
    co_return moves;
}

} // namespace

QCoro::Task<std::vector<std::optional<AccountBalanceMove>>> moveAccountBalancesAt(QueryExecutor executor,
                                                                                  std::vector<AccountBalanceLine> lines,
                                                                                  int scale, BalanceDirection direction)
{
    QStringList wanted;
    for (const AccountBalanceLine &line : lines) {
        // Ids are gathered once each, and accounts named only by empty lines are not read.
        if (!movesNothing(line) && !wanted.contains(line.accountId))
            wanted.append(line.accountId);
    }
    QHash<QString, StoredBalance> accounts;
    // The id is selected as well, since it is the only link between a returned row and its lines.
    auto reading = readAccountsByIds(executor, QStringLiteral("id, code, nature, current_balance"), wanted);
    const std::vector<QueryRow> rows = co_await reading;
    // An account without a row does not enter the map, and its lines then end up without a move.
    for (const QueryRow &row : rows)
        accounts.insert(row.read<QString>(u"id"), storedBalanceOf(row, scale));
    auto moving = moveStoredBalancesAt(std::move(executor), std::move(lines), std::move(accounts), scale, direction);
    co_return co_await moving;
}

QCoro::Task<std::vector<std::optional<AccountBalanceMove>>> moveReadAccountBalancesAt(QueryExecutor executor,
                                                                                      std::vector<AccountBalanceLine> lines,
                                                                                      std::vector<AccountBalanceRead> read,
                                                                                      int scale, BalanceDirection direction)
{
    // For callers who have already read the balances. The lists need not run in parallel, as
    // accounts are matched by id, but the values must still be current: new balances are computed
    // from them without another look at the table.
    QHash<QString, StoredBalance> accounts;
    for (const AccountBalanceRead &account : read) {
        // An account named by two lines is read twice; its later lines start from where the
        // earlier ones left it, as with one read.
        if (!accounts.contains(account.accountId))
            accounts.insert(account.accountId, storedBalanceOf(account.code, account.nature, account.currentBalance, scale));
    }
    auto moving = moveStoredBalancesAt(std::move(executor), std::move(lines), std::move(accounts), scale, direction);
    co_return co_await moving;
}

} // namespace velmora
