/*
 * Judges what a trial's child left behind: it reads the SQLite file in the trial's folder with
 * plain queries, sets the rows against the fake server's records and the child's own traces (its
 * log or its pull cursor), and returns each mismatch as a line of text. ReadOnlyFile turns a query
 * into rows of optional text, and the check functions gather these into maps first, because a rule
 * often ties several tables together. checkTrial then goes from the log to the stored orders, from
 * those to the server, and from the server back to the device, so that a sale missing on one side
 * shows up from the other. Mismatches are collected rather than thrown, and an empty list means
 * the checks passed.
 */
#include "trial_check.h"

#include "trial_child.h"

#include "core/db/sync_queue_status.h"
#include "support/fake_tenant.h"

#include <QFile>
#include <QSettings>

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace velmora::trials {

namespace {

// One row of a query, each column as text (NULL as an empty optional).
using Row = std::vector<std::optional<QString>>;

// Owns one SQLite connection for the length of a check. Call isOpen() before rows(), since a
// failed open leaves no handle to query. The error text is that of the last failure and is not
// cleared by a later success.
class ReadOnlyFile {
public:
    // `recovering`: the file of a killed run, whose write-ahead log only a writer may replay (as the
    // program does when it starts again); the checks themselves only read.
    explicit ReadOnlyFile(const QString &path, bool recovering = false)
    {
        // Neither flag set includes SQLITE_OPEN_CREATE, so a missing database is an error here and
        // not a new, empty file that would then be checked in its place.
        const int flags = recovering ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, flags, nullptr) != SQLITE_OK) {
            // SQLite normally hands back a handle even when the open fails. The message has to be
            // read from it before it is closed, and it has to be closed or it leaks.
            _error = QString::fromUtf8(sqlite3_errmsg(_db));
            sqlite3_close(_db);
            // The null handle is what isOpen() tests, and it keeps the destructor from closing the
            // same connection twice; sqlite3_close() on null does nothing.
            _db = nullptr;
        }
    }
    ~ReadOnlyFile() { sqlite3_close(_db); }
    bool isOpen() const { return _db != nullptr; }
    const QString &error() const { return _error; }

    // The rows, or none with the error kept.
    std::optional<std::vector<Row>> rows(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        // A failed prepare leaves stmt null, so this early return has nothing to finalize.
        if (sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            _error = QString::fromUtf8(sqlite3_errmsg(_db)) + QStringLiteral(" in ") + QString::fromUtf8(sql);
            return std::nullopt;
        }
        std::vector<Row> out;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Row row;
            // NULL stays apart from an empty string because some checks depend on the difference:
            // rejected_at and variant_id are judged by whether they hold a value at all. The type
            // is asked before the text is fetched, as fetching may convert the column.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL)
                    row.push_back(std::nullopt);
                else
                    row.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        // Stepping that ends in anything but SQLITE_DONE was cut short, for example by a locked or
        // damaged file. The rows read so far are dropped, since a partial table would look like
        // lost sales.
        if (rc != SQLITE_DONE) {
            _error = QString::fromUtf8(sqlite3_errmsg(_db)) + QStringLiteral(" in ") + QString::fromUtf8(sql);
            return std::nullopt;
        }
        return out;
    }

private:
    sqlite3 *_db = nullptr;
    QString _error;
};

// Makes NULL and the empty string the same. Where the two must differ, look at the optional
// itself.
QString storedText(const std::optional<QString> &v)
{
    return v.value_or(QString());
}

double storedNumber(const std::optional<QString> &v)
{
    return v ? v->toDouble() : 0.0;
}

// Amounts are sums of doubles and may drift in the last digits. 10.004 and 10.0 count as equal,
// 10.01 and 10.0 do not; a NaN on either side is never near.
bool near(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

// Gives a server value in the form the database columns are read in: a string without the quotes
// dump() would add, and the number 42 as "42". Null gives an empty string, which is also what a
// field absent from the record becomes where callers pass Json() as the default.
QString jsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return value.is_null() ? QString() : QString::fromStdString(value.dump());
}

