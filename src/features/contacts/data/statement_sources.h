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

} // namespace velmora
