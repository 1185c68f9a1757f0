#pragma once

// What a statement repository reads afresh at every call: the database reopened after a restore,
// the client of the current sign-in. The contact's and the account's statements read the same two,
// and ask their server for a statement the same way.

#include "core/db/repository_sources.h"
#include "core/db/sql_value.h"
#include "core/platform/json.h"
#include "features/contacts/data/statement_entry.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AppDatabase;
class HttpClient;
class Ref;

struct StatementSources {
    std::function<std::shared_ptr<AppDatabase>()> database;
    std::function<std::shared_ptr<HttpClient>()> client;
};

// The scope's database and tenant client, each read when it is needed.
StatementSources statementSourcesOf(Ref &ref);

// GET `path` with "from" and "to" as yyyy-MM-dd when given: the answer's body. Without a client
// (signed out) it throws, as every failure of the request does.
QCoro::Task<Json> fetchServerStatement(StatementSources sources, QString path, std::optional<QDate> firstDay,
                                       std::optional<QDate> lastDay);

// What a statement repository of either kind holds: its sources, the store that opens the
// database, and the way it asks the server for the statement of one of its rows.
class StatementStore {
public:
    using Sources = StatementSources;
    virtual ~StatementStore() = default;

protected:
    StatementStore(QString owner, Sources sources);

    // The server's statement of the row `id` of `table`, asked for under its server id (see
    // statementServerId) at the path `pathOf` makes of it: the answer's body.
    QCoro::Task<Json> fetchStatement(QString table, QString id, QString (*pathOf)(const QString &), std::optional<QDate> firstDay,
                                     std::optional<QDate> lastDay) const;

    Sources _sources;
    RepositorySources _store; // after _sources, which it reads
};

// The id a statement is asked for at the server: the row's server id when it is stored and has one,
// else the id as given (an unsynced row is asked for by its local id, which the server refuses).
// `table` is a fixed name of the caller.
QCoro::Task<QString> statementServerId(std::shared_ptr<AppDatabase> db, QString table, QString id);

// Narrows a query of vouchers (named `v`) to whole local days: from the midnight that starts
// `firstDay` to the one that ends `lastDay`, whatever the time of a voucher on the last day; a bound
// without a day is left open.
void narrowToDays(QString &sql, SqlArgs &args, std::optional<QDate> firstDay, std::optional<QDate> lastDay);

// The lines' debits and credits added up exactly.
struct StatementSums {
    double debit = 0.0;
    double credit = 0.0;
    double difference = 0.0; // debit - credit
};
StatementSums statementSums(const std::vector<StatementEntry> &entries);

// Reading the server's answer: a member of one of its objects, none when absent or null.
const Json *statementMember(const Json &object, const char *key);
// A member as text: empty when none, a value of another kind as its JSON text.
QString statementText(const Json &object, const char *key);
// A member as a number: 0 when none; anything but a number throws Error, which names the member.
template <typename Error> double statementNumber(const Json &object, const char *key)
{
    const Json *value = statementMember(object, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        throw Error(std::string("\"") + key + "\" is not a number");
    return value->get<double>();
}

// The answer's "data" object; anything else throws Error.
template <typename Error> const Json &statementData(const Json &body)
{
    if (!body.is_object() || !body.contains("data") || !body["data"].is_object())
        throw Error("the answer has no \"data\" object");
    return body["data"];
}

// The lines of data's "entries" (absent or null: none), kept as sent: each an object whose "date"
// text `dateOf` reads (an invalid time: not ISO 8601), its "voucher_number", then what `readLine`
// reads of it into the entry, then its "balance" and "voucher_type". A wrong shape throws Error.
template <typename Error, typename DateOf, typename ReadLine>
std::vector<StatementEntry> statementEntries(const Json &data, DateOf dateOf, ReadLine readLine)
{
    std::vector<StatementEntry> lines;
    const Json *entries = statementMember(data, "entries");
    if (!entries)
        return lines;
    if (!entries->is_array())
        throw Error("\"entries\" is not a list");
    lines.reserve(entries->size());
    for (const Json &item : *entries) {
        if (!item.is_object())
            throw Error("a statement line is not an object");
        const Json *date = statementMember(item, "date");
        if (!date || !date->is_string())
            throw Error("a statement line has no \"date\" text");
        const QDateTime when = dateOf(jsonString(*date));
        if (!when.isValid())
            throw Error("a statement line's \"date\" is not ISO 8601");
        StatementEntry e;
        e.date = when.toLocalTime();
        e.voucherNumber = statementText(item, "voucher_number");
        readLine(item, e);
        e.balance = statementNumber<Error>(item, "balance");
        e.voucherType = statementText(item, "voucher_type");
        lines.push_back(std::move(e));
    }
    return lines;
}

} // namespace velmora
