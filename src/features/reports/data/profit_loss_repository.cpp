/*
 * Builds the profit and loss of a period with one grouped query over the journal and a single pass
 * over its rows. The SQL text and its argument list grow together, so a placeholder added to one
 * needs its value pushed to the other in the same order. The query gives one row per account with
 * debits and credits already in integer minor units; the loop turns each into an entry on its side
 * and adds it to that side's total, and the net comes last from the two totals.
 */
#include "features/reports/data/profit_loss_repository.h"

#include "core/db/ledger_values.h"
#include "features/reports/data/date_range_filter.h"

namespace velmora {

QCoro::Task<ProfitLossData> ProfitLossRepository::getProfitLoss(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    // The database and the scale are taken before the query is awaited; after the await the code
    // works on locals alone and no longer touches _sources.
    auto db = _sources.db("ProfitLossRepository");
    const int scale = _sources.scale();
    // Bound by position: the two scales belong to the two money_minor calls in the SELECT list, so
    // they come ahead of any date.
    SqlArgs args{qint64(scale), qint64(scale)};
    // Lines without their voucher count only when there is no bound; with one, the plain join
    // lets the date index pick the vouchers first.
    const bool bounded = from || to;
    QString sql = QStringLiteral("SELECT a.code AS code, a.name AS name, a.name_ar AS name_ar, a.type AS type, "
                                 "COALESCE(SUM(money_minor(vi.debit, ?)), 0) AS debit, "
                                 "COALESCE(SUM(money_minor(vi.credit, ?)), 0) AS credit "
                                 "FROM voucher_items vi JOIN accounts a ON a.id = vi.account_id ")
                  + (bounded ? QStringLiteral("JOIN vouchers v ON v.id = vi.voucher_id ")
                             : QStringLiteral("LEFT JOIN vouchers v ON v.id = vi.voucher_id "))
                  + QStringLiteral("WHERE a.is_parent = 0 AND a.type IN ('revenue', 'expense') AND ")
                  + (bounded ? QStringLiteral("v.status = 'approved' AND v.reverse_of_id IS NULL")
                             : QStringLiteral("(v.id IS NULL OR (v.status = 'approved' AND v.reverse_of_id IS NULL))"));
    // The picker gives local midnight, taken as it is; the end covers its whole day.
    if (from) {
        sql += QStringLiteral(" AND v.voucher_date >= ?");
        args.push_back(from->toSecsSinceEpoch());
    }
    if (to) {
        sql += QStringLiteral(" AND v.voucher_date <= ?");
        args.push_back(reportDayEnd(*to).toSecsSinceEpoch());
    }
    sql += QStringLiteral(" GROUP BY a.id HAVING debit > 0 OR credit > 0 "
                          "ORDER BY a.type, a.code");
    auto query = db->customSelect(sql, std::move(args), {QStringLiteral("accounts"), QStringLiteral("voucher_items"),
                                                          QStringLiteral("vouchers")});
    const std::vector<QueryRow> rows = co_await query.get();

    ProfitLossData data;
    data.totalRevenue = data.totalExpenses = Money::zero(scale);
    for (const QueryRow &row : rows) {
        const Money debits = minorUnits(row.read<qint64>(u"debit"), scale);
        const Money credits = minorUnits(row.read<qint64>(u"credit"), scale);
        ProfitLossEntry e;
        e.accountCode = row.read<QString>(u"code");
        e.accountName = row.read<QString>(u"name");
        e.accountNameAr = row.readNullable<QString>(u"name_ar");
        if (row.read<QString>(u"type") == AccountType::revenue) {
            // Revenue grows on the credit side: credits of 500.00 and debits of 20.00 give 480.00,
            // and an account debited more than credited gives a negative amount that lowers the
            // total.
            e.amount = credits - debits;
            data.totalRevenue += e.amount;
            data.revenues.push_back(std::move(e));
        } else {
            e.amount = debits - credits;
            data.totalExpenses += e.amount;
            data.expenses.push_back(std::move(e));
        }
    }
    data.netProfit = data.totalRevenue - data.totalExpenses;
    co_return data;
}

} // namespace velmora
