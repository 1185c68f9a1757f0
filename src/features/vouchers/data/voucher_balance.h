#pragma once

// The one place where a voucher line moves its account's running balance: approving a voucher and
// booking a local one apply it; reversing a voucher and rolling back or replacing a local one take
// it back the same way, so the two always cancel out.

#include "core/db/query_executor.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

enum class BalanceDirection { Apply, Reverse };

struct AccountBalanceMove {
    QString accountId;
    QString code;
    Money previousBalance;
    Money newBalance;
};

// Moves the balance of the account `accountId` on `executor` (the transaction that writes the
// voucher) by the line's effect under the account's nature (accountBalanceEffect), or by its
// opposite for Reverse, and marks the account unsynced; nothing is queued for the account, since
// the server keeps its own balances. Balances are in the base currency: the stored balance and the
// line are taken to its scale, read from the currencies table on the same executor, and the sum is
// exact. A line with neither a debit nor a credit, or whose account is not stored, moves nothing:
// then none.
QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, Money debit,
                                                                  Money credit,
                                                                  BalanceDirection direction = BalanceDirection::Apply);
// The same with the base currency's scale given: a caller moving several lines in one
// transaction reads it once.
QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalanceAt(QueryExecutor executor, QString accountId, Money debit,
                                                                    Money credit, int scale,
                                                                    BalanceDirection direction = BalanceDirection::Apply);
// One line of a voucher whose balance is moved, for moving all of a voucher's lines at once.
// The accounts of `ids` read by `columns` (a select list naming `id`), every one in a read or a few:
// in parts of a few hundred, under any build's limit of bound values.
QCoro::Task<std::vector<QueryRow>> readAccountsByIds(QueryExecutor executor, QString columns, QStringList ids);

struct AccountBalanceLine {
    QString accountId;
    Money debit;
    Money credit;
};
// Every line's move, in the order given, as moveAccountBalanceAt makes them one after another (a
// line on an account an earlier line moved starts from the balance that line left), with the
// accounts read in one statement: a voucher's transaction moves several. Yields one entry per
// line, none for a line that moves nothing.
QCoro::Task<std::vector<std::optional<AccountBalanceMove>>> moveAccountBalancesAt(
    QueryExecutor executor, std::vector<AccountBalanceLine> lines, int scale,
    BalanceDirection direction = BalanceDirection::Apply);
// An account as the transaction that moves its balance has read it already (beside the lines that
// move it, say): the move then reads nothing of its own.
struct AccountBalanceRead {
    QString accountId;
    std::optional<QString> code;
    std::optional<QString> nature;
    std::optional<double> currentBalance;
};
// moveAccountBalancesAt over accounts read on the same transaction; a line whose account is not
// among them moves nothing, as one whose account is not stored.
QCoro::Task<std::vector<std::optional<AccountBalanceMove>>> moveReadAccountBalancesAt(
    QueryExecutor executor, std::vector<AccountBalanceLine> lines, std::vector<AccountBalanceRead> accounts, int scale,
    BalanceDirection direction = BalanceDirection::Apply);
// The same for a line as a voucher_items row stores it: its REAL columns read at the base scale.
QCoro::Task<std::optional<AccountBalanceMove>> moveAccountBalance(QueryExecutor executor, QString accountId, double debit,
                                                                  double credit,
                                                                  BalanceDirection direction = BalanceDirection::Apply);

} // namespace velmora