// An order line as stored, cut down to what can be compared with a planned line.
struct Line {
    QString product;
    double quantity = 0.0;
    double price = 0.0;
    // True only if the row names kWarehouse; NULL or another warehouse gives false.
    bool fromWarehouse = false;
};

// One row of orders, with its lines added by a second query. Until that query has run, the lines
// are empty and refused() has nothing to judge.
struct StoredOrder {
    QString id;
    QString key;
    // Empty for NULL and for an empty string alike, so both count as having no server id.
    std::optional<QString> serverId;
    bool synced = false;
    // Whether rejected_at holds a value; the value itself is not looked at.
    bool rejected = false;
    double amount = 0.0;
    std::vector<Line> lines;
    // Worked out from the stored lines and not from the rejected mark, so that the mark can be
    // checked against it.
    bool refused() const
    {
        return carriesRefusedProduct(lines, [](const Line &l) { return l.product; });
    }
};

// One row of sync_queue or sync_archive. An archive row gets the made-up status "archived" and no
// retries, so both tables can share one list per order.
struct Entry {
    QString status;
    qint64 retries = 0;
    bool archived = false;
};

} // namespace

// Loads the tables and the server's records into maps, then compares them section by section. Only
// a database that cannot be opened ends it early; after any other mismatch it goes on, so one run
// reports as much as it can. serverOnlyAllowed is a ceiling: fewer sales on the server alone are
// fine.
CheckResult checkTrial(const QString &folder, const TrialPlan &plan, test::FakeTenant &tenant, int serverOnlyAllowed)
{
    CheckResult result;
    QStringList &bad = result.violations;
    CheckFigures &fig = result.figures;

    ReadOnlyFile file(folder + QLatin1Char('/') + QLatin1String(kDatabaseFile));
    if (!file.isOpen()) {
        bad << QStringLiteral("the database cannot be opened: ") + file.error();
        return result;
    }
    // A failed query is itself a violation and then counts as no rows. The checks go on, so one
    // broken table can bring further messages about the rows that seem to be absent.
    const auto query = [&](const char *sql) -> std::vector<Row> {
        auto rows = file.rows(sql);
        if (!rows) {
            bad << QStringLiteral("query failed: ") + file.error();
            return {};
        }
        return *rows;
    };

    // ---- the file ----
    const auto integrity = query("PRAGMA integrity_check");
    // A sound file answers with the single row "ok"; a damaged one gives a row per problem, of
    // which the first is reported. The size is tested first so that an empty answer is never
    // indexed.
    if (integrity.size() != 1 || storedText(integrity[0][0]) != QLatin1String("ok"))
        bad << QStringLiteral("integrity_check: ") + (integrity.empty() ? QStringLiteral("no answer") : storedText(integrity[0][0]));

    // ---- what is stored ----
    std::map<QString, StoredOrder> orders;
    for (const Row &r : query("SELECT id, idempotency_key, server_id, synced, rejected_at, order_amount FROM orders")) {
        StoredOrder o;
        o.id = storedText(r[0]);
        o.key = storedText(r[1]);
        o.serverId = r[2] && !r[2]->isEmpty() ? r[2] : std::nullopt;
        o.synced = storedText(r[3]) == QLatin1String("1");
        o.rejected = r[4].has_value();
        o.amount = storedNumber(r[5]);
        orders[o.id] = o;
    }
    // product → base quantity over every stored line; each took it from the one warehouse too, a
    // line that names none from the device's (here the shop's only) warehouse.
    std::map<QString, double> sold;
    for (const Row &r : query("SELECT order_id, product_id, quantity, price, warehouse_id FROM order_items")) {
        Line l{storedText(r[1]), storedNumber(r[2]), storedNumber(r[3]), storedText(r[4]) == kWarehouse};
        // Counted before the owner is looked up, so a line without its order still weighs in the
        // stock checks. Lines of 2 and 3 of one product make 5 here, and both stock tables must
        // later show those 5 as gone.
        sold[l.product] += l.quantity;
        const auto owner = orders.find(storedText(r[0]));
        if (owner == orders.end())
            bad << QStringLiteral("order line of %1 without its order").arg(storedText(r[0]));
        else
            owner->second.lines.push_back(l);
    }
    std::map<QString, std::vector<Entry>> entries; // order id → its queue and archive entries
    for (const Row &r : query("SELECT entity_type, entity_id, status, retry_count FROM sync_queue")) {
        // The trial's child is expected to queue orders only. Another type is reported and left
        // out, as its id would otherwise be taken for an order's.
        if (storedText(r[0]) != QLatin1String("order")) {
            bad << QStringLiteral("a queue entry of an unexpected type: ") + storedText(r[0]);
            continue;
        }
        entries[storedText(r[1])].push_back(Entry{storedText(r[2]), qint64(storedNumber(r[3])), false});
    }
    // Archive rows join the queue rows under the same order id, so an order found in both tables
    // has two entries and is reported as such below.
    for (const Row &r : query("SELECT entity_type, entity_id FROM sync_archive"))
        entries[storedText(r[1])].push_back(Entry{QStringLiteral("archived"), 0, true});
    std::map<QString, int> vouchersOf;
    std::map<QString, QString> voucherOrder;
    for (const Row &r : query("SELECT id, order_id FROM vouchers")) {
        voucherOrder[storedText(r[0])] = storedText(r[1]);
        ++vouchersOf[storedText(r[1])];
    }
    std::map<QString, std::pair<double, double>> voucherSums; // voucher → debit, credit
    std::map<QString, double> moved;                          // account → debit − credit
    for (const Row &r : query("SELECT voucher_id, account_id, debit, credit FROM voucher_items")) {
        // The same pass feeds two checks: the two sides of each voucher, which must match, and the
        // net movement of each account, which must explain its balance.
        auto &sums = voucherSums[storedText(r[0])];
        sums.first += storedNumber(r[2]);
        sums.second += storedNumber(r[3]);
        moved[storedText(r[1])] += storedNumber(r[2]) - storedNumber(r[3]);
    }

    // ---- the server ----
    std::map<QString, std::vector<Json>> serverByKey;
    std::map<QString, int> serverByLocalId;
    for (const Json &record : tenant.store(kOrdersStore).records()) {
        // Grouped by idempotency key to count the copies of a sale, and by local id as well: two
        // records of one sale under different keys would each look single by key, and only the
        // local id shows the pair.
        serverByKey[jsonText(record.value("idempotency_key", Json()))].push_back(record);
        ++serverByLocalId[jsonText(record.value("local_id", Json()))];
    }
    for (const auto &[localId, n] : serverByLocalId) {
        if (n > 1)
            bad << QStringLiteral("sale %1 is on the server %2 times").arg(localId).arg(n);
    }

    // ---- the log against the plan ----
    QFile logFile(folder + QLatin1Char('/') + QLatin1String(kCompletionLog));
    std::set<QString> logged;
    std::vector<bool> seen(plan.sales.size(), false);
    // A log that cannot be opened needs no message of its own: no sale is then marked seen, and
    // each planned one is reported as never completed.
    if (logFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : logFile.readAll().split('\n')) {
            if (raw.isEmpty())
                continue;
            // A line is a word, the sale's number in the plan, and details: the order id and
            // "accepted" or "queued" after "sale", the answer's code after "refused". value()
            // gives an empty string for an absent word, so a short line does not run out of
            // bounds.
            const QStringList f = QString::fromUtf8(raw).split(QLatin1Char(' '));
            const int n = f.value(1).toInt();
            // The range is tested before seen[] is read. A second line for the same number is also
            // out of the plan, since each planned sale may finish only once.
            if (n < 0 || n >= int(plan.sales.size()) || seen[size_t(n)]) {
                bad << QStringLiteral("log line out of the plan: ") + QString::fromUtf8(raw);
                continue;
            }
            seen[size_t(n)] = true;
            const PlannedSale &planned = plan.sales[size_t(n)];
            // A refusal at once is right only for a sale that was rung up online and carries a
            // refused product. An offline one gets no answer at the till; it must be queued and be
            // refused later by the push.
            if (f.value(0) == QLatin1String("refused")) {
                ++fig.refused;
                // A rate limit that outlasts the client's one repeat is an answer in the 400s too,
                // and the order service cancels the sale on it as on a refusal: the cashier is
                // told and rings it up again, and nothing is stored.
                if (f.value(2) == QLatin1String("429"))
                    ++fig.rateLimited;
                else if (!planned.refused() || planned.offline)
                    bad << QStringLiteral("sale %1 was refused at once (%2) but the server takes it").arg(n).arg(f.value(2));
                continue;
            }
            if (f.value(0) != QLatin1String("sale")) {
                bad << QStringLiteral("sale %1 failed: ").arg(n) + QString::fromUtf8(raw).section(QLatin1Char(' '), 2);
                continue;
            }
            ++fig.sales;
            // Only the exact word "accepted" counts as accepted; the rest goes to queued, so the
            // two figures always add up to the sales.
            ++(f.value(3) == QLatin1String("accepted") ? fig.accepted : fig.queued);
            const QString id = f.value(2);
            // Remembered before the lookup, so a completed sale that is not stored still counts as
            // logged when the server's own sales are examined at the end.
            logged.insert(id);
            const auto stored = orders.find(id);
            if (stored == orders.end()) {
                bad << QStringLiteral("sale %1 (%2) was completed but is not stored").arg(n).arg(id);
                continue;
            }
            const StoredOrder &o = stored->second;
            // Compares the number of lines and the total first, then looks for each planned line
            // among the stored ones. The position of a line does not matter, as the query that
            // read them sets no order.
            bool same = o.lines.size() == planned.lines.size() && near(o.amount, planned.total());
            for (const PlannedLine &p : planned.lines) {
                bool found = false;
                for (const Line &l : o.lines)
                    found = found || (l.product == p.productId && near(l.quantity, p.quantity) && near(l.price, p.price)
                                      && l.fromWarehouse == p.fromWarehouse);
                same = same && found;
            }
            if (!same)
                bad << QStringLiteral("sale %1 (%2) is not stored as it was rung up").arg(n).arg(id);
            // A queued sale keeps its entry after it was pushed, with the status "completed".
            // Having an entry therefore still tells how the sale was made, and it must agree with
            // the word in the log.
            const bool queued = entries.count(id) > 0;
            if (queued != (f.value(3) == QLatin1String("queued")))
                bad << QStringLiteral("sale %1 (%2) was %3 but has %4 queue entry")
                           .arg(n)
                           .arg(id, f.value(3), queued ? QStringLiteral("a") : QStringLiteral("no"));
        }
    }
    // A sale that was cut off by a kill must still be finished by a later run, so by now each
    // number of the plan needs its line, whatever the outcome.
    for (size_t n = 0; n < plan.sales.size(); ++n) {
        if (!seen[n])
            bad << QStringLiteral("sale %1 never completed").arg(n);
    }

    // ---- every stored sale ----
    std::set<QString> localKeys;
    // Goes by what is stored rather than by the log, so a sale committed just before a kill passes
    // the same tests as a logged one.
    for (const auto &[id, o] : orders) {
        localKeys.insert(o.key);
        if (!logged.count(id))
            ++fig.unlogged;
        // The amount must follow from the lines: 2 at 3.50 and 1 at 4.00 need an order amount of
        // 11.00. A commit that kept the order but lost a line shows up here.
        double total = 0.0;
        for (const Line &l : o.lines)
            total += l.quantity * l.price;
        if (o.lines.empty() || !near(total, o.amount))
            bad << QStringLiteral("order %1 is stored without its lines (%2 line(s), %3 of %4)")
                       .arg(id)
                       .arg(o.lines.size())
                       .arg(total)
                       .arg(o.amount);
        // The conditional yields a temporary vector, a copy or an empty one, and binding it to the
        // const reference keeps it alive to the end of this pass.
        const std::vector<Entry> &own = entries.count(id) ? entries.at(id) : std::vector<Entry>{};
        if (own.size() > 1)
            bad << QStringLiteral("order %1 has %2 queue entries").arg(id).arg(own.size());
        const bool queued = !own.empty();
        const int vouchers = vouchersOf.count(id) ? vouchersOf.at(id) : 0;
        // A queued sale is booked by the device and needs exactly one voucher; one accepted at
        // once must have none here. A second voucher would mean the sale was booked twice.
        if (vouchers != (queued ? 1 : 0))
            bad << QStringLiteral("order %1 (%2) has %3 voucher(s)")
                       .arg(id, queued ? QStringLiteral("queued") : QStringLiteral("accepted at once"))
                       .arg(vouchers);
        const auto onServer = serverByKey.find(o.key);
        const qsizetype copies = onServer == serverByKey.end() ? 0 : qsizetype(onServer->second.size());
        // Refused sales leave through their own branch, since the tests further down demand one
        // copy on the server and these must have none.
        if (o.refused()) {
            ++fig.parked;
            // A "failed" entry counts as parked only once its retries have reached
            // kSyncMaxRetries; with fewer it is not yet given up. An archived entry counts
            // whatever its retries. The test of queued comes first and guards front().
            const bool parked = queued && (own.front().archived
                                           || (own.front().status == QLatin1String("failed") && own.front().retries >= kSyncMaxRetries));
            if (!parked)
                bad << QStringLiteral("refused order %1 is not parked (%2)")
                           .arg(id, queued ? own.front().status : QStringLiteral("no entry"));
            if (!o.rejected)
                bad << QStringLiteral("refused order %1 is not marked rejected").arg(id);
            if (copies != 0)
                bad << QStringLiteral("refused order %1 is on the server").arg(id);
            continue;
        }
        // With no copy there is no record to compare, and with several no single one to trust, so
        // the remaining tests are skipped.
        if (copies != 1) {
            bad << QStringLiteral("order %1 reached the server %2 time(s)").arg(id).arg(copies);
            continue;
        }
        const Json &record = onServer->second.front();
        const QString serverId = jsonText(record["id"]);
        if (jsonText(record.value("local_id", Json())) != id)
            bad << QStringLiteral("order %1 is on the server as %2").arg(id, jsonText(record.value("local_id", Json())));
        // Only the first entry is looked at; a second one was already reported above.
        if (queued && own.front().status != QLatin1String("completed"))
            bad << QStringLiteral("order %1 reached the server but its entry is %2").arg(id, own.front().status);
        if (!o.synced)
            bad << QStringLiteral("order %1 reached the server but is not marked synced").arg(id);
        // A sale accepted at once may lack the id when the answer did not carry a readable one
        // (the pull matches it by its key); a pushed one may not, and none may carry another id.
        if (o.serverId ? *o.serverId != serverId : queued)
            bad << QStringLiteral("order %1 has server id %2, the server gave %3").arg(id, o.serverId.value_or(QStringLiteral("none")), serverId);
    }

    // ---- stock ----
    for (const Row &r : query("SELECT id, quantity FROM products")) {
        // Each product starts at kStartStock, and only stored sales may lower it. A sale whose
        // stock was taken twice, or not at all, differs here by its quantity.
        const double expected = kStartStock - (sold.count(storedText(r[0])) ? sold.at(storedText(r[0])) : 0.0);
        if (!near(storedNumber(r[1]), expected))
            bad << QStringLiteral("stock of %1 is %2, the stored sales leave %3").arg(storedText(r[0])).arg(storedNumber(r[1])).arg(expected);
    }
    std::map<QString, double> inStore;
    for (const Row &r : query("SELECT product_id, quantity, warehouse_id, variant_id FROM warehouse_stocks")) {
        // The trial's shop has one warehouse and sells no variants, so another warehouse or a
        // variant id marks a row that should not exist.
        if (storedText(r[2]) != kWarehouse || r[3].has_value()) {
            bad << QStringLiteral("an unexpected warehouse stock row of ") + storedText(r[0]);
            continue;
        }
        if (inStore.count(storedText(r[0])))
            bad << QStringLiteral("two warehouse stock rows of ") + storedText(r[0]);
        // Added rather than assigned, so that the quantities of duplicate rows also enter the
        // comparison below.
        inStore[storedText(r[0])] += storedNumber(r[1]);
    }
    // Walks the product numbers and not the rows found, so a sold product without a warehouse row
    // is compared as 0 and reported.
    for (int n = 1; n <= kProducts; ++n) {
        const QString p = productId(n);
        // The warehouse starts from nothing, unlike the product's own stock, and so goes below
        // zero: 5 sold must leave -5.
        const double expected = -(sold.count(p) ? sold.at(p) : 0.0);
        const double have = inStore.count(p) ? inStore.at(p) : 0.0;
        if (!near(have, expected))
            bad << QStringLiteral("warehouse stock of %1 is %2, the stored sales leave %3").arg(p).arg(have).arg(expected);
    }

    // ---- vouchers and balances ----
    for (const auto &[voucher, order] : voucherOrder) {
        if (!orders.count(order))
            bad << QStringLiteral("voucher %1 books a sale that is not stored (%2)").arg(voucher, order);
        // A voucher without lines sums to 0 against 0, which would balance. The test for a debit
        // above zero is what catches it.
        const auto sums = voucherSums.count(voucher) ? voucherSums.at(voucher) : std::pair<double, double>{0.0, 0.0};
        if (sums.first <= 0.0 || !near(sums.first, sums.second))
            bad << QStringLiteral("voucher %1 does not balance (%2 against %3)").arg(voucher).arg(sums.first).arg(sums.second);
    }
    for (const Row &r : query("SELECT id, nature, current_balance FROM accounts")) {
        const double debitSide = moved.count(storedText(r[0])) ? moved.at(storedText(r[0])) : 0.0;
        // Balances are kept on the account's natural side. A credit of 20 makes moved -20: an
        // account of nature "credit" must then hold 20, any other -20. This takes balances to
        // start at zero.
        const double expected = storedText(r[1]) == QLatin1String("credit") ? -debitSide : debitSide;
        if (!near(storedNumber(r[2]), expected))
            bad << QStringLiteral("account %1 holds %2, its voucher lines %3").arg(storedText(r[0])).arg(storedNumber(r[2])).arg(expected);
    }

    // ---- the queue ----
    for (const auto &[id, own] : entries) {
        if (!orders.count(id))
            bad << QStringLiteral("a queue entry of order %1, which is not stored").arg(id);
        // A "failed" entry is not reported here, since it is the right end for a refused sale; for
        // a sale the server takes, the test for "completed" above has reported it.
        for (const Entry &e : own) {
            if (e.status == QLatin1String("pending") || e.status == QLatin1String("in_progress"))
                bad << QStringLiteral("the entry of order %1 is left %2").arg(id, e.status);
        }
    }

    // ---- sales the server has alone ----
    for (const auto &[key, records] : serverByKey) {
        // Matched by idempotency key, the same link the stored sales were checked by, so what
        // remains are records no stored order accounts for.
        if (localKeys.count(key))
            continue;
        fig.serverOnly += int(records.size());
        for (const Json &record : records) {
            // Being alone on the server is excused only for a sale the child never logged as
            // complete. If the log names this local id, it is a violation even within the allowed
            // number.
            if (logged.count(jsonText(record.value("local_id", Json()))))
                bad << QStringLiteral("server order %1 belongs to a completed sale stored under another key")
                           .arg(jsonText(record["id"]));
        }
    }
    if (fig.serverOnly > serverOnlyAllowed)
        bad << QStringLiteral("%1 sale(s) on the server that the device does not have (at most %2 may be)")
                   .arg(fig.serverOnly)
                   .arg(serverOnlyAllowed);
    return result;
}

