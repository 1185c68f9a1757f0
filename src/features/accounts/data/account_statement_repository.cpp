/*
 * Turns one account's voucher lines into a statement with a running balance, either from the local
 * database or from the server's JSON. Locally, the account's nature is read first and sets the
 * sign, then the lines come in statement order and each one moves a fixed-scale sum that is copied
 * into its entry; summarize wraps such entries with totals. The server path fetches a body and
 * passes it to a strict parser, which takes the figures over instead of computing them.
 */
#include "features/accounts/data/account_statement_repository.h"

#include "core/api/endpoints.h"
#include "core/db/ledger_values.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QTime>

namespace velmora {

namespace {

// Finer than any currency's minor unit, so what is stored adds up exactly.
constexpr int kSumScale = 4;

// Amounts become Money before they are added, so binary rounding never builds up over a long
// statement: 0.1 and 0.2 enter the sum as 0.1000 and 0.2000 and give 0.3000.
Money exact(double value)
{
    // Most lines leave one side at 0, and reading a double's decimal form is the dear part.
    return value == 0.0 ? Money::zero(kSumScale) : Money::fromDouble(value, kSumScale);
}

// Columns by position: a statement may walk every line an account ever had.
enum Col { cDate, cNumber, cDescription, cType, cDebit, cCredit };

// Only the position picks the cell; the name is just passed to the conversion. Col must therefore
// keep the order of the SELECT list in buildStatement, or a value is read from the wrong column
// under the right name.
template <typename T> std::optional<T> at(const QueryRow &row, Col column, const char16_t *name)
{
    return convertSqlValue<T>(row.at(int(column)), QStringView(name));
}

QDateTime startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

// A missing row and a null nature both give false, so the statement falls back to debit minus
// credit. The emptiness test must come first, since front() needs a row.
QCoro::Task<bool> runsOnCredit(QueryExecutor on, QString accountId)
{
    auto select = on.customSelect(QStringLiteral("SELECT nature FROM accounts WHERE id = ? LIMIT 1"), {accountId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    co_return !rows.empty() && rows.front().readNullable<QString>(u"nature") == AccountNature::credit;
}

// Fixes the error type once, so the amounts read in parseServerStatement fail with the same
// exception as its other shape checks.
constexpr auto memberNumber = &statementNumber<AccountStatementFormatError>;

} // namespace

AccountStatementRepository::AccountStatementRepository(Sources sources)
    : StatementStore(QStringLiteral("AccountStatementRepository"), std::move(sources))
{
}

// Each balance depends on all the lines before it, so the query's order is part of the result. An
// account without matching lines yields an empty list.
QCoro::Task<std::vector<StatementEntry>> AccountStatementRepository::buildStatement(QueryExecutor on, QString accountId,
                                                                                    std::optional<QDate> firstDay,
                                                                                    std::optional<QDate> lastDay)
{
    auto nature = runsOnCredit(on, accountId);
    const bool credit = co_await nature;

    // NULLIF turns an empty text into NULL so that COALESCE moves on: a line with '' under a
    // voucher described as 'Rent' shows 'Rent'. "Reverses nothing" may be stored as NULL or as '',
    // hence the double test.
    QString sql = QStringLiteral(
        "SELECT v.voucher_date, v.voucher_number, COALESCE(NULLIF(i.description, ''), NULLIF(v.description, ''), ''), "
        "v.type, i.debit, i.credit "
        "FROM voucher_items i INNER JOIN vouchers v ON v.id = i.voucher_id "
        "WHERE i.account_id = ? AND v.status = ? AND (v.reverse_of_id IS NULL OR v.reverse_of_id = '')");
    SqlArgs args{accountId, VoucherStatus::approved};
    // Both the text and its arguments are passed, because each added ? needs its value in the same
    // place. This has to happen before ORDER BY is appended, while the WHERE clause is still open.
    narrowToDays(sql, args, firstDay, lastDay);
    // Vouchers can share a date, so the rowids settle the ties. Without them, two reads could
    // order the same lines differently and show different running balances.
    sql += QStringLiteral(" ORDER BY v.voucher_date, v.rowid, i.rowid");
    auto select = on.customSelect(sql, args);
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;

    std::vector<StatementEntry> entries;
    entries.reserve(rows.size());
    Money running = Money::zero(kSumScale);
    for (const QueryRow &row : rows) {
        StatementEntry e;
        e.date = at<QDateTime>(row, cDate, u"voucher_date").value_or(QDateTime());
        e.voucherNumber = at<QString>(row, cNumber, u"voucher_number").value_or(QString());
        e.description = at<QString>(row, cDescription, u"description").value_or(QString());
        e.debit = at<double>(row, cDebit, u"debit").value_or(0.0);
        e.credit = at<double>(row, cCredit, u"credit").value_or(0.0);
        const Money change = exact(e.debit) - exact(e.credit);
        // With a debit of 100 and then a credit of 30, a debit account shows 100 and 70, a credit
        // account −100 and −70.
        running += credit ? -change : change;
        // The double is a copy for the entry; the sum itself stays Money, so this conversion does
        // not affect the next line.
        e.balance = running.toDouble();
        e.voucherType = at<QString>(row, cType, u"type").value_or(QString());
        entries.push_back(std::move(e));
    }
    co_return entries;
}

QCoro::Task<std::vector<StatementEntry>> AccountStatementRepository::getStatementLocal(QString accountId,
                                                                                       std::optional<QDate> firstDay,
                                                                                       std::optional<QDate> lastDay) const
{
    // The store supplies the executor as the first argument, which is why buildStatement is static
    // and takes it as a parameter.
    return _store.read(&buildStatement, std::move(accountId), firstDay, lastDay);
}

AccountStatementResult AccountStatementRepository::summarize(std::vector<StatementEntry> entries)
{
    const StatementSums sums = statementSums(entries);
    AccountStatementResult result;
    result.openingBalance = 0.0;
    // Relies on the entries still being in statement order, as buildStatement returns them; back()
    // is reached only when there is one.
    result.closingBalance = entries.empty() ? 0.0 : entries.back().balance;
    result.totalDebit = sums.debit;
    result.totalCredit = sums.credit;
    // Moved last, because the sums and the closing balance are read from the entries first.
    result.entries = std::move(entries);
    return result;
}

AccountStatementResult AccountStatementRepository::parseServerStatement(const Json &body)
{
    const Json &data = statementData<AccountStatementFormatError>(body);
    // The account is only checked, not copied into the result, and it may be absent altogether, as
    // may each of its four fields.
    if (const Json *account = statementMember(data, "account")) {
        if (!account->is_object())
            throw AccountStatementFormatError("\"account\" is not an object");
        for (const char *key : {"name", "code", "type", "nature"}) {
            const Json *field = statementMember(*account, key);
            if (field && !field->is_string())
                throw AccountStatementFormatError(std::string("the account's \"") + key + "\" is not text");
        }
    }
    // A time, or a bare day from its local midnight.
    const auto dateOf = [](const QString &text) {
        const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        // The day form is tried only when the text is no date-time. A text that fits neither comes
        // back as an invalid QDateTime.
        const QDate day = when.isValid() ? QDate() : QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? startOf(day) : when;
    };
    AccountStatementResult result;
    result.entries = statementEntries<AccountStatementFormatError>(data, dateOf, [](const Json &item, StatementEntry &e) {
        e.description = statementText(item, "description");
        e.debit = memberNumber(item, "debit");
        e.credit = memberNumber(item, "credit");
    });
    // These four figures are not compared with the entries, so they need not equal the sums of the
    // lines.
    result.openingBalance = memberNumber(data, "opening_balance");
    result.closingBalance = memberNumber(data, "closing_balance");
    result.totalDebit = memberNumber(data, "total_debit");
    result.totalCredit = memberNumber(data, "total_credit");
    return result;
}

QCoro::Task<AccountStatementResult> AccountStatementRepository::getStatementFromApi(QString accountId,
                                                                                    std::optional<QDate> firstDay,
                                                                                    std::optional<QDate> lastDay) const
{
    auto fetching = fetchStatement(QStringLiteral("accounts"), accountId, &Endpoints::accountStatement, firstDay, lastDay);
    const Json body = co_await fetching;
    // Parsing runs inside the coroutine, so a format error reaches whoever awaits the task, just
    // as a failed fetch does.
    co_return parseServerStatement(body);
}

std::shared_ptr<AccountStatementRepository> makeAccountStatementRepository(Ref &ref)
{
    return std::make_shared<AccountStatementRepository>(statementSourcesOf(ref));
}

} // namespace velmora
