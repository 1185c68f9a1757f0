#pragma once

// The journal lines the trial balance and the balance sheet count, summed per account: lines of
// approved vouchers that are not reversal mirrors (dated on or before the bound, when there is
// one), and lines whose voucher row is missing whatever the bound. Each amount is taken to minor
// units of the scale by the money type before it is summed.

#include "core/db/sql_value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora::LedgerReportSql {

// "(SELECT account_id, debit, credit FROM … GROUP BY account_id)" with its arguments appended.
inline QString countedSumsPerAccount(int scale, const std::optional<QDateTime> &bound, SqlArgs &args)
{
    args.push_back(qint64(scale));
    args.push_back(qint64(scale));
    QString sql = QStringLiteral("(SELECT vi.account_id AS account_id, "
                                 "SUM(money_minor(vi.debit, ?)) AS debit, "
                                 "SUM(money_minor(vi.credit, ?)) AS credit "
                                 "FROM voucher_items vi LEFT JOIN vouchers v ON v.id = vi.voucher_id "
                                 "WHERE v.id IS NULL OR (v.status = 'approved' AND v.reverse_of_id IS NULL");
    if (bound) {
        sql += QStringLiteral(" AND v.voucher_date <= ?");
        args.push_back(bound->toSecsSinceEpoch());
    }
    sql += QStringLiteral(") GROUP BY vi.account_id)");
    return sql;
}

} // namespace velmora::LedgerReportSql
