/*
 * Splits what customers owe, or what is owed to suppliers, into age buckets per contact. The
 * report first resolves the control accounts, then lets one query sum their approved voucher lines
 * by contact and date range, and finally turns each row into an entry with positive amounts for
 * the side asked for. AgingReportData::of adds the column totals, also for the empty report
 * returned when no control account is found.
 */
#include "features/reports/data/aging_repository.h"

#include "core/db/ledger_values.h"
#include "core/db/sql_marks.h"

namespace velmora {

namespace {

constexpr qint64 kDay = 86'400;

// Expects SQL with one placeholder and an id column. The parameters are values because references
// could dangle once the coroutine suspends.
QCoro::Task<QStringList> accountIds(std::shared_ptr<AppDatabase> db, QString sql, QString value)
{
    auto query = db->customSelect(std::move(sql), {value});
    const std::vector<QueryRow> rows = co_await query.get();
    QStringList ids;
    for (const QueryRow &row : rows)
        ids << row.read<QString>(u"id");
    co_return ids;
}

} // namespace

// The entries are moved only after the loop has read them. The grand total adds up each entry's
// own total, not the bucket totals.
AgingReportData AgingReportData::of(AgingType type, std::vector<AgingEntry> entries)
{
    AgingReportData data;
    data.type = type;
    for (const AgingEntry &e : entries) {
        data.totalCurrent += e.current;
        data.total1To30 += e.days1To30;
        data.total31To60 += e.days31To60;
        data.total61To90 += e.days61To90;
        data.total90Plus += e.days90Plus;
        data.grandTotal += e.total;
    }
    data.entries = std::move(entries);
    return data;
}

// Accounts carrying the role win, and there may be several; the fixed code is tried only when
// there are none. If that finds nothing either, the list comes back empty.
QCoro::Task<QStringList> AgingRepository::_resolveControlAccountIds(AgingType type) const
{
    auto db = _sources.db("AgingRepository");
    const bool receivables = type == AgingType::receivables;
    auto byRole = accountIds(db, QStringLiteral("SELECT id FROM accounts WHERE default_for = ?"),
                             receivables ? AccountRole::accountsReceivable : AccountRole::accountsPayable);
    QStringList ids = co_await byRole;
    if (!ids.isEmpty())
        co_return ids;
    auto byCode = accountIds(db, QStringLiteral("SELECT id FROM accounts WHERE code = ?"),
                             receivables ? QStringLiteral("1121") : QStringLiteral("2111"));
    ids = co_await byCode;
    co_return ids;
}

QCoro::Task<AgingReportData> AgingRepository::getAgingReport(AgingType type) const
{
    auto db = _sources.db("AgingRepository");
    const int scale = _sources.scale();
    const qint64 factor = minorUnitFactor(scale);
    // Local midnight is the edge from which the buckets count back. A voucher dated today or later
    // is current, one from yesterday falls in 1 to 30, and one from midnight 45 days ago in 31 to
    // 60. The ranges meet without overlapping, so a dated line lands in exactly one.
    const qint64 today = QDateTime(_sources.now().date(), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    auto resolving = _resolveControlAccountIds(type);
    const QStringList accounts = co_await resolving;
    if (accounts.isEmpty())
        co_return AgingReportData::of(type, {});

    // Each line is taken to minor units before it is summed, so the buckets are exact sums.
    const QString sql =
        QStringLiteral("SELECT c.name AS name, "
                       "SUM(CASE WHEN l.d >= ? THEN l.amount ELSE 0 END) AS b0, "
                       "SUM(CASE WHEN l.d >= ? AND l.d < ? THEN l.amount ELSE 0 END) AS b30, "
                       "SUM(CASE WHEN l.d >= ? AND l.d < ? THEN l.amount ELSE 0 END) AS b60, "
                       "SUM(CASE WHEN l.d >= ? AND l.d < ? THEN l.amount ELSE 0 END) AS b90, "
                       "SUM(CASE WHEN l.d < ? THEN l.amount ELSE 0 END) AS b90plus, "
                       "SUM(l.amount) AS total "
                       "FROM (SELECT v.contact_id AS contact_id, v.voucher_date AS d, "
                       "money_minor(vi.debit, ?) - money_minor(vi.credit, ?) AS amount "
                       "FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id "
                       "WHERE v.status = 'approved' AND v.reverse_of_id IS NULL AND vi.account_id IN (")
        + sqlMarks(accounts.size())
        + QStringLiteral(")) l JOIN contacts c ON c.id = l.contact_id WHERE ")
        + (type == AgingType::receivables ? QStringLiteral("c.is_customer = 1") : QStringLiteral("c.is_supplier = 1"))
        + QStringLiteral(" GROUP BY c.id HAVING ABS(SUM(l.amount)) > ? ORDER BY ABS(SUM(l.amount)) DESC, c.name");
    // Values bind by position, so this order must follow the query text: eight date bounds, the
    // scale for debit and for credit, the account ids, then the HAVING limit.
    SqlArgs args{today, today - 30 * kDay, today, today - 60 * kDay, today - 30 * kDay, today - 90 * kDay, today - 60 * kDay,
                 today - 90 * kDay, qint64(scale), qint64(scale)};
    for (const QString &id : accounts)
        args.push_back(id);
    // 0.01 in minor units.
    args.push_back(double(factor) / 100.0);
    auto query = db->customSelect(sql, std::move(args), {QStringLiteral("contacts"), QStringLiteral("vouchers"),
                                                          QStringLiteral("voucher_items")});
    const std::vector<QueryRow> rows = co_await query.get();

    // A supplier's balance on the payables account is a credit.
    const qint64 sign = type == AgingType::receivables ? 1 : -1;
    const qint64 threshold = factor / 100; // 0.01; below two places, any amount
    std::vector<AgingEntry> entries;
    entries.reserve(rows.size());
    for (const QueryRow &row : rows) {
        // Amounts are debit minus credit, so a supplier owed 300.00 at two decimals arrives as
        // -30000 and becomes 30000 here.
        const qint64 total = sign * row.read<qint64>(u"total");
        // HAVING compares the absolute sum, so balances on the opposite side, such as a customer
        // in credit, still reach this loop and are dropped here.
        if (total <= threshold)
            continue;
        AgingEntry e;
        e.contactName = row.read<QString>(u"name");
        // Lines are aged by their own voucher date, so a bucket can be negative: 500 charged 45
        // days ago and 200 paid today give 500 in 31 to 60, -200 in current and a total of 300.
        e.current = minorUnits(sign * row.read<qint64>(u"b0"), scale);
        e.days1To30 = minorUnits(sign * row.read<qint64>(u"b30"), scale);
        e.days31To60 = minorUnits(sign * row.read<qint64>(u"b60"), scale);
        e.days61To90 = minorUnits(sign * row.read<qint64>(u"b90"), scale);
        e.days90Plus = minorUnits(sign * row.read<qint64>(u"b90plus"), scale);
        e.total = minorUnits(total, scale);
        entries.push_back(std::move(e));
    }
    co_return AgingReportData::of(type, std::move(entries));
}

} // namespace velmora