// Reads the saved cursor and the products table, then tests only the server records that the
// cursor claims to cover, or the lot when whole is set. A killed pull may leave later records out,
// but must not move the cursor past them.
QStringList checkPulledProducts(const QString &folder, test::FakeTenant &tenant, bool whole)
{
    QStringList violations;
    const QString cursorKey = QStringLiteral("sync_ts_products");
    // The preference file as the program writes it: flat keys, percent-encoded.
    QSettings preferences(folder + QStringLiteral("/appdata/preferences.ini"), QSettings::IniFormat);
    const QVariant stored = preferences.value(cursorKey);
    // An absent cursor is kept apart from an empty one: without any, a run that is not whole has
    // no covered records, and only the integrity and duplicate tests apply.
    const std::optional<QString> cursor = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;

    ReadOnlyFile file(folder + QLatin1Char('/') + QLatin1String(kDatabaseFile), /*recovering=*/true);
    if (!file.isOpen())
        return {QStringLiteral("the database cannot be opened: ") + file.error()};
    const auto integrity = file.rows("PRAGMA integrity_check");
    if (!integrity || integrity->size() != 1 || storedText(integrity->front().front()) != QLatin1String("ok"))
        violations << QStringLiteral("integrity_check is not ok");
    // Products without a server id are left out, as there is no server record to hold them
    // against.
    const auto local = file.rows("SELECT server_id, selling_price, name FROM products WHERE server_id IS NOT NULL");
    if (!local)
        return violations << file.error();
    std::map<QString, Row> byServerId;
    for (const Row &row : *local) {
        // emplace() keeps the first row of a server id, so after a duplicate is reported the
        // comparison goes on with that first row.
        if (!byServerId.emplace(storedText(row[0]), row).second)
            violations << QStringLiteral("server product %1 is stored twice").arg(storedText(row[0]));
    }
    int checked = 0;
    for (const Json &record : tenant.store(QStringLiteral("products")).records()) {
        // The server's numeric id is turned into decimal text, 17 into "17", to match the
        // server_id column as it is read.
        const QString id = QString::number(record.value("id", qint64(0)));
        const QString changed = QString::fromStdString(record.value("updated_at", std::string()));
        // The times are compared as text. This holds only while updated_at and the cursor share
        // one layout in which text order is time order.
        const bool covered = whole || (cursor && changed <= *cursor);
        if (!covered)
            continue;
        ++checked;
        const auto it = byServerId.find(id);
        if (it == byServerId.end()) {
            violations << QStringLiteral("server product %1 (changed %2) is not stored, the cursor is at %3")
                              .arg(id, changed, cursor.value_or(QStringLiteral("(none)")));
            continue;
        }
        const double price = record.value("selling_price", 0.0);
        const QString name = QString::fromStdString(record.value("name", std::string()));
        // The tolerance is far tighter than near(): a price is copied and not summed, so only the
        // rounding of its text form has to be absorbed.
        if (std::abs(storedNumber(it->second[1]) - price) > 1e-9 || storedText(it->second[2]) != name)
            violations << QStringLiteral("server product %1 is stored as %2 / %3, the server holds %4 / %5 (cursor %6)")
                              .arg(id, storedText(it->second[1]), storedText(it->second[2]), QString::number(price), name,
                                   cursor.value_or(QStringLiteral("(none)")));
    }
    if (whole && !cursor)
        violations << QStringLiteral("a whole pull left no cursor");
    return violations;
}

