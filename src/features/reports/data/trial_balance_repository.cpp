#include "features/reports/data/trial_balance_repository.h"

#include "core/db/ledger_values.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/ledger_report_sql.h"

namespace velmora {

bool balancedExactly(Money left, Money right)
{
    return left == right;
}

QCoro::Task<TrialBalanceData> TrialBalanceRepository::getTrialBalance(std::optional<QDateTime> to) const
{
    auto db = _sources.db("TrialBalanceRepository");
    const int scale = _sources.scale();
    std::optional<QDateTime> bound;
    if (to)
        bound = reportDayEnd(*to);
    SqlArgs args;
    const QString sums = LedgerReportSql::countedSumsPerAccount(scale, bound, args);
    const QString sql = QStringLiteral("SELECT a.code AS code, a.name AS name, a.name_ar AS name_ar, a.nature AS nature, "
                                       "COALESCE(a.opening_balance, 0) AS opening, COALESCE(t.debit, 0) AS debit, "
                                       "COALESCE(t.credit, 0) AS credit FROM accounts a LEFT JOIN ")
                      + sums
                      + QStringLiteral(" t ON t.account_id = a.id WHERE a.is_parent = 0 AND (t.debit > 0 OR t.credit > 0 "
                                       "OR ABS(COALESCE(a.opening_balance, 0)) > 0.001) ORDER BY a.code");
    auto query = db->customSelect(sql, std::move(args), {QStringLiteral("accounts"), QStringLiteral("voucher_items"),
                                                          QStringLiteral("vouchers")});
    const std::vector<QueryRow> rows = co_await query.get();

    TrialBalanceData data;
    data.totalDebit = Money::zero(scale);
    data.totalCredit = Money::zero(scale);
    data.entries.reserve(rows.size());
    for (const QueryRow &row : rows) {
        const Money opening = Money::fromDouble(row.read<double>(u"opening"), scale);
        const Money debits = minorUnits(row.read<qint64>(u"debit"), scale);
        const Money credits = minorUnits(row.read<qint64>(u"credit"), scale);
        TrialBalanceEntry e;
        e.accountCode = row.read<QString>(u"code");
        e.accountName = row.read<QString>(u"name");
        e.accountNameAr = row.readNullable<QString>(u"name_ar");
        e.debit = Money::zero(scale);
        e.credit = Money::zero(scale);
        if (row.read<QString>(u"nature") == AccountNature::debit) {
            const Money net = opening + debits - credits;
            (net.isNegative() ? e.credit : e.debit) = net.abs();
        } else {
            const Money net = opening + credits - debits;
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
