// The tenant's reports: each report route answers with the figures the tenant works out of the
// records it holds, by the same rules the program's own reports follow, in the shape the program
// reads. A test can still script any report's answer, or its pages (TenantScript).
//
// Amounts are money at the base currency's places: every stored amount is taken there once and
// summed exactly; lines of goods are summed at a finer scale and rounded once. Dates are the
// server's own days: a date without a time is that day, a time is taken in the server's local
// time. "now" is the server's clock.

#include "support/fake_tenant_routes.h"

#include "core/utils/money.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace velmora::test {

namespace tenant_routes {

namespace {

// ---- reading the records ----

struct Reader {
    // A reference, so a Reader must not outlive its tenant. One is built for each computed answer,
    // which therefore sees the records as they are at that request.
    FakeTenant &t;
    int places;

    explicit Reader(FakeTenant &tenant) : t(tenant), places(moneyPlaces(tenant)) {}

    Money zero() const { return Money::zero(places); }
    // Rounds as it reads, so 0.126 enters the sums as 0.13 at two places and later additions are
    // exact.
    Money amount(const Json &object, const char *key) const { return Money::fromDouble(number(object, key), places); }
    // The first of two members that holds a number, as the device reads a line's price.
    Money amountOf(const Json &object, const char *key, const char *otherKey) const
    {
        // The first key wins when it holds a number. It is also read when the second is null, so a
        // line with neither is treated as one missing the first key.
        return member(object, key).is_number() || member(object, otherKey).is_null() ? amount(object, key) : amount(object, otherKey);
    }
    // The records of a store in their served form (lines worked out, names nested…).
    std::vector<Json> served(const QString &store) const
    {
        // Calls present for every record on each use, so callers fetch a store once and loop over
        // the result. Reports that need only raw fields read the store directly instead.
        std::vector<Json> out;
        for (const Json &record : t.store(store).records())
            out.push_back(t.present(store, record));
        return out;
    }
};

bool isTrue(const Json &value)
{
    // Only these forms count as true: the boolean, the number 1, and the texts "1" and "true".
    // Other numbers and spellings such as "True" or "yes" are false.
    return (value.is_boolean() && value.get<bool>()) || (value.is_number() && value.get<double>() == 1.0)
           || (value.is_string() && (value.get<std::string>() == "1" || value.get<std::string>() == "true"));
}

// A day as the server keeps it: "2026-01-10" is that day; a time is taken in the server's local
// time (the zone the device shares with it here).
std::optional<QDate> dayOf(const Json &value)
{
    // The qualified name is needed because the local variable hides the helper function text from
    // this point on.
    const QString text = tenant_routes::text(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Ten characters are taken as a bare date and never pass through a time zone, which could move
    // them to a neighbouring day.
    if (text.size() == 10) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? std::optional(day) : std::nullopt;
    }
    QString iso = text;
    // Records may separate day and time with a space; it becomes ISO's "T" before parsing.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    // The conversion can change the day: "2026-01-10T22:30:00Z" falls on 11 January where local
    // time is three hours ahead of UTC.
    return at.toLocalTime().date();
}

std::optional<QDate> queryDay(const RecordedRequest &r, const char *key)
{
    // A missing or unreadable parameter leaves that side of the range open; the request is not
    // refused for it.
    const QString value = r.query.queryItemValue(QString::fromLatin1(key));
    const QDate day = QDate::fromString(value, Qt::ISODate);
    return day.isValid() ? std::optional(day) : std::nullopt;
}

bool within(const std::optional<QDate> &day, const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    // A record without a date belongs only to an unbounded report: giving either limit leaves it
    // out. Both limits are inclusive.
    if (!day)
        return !from && !to;
    return (!from || *day >= *from) && (!to || *day <= *to);
}

QDate serverToday(FakeTenant &t)
{
    // Goes through dayOf so that "today" and the record dates follow the same local-time rule. The
    // machine's own date serves only when the server time cannot be read.
    return dayOf(Json(t.serverTime().toStdString())).value_or(QDate::currentDate());
}

// A name kept in both languages ({"en", "ar"}), as one text, or as the device sent it.
struct Names {
    QString en;
    QString ar;
};

Names namesOf(const Json &record, const char *key = "name")
{
    Names out;
    // A plain text name is taken as English. Whichever language is still empty is then looked up
    // under the suffixed member, such as "name_ar", so a text name with a separate Arabic member
    // fills both.
    const Json value = member(record, key);
    if (value.is_object()) {
        out.en = text(member(value, "en"));
        out.ar = text(member(value, "ar"));
    } else if (value.is_string()) {
        out.en = text(value);
    }
    const std::string base(key);
    if (out.en.isEmpty())
        out.en = text(member(record, (base + "_en").c_str()));
    if (out.ar.isEmpty())
        out.ar = text(member(record, (base + "_ar").c_str()));
    return out;
}

// A contact as the device names it: in Arabic when it has an Arabic name.
QString contactName(const Json &contact)
{
    const Names n = namesOf(contact);
    return !n.ar.isEmpty() ? n.ar : n.en;
}

// A product as the catalogue names it: its English title.
QString productName(const Json &product)
{
    const Names title = namesOf(product, "title");
    const Names name = namesOf(product);
    // English wins over Arabic in either member, so an English "name" is used before an Arabic
    // "title". The result is empty when all four are.
    for (const QString &candidate : {title.en, name.en, title.ar, name.ar}) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return {};
}

Json productCode(const Json &product)
{
    // May return null when the product has neither member; salesPerformance turns that into empty
    // text, while inventory passes it on.
    return !member(product, "product_code").is_null() ? member(product, "product_code") : member(product, "code");
}

bool isCustomer(const Json &contact)
{
    // Either sign is enough, so one contact can be both a customer and a supplier and appear in
    // both aging reports.
    return text(member(contact, "type")) == QLatin1String("customer") || isTrue(member(contact, "is_customer"));
}

bool isSupplier(const Json &contact)
{
    return text(member(contact, "type")) == QLatin1String("supplier") || isTrue(member(contact, "is_supplier"));
}

std::map<qint64, Json> byId(const std::vector<Json> &records)
{
    std::map<qint64, Json> out;
    // If two records share an id, the later one replaces the earlier.
    for (const Json &record : records)
        out[idOf(member(record, "id"))] = record;
    return out;
}

QString idText(const Json &value)
{
    // Null becomes empty text, which salesPerformance relies on as the mark for "no product" and
    // "no variant".
    return value.is_null() ? QString() : text(value);
}

// A document line's id: its own, else the document's and its place there ("1000-2").
std::string lineId(const Json &line, const QString &documentId, qsizetype position)
{
    // Callers raise the position before calling, so it is one-based: the second line of document
    // 1000 without an id of its own becomes "1000-2".
    if (!member(line, "id").is_null())
        return text(line["id"]).toStdString();
    const QString id = documentId + QLatin1Char('-') + QString::number(position);
    return id.toStdString();
}

// ---- the ledger ----

// A voucher the ledger reports count: approved and not the mirror of a reversal (a reversed
// voucher itself is cancelled), on or before the last day when one is given and from the first.
bool counts(const Json &voucher, const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    if (text(member(voucher, "status")) != QLatin1String("approved") || !member(voucher, "reverse_of_id").is_null())
        return false;
    // An approved voucher without a readable date counts only when neither limit is given.
    return within(dayOf(member(voucher, "voucher_date")), from, to);
}

// Debits and credits are kept apart and unsigned by account type, because each report decides
// which side is positive.
struct Movement {
    Json account;
    Money opening;
    Money debits;
    Money credits;
};

// Every account that is not a parent, with its opening balance and what the counted vouchers
// moved on it, by code (text order).
std::vector<Movement> movements(const Reader &in, const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    std::map<qint64, Movement> byAccount;
    for (const Json &account : in.t.store(QStringLiteral("accounts")).records()) {
        // Leaving parents out of the map also makes the voucher loop below skip lines booked on
        // them, just as it skips lines on unknown accounts.
        if (isTrue(member(account, "is_parent")))
            continue;
        // The opening is the one stored on the account, whatever the first day is. Movements
        // before that day are left out, not rolled into the opening.
        byAccount[idOf(account["id"])] = Movement{account, in.amount(account, "opening_balance"), in.zero(), in.zero()};
    }
    for (const Json &voucher : in.t.store(QStringLiteral("vouchers")).records()) {
        if (!counts(voucher, from, to))
            continue;
        for (const Json &line : member(voucher, "items").is_array() ? voucher["items"] : Json::array()) {
            const auto it = byAccount.find(idOf(member(line, "account_id")));
            if (it == byAccount.end())
                continue;
            it->second.debits += in.amount(line, "debit");
            it->second.credits += in.amount(line, "credit");
        }
    }
    std::vector<Movement> out;
    for (auto &[id, m] : byAccount)
        out.push_back(std::move(m));
    // Codes compare as text, so "1121" comes before "12". Equal codes keep the id order the map
    // gave them.
    std::stable_sort(out.begin(), out.end(), [](const Movement &a, const Movement &b) {
        return text(member(a.account, "code")) < text(member(b.account, "code"));
    });
    return out;
}

// An account as a report row names it: its code, and its name as the chart keeps it (both
// languages when it has them).
Json accountRow(const Json &account)
{
    // The name is passed through as stored, so an object with both languages stays an object. A
    // missing name becomes empty text rather than null.
    Json row{{"account_id", member(account, "id")}, {"account_code", text(member(account, "code")).toStdString()},
             {"account_name", member(account, "name").is_null() ? Json("") : account["name"]}};
    if (member(account, "name_ar").is_string())
        row["account_name_ar"] = account["name_ar"];
    return row;
}

bool listed(const Movement &m)
{
    // Debits and credits are tested separately, so an account with 50 in and 50 out is still
    // listed at zero. An untouched account needs an opening beyond 0.001 in either direction.
    return m.debits.isPositive() || m.credits.isPositive() || m.opening.abs() > Money::fromMinor(1, 3);
}

bool balanced(Money a, Money b)
{
    // Differences below 0.01 count as balanced; exactly 0.01 does not.
    return (a - b).abs() < Money::fromMinor(1, 2);
}

// Cumulative from each account's opening balance up to the last day: a trial balance's start
// leaves its figures as they are.
Json trialBalance(const Reader &in, const RecordedRequest &r)
{
    Json entries = Json::array();
    Money debit = in.zero();
    Money credit = in.zero();
    for (const Movement &m : movements(in, std::nullopt, queryDay(r, "to"))) {
        if (!listed(m))
            continue;
        // Only the text "debit" marks a debit account; a missing or different nature is read as
        // credit.
        const bool debitNature = text(member(m.account, "nature")) == QLatin1String("debit");
        const Money net = debitNature ? m.opening + m.debits - m.credits : m.opening + m.credits - m.debits;
        // A negative net moves to the opposite column as a positive amount. A debit account with
        // opening 100, no debits and credits of 150 nets −50, so it shows 50 under credit and 0
        // under debit.
        const bool onDebit = debitNature != net.isNegative();
        Json row = accountRow(m.account);
        row["debit_balance"] = onDebit ? net.abs().toDouble() : 0.0;
        row["credit_balance"] = onDebit ? 0.0 : net.abs().toDouble();
        (onDebit ? debit : credit) += net.abs();
        entries.push_back(std::move(row));
    }
    return Json{{"entries", entries},
                {"total_debit", debit.toDouble()},
                {"total_credit", credit.toDouble()},
                {"is_balanced", balanced(debit, credit)}};
}

// balanceSheet drops accounts of other types by this list, and its last branch relies on that to
// mean "expense". A type added here needs a branch of its own there.
const QStringList kStatementTypes{QStringLiteral("asset"), QStringLiteral("liability"), QStringLiteral("equity"), QStringLiteral("revenue"),
                                  QStringLiteral("expense")};

std::vector<Movement> byTypeThenCode(std::vector<Movement> list)
{
    // The sort must be stable: the list arrives ordered by code, and that order has to survive
    // within each type.
    std::stable_sort(list.begin(), list.end(), [](const Movement &a, const Movement &b) {
        return text(member(a.account, "type")) < text(member(b.account, "type"));
    });
    return list;
}

Json balanceSheet(const Reader &in, const RecordedRequest &r)
{
    Json assets = Json::array(), liabilities = Json::array(), equity = Json::array();
    Money totalAssets = in.zero(), totalLiabilities = in.zero(), totalEquity = in.zero(), revenue = in.zero(), expenses = in.zero();
    for (const Movement &m : byTypeThenCode(movements(in, std::nullopt, queryDay(r, "as_of")))) {
        const QString type = text(member(m.account, "type"));
        if (!kStatementTypes.contains(type) || !listed(m))
            continue;
        // Both signs are prepared so each section reads as positive in its normal state: assets
        // and expenses on the debit side, the rest on the credit side.
        const Money onDebit = m.opening + m.debits - m.credits;
        const Money onCredit = m.opening + m.credits - m.debits;
        Json row = accountRow(m.account);
        if (type == QLatin1String("asset")) {
            row["balance"] = onDebit.toDouble();
            totalAssets += onDebit;
            assets.push_back(std::move(row));
        } else if (type == QLatin1String("liability")) {
            row["balance"] = onCredit.toDouble();
            totalLiabilities += onCredit;
            liabilities.push_back(std::move(row));
        } else if (type == QLatin1String("equity")) {
            row["balance"] = onCredit.toDouble();
            totalEquity += onCredit;
            equity.push_back(std::move(row));
        } else if (type == QLatin1String("revenue")) {
            // Revenue and expense accounts get no row on this sheet; they only feed the net
            // profit.
            revenue += onCredit;
        } else {
            expenses += onDebit;
        }
    }
    const Money net = revenue - expenses;
    // The profit has to join equity for the two sides to meet. With capital of 1000, revenue of
    // 200 and expenses of 50, equity is 1150 against assets of 1150. It has no row, so the equity
    // rows add up to total_equity less net_profit.
    totalEquity += net;
    return Json{{"asset_accounts", assets},
                {"liability_accounts", liabilities},
                {"equity_accounts", equity},
                {"total_assets", totalAssets.toDouble()},
                {"total_liabilities", totalLiabilities.toDouble()},
                {"total_equity", totalEquity.toDouble()},
                {"net_profit", net.toDouble()},
                {"is_balanced", balanced(totalAssets, totalLiabilities + totalEquity)}};
}

// The revenue and expense accounts that moved between the two days.
Json profitLoss(const Reader &in, const RecordedRequest &r)
{
    Json revenues = Json::array(), expenses = Json::array();
    Money totalRevenue = in.zero(), totalExpenses = in.zero();
    for (const Movement &m : byTypeThenCode(movements(in, queryDay(r, "from"), queryDay(r, "to")))) {
        const QString type = text(member(m.account, "type"));
        // Tests movement only, not listed(), because an opening balance is no income or cost of
        // the period. An account whose debits and credits cancel still appears, with an amount of
        // 0.
        if ((type != QLatin1String("revenue") && type != QLatin1String("expense")) || !(m.debits.isPositive() || m.credits.isPositive()))
            continue;
        Json row = accountRow(m.account);
        if (type == QLatin1String("revenue")) {
            // Revenue counts credits less debits, and expenses the reverse, so a correcting entry
            // on the other side reduces the figure and can make it negative.
            row["amount"] = (m.credits - m.debits).toDouble();
            totalRevenue += m.credits - m.debits;
            revenues.push_back(std::move(row));
        } else {
            row["amount"] = (m.debits - m.credits).toDouble();
            totalExpenses += m.debits - m.credits;
            expenses.push_back(std::move(row));
        }
    }
    return Json{{"revenue_accounts", revenues},
                {"expense_accounts", expenses},
                {"total_revenue", totalRevenue.toDouble()},
                {"total_expenses", totalExpenses.toDouble()},
                {"net_profit", (totalRevenue - totalExpenses).toDouble()}};
}

// What each customer still owes (each supplier is still owed), by the age of the lines on the
// side's control accounts: the accounts that carry the side's role, else the one of its code.
Json aging(const Reader &in, bool receivables)
{
    const QString role = receivables ? QStringLiteral("accounts_receivable") : QStringLiteral("accounts_payable");
    const QString fallback = receivables ? QStringLiteral("1121") : QStringLiteral("2111");
    std::set<qint64> control;
    for (const Json &a : in.t.store(QStringLiteral("accounts")).records()) {
        if (text(member(a, "default_for")) == role)
            control.insert(idOf(a["id"]));
    }
    // The code is tried only when no account carries the role. One account with the role is enough
    // to ignore the code.
    if (control.empty()) {
        for (const Json &a : in.t.store(QStringLiteral("accounts")).records()) {
            if (text(member(a, "code")) == fallback)
                control.insert(idOf(a["id"]));
        }
    }
    const QDate today = serverToday(in.t);
    // The buckets run from not yet due to oldest: current, 1–30, 31–60, 61–90 and over 90 days.
    struct Row {
        Json contact;
        Money buckets[5];
        Money total;
    };
    std::map<qint64, Row> rows;
    const std::map<qint64, Json> contacts = byId(in.t.store(QStringLiteral("contacts")).records());
    for (const Json &voucher : in.t.store(QStringLiteral("vouchers")).records()) {
        const auto contact = contacts.find(idOf(member(voucher, "contact_id")));
        // No date range applies, so approved vouchers of any age count. Without a control account
        // every voucher is skipped and the report comes out empty.
        if (contact == contacts.end() || !counts(voucher, std::nullopt, std::nullopt) || control.empty())
            continue;
        if (!(receivables ? isCustomer(contact->second) : isSupplier(contact->second)))
            continue;
        const std::optional<QDate> day = dayOf(member(voucher, "voucher_date"));
        // Age is counted from the voucher's date to the server's today. A voucher without a date
        // gets age 0, and one dated ahead gets a negative age; both land in the current bucket.
        const qint64 age = day ? day->daysTo(today) : 0;
        // Upper limits are inclusive: 30 days is still the first overdue bucket, 31 the next, and
        // 91 the last.
        const int bucket = age <= 0 ? 0 : age <= 30 ? 1 : age <= 60 ? 2 : age <= 90 ? 3 : 4;
        for (const Json &line : member(voucher, "items").is_array() ? voucher["items"] : Json::array()) {
            if (!control.count(idOf(member(line, "account_id"))))
                continue;
            // The row is created only once a line on a control account turns up, so contacts
            // without such lines never reach the list. A new row's amounts are set to zero at the
            // report's places before anything is added.
            auto [it, added] = rows.try_emplace(contact->first);
            Row &row = it->second;
            if (added) {
                row.contact = contact->second;
                for (Money &b : row.buckets)
                    b = in.zero();
                row.total = in.zero();
            }
            // A payment is aged by its own voucher date, not matched to an invoice. An invoice of
            // 100 from 45 days ago and 40 paid today show 100 in 31–60, −40 in current and 60 in
            // total.
            const Money owed = receivables ? in.amount(line, "debit") - in.amount(line, "credit")
                                           : in.amount(line, "credit") - in.amount(line, "debit");
            row.buckets[bucket] += owed;
            row.total += owed;
        }
    }
    std::vector<Row> kept;
    for (auto &[id, row] : rows) {
        // Strictly more than 0.01 must remain, so settled and overpaid contacts drop out, as does
        // one owing exactly 0.01.
        if (row.total > Money::fromMinor(1, 2))
            kept.push_back(std::move(row));
    }
    // Largest debt first; equal totals keep contact id order.
    std::stable_sort(kept.begin(), kept.end(), [](const Row &a, const Row &b) { return a.total > b.total; });
    Json list = Json::array();
    for (const Row &row : kept) {
        // A name stored in both languages is sent whole, and only other forms are reduced to one
        // text.
        Json who{{"id", row.contact["id"]}, {"name", member(row.contact, "name").is_object() ? row.contact["name"]
                                                                                            : Json(contactName(row.contact).toStdString())}};
        list.push_back(Json{{receivables ? "customer" : "supplier", who},
                            {"current_amount", row.buckets[0].toDouble()},
                            {"days_1_30", row.buckets[1].toDouble()},
                            {"days_31_60", row.buckets[2].toDouble()},
                            {"days_61_90", row.buckets[3].toDouble()},
                            {"days_over_90", row.buckets[4].toDouble()},
                            {"total", row.total.toDouble()}});
    }
    return Json{{"data", list}};
}

// ---- sales and purchases ----

// When an order was made: its own date when it has one, else when the server took it.
std::optional<QDate> orderDay(const Json &order)
{
    const Json date = member(order, "order_date");
    // A null order_date falls back to created_at, but one that is present and unreadable does not:
    // the order is then undated.
    return dayOf(date.is_null() ? member(order, "created_at") : date);
}

// The lines of a served order.
const Json &orderLines(const Json &order)
{
    // The function returns a reference, so the empty list must be static to outlive the call. For
    // the same reason the order passed in must stay alive while its lines are being read.
    static const Json none = Json::array();
    const Json &details = order.is_object() && order.contains("order_details") ? order["order_details"] : none;
    return details.is_array() ? details : none;
}

int sumScale(int places)
{
    // Four extra digits keep fractions of a quantity from being rounded line by line: two places
    // ask for six, within Money's limit.
    return std::min(Money::kMaxScale, places + 4);
}

// A line's price × quantity less its discount, exactly (at the sum scale).
Money lineRevenue(const Reader &in, const Json &line, bool refundSigned)
{
    const int fine = sumScale(in.places);
    const double quantity = number(line, "quantity");
    // base_price is preferred when it is a number, then price; either is rounded to the report's
    // places before it is multiplied.
    const Money price = Money::fromDouble(number(line, member(line, "base_price").is_number() ? "base_price" : "price"), in.places);
    Money discount = Money::fromDouble(number(line, member(line, "total_discount").is_number() ? "total_discount" : "base_discount"), in.places);
    // The discount follows the sign of the quantity. For −2 at 10 with a discount of 3, the line
    // gives −20 + 3 = −17, the reverse of the original sale's 17.
    if (refundSigned && quantity < 0)
        discount = -discount;
    return price.rounded(fine).times(quantity, fine) - discount;
}

// The days with orders that are not cancelled or refunds: the orders, their amounts, less the day's
// approved sales returns, newest day first.
Json dailySales(const Reader &in, const RecordedRequest &r)
{
    const std::optional<QDate> from = queryDay(r, "from");
    const std::optional<QDate> to = queryDay(r, "to");
    struct Day {
        qint64 orders = 0;
        Money sales;
    };
    std::map<QDate, Day> days;
    for (const Json &order : in.served(QStringLiteral("orders"))) {
        const std::optional<QDate> day = orderDay(order);
        // Unlike the goods reports, an order without a readable day is always skipped here, since
        // it has no day to be summed under.
        if (!day || text(member(order, "order_status")) == QLatin1String("cancelled") || !within(day, from, to))
            continue;
        // try_emplace leaves an existing day alone and starts a new one with a zero at the
        // report's places.
        Day &d = days.try_emplace(*day, Day{0, in.zero()}).first->second;
        ++d.orders;
        d.sales += in.amountOf(order, "order_total", "order_amount");
    }
    // A refund is a sale of its own, of the day it was made, with its amount taken off.
    for (const Json &refund : in.served(QStringLiteral("refunds"))) {
        const std::optional<QDate> day = dayOf(member(refund, "created_at"));
        if (!day || !within(day, from, to))
            continue;
        Day &d = days.try_emplace(*day, Day{0, in.zero()}).first->second;
        // A refund raises the count while lowering the revenue: three orders and one refund on a
        // day give a voucher_count of 4.
        ++d.orders;
        d.sales -= in.amount(refund, "amount");
    }
    for (const Json &back : in.served(QStringLiteral("sales_returns"))) {
        const std::optional<QDate> day = dayOf(member(back, "return_date").is_null() ? member(back, "created_at") : back["return_date"]);
        if (!day || text(member(back, "status")) != QLatin1String("approved"))
            continue;
        // Has to run after both loops above, because a return only lowers a day that already has
        // an order or a refund. That lookup also applies the range, as the map holds no day
        // outside it. The count does not change.
        const auto it = days.find(*day);
        if (it != days.end())
            it->second.sales -= in.amountOf(back, "total_amount", "total");
    }
    Json daily = Json::array();
    Money sales = in.zero();
    qint64 orders = 0;
    // The map is sorted by date, so walking it backwards puts the newest day first.
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        daily.push_back(Json{{"sale_date", it->first.toString(Qt::ISODate).toStdString()},
                             {"net_revenue", it->second.sales.toDouble()},
                             {"voucher_count", it->second.orders}});
        sales += it->second.sales;
        orders += it->second.orders;
    }
    return Json{{"daily", daily}, {"totals", Json{{"net_revenue", sales.toDouble()}, {"voucher_count", orders}}}};
}

// The products (and variants) the completed orders of the range sold, by revenue.
ScriptedResponse salesPerformance(const Reader &in, const RecordedRequest &r)
{
    const std::optional<QDate> from = queryDay(r, "from");
    const std::optional<QDate> to = queryDay(r, "to");
    const std::map<qint64, Json> products = byId(in.t.store(QStringLiteral("products")).records());
    const std::map<qint64, Json> variants = byId(in.t.store(QStringLiteral("product_variants")).records());
    // The orders are a set, so an order with two lines of the same product counts as one
    // transaction for it.
    struct Item {
        QString product;
        QString variant;
        double quantity = 0;
        Money revenue;
        std::set<qint64> orders;
    };
    std::vector<Item> items;
    // Maps a product and variant to its place in the list. The list keeps the order of first sale,
    // which later settles ties in revenue.
    std::map<std::pair<QString, QString>, size_t> index;
    const int fine = sumScale(in.places);
    for (const Json &order : in.served(QStringLiteral("orders"))) {
        if (text(member(order, "order_status")) != QLatin1String("completed") || !within(orderDay(order), from, to))
            continue;
        for (const Json &line : orderLines(order)) {
            const QString product = idText(member(line, "product_id"));
            if (product.isEmpty())
                continue;
            const QString variant = idText(member(line, "variant_id"));
            auto [it, added] = index.try_emplace({product, variant}, items.size());
            if (added)
                items.push_back(Item{product, variant, 0, Money::zero(fine), {}});
            // The reference is taken after the push above, since growing the vector may move its
            // items and leave an earlier reference dangling.
            Item &item = items[it->second];
            item.quantity += number(line, "quantity");
            item.revenue += lineRevenue(in, line, false);
            item.orders.insert(idOf(member(order, "id")));
        }
    }
    Money total = Money::zero(fine);
    qint64 units = 0, transactions = 0;
    Json rows = Json::array();
    std::vector<std::pair<Money, Json>> ranked;
    for (const Item &item : items) {
        // A product no longer in the store keeps its row, with its id shown as the name and an
        // empty code.
        const auto product = products.find(item.product.toLongLong());
        const auto variant = item.variant.isEmpty() ? variants.end() : variants.find(item.variant.toLongLong());
        QString name = product != products.end() ? productName(product->second) : item.product;
        Json code = product != products.end() ? productCode(product->second) : Json("");
        if (variant != variants.end()) {
            // The variant's name is appended to the product's, and its code, when it has one,
            // replaces the product's.
            name += QStringLiteral(" - ") + text(member(variant->second, "name"));
            if (!productCode(variant->second).is_null())
                code = productCode(variant->second);
        }
        const Money revenue = item.revenue.rounded(in.places);
        // The fraction is cut off per item, and the grand quantity adds the cut figures: two items
        // of 1.5 give 1 + 1 = 2, not 3.
        const qint64 quantity = qint64(std::trunc(item.quantity));
        // Adds the unrounded revenue, so the grand total is rounded once and may differ from the
        // sum of the rows. Three items of 0.004 show 0.00 each but total 0.01.
        total += item.revenue;
        units += quantity;
        // An order that sold two different products is counted once for each, so this total can
        // exceed the number of orders.
        transactions += qint64(item.orders.size());
        ranked.push_back({revenue, Json{{"name", name.toStdString()}, {"code", code.is_null() ? Json("") : code}, {"total_qty", quantity},
                                        {"transaction_count", item.orders.size()}, {"total_revenue", revenue.toDouble()}}});
    }
    // Only "asc" reverses the ranking; a missing or different value puts the highest revenue
    // first.
    const bool ascending = r.query.queryItemValue(QStringLiteral("sort")) == QLatin1String("asc");
    std::stable_sort(ranked.begin(), ranked.end(), [ascending](const auto &a, const auto &b) { return ascending ? a.first < b.first : a.first > b.first; });
    for (auto &[revenue, row] : ranked)
        rows.push_back(std::move(row));
    return ScriptedResponse::json(200, Json{{"data", rows},
                                            {"summary", Json{{"grand_total_revenue", total.rounded(in.places).toDouble()},
                                                             {"grand_total_qty", units},
                                                             {"grand_transaction_count", transactions}}}});
}

// Every line of the orders of the range that are not cancelled, order by order.
ScriptedResponse soldGoods(const Reader &in, const RecordedRequest &r)
{
    const std::optional<QDate> from = queryDay(r, "from");
    const std::optional<QDate> to = queryDay(r, "to");
    const std::map<qint64, Json> contacts = byId(in.t.store(QStringLiteral("contacts")).records());
    const std::map<qint64, Json> variants = byId(in.t.store(QStringLiteral("product_variants")).records());
    const int fine = sumScale(in.places);
    Json rows = Json::array();
    double quantity = 0;
    Money revenue = Money::zero(fine);
    for (const Json &order : in.served(QStringLiteral("orders"))) {
        const std::optional<QDate> day = orderDay(order);
        if (text(member(order, "order_status")) == QLatin1String("cancelled") || !within(day, from, to))
            continue;
        // Orders without a customer_id fall back to user_id, looked up among the same contacts.
        const Json customerId = !member(order, "customer_id").is_null() ? order["customer_id"] : member(order, "user_id");
        const auto customer = contacts.find(idOf(customerId));
        const QString orderId = text(member(order, "id"));
        qsizetype position = 0;
        for (const Json &line : orderLines(order)) {
            ++position;
            // The name comes from the order's own line, not the current catalogue. Only the
            // variant's suffix is looked up.
            QString name = text(!member(line, "name").is_null() ? line["name"] : member(line, "product_name"));
            const auto variant = variants.find(idOf(member(line, "variant_id")));
            if (variant != variants.end() && !text(member(variant->second, "name")).isEmpty())
                name += QStringLiteral(" - ") + text(member(variant->second, "name"));
            // The same id serves as order_number and order_id. A blank order status is reported as
            // "completed".
            Json row{{"id", lineId(line, orderId, position)},
                     {"product_id", idText(member(line, "product_id")).toStdString()},
                     {"product_name", name.toStdString()},
                     {"quantity", number(line, "quantity")},
                     {"price", in.amountOf(line, "base_price", "price").toDouble()},
                     {"date", day ? day->toString(Qt::ISODate).toStdString() : std::string()},
                     {"order_number", orderId.toStdString()},
                     {"order_id", orderId.toStdString()},
                     {"order_status", text(member(order, "order_status")).isEmpty() ? "completed" : text(order["order_status"]).toStdString()}};
            // The key is left out altogether when the contact is unknown, rather than sent empty.
            if (customer != contacts.end())
                row["customer_name"] = contactName(customer->second).toStdString();
            if (!member(order, "source").is_null())
                row["source"] = order["source"];
            quantity += number(line, "quantity");
            // Passing true turns the discount round on lines with a negative quantity, so a
            // returned line takes off only what was really charged.
            revenue += lineRevenue(in, line, true);
            rows.push_back(std::move(row));
        }
    }
    // A refund's lines count against what was sold, as lines of their own with the quantity given
    // back taken off, on the day it was made.
    for (const Json &refund : in.served(QStringLiteral("refunds"))) {
        const std::optional<QDate> day = dayOf(member(refund, "created_at"));
        if (!within(day, from, to))
            continue;
        const QString refundId = text(member(refund, "id"));
        qsizetype position = 0;
        for (const Json &line : member(refund, "items").is_array() ? refund["items"] : Json::array()) {
            ++position;
            // Forces a negative quantity however the refund stores it: both 2 and −2 become −2.
            const double given = -std::fabs(number(line, "quantity"));
            const Money price = in.amount(line, "price");
            rows.push_back(Json{{"id", lineId(line, refundId, position)},
                                {"product_id", idText(member(line, "product_id")).toStdString()},
                                {"product_name", text(member(line, "product_name")).toStdString()},
                                {"quantity", given},
                                {"price", price.toDouble()},
                                {"date", day ? day->toString(Qt::ISODate).toStdString() : std::string()},
                                {"order_number", refundId.toStdString()},
                                {"order_id", refundId.toStdString()},
                                {"order_status", "refunded"}});
            quantity += given;
            // The line's share of the sale's discount comes back off the refund.
            revenue += price.rounded(fine).times(given, fine) + in.amount(line, "discount").rounded(fine);
        }
    }
    // Refund lines are rows too, so they raise total_items while lowering the quantity and the
    // revenue.
    return ScriptedResponse::json(200, Json{{"data", rows},
                                            {"summary", Json{{"total_items", rows.size()},
                                                             {"total_qty", quantity},
                                                             {"total_revenue", revenue.rounded(in.places).toDouble()}}}});
}

constexpr qsizetype kReportPage = 50;

// One page of a paged report: its rows, and where it stands.
Json paged(const Json &rows, const RecordedRequest &r, Json summary)
{
    const qsizetype total = qsizetype(rows.size());
    // Rounds up, so 120 rows make 3 pages, and an empty report still has one page.
    const qsizetype last = std::max<qsizetype>(1, (total + kReportPage - 1) / kReportPage);
    qsizetype page = r.query.queryItemValue(QStringLiteral("page")).toLongLong();
    // A missing or unreadable page parses as 0 and becomes page 1; one past the end becomes the
    // last. Of 120 rows, page 3 holds indexes 100 to 119.
    page = std::clamp<qsizetype>(page, 1, last);
    Json slice = Json::array();
    for (qsizetype i = (page - 1) * kReportPage; i < std::min(total, page * kReportPage); ++i)
        slice.push_back(rows[size_t(i)]);
    return Json{{"data", slice},
                {"meta", Json{{"current_page", page}, {"last_page", last}, {"per_page", kReportPage}, {"total", total}}},
                {"summary", std::move(summary)}};
}

// Every line of the purchase invoices of the range that are not deleted, whatever their status.
ScriptedResponse purchasedGoods(const Reader &in, const RecordedRequest &r)
{
    const std::optional<QDate> from = queryDay(r, "from");
    const std::optional<QDate> to = queryDay(r, "to");
    const std::map<qint64, Json> contacts = byId(in.t.store(QStringLiteral("contacts")).records());
    const std::map<qint64, Json> products = byId(in.t.store(QStringLiteral("products")).records());
    Json rows = Json::array();
    double quantity = 0;
    Money value = in.zero();
    for (const Json &invoice : in.served(QStringLiteral("purchase_invoices"))) {
        // Falls back to the day the invoice was recorded when it has no date of its own.
        const std::optional<QDate> day = dayOf(member(invoice, "invoice_date").is_null() ? member(invoice, "created_at") : invoice["invoice_date"]);
        if (!member(invoice, "deleted_at").is_null() || !within(day, from, to))
            continue;
        const auto supplier = contacts.find(idOf(member(invoice, "supplier_id")));
        const QString invoiceId = text(member(invoice, "id"));
        qsizetype position = 0;
        for (const Json &line : member(invoice, "items").is_array() ? invoice["items"] : Json::array()) {
            ++position;
            const auto product = products.find(idOf(member(line, "product_id")));
            // A line booked by bookPurchaseInvoice has a total that includes tax and discount, and
            // it is used as it stands. Without one, the line is worth price × quantity alone.
            const Money total = member(line, "total").is_number()
                                    ? in.amount(line, "total")
                                    : in.amount(line, "unit_price").times(number(line, "quantity"));
            // The product is shown under its present catalogue name, or by its id when it is no
            // longer held. A blank invoice status is reported as "approved".
            Json row{{"id", lineId(line, invoiceId, position)},
                     {"product_id", idText(member(line, "product_id")).toStdString()},
                     {"product_name", (product != products.end() ? productName(product->second) : idText(member(line, "product_id"))).toStdString()},
                     {"quantity", number(line, "quantity")},
                     {"unit_price", in.amount(line, "unit_price").toDouble()},
                     {"total", total.toDouble()},
                     {"date", day ? day->toString(Qt::ISODate).toStdString() : std::string()},
                     {"invoice_number", text(member(invoice, "invoice_number")).toStdString()},
                     {"invoice_id", invoiceId.toStdString()},
                     {"invoice_status", text(member(invoice, "status")).isEmpty() ? "approved" : text(invoice["status"]).toStdString()}};
            if (supplier != contacts.end())
                row["supplier_name"] = contactName(supplier->second).toStdString();
            quantity += number(line, "quantity");
            value += total;
            rows.push_back(std::move(row));
        }
    }
    // The summary covers all rows of the range, not just the page returned, so it stays the same
    // from page to page.
    return ScriptedResponse::json(200, paged(rows, r, Json{{"total_items", rows.size()}, {"total_qty", quantity}, {"total_value", value.toDouble()}}));
}

// The stock of every active product (and its variants): "ok" above its threshold, "low" at or
// below it, "out" at none. A threshold is the product's reorder level, ten without one.
ScriptedResponse inventory(const Reader &in, const RecordedRequest &r)
{
    const QString status = r.query.queryItemValue(QStringLiteral("status"));
    const auto threshold = [](const Json &record, qint64 fallback) {
        const double level = number(record, "reorder_level");
        // Levels below 1 count as not set, and fractions are cut: 7.9 becomes 7.
        return level >= 1 ? qint64(level) : fallback;
    };
    const auto statusOf = [](qint64 quantity, qint64 limit) {
        // Zero is tested first; otherwise an empty stock would fall under the limit and read as
        // "low".
        return quantity <= 0 ? "out" : quantity <= limit ? "low" : "ok";
    };
    std::map<qint64, Json> variantsOf;
    for (const Json &v : in.t.store(QStringLiteral("product_variants")).records()) {
        // Only a numeric status of 0 hides a record. A missing status, or one kept as text, leaves
        // it in the report.
        if (member(v, "status").is_number() && number(v, "status") == 0)
            continue;
        Json &list = variantsOf[idOf(member(v, "product_id"))];
        if (!list.is_array())
            list = Json::array();
        list.push_back(v);
    }
    Json rows = Json::array();
    qint64 counts[3] = {0, 0, 0}; // ok, low, out
    for (const Json &p : in.t.store(QStringLiteral("products")).records()) {
        if (member(p, "status").is_number() && number(p, "status") == 0)
            continue;
        const qint64 limit = threshold(p, 10);
        // This is the product's own quantity, cut to a whole number; the quantities of its
        // variants are not added and do not affect its state.
        const qint64 quantity = qint64(number(p, "quantity"));
        const char *state = statusOf(quantity, limit);
        // "ok" and "out" share their first letter, so the second tells them apart. Counting comes
        // before the status filter, so the summary covers every active product even when only
        // "low" rows are asked for.
        counts[state[0] == 'o' && state[1] == 'k' ? 0 : state[0] == 'l' ? 1 : 2]++;
        if (!status.isEmpty() && status != QLatin1String(state))
            continue;
        Json row{{"id", p["id"]}, {"name", productName(p).toStdString()}, {"code", productCode(p)}, {"quantity", quantity},
                 {"effective_threshold", limit}, {"status", state}};
        const auto variants = variantsOf.find(p["id"].get<qint64>());
        row["has_variants"] = variants != variantsOf.end();
        if (variants != variantsOf.end()) {
            Json shown = Json::array();
            // A variant without its own level takes the product's limit, which is ten only if the
            // product has none either.
            for (const Json &v : variants->second)
                shown.push_back(Json{{"id", v["id"]}, {"name", member(v, "name")}, {"code", productCode(v)},
                                     {"quantity", qint64(number(v, "quantity"))}, {"effective_threshold", threshold(v, limit)}});
            row["variants"] = shown;
        }
        rows.push_back(row);
    }
    Json answer = paged(rows, r, Json{{"total_products", counts[0] + counts[1] + counts[2]}, {"in_stock", counts[0]},
                                      {"low_stock", counts[1]}, {"out_of_stock", counts[2]}});
    return ScriptedResponse::json(200, answer);
}

ScriptedResponse computed(FakeTenant &t, const QString &report, const RecordedRequest &r)
{
    // The first six reports return plain figures that reportAnswer wraps, while the rest build
    // their whole response. Any name not matched here falls through to inventory, so a report
    // added to installReports needs a branch before that last line.
    const Reader in(t);
    if (report == QLatin1String("aging-receivables") || report == QLatin1String("aging-payables"))
        return reportAnswer(aging(in, report == QLatin1String("aging-receivables")));
    if (report == QLatin1String("trial-balance"))
        return reportAnswer(trialBalance(in, r));
    if (report == QLatin1String("balance-sheet"))
        return reportAnswer(balanceSheet(in, r));
    if (report == QLatin1String("profit-loss-v2"))
        return reportAnswer(profitLoss(in, r));
    if (report == QLatin1String("daily-sales"))
        return reportAnswer(dailySales(in, r));
    if (report == QLatin1String("sales-performance"))
        return salesPerformance(in, r);
    if (report == QLatin1String("sold-goods"))
        return soldGoods(in, r);
    if (report == QLatin1String("purchased-goods"))
        return purchasedGoods(in, r);
    return inventory(in, r);
}

} // namespace

