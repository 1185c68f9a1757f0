#pragma once

// What the tests of the document pulls share: a database copied from a migrated file, the fake
// tenant on 127.0.0.1 signed in through the real tenant client, a manual clock, and a pull service
// wired to them.
//
//     DocumentPullFixture _f;
//     void init() { QVERIFY(_f.start({.endpoints = {{.store = "orders", .path = "/order/list", .listKey = "orders"}}})); }
//     void cleanup() { _f.stop(); }

#include "../core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/fake_tenant.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::test {

class DocumentPullFixture {
public:
    static inline const QString kTenant = QStringLiteral("alpha.velmora.test");

    struct Options {
        QDateTime clockStart;                 // ManualClock's own start when invalid
        std::vector<EntityEndpoint> endpoints; // the lists the pulls read
        std::vector<ProviderOverride> overrides; // besides the tenant's settings and the clock
    };

    // False, with the reason logged, when the database could not be copied, the tenant did not
    // start or the sign-in did not settle.
    bool start(Options options = {});
    void stop();

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeTenant> tenant;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<EntityPullService> service;

    std::shared_ptr<AppDatabase> db() const;
    void exec(const QString &sql, SqlArgs args = {}) const;
    QueryRow single(const QString &sql, SqlArgs args = {}) const;
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) const;
    // COUNT(*) of a table or of "table WHERE …" (a text of the test itself).
    qint64 count(const QString &from) const;
    std::optional<QString> cursor(const QString &key) const;
    void setCursor(const QString &key, const QString &value) const;
};

} // namespace velmora::test
