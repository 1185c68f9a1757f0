#pragma once

// What the tests of the entity pulls share: a fresh test environment, a database copied from a
// migrated file, the fake tenant on 127.0.0.1 with the lists a test gives it, a ManualClock, and
// the pull service as the program's providers build it (its callbacks included), signed in to
// the tenant.
//
//     PullFixture f;
//     void init() { QVERIFY(f.start({{.store = "currencies", .path = "/currency/list", .listKey = "currencies"}})); }
//     void cleanup() { f.stop(); }
//     void aTest() { f.store("currencies").create({{"currency_code", "USD"}}); ... f.service()->syncCurrencies() ... }

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/fake_tenant.h"
#include "support/test_environment.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::test {

class PullFixture {
public:
    PullFixture();
    ~PullFixture();

    // Call from init(); false (with the reason logged) when the tenant or the database could not be
    // had.
    bool start(std::vector<EntityEndpoint> endpoints = {});
    // Call from cleanup().
    void stop();

    FakeTenant &tenant() { return *_tenant; }
    EntityStore &store(const QString &name) { return _tenant->store(name); }
    ProviderScope &scope() { return *_scope; }
    ManualClock &clock() { return *_clock; }
    std::shared_ptr<AppDatabase> db() const { return _db; }
    std::shared_ptr<EntityPullService> service() const;

    // Runs a pull to its end; a failure that comes out of it fails the test.
    void pull(QCoro::Task<void> task);

    // SQL written by the test itself; a failure fails the test function.
    void exec(const QString &sql, SqlArgs args = {});
    // The first column of every row in text form ("<null>" for NULL).
    QStringList column(const QString &sql, SqlArgs args = {});
    std::optional<QString> cursor(const QString &key) const;
    bool setCursor(const QString &key, const QString &value);

private:
    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;
};

// A JSON value as text: a text as it is, anything else in its JSON form ("1000" for an id).
QString plainText(const Json &value);

} // namespace velmora::test