void installReports(FakeTenant &t)
{
    // The handlers keep this pointer, so the tenant must still be alive whenever a route is
    // called.
    FakeTenant *tenant = &t;
    for (const char *name : {"aging-receivables", "aging-payables", "balance-sheet", "trial-balance", "profit-loss-v2", "daily-sales",
                             "sales-performance", "sold-goods", "purchased-goods", "inventory"}) {
        const QString report = QString::fromLatin1(name);
        t.route("GET", QStringLiteral("/report/") + report, [tenant, report](const RecordedRequest &r) {
            // The script is read on each request, so a test may change it after the routes are
            // installed. Scripted pages win over a scripted answer, and either wins over the
            // computed figures.
            const TenantScript &script = tenant->script();
            const auto paged = script.reportPages.find(report);
            // An empty page list counts as not scripted; clamping to a size of zero would leave no
            // page to return.
            if (paged != script.reportPages.end() && !paged->second.empty()) {
                const qsizetype page =
                    r.query.hasQueryItem(QStringLiteral("page")) ? r.query.queryItemValue(QStringLiteral("page")).toLongLong() : 1;
                const auto &pages = paged->second;
                // Pages are one-based in the request and zero-based in the list. With three
                // scripted pages, asking for page 9 returns the third.
                return pages[size_t(std::clamp<qsizetype>(page, 1, qsizetype(pages.size())) - 1)];
            }
            const auto answer = script.reportAnswers.find(report);
            if (answer != script.reportAnswers.end())
                return answer->second;
            return computed(*tenant, report, r);
        });
    }
    for (const char *name : {"sold-goods", "purchased-goods"}) {
        const QString report = QString::fromLatin1(name);
        // An edit is only recorded for the test to inspect, and no stored document changes, so
        // computed figures stay the same. A body that does not parse is recorded as null, and the
        // reply is whatever the script holds.
        t.route("PATCH", QStringLiteral("/report/") + report + QStringLiteral("/{id}/line"), [tenant, report](const RecordedRequest &r) {
            TenantScript &script = tenant->script();
            script.reportLineEdits.push_back({report, r.params.value(QStringLiteral("id")), r.json().value_or(Json())});
            return script.reportLineEditAnswer;
        });
    }
}

} // namespace tenant_routes

} // namespace velmora::test
