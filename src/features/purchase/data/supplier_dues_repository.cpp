/*
 * Reads what is owed to suppliers from voucher lines on the payables account: every supplier's
 * balance, one supplier's totals, or one supplier's lines. A balance is credit less debit, so
 * above 0 the shop owes and below 0 it has overpaid. getSupplierDues and getSupplierTransactions
 * look the account up first and give an empty list without one, while payablesBalance takes the
 * account and the executor from its caller. The statements share one voucher condition, so all of
 * them count the same vouchers.
 */
#include "features/purchase/data/supplier_dues_repository.h"

#include "core/db/database_error.h"
#include "core/db/ledger_values.h"
#include "core/platform/scope_reader.h"
#include "features/accounts/data/account_repository.h"

#include <algorithm>

namespace velmora {

namespace {

// Lines are summed in SQL as whole thousandths: every stored amount is exact at that scale (no
// base currency has more places), so the sums are exact and equal for the list and for one
// supplier, and the grouping costs little more than the bare aggregate.
constexpr int kScale = 3;

// The three read the same lines: every voucher the party ledger counts (a reversal and the voucher
// it reversed count for nothing), its lines on the payables account.
QString duesSql()
{
    // ROUND must come before CAST, which cuts off the fraction: 1.005 * 1000 is 1004.9999999999999
    // as a double and would become 1004. Lines are grouped by contact before the join, so a name
    // is looked up once for each supplier, and the LEFT JOIN keeps a supplier whose contact row is
    // absent.
    return QString(QStringLiteral("SELECT d.contact_id AS contact_id, c.name AS name, d.credit AS credit, d.debit AS debit FROM ("
                                  "SELECT v.contact_id AS contact_id, "
                                  "SUM(CAST(ROUND(vi.credit * 1000) AS INTEGER)) AS credit, "
                                  "SUM(CAST(ROUND(vi.debit * 1000) AS INTEGER)) AS debit "
                                  "FROM voucher_items vi INNER JOIN vouchers v ON v.id = vi.voucher_id WHERE ")
                   + partyLedgerVoucherCondition(QStringLiteral("v"))
                   + QStringLiteral(" AND v.contact_id IS NOT NULL AND vi.account_id = ? "
                                    "GROUP BY v.contact_id) d LEFT JOIN contacts c ON c.id = d.contact_id"));
}

QString balanceSql()
{
    // Without a GROUP BY this returns one row even when no line matches, with NULL sums. COALESCE
    // turns those into 0, so payablesBalance can read a single row of plain integers.
    return QString(QStringLiteral("SELECT COALESCE(SUM(CAST(ROUND(vi.credit * 1000) AS INTEGER)), 0) AS credit, "
                                  "COALESCE(SUM(CAST(ROUND(vi.debit * 1000) AS INTEGER)), 0) AS debit "
                                  "FROM voucher_items vi INNER JOIN vouchers v ON v.id = vi.voucher_id WHERE ")
                   + partyLedgerVoucherCondition(QStringLiteral("v")) + QStringLiteral(" AND v.contact_id = ? AND vi.account_id = ?"));
}

QString transactionsSql()
{
    // Amounts come back as stored, not as summed thousandths. The newest-first order matters to
    // withRunningBalances, which takes the last line as the oldest.
    return QString(QStringLiteral("SELECT v.id AS id, v.voucher_number AS voucher_number, v.type AS type, "
                                  "v.voucher_date AS voucher_date, vi.debit AS debit, vi.credit AS credit "
                                  "FROM voucher_items vi INNER JOIN vouchers v ON v.id = vi.voucher_id WHERE ")
                   + partyLedgerVoucherCondition(QStringLiteral("v"))
                   + QStringLiteral(" AND v.contact_id = ? AND vi.account_id = ? ORDER BY v.voucher_date DESC"));
}

} // namespace

SupplierDuesRepository::SupplierDuesRepository(Sources sources)
    : PurchaseStore(QStringLiteral("SupplierDuesRepository"), std::move(sources))
{}

QCoro::Task<std::optional<QString>> SupplierDuesRepository::_payablesAccountId() const
{
    // Two absences are kept apart: a missing account store throws, while a store with no default
    // payables account gives none and lets the caller decide.
    auto accounts = _sources.accounts ? _sources.accounts() : nullptr;
    if (!accounts)
        throw DatabaseException(QStringLiteral("SupplierDuesRepository: the account store is gone"));
    auto lookup = accounts->getDefaultAccount(AccountRole::accountsPayable);
    const std::optional<Account> payables = co_await lookup;
    co_return payables ? std::optional<QString>(payables->id) : std::nullopt;
}

QCoro::Task<SupplierLedgerTotals> SupplierDuesRepository::payablesBalance(QueryExecutor executor, QString accountId,
                                                                          QString contactId)
{
    // The values follow the order of the placeholders, contact first and then account. Both are
    // strings, so a swap would compile and match the wrong lines.
    auto query = executor.customSelect(balanceSql(), {contactId, accountId});
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    // The sums are whole thousandths, so a credit of 1250500 becomes 1250.500.
    co_return SupplierLedgerTotals{Money::fromMinor(row.read<qint64>(u"credit"), kScale),
                                   Money::fromMinor(row.read<qint64>(u"debit"), kScale)};
}

QCoro::Task<std::vector<SupplierDueSummary>> SupplierDuesRepository::getSupplierDues() const
{
    auto lookup = _payablesAccountId();
    const std::optional<QString> account = co_await lookup;
    // With no payables account there are no lines to owe on, so the list is empty and no error is
    // raised.
    if (!account)
        co_return {};
    // Fetched after the account lookup, not before it, since the database may be closed or
    // reopened while that waits.
    auto db = _store.db();
    auto query = db->customSelect(duesSql(), {*account});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<SupplierDueSummary> out;
    out.reserve(rows.size());
    for (const QueryRow &row : rows) {
        const Money credit = Money::fromMinor(row.read<qint64>(u"credit"), kScale);
        const Money debit = Money::fromMinor(row.read<qint64>(u"debit"), kScale);
        SupplierDueSummary summary;
        summary.contactId = row.read<QString>(u"contact_id");
        // The name is null when the contact has no row; the id stands in so that the supplier
        // still shows.
        summary.name = row.readNullable<QString>(u"name").value_or(summary.contactId);
        summary.totalCredit = credit.toDouble();
        summary.totalDebit = debit.toDouble();
        // Subtracted as Money and only then made a double: 0.3 less 0.1 is 200 thousandths, 0.2,
        // where doubles give 0.19999999999999998.
        summary.balance = (credit - debit).toDouble();
        out.push_back(std::move(summary));
    }
    // Highest balance first, so overpaid suppliers come last; a dues filter with no sort of its
    // own relies on this order. Equal balances stay as the query gave them, and suppliers at 0 are
    // not removed.
    std::stable_sort(out.begin(), out.end(),
                     [](const SupplierDueSummary &a, const SupplierDueSummary &b) { return a.balance > b.balance; });
    co_return out;
}

QCoro::Task<std::vector<SupplierTransaction>> SupplierDuesRepository::getSupplierTransactions(QString contactId) const
{
    auto lookup = _payablesAccountId();
    const std::optional<QString> account = co_await lookup;
    if (!account)
        co_return {};
    auto db = _store.db();
    auto query = db->customSelect(transactionsSql(), {contactId, *account});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<SupplierTransaction> out;
    out.reserve(rows.size());
    for (const QueryRow &row : rows) {
        // Filled by position, so the values must follow the order of the struct's fields; debit
        // and credit are both doubles, and a swap would compile.
        out.push_back({row.read<QString>(u"id"), row.read<QString>(u"voucher_number"), row.read<QString>(u"type"),
                       row.read<QDateTime>(u"voucher_date"), row.read<double>(u"debit"), row.read<double>(u"credit")});
    }
    co_return out;
}

std::shared_ptr<SupplierDuesRepository> makeSupplierDuesRepository(Ref &ref)
{
    // Only the account store is named, as purchaseSources adds the database by itself. The queue
    // stays empty because these methods only read.
    return std::make_shared<SupplierDuesRepository>(purchaseSources(ref, {PurchaseSource::accounts}));
}

} // namespace velmora
