#pragma once

// Every account's balance is its opening balance plus the lines of the vouchers booked on it, at
// the base currency's places, exactly. A voucher counts while it stands approved (or "posted", as
// the server may write it); a reversal and the voucher it reverses count neither, as they cancel.
// Whatever moves a balance (an approval, a reversal, a pull that replaces a placeholder voucher by
// the server's, a voucher the server deleted) keeps this so; accountsOffTheirLines lists the
// accounts where it does not hold.

#include "core/db/query_executor.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace velmora {

struct AccountLedgerGap {
    QString accountId;
    QString code;
    Money balance;  // as stored
    Money expected; // opening plus booked lines

    // "1106: balance 41992.20, opening plus lines 41998.00"
    QString text() const;
};

// The accounts whose stored balance is not their opening plus their booked lines, by code.
QCoro::Task<std::vector<AccountLedgerGap>> accountsOffTheirLines(QueryExecutor on);

} // namespace velmora
