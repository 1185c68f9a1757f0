/*
 * Builds a contact's statement with a running balance from the local vouchers, or reads the
 * server's answer into the same entry type. The local path joins vouchers to their lines, picks
 * the receivable or payable control account by the contact's supplier flag, and turns each voucher
 * into a signed change that is added up in date order. The balance summary is summed from that
 * same list, so it cannot drift from the statement. The server path keeps the figures as sent and
 * translates only the descriptions. Separate reads count the contact's unsent queue entries and
 * list its orders.
 */
#include "features/contacts/data/contact_statement_repository.h"

#include "core/db/sync_queue_status.h"
#include "core/api/endpoints.h"
#include "core/db/ledger_values.h"
#include "core/utils/money.h"
#include "features/contacts/data/statement_description_i18n.h"

#include <QHash>
#include <QSet>

#include <exception>

namespace velmora {

namespace {

// The places amounts are added up at: finer than any currency's minor unit, so what is stored adds
// up exactly, with room for the balances of currencies of large units.
constexpr int kSumScale = 4;

// These words leave in StatementEntry::effect and are also compared with the server's "effect"
// text. A changed spelling here would leave server entries with neither a debit nor a credit.
const QString kInvoice = QStringLiteral("invoice");
const QString kPayment = QStringLiteral("payment");
const QString kOther = QStringLiteral("other");

// Brings a stored double to the scale of the sums before any arithmetic, so 0.1 and 0.2 add up to
// 0.3 without the drift of binary fractions.
Money exact(double value)
{
    return Money::fromDouble(value, kSumScale);
}

struct Line {
    // Null when the line names no account; such a line never equals a control account that was
    // found.
    std::optional<QString> accountId;
    double debit = 0.0;
    double credit = 0.0;
    std::optional<QString> description;
};

// One voucher with the lines gathered from its joined rows. The total is used only when no line
// tells the voucher's effect.
struct VoucherLines {
    QString id;
    QString number;
    QString type;
    std::optional<QString> description;
    double totalAmount = 0.0;
    QDateTime date;
    std::vector<Line> lines;
};

// Columns by position: the statement reads every line of a contact's history at each call.
enum Col { cId, cNumber, cType, cDescription, cTotal, cDate, cLineId, cAccount, cDebit, cCredit, cLineDescription };

// The joined result has two columns called id and two called description, so the position finds
// the cell and the name is only handed on to the conversion. The order of Col must therefore
// follow the SELECT list exactly.
template <typename T> std::optional<T> at(const QueryRow &row, Col column, const char16_t *name)
{
    return convertSqlValue<T>(row.at(int(column)), QStringView(name));
}

// Only a bound's local calendar day counts, locally and at the server.
std::optional<QDate> localDay(const std::optional<QDateTime> &at)
{
    return at ? std::optional<QDate>(at->toLocalTime().date()) : std::nullopt;
}

// Folds the join's rows, one for each voucher line, into one record per voucher, keeping the order
// in which the query returns them.
QCoro::Task<std::vector<VoucherLines>> readVouchers(QueryExecutor on, QString contactId, std::optional<QDateTime> dateFrom,
                                                    std::optional<QDateTime> dateTo)
{
    // The LEFT JOIN keeps vouchers that have no lines; they come back as one row whose line
    // columns are null. A new column needs its place in Col as well.
    QString sql = QStringLiteral(
        "SELECT v.id, v.voucher_number, v.type, v.description, v.total_amount, v.voucher_date, "
        "i.id, i.account_id, i.debit, i.credit, i.description "
        "FROM vouchers v LEFT JOIN voucher_items i ON i.voucher_id = v.id "
        "WHERE v.contact_id = ? AND ");
    // The same vouchers as the supplier dues and balance, so the three never disagree.
    sql += partyLedgerVoucherCondition(QStringLiteral("v"));
    // The contact's id fills the first placeholder. The day bounds are added to the text and the
    // arguments together, and before ORDER BY, since they extend the WHERE clause.
    SqlArgs args{contactId};
    narrowToDays(sql, args, localDay(dateFrom), localDay(dateTo));
    // The running balance depends on this order. The voucher's rowid settles equal dates, and the
    // line's rowid fixes which line counts as a voucher's first.
    sql += QStringLiteral(" ORDER BY v.voucher_date, v.rowid, i.rowid");
    auto select = on.customSelect(sql, args);
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;

    std::vector<VoucherLines> vouchers;
    // Holds positions in the vector and not pointers, because push_back may move the elements.
    QHash<QString, size_t> byId;
    for (const QueryRow &row : rows) {
        const QString id = at<QString>(row, cId, u"id").value_or(QString());
        auto it = byId.constFind(id);
        if (it == byId.constEnd()) {
            VoucherLines v;
            v.id = id;
            v.number = at<QString>(row, cNumber, u"voucher_number").value_or(QString());
            v.type = at<QString>(row, cType, u"type").value_or(QString());
            v.description = at<QString>(row, cDescription, u"description");
            v.totalAmount = at<double>(row, cTotal, u"total_amount").value_or(0.0);
            v.date = at<QDateTime>(row, cDate, u"voucher_date").value_or(QDateTime());
            // The size before push_back is the position the new voucher is about to take: the
            // third voucher is stored under 2.
            it = byId.insert(id, vouchers.size());
            vouchers.push_back(std::move(v));
        }
        if (row.at(int(cLineId)).isNull())
            continue; // a voucher without lines
        vouchers[*it].lines.push_back({at<QString>(row, cAccount, u"account_id"), at<double>(row, cDebit, u"debit").value_or(0.0),
                                       at<double>(row, cCredit, u"credit").value_or(0.0),
                                       at<QString>(row, cLineDescription, u"description")});
    }
    co_return vouchers;
}

// A contact that is not found, or whose flag is null, is measured as a customer.
QCoro::Task<bool> isSupplier(QueryExecutor on, QString contactId)
{
    auto select = on.customSelect(QStringLiteral("SELECT is_supplier FROM contacts WHERE id = ? LIMIT 1"), {contactId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    co_return !rows.empty() && rows.front().readNullable<bool>(u"is_supplier").value_or(false);
}

// The account the role names as the account store finds it (the oldest active one), so a
// supplier's statement is measured on the account its dues are read from.
QCoro::Task<std::optional<QString>> controlAccount(QueryExecutor on, QString role)
{
    auto select = on.customSelect(
        QStringLiteral("SELECT id FROM accounts WHERE active = 1 AND default_for = ? ORDER BY created_at LIMIT 1"), {role});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    // Without a control account the statement is still built: buildStatement then goes by the line
    // descriptions and, for vouchers without lines, by the type code.
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().readNullable<QString>(u"id");
}

// The contact's vouchers booked for a sale; none when they cannot be read, as in a file without the
// link column.
QCoro::Task<QSet<QString>> saleVoucherIds(QueryExecutor on, QString contactId)
{
    QSet<QString> ids;
    try {
        auto select = on.customSelect(QStringLiteral("SELECT id FROM vouchers WHERE contact_id = ? AND order_id IS NOT NULL"), {contactId});
        auto read = select.get();
        const std::vector<QueryRow> rows = co_await read;
        for (const QueryRow &row : rows)
            ids.insert(row.read<QString>(u"id"));
    } catch (const std::exception &) {
        // A failure part way through could leave only some of the ids, so the set is emptied and
        // the vouchers' own type codes decide.
        ids.clear();
    }
    co_return ids;
}

// The amount is the size of the movement and the change is its signed effect on the balance. They
// differ for kind "other", which can show an amount while its change stays 0.
struct Classified {
    QString kind;
    Money amount = Money::zero(kSumScale);
    Money change = Money::zero(kSumScale);
};

// A voucher without lines says by its type code alone what it did to the balance.
QString kindOfType(const QString &code, bool supplier)
{
    // The comparison is case-sensitive, so the caller upper-cases a stored type first. A code of
    // the other side, such as a receipt for a supplier, ends as "other" and leaves the balance
    // alone.
    if (supplier) {
        if (code == VoucherType::purchasePayment || code == VoucherType::debitNote)
            return kInvoice;
        if (code == VoucherType::payment || code == VoucherType::creditNote)
            return kPayment;
    } else {
        if (code == VoucherType::posReceipt || code == VoucherType::debitNote)
            return kInvoice;
        if (code == VoucherType::receipt || code == VoucherType::creditNote)
            return kPayment;
    }
    return kOther;
}

// Treats an empty text like a missing one, so that the next choice of description gets its turn.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Binds the number reader to this statement's error type, so a wrong amount reaches callers as
// ContactStatementFormatError.
constexpr auto memberNumber = &statementNumber<ContactStatementFormatError>;

} // namespace

ContactStatementRepository::ContactStatementRepository(Sources sources)
    : StatementStore(QStringLiteral("ContactStatementRepository"), std::move(sources))
{
}

// Does all its reads on the executor it is given. The supplier flag must be known before the
// control account is looked up, because it decides both the role and the sign of every effect.
QCoro::Task<std::vector<StatementEntry>> ContactStatementRepository::buildStatement(QueryExecutor on, QString contactId,
                                                                                    std::optional<QDateTime> dateFrom,
                                                                                    std::optional<QDateTime> dateTo)
{
    auto reading = readVouchers(on, contactId, dateFrom, dateTo);
    const std::vector<VoucherLines> vouchers = co_await reading;
    auto supplierReading = isSupplier(on, contactId);
    const bool supplier = co_await supplierReading;
    auto controlReading = controlAccount(on, supplier ? AccountRole::accountsPayable : AccountRole::accountsReceivable);
    const std::optional<QString> control = co_await controlReading;
    auto salesReading = saleVoucherIds(on, contactId);
    const QSet<QString> sales = co_await salesReading;

    std::vector<StatementEntry> entries;
    entries.reserve(vouchers.size());
    // Starts at 0 with the first voucher read, so under a dateFrom the balance shows the movement
    // since that day and carries nothing forward from earlier vouchers.
    Money running = Money::zero(kSumScale);
    for (const VoucherLines &v : vouchers) {
        // Empty means that no line has told the effect yet, which is different from an effect of
        // 0. A voucher that debits and credits the control account by 50 has an effect of 0 and
        // must not fall through to the guesses below.
        std::optional<Money> effect;
        std::optional<QString> arApDescription;
        if (control) {
            Money debit = Money::zero(kSumScale);
            Money credit = Money::zero(kSumScale);
            bool any = false;
            for (const Line &line : v.lines) {
                if (line.accountId != control)
                    continue;
                any = true;
                debit += exact(line.debit);
                credit += exact(line.credit);
            }
            // A positive effect raises what is owed on the account. Debits of 100 and credits of
            // 30 give 70 for a customer and -70 for a supplier, whose account grows on the credit
            // side.
            if (any)
                effect = supplier ? credit - debit : debit - credit;
        }
        // Reached when there is no control account or no line on it. Only the first line described
        // as receivable or payable counts; later ones are ignored.
        if (!effect) {
            for (const Line &line : v.lines) {
                if (StatementDescriptionI18n::classify(line.description) != StatementDescriptionI18n::arAp)
                    continue;
                effect = supplier ? exact(line.credit) - exact(line.debit) : exact(line.debit) - exact(line.credit);
                // Kept to describe the entry in case the voucher has no description of its own.
                arApDescription = line.description;
                break;
            }
        }

        Classified c;
        if (effect) {
            // An effect of exactly 0 is filed as an invoice of 0, which leaves both columns and
            // the balance unchanged.
            c.kind = effect->isNegative() ? kPayment : kInvoice;
            c.amount = effect->abs();
            c.change = *effect;
        } else {
            // No line told the effect, so the voucher's total is shown. It moves the balance only
            // if the voucher has no lines and its type is recognised; with lines present the kind
            // is "other" and the change stays 0.
            c.amount = exact(v.totalAmount);
            if (v.lines.empty()) {
                // A voucher booked for a sale is read as a POS receipt whatever its stored type.
                // That makes it an invoice for a customer and "other" for a supplier.
                const QString code = sales.contains(v.id) ? VoucherType::posReceipt : v.type.toUpper();
                c.kind = kindOfType(code, supplier);
                if (c.kind == kInvoice)
                    c.change = c.amount;
                else if (c.kind == kPayment)
                    c.change = -c.amount;
            } else {
                c.kind = kOther;
            }
        }
        // Changes of 100, -30 and 0 give balances of 100, 70 and 70.
        running += c.change;

        // The voucher's own description comes first, then that of the line that stood in for the
        // control account; the label of the type is the last resort.
        const std::optional<QString> written = nonEmpty(v.description) ? nonEmpty(v.description) : nonEmpty(arApDescription);
        const QString description = written.value_or(StatementDescriptionI18n::voucherTypeLabel(v.type));
        StatementEntry e;
        e.date = v.date;
        e.voucherNumber = v.number;
        e.description = StatementDescriptionI18n::localize(description);
        // A line named by its type alone reads in English by the English name of the type.
        e.writtenDescription = written.value_or(StatementDescriptionI18n::voucherTypeLabel(v.type, false));
        // The columns follow the kind and not the side of the ledger: a supplier's invoice is also
        // a debit here, though it was booked as a credit. Debit minus credit thus equals the
        // change on every entry, which lets getBalance sum the columns.
        e.debit = c.kind == kInvoice ? c.amount.toDouble() : 0.0;
        e.credit = c.kind == kPayment ? c.amount.toDouble() : 0.0;
        // Converted only for output; the sum itself stays in Money, so the conversion does not
        // feed into the next balance.
        e.balance = running.toDouble();
        e.voucherType = v.type;
        e.voucherId = v.id;
        e.effect = c.kind;
        // Keeps the figure of an "other" voucher visible although both of its columns are 0.
        e.amount = c.amount.toDouble();
        entries.push_back(std::move(e));
    }
    co_return entries;
}

// Hands the static builder and its arguments to the store, which supplies the executor.
QCoro::Task<std::vector<StatementEntry>> ContactStatementRepository::getStatement(QString contactId,
                                                                                  std::optional<QDateTime> dateFrom,
                                                                                  std::optional<QDateTime> dateTo) const
{
    return _store.read(&buildStatement, std::move(contactId), std::move(dateFrom), std::move(dateTo));
}

// Reads the statement without bounds, so the whole history counts.
QCoro::Task<ContactBalanceSummary> ContactStatementRepository::getBalance(QString contactId) const
{
    auto reading = getStatement(contactId);
    const std::vector<StatementEntry> entries = co_await reading;
    const StatementSums sums = statementSums(entries);
    co_return ContactBalanceSummary{sums.difference, sums.debit, sums.credit};
}

// Entries pass through the shared reader, and the callback adds what is particular to a contact's
// statement. The balances and totals are taken from the answer and not recomputed from its
// entries.
ContactStatementResult ContactStatementRepository::parseServerStatement(const Json &body)
{
    const Json &data = statementData<ContactStatementFormatError>(body);
    ContactStatementResult result;
    // Accepts ISO text with or without milliseconds; text that cannot be read gives an invalid
    // QDateTime.
    const auto dateOf = [](const QString &text) { return QDateTime::fromString(text, Qt::ISODateWithMs); };
    result.entries = statementEntries<ContactStatementFormatError>(data, dateOf, [](const Json &item, StatementEntry &e) {
        const QString effect = statementText(item, "effect");
        const double amount = memberNumber(item, "effect_amount");
        e.writtenDescription = statementText(item, "description");
        e.description = StatementDescriptionI18n::localize(e.writtenDescription);
        // An effect other than the two known words leaves both columns at 0, while the amount and
        // the word itself are kept.
        e.debit = effect == kInvoice ? amount : 0.0;
        e.credit = effect == kPayment ? amount : 0.0;
        e.effect = effect;
        e.amount = amount;
    });
    result.closingBalance = memberNumber(data, "closing_balance");
    // The owed and paid totals are preferred, each on its own; the debit or credit total is read
    // only where its counterpart is not found.
    result.totalDebit = statementMember(data, "total_owed") ? memberNumber(data, "total_owed") : memberNumber(data, "total_debit");
    result.totalCredit = statementMember(data, "total_paid") ? memberNumber(data, "total_paid") : memberNumber(data, "total_credit");
    memberNumber(data, "opening_balance"); // not kept, but a text there is as wrong as anywhere else
    return result;
}

// Both bounds are cut to local calendar days, as in the local query, so the two statements are
// asked for the same period.
QCoro::Task<ContactStatementResult> ContactStatementRepository::getStatementFromApi(QString contactId,
                                                                                    std::optional<QDateTime> dateFrom,
                                                                                    std::optional<QDateTime> dateTo) const
{
    auto fetching = fetchStatement(QStringLiteral("contacts"), contactId, &Endpoints::contactStatement, localDay(dateFrom),
                                   localDay(dateTo));
    const Json body = co_await fetching;
    co_return parseServerStatement(body);
}

// The WITH clause names the contact's id once, so each branch can refer to it without another
// placeholder.
QCoro::Task<int> ContactStatementRepository::unsentEntriesOf(QString contactId) const
{
    auto db = _store.db();
    // The documents whose party the contact is; every name is fixed here.
    static const QString kSql = QStringLiteral(
        "WITH me(id) AS (SELECT ?) SELECT COUNT(*) AS n FROM sync_queue q WHERE (q.status IN ('pending', 'in_progress') "
        "OR (q.status = 'failed' AND q.retry_count < ?)) AND ("
        "(q.entity_type = 'contact' AND q.entity_id = (SELECT id FROM me)) "
        "OR (q.entity_type = 'voucher' AND q.entity_id IN (SELECT v.id FROM vouchers v, me WHERE v.contact_id = me.id)) "
        "OR (q.entity_type = 'order' AND q.entity_id IN (SELECT o.id FROM orders o, me WHERE o.customer_id = me.id)) "
        "OR (q.entity_type = 'sales_return' AND q.entity_id IN (SELECT r.id FROM sales_returns r, me WHERE r.contact_id = me.id)) "
        "OR (q.entity_type = 'purchase_return' AND q.entity_id IN (SELECT r.id FROM purchase_returns r, me WHERE r.contact_id = me.id)) "
        "OR (q.entity_type = 'purchase_invoice' AND q.entity_id IN (SELECT i.id FROM purchase_invoices i, me WHERE i.supplier_id = me.id)) "
        "OR (q.entity_type = 'supplier_payment' AND q.entity_id IN (SELECT p.id FROM supplier_payments p, me WHERE p.supplier_id = me.id)))");
    // The arguments follow the placeholders in the text: first the contact in the WITH clause,
    // then the retry limit.
    auto query = db->customSelect(kSql, {contactId, qint64(kSyncMaxRetries)}, TableSet{QStringLiteral("sync_queue")});
    auto read = query.getSingle();
    // COUNT without grouping returns one row even when nothing matches, so a single row can be
    // expected here.
    const QueryRow row = co_await read;
    co_return int(row.readNullable<qint64>(u"n").value_or(0));
}

QCoro::Task<std::vector<Order>> ContactStatementRepository::getOrdersForContact(QString contactId) const
{
    auto db = _store.db();
    const auto &o = tableOf<OrdersTable>();
    auto query = db->select(o);
    query.where(o.customerId.equals(contactId)).orderBy({o.createdAt.desc()});
    auto read = query.get();
    co_return co_await read;
}

std::shared_ptr<ContactStatementRepository> makeContactStatementRepository(Ref &ref)
{
    return std::make_shared<ContactStatementRepository>(statementSourcesOf(ref));
}

} // namespace velmora
