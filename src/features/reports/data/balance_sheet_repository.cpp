#include "features/reports/data/balance_sheet_repository.h"

#include "core/db/ledger_values.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/ledger_report_sql.h"
#include "features/reports/data/trial_balance_repository.h"

namespace velmora {

QCoro::Task<BalanceSheetData> BalanceSheetRepository::getBalanceSheet(std::optional<QDateTime> asOf) const
{
    auto db = _sources.db("BalanceSheetRepository");
    const int scale = _sources.scale();
    std::optional<QDateTime> bound;
    if (asOf)
        bound = reportDayEnd(*asOf);
    SqlArgs args;
    const QString sums = LedgerReportSql::countedSumsPerAccount(scale, bound, args);
    const QString sql =
        QStringLiteral("SELECT a.code AS code, a.name AS name, a.name_ar AS name_ar, a.type AS type, "
                       "COALESCE(a.opening_balance, 0) AS opening, COALESCE(t.debit, 0) AS debit, "
                       "COALESCE(t.credit, 0) AS credit FROM accounts a LEFT JOIN ")
        + sums
        + QStringLiteral(" t ON t.account_id = a.id WHERE a.is_parent = 0 "
                         "AND a.type IN ('asset', 'liability', 'equity', 'revenue', 'expense') "
                         "AND (t.debit > 0 OR t.credit > 0 OR ABS(COALESCE(a.opening_balance, 0)) > 0.001) "
                         "ORDER BY a.type, a.code");
    auto query = db->customSelect(sql, std::move(args), {QStringLiteral("accounts"), QStringLiteral("voucher_items"),
                                                          QStringLiteral("vouchers")});
    const std::vector<QueryRow> rows = co_await query.get();

    BalanceSheetData data;
    data.totalAssets = data.totalLiabilities = data.totalEquity = data.netIncome = Money::zero(scale);
    Money revenue = Money::zero(scale);
    Money expenses = Money::zero(scale);
    for (const QueryRow &row : rows) {
        const QString type = row.read<QString>(u"type");
        const Money opening = Money::fromDouble(row.read<double>(u"opening"), scale);
        const Money debits = minorUnits(row.read<qint64>(u"debit"), scale);
        const Money credits = minorUnits(row.read<qint64>(u"credit"), scale);
        const Money debitSide = opening + debits - credits;
        const Money creditSide = opening + credits - debits;
        if (type == AccountType::revenue) {
            revenue += creditSide;
            continue;
        }
        if (type == AccountType::expense) {
            expenses += debitSide;
            continue;
        }
        BalanceSheetEntry e;
        e.accountCode = row.read<QString>(u"code");
        e.accountName = row.read<QString>(u"name");
        e.accountNameAr = row.readNullable<QString>(u"name_ar");
        if (type == AccountType::asset) {
            e.balance = debitSide;
            data.totalAssets += e.balance;
            data.assets.push_back(std::move(e));
        } else if (type == AccountType::liability) {
            e.balance = creditSide;
            data.totalLiabilities += e.balance;
            data.liabilities.push_back(std::move(e));
        } else {
            e.balance = creditSide;
            data.totalEquity += e.balance;
            data.equity.push_back(std::move(e));
        }
    }
    data.netIncome = revenue - expenses;
    data.totalEquity += data.netIncome;
    data.isBalanced = balancedExactly(data.totalAssets, data.totalLiabilities + data.totalEquity);
    co_return data;
}

} // namespace velmora
