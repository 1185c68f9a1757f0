/*
 * Reads opening balances and summed debits and credits of non-parent accounts in one query.
 * LedgerReportSql writes the subquery with the sums, this function joins it to the accounts, and
 * each row becomes an AccountMovement at the caller's scale. The caller supplies the extra filter
 * and the sort order as SQL text.
 */
#include "features/reports/data/account_movements.h"

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/ledger_report_sql.h"
#include "features/reports/data/report_sources.h"

namespace velmora {

QCoro::Task<std::vector<AccountMovement>> readAccountMovements(std::shared_ptr<AppDatabase> db, int scale,
                                                               std::optional<QDateTime> to, QString condition, QString order)
{
    std::optional<QDateTime> bound;
    if (to)
        bound = reportDayEnd(*to);
    // The only values bound are those gathered here for the sums, so condition and order must not
    // contain placeholders.
    SqlArgs args;
    const QString sums = LedgerReportSql::countedSumsPerAccount(scale, bound, args);
    // The left join keeps accounts without counted lines. Their sums are null in the WHERE clause,
    // so they pass only on an opening balance beyond 0.001 either way: -5 stays, 0.0005 is
    // dropped.
    const QString sql = QStringLiteral("SELECT a.code AS code, a.name AS name, a.name_ar AS name_ar, a.nature AS nature, "
                                       "a.type AS type, COALESCE(a.opening_balance, 0) AS opening, COALESCE(t.debit, 0) AS debit, "
                                       "COALESCE(t.credit, 0) AS credit FROM accounts a LEFT JOIN ")
                      + sums + QStringLiteral(" t ON t.account_id = a.id WHERE a.is_parent = 0") + condition
                      + QStringLiteral(" AND (t.debit > 0 OR t.credit > 0 OR ABS(COALESCE(a.opening_balance, 0)) > 0.001) ORDER BY ")
                      + order;
    auto query = db->customSelect(sql, std::move(args), {QStringLiteral("accounts"), QStringLiteral("voucher_items"),
                                                          QStringLiteral("vouchers")});
    auto reading = query.get();
    const std::vector<QueryRow> rows = co_await reading;
    std::vector<AccountMovement> movements;
    movements.reserve(rows.size());
    for (const QueryRow &row : rows) {
        // The opening balance is read as a decimal and converted, while the sums are already whole
        // minor units.
        movements.push_back({.code = row.read<QString>(u"code"),
                             .name = row.read<QString>(u"name"),
                             .nameAr = row.readNullable<QString>(u"name_ar"),
                             .nature = row.read<QString>(u"nature"),
                             .type = row.read<QString>(u"type"),
                             .opening = Money::fromDouble(row.read<double>(u"opening"), scale),
                             .debits = minorUnits(row.read<qint64>(u"debit"), scale),
                             .credits = minorUnits(row.read<qint64>(u"credit"), scale)});
    }
    co_return movements;
}

} // namespace velmora
