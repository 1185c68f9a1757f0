#pragma once

// What a statement repository reads afresh at every call: the database reopened after a restore,
// the client of the current sign-in. The contact's and the account's statements read the same two.

#include <functional>
#include <memory>

namespace velmora {

class AppDatabase;
class HttpClient;

struct StatementSources {
    std::function<std::shared_ptr<AppDatabase>()> database;
    std::function<std::shared_ptr<HttpClient>()> client;
};

} // namespace velmora
