/*
 * Turns the server's report objects into typed figures, one public function for each report. They
 * reach members through small readers that treat absent and null alike and mostly throw on a wrong
 * kind. The trial balance, balance sheet and profit and loss share statementOf, which fills
 * account lists and totals from tables of keys and member pointers. Aging and daily sales have row
 * loops of their own, because aging accepts several spellings of a key and daily sales adds up its
 * days as a fallback for the totals.
 */
#include "features/reports/data/server_report_parsers.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace velmora::ServerReports {

namespace {

// A lasting null for member() to refer to when there is nothing to return.
const Json kNull;

// The result refers into the given object, so it must not outlive it. Callers cannot tell an
// absent key, a null member and a parent that is no object from one another.
const Json &member(const Json &object, const char *key)
{
    if (!object.is_object())
        return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// Since this never returns, callers use the value as the expected kind right after their check.
[[noreturn]] void wrongKind(const char *key, const char *expected)
{
    throw ServerReportShapeError(QStringLiteral("\"%1\" is not %2").arg(QString::fromLatin1(key), QString::fromLatin1(expected)));
}

// The member as a list; an empty one when absent or null.
const Json &listAt(const Json &object, const char *key)
{
    // Static because a reference to it is returned, which a local list would not survive.
    static const Json empty = Json::array();
    const Json &value = member(object, key);
    if (value.is_null())
        return empty;
    if (!value.is_array())
        wrongKind(key, "a list");
    return value;
}

const Json &objectAt(const Json &object, const char *key)
{
    static const Json empty = Json::object();
    const Json &value = member(object, key);
    if (value.is_null())
        return empty;
    if (!value.is_object())
        wrongKind(key, "an object");
    return value;
}

Money amountOrZero(const Json &object, const char *key, int scale)
{
    return amountAt(object, key, scale).value_or(Money::zero(scale));
}

// The kind is tested first because get<bool>() throws on anything else. A 1 or the text "true"
// therefore reads as false.
bool isJsonTrue(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    return value.is_boolean() && value.get<bool>();
}

// A number, or a text that reads as one; none otherwise.
std::optional<Money> lenientAmount(const Json &value, int scale)
{
    if (value.is_number())
        return Money::fromDouble(value.get<double>(), scale);
    if (value.is_string())
        return Money::parse(jsonString(value), scale);
    return std::nullopt;
}

// The first key whose value reads as an amount wins, and a readable 0 ends the search too:
// {"current_amount": 0, "current": 50} gives 0. A value that cannot be read only passes the turn
// to the next key.
Money firstAmount(const Json &row, std::initializer_list<const char *> keys, int scale)
{
    for (const char *key : keys) {
        if (std::optional<Money> amount = lenientAmount(member(row, key), scale))
            return *amount;
    }
    return Money::zero(scale);
}

// The Arabic name of a name object, else its English one, else nothing.
std::optional<QString> nameOfObject(const Json &object)
{
    for (const char *key : {"ar", "en"}) {
        const Json &value = member(object, key);
        if (value.is_string() && !jsonString(value).isEmpty())
            return jsonString(value);
    }
    return std::nullopt;
}

// Looks for the name in the nested contact, then in the row itself, and finally turns whatever was
// found into text. Row members are consulted only when the contact gave no name or a null one.
QString agingName(const Json &row)
{
    const Json *source = nullptr;
    for (const char *party : {"customer", "supplier"}) {
        const Json &contact = member(row, party);
        if (contact.is_object()) {
            if (!contact.empty() && contact.contains("name"))
                source = &contact.at("name");
            // The first party that is an object ends the search even without a name. With an empty
            // "customer" object the "supplier" is not looked at, and the row's own "name" comes
            // next.
            break;
        }
    }
    if (!source || source->is_null()) {
        for (const char *key : {"name", "contact_name"}) {
            const Json &value = member(row, key);
            if (!value.is_null()) {
                source = &value;
                break;
            }
        }
    }
    if (!source || source->is_null())
        return QString();
    if (source->is_object())
        return nameOfObject(*source).value_or(QString());
    if (source->is_string()) {
        const QString text = jsonString(*source);
        if (text.startsWith(QLatin1Char('{'))) {
            // When the decoded object holds no usable name, the undecoded text is returned, so the
            // row still shows something. A real object in the same case gives an empty name.
            if (const std::optional<Json> decoded = parseJson(text); decoded && decoded->is_object())
                return nameOfObject(*decoded).value_or(text);
        }
        return text;
    }
    // Any other kind is shown in its JSON form, so the number 17 becomes "17".
    return toJsonText(*source);
}

// A count, its fraction dropped: none when absent or null. A number too large for one throws
// rather than overflowing the conversion.
std::optional<qint64> countAt(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        wrongKind(key, "a number");
    const double count = value.get<double>();
    // The finite test is needed separately, because a NaN would pass the comparison. Up to 1e15 a
    // double still holds every whole number exactly, and the value fits a qint64 with room to
    // spare.
    if (!std::isfinite(count) || std::abs(count) > 1e15)
        wrongKind(key, "a count");
    // Truncation goes towards zero: 3.9 gives 3 and -3.9 gives -3.
    return qint64(std::trunc(count));
}

// The account objects of a list, with their names.
template <typename Entry, typename Fill> std::vector<Entry> accountsOf(const Json &list, Fill fill)
{
    std::vector<Entry> out;
    for (const Json &item : list) {
        // An item that is not an object is left out without failing the report, whereas a list of
        // the wrong kind throws in listAt.
        if (!item.is_object())
            continue;
        const LocalizedName names = parseLocalizedName(item);
        Entry e;
        e.accountCode = textAt(item, "account_code");
        // The English name comes first here, with the Arabic one standing in when it is empty. The
        // Arabic name is also kept on its own, so that none stays distinct from empty.
        e.accountName = names.name();
        e.accountNameAr = names.arabic;
        // Runs last, so the report's own figures are added to an entry that already has its code
        // and names.
        fill(item, e);
        out.push_back(std::move(e));
    }
    return out;
}

// A statement's answer described by the members that hold its lists of accounts and its totals,
// each list's entries filled alike.
template <typename Data, typename Entry, typename Fill>
Data statementOf(const Json &data, int scale, Fill fill,
                 std::initializer_list<std::pair<const char *, std::vector<Entry> Data::*>> lists,
                 std::initializer_list<std::pair<const char *, Money Data::*>> totals)
{
    // Each pair ties a key of the answer to the field it fills. A field not named in either table
    // keeps its default, so callers set things such as isBalanced themselves.
    Data out;
    for (const auto &[key, list] : lists)
        out.*list = accountsOf<Entry>(listAt(data, key), fill);
    for (const auto &[key, total] : totals)
        out.*total = amountOrZero(data, key, scale);
    return out;
}

} // namespace

std::optional<Money> amountAt(const Json &object, const char *key, int scale)
{
    const Json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    // Stricter than the aging amounts: a numeric text such as "12.5" throws here, while
    // lenientAmount would try to parse it.
    if (!value.is_number())
        wrongKind(key, "a number");
    return Money::fromDouble(value.get<double>(), scale);
}

QString textAt(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (value.is_null())
        return QString();
    return value.is_string() ? jsonString(value) : toJsonText(value);
}

AgingReportData aging(const Json &data, AgingType type, int scale)
{
    const Json *rows = nullptr;
    // The first key that is not null decides, even when its list is empty: with "data" as [] and
    // rows under "entries", the report has no rows. With none of the three present it is empty as
    // well.
    for (const char *key : {"data", "aging", "entries"}) {
        const Json &value = member(data, key);
        if (!value.is_null()) {
            if (!value.is_array())
                wrongKind(key, "a list");
            rows = &value;
            break;
        }
    }
    std::vector<AgingEntry> entries;
    if (rows) {
        for (const Json &row : *rows) {
            if (!row.is_object())
                continue;
            AgingEntry e;
            e.contactName = agingName(row);
            e.current = firstAmount(row, {"current_amount", "current", "bucket_current"}, scale);
            e.days1To30 = firstAmount(row, {"days_1_30", "1_30", "bucket_1_30"}, scale);
            e.days31To60 = firstAmount(row, {"days_31_60", "31_60", "bucket_31_60"}, scale);
            e.days61To90 = firstAmount(row, {"days_61_90", "61_90", "bucket_61_90"}, scale);
            e.days90Plus = firstAmount(row, {"days_over_90", "90_plus", "bucket_90_plus"}, scale);
            // Read from the row like the buckets, not added up from them.
            e.total = firstAmount(row, {"total", "total_outstanding"}, scale);
            entries.push_back(std::move(e));
        }
    }
    return AgingReportData::of(type, std::move(entries));
}

TrialBalanceData trialBalance(const Json &data, int scale)
{
    const auto fill = [scale](const Json &item, TrialBalanceEntry &e) {
        e.debit = amountOrZero(item, "debit_balance", scale);
        e.credit = amountOrZero(item, "credit_balance", scale);
    };
    TrialBalanceData out = statementOf<TrialBalanceData, TrialBalanceEntry>(
        data, scale, fill, {{"entries", &TrialBalanceData::entries}},
        {{"total_debit", &TrialBalanceData::totalDebit}, {"total_credit", &TrialBalanceData::totalCredit}});
    // The server's own verdict, not a comparison of the two totals read above.
    out.isBalanced = isJsonTrue(data, "is_balanced");
    return out;
}

BalanceSheetData balanceSheet(const Json &data, int scale)
{
    // The same reader serves assets, liabilities and equity, since all three keep their figure
    // under "balance".
    const auto fill = [scale](const Json &item, BalanceSheetEntry &e) { e.balance = amountOrZero(item, "balance", scale); };
    BalanceSheetData out = statementOf<BalanceSheetData, BalanceSheetEntry>(
        data, scale, fill,
        {{"asset_accounts", &BalanceSheetData::assets},
         {"liability_accounts", &BalanceSheetData::liabilities},
         {"equity_accounts", &BalanceSheetData::equity}},
        {{"total_assets", &BalanceSheetData::totalAssets},
         {"total_liabilities", &BalanceSheetData::totalLiabilities},
         {"total_equity", &BalanceSheetData::totalEquity},
         {"net_profit", &BalanceSheetData::netIncome}});
    out.isBalanced = isJsonTrue(data, "is_balanced");
    return out;
}

ProfitLossData profitLoss(const Json &data, int scale)
{
    const auto fill = [scale](const Json &item, ProfitLossEntry &e) { e.amount = amountOrZero(item, "amount", scale); };
    return statementOf<ProfitLossData, ProfitLossEntry>(
        data, scale, fill, {{"revenue_accounts", &ProfitLossData::revenues}, {"expense_accounts", &ProfitLossData::expenses}},
        {{"total_revenue", &ProfitLossData::totalRevenue},
         {"total_expenses", &ProfitLossData::totalExpenses},
         {"net_profit", &ProfitLossData::netProfit}});
}

DailySalesData dailySales(const Json &data, const QDateTime &now, int scale)
{
    DailySalesData out;
    // Summed along with the days, because the answer's totals may be missing and the average needs
    // both sums.
    Money daysSales = Money::zero(scale);
    qint64 daysOrders = 0;
    for (const Json &item : listAt(data, "daily")) {
        // Only a missing key skips the day. A "sale_date" that is null passes, reads as an empty
        // text and ends up dated `now`.
        if (!item.is_object() || !item.contains("sale_date"))
            continue;
        DailySalesEntry e;
        QString dateText = textAt(item, "sale_date").trimmed();
        // Puts a date and time separated by a space into ISO form: "2024-05-01 08:30:00" becomes
        // "2024-05-01T08:30:00".
        if (dateText.size() > 10 && dateText.at(10) == QLatin1Char(' '))
            dateText[10] = QLatin1Char('T');
        QDateTime date = QDateTime::fromString(dateText, Qt::ISODate);
        // A text that does not read as a date and time is tried as a plain date, taken at local
        // midnight.
        if (!date.isValid())
            date = QDateTime(QDate::fromString(dateText, Qt::ISODate), QTime(0, 0), Qt::LocalTime);
        e.saleDate = date.isValid() ? date : now;
        e.totalSales = amountOrZero(item, "net_revenue", scale);
        e.orderCount = countAt(item, "voucher_count").value_or(0);
        e.totalTax = e.totalDiscount = Money::zero(scale);
        e.averageOrderValue = averageOf(e.totalSales, e.orderCount);
        daysSales += e.totalSales;
        daysOrders += e.orderCount;
        out.days.push_back(std::move(e));
    }
    const Json &totals = objectAt(data, "totals");
    // Each total falls back on its own, so a server revenue can stand beside an order count summed
    // from the days.
    out.totalSales = amountAt(totals, "net_revenue", scale).value_or(daysSales);
    out.totalOrders = countAt(totals, "voucher_count").value_or(daysOrders);
    out.totalTax = Money::zero(scale);
    // Built from the day sums even when the server sent totals: days of 60 with 2 orders and 40
    // with 3 are averaged as 100 over 5, whatever "totals" says.
    out.averageOrderValue = averageOf(daysSales, daysOrders);
    return out;
}

} // namespace velmora::ServerReports