// Follows contacts and payments both ways, from device to server and back, then looks at the
// queue, the archive and the log. On an early return `stored` is left untouched, so read it only
// when the database could be queried.
QStringList checkDirectCreates(const QString &folder, test::FakeTenant &tenant, int *stored)
{
    QStringList violations;
    ReadOnlyFile file(folder + QLatin1Char('/') + QLatin1String(kDatabaseFile), /*recovering=*/true);
    if (!file.isOpen())
        return {QStringLiteral("the database cannot be opened: ") + file.error()};
    const auto integrity = file.rows("PRAGMA integrity_check");
    if (!integrity || integrity->size() != 1 || storedText(integrity->front().front()) != QLatin1String("ok"))
        violations << QStringLiteral("integrity_check is not ok");

    // What differs between the two sorts of record, so that one loop can check both. The queries
    // must return their columns in the same order, because the loop reads them by position.
    struct Kind {
        const char *label;
        const char *store;
        const char *rows; // id, server_id, synced, idempotency_key of the trial's rows
        const char *type;
    };
    const Kind kinds[] = {
        {"contact", "contacts", "SELECT id, server_id, synced, idempotency_key FROM contacts WHERE name LIKE 'Trial contact %'", "contact"},
        {"payment", "supplier_payments",
         "SELECT id, server_id, synced, idempotency_key FROM supplier_payments WHERE notes LIKE 'Trial payment %'", "supplier_payment"},
    };
    // Shared by both kinds, unlike the keys, because the log is checked once at the end and its
    // lines are not told apart by kind.
    std::set<QString> localIds;
    int count = 0;
    for (const Kind &kind : kinds) {
        const auto rows = file.rows(kind.rows);
        if (!rows)
            return violations << file.error();
        std::map<QString, std::vector<Json>> byKey;
        for (const Json &record : tenant.store(QString::fromLatin1(kind.store)).records())
            byKey[QString::fromStdString(record.value("idempotency_key", std::string()))].push_back(record);
        std::set<QString> keys;
        for (const Row &row : *rows) {
            ++count;
            const QString id = storedText(row[0]);
            const QString key = storedText(row[3]);
            localIds.insert(id);
            keys.insert(key);
            const auto found = byKey.find(key);
            const size_t copies = found == byKey.end() ? 0 : found->second.size();
            // Anything but one copy ends the checks of this row, which also keeps front() from
            // being called without a record.
            if (copies != 1) {
                violations << QStringLiteral("%1 %2 reached the server %3 time(s)").arg(QString::fromLatin1(kind.label), id).arg(copies);
                continue;
            }
            const QString serverId = QString::number(found->second.front().value("id", qint64(0)));
            // A NULL server id reads as an empty string, which never equals a number's text, so a
            // create that missed its answer is reported here.
            if (storedText(row[1]) != serverId)
                violations << QStringLiteral("%1 %2 holds server id %3, the server gave it %4")
                                  .arg(QString::fromLatin1(kind.label), id, storedText(row[1]), serverId);
            if (storedText(row[2]) != QLatin1String("1"))
                violations << QStringLiteral("%1 %2 is not marked synced").arg(QString::fromLatin1(kind.label), id);
        }
        // The way back: a record whose key belongs to none of the trial's rows is a violation. The
        // tenant's two stores must therefore hold nothing but what the trial itself created.
        for (const auto &[key, records] : byKey) {
            if (!keys.count(key))
                violations << QStringLiteral("the server holds %1 %2 of key %3, which the device does not")
                                  .arg(records.size())
                                  .arg(QString::fromLatin1(kind.label), key);
        }
    }
    // The columns are joined into one text in SQL, so that row[0] is already the message's ending,
    // such as "contact 7 pending" for an id of 7.
    const auto waiting = file.rows("SELECT entity_type || ' ' || entity_id || ' ' || status FROM sync_queue "
                                   "WHERE entity_type IN ('contact', 'supplier_payment') AND status <> 'completed'");
    const auto givenUp = file.rows("SELECT entity_type || ' ' || entity_id FROM sync_archive WHERE entity_type IN ('contact', 'supplier_payment')");
    if (!waiting || !givenUp)
        return violations << file.error();
    for (const Row &row : *waiting)
        violations << QStringLiteral("still in the queue: ") + storedText(row[0]);
    for (const Row &row : *givenUp)
        violations << QStringLiteral("given up: ") + storedText(row[0]);

    QFile log(folder + QLatin1Char('/') + QLatin1String(kCompletionLog));
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Only lines of exactly three words are taken as creates, with the local id as the
            // third; others, including the empty piece after the last line break, are passed over.
            if (words.size() == 3 && !localIds.count(words[2]))
                violations << QStringLiteral("logged but not stored: ") + QString::fromUtf8(line);
        }
    }
    // The count covers the rows of both kinds, those with violations too. The pointer may be null
    // if the caller does not want it.
    if (stored)
        *stored = count;
    return violations;
}

} // namespace velmora::trials
