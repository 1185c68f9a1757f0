#pragma once

// What a statement repository reads afresh at every call: the database reopened after a restore,
// the client of the current sign-in. The contact's and the account's statements read the same two,
// and ask their server for a statement the same way.

#include "core/platform/json.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

} // namespace velmora
