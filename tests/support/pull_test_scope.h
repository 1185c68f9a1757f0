#pragma once

// What the entity pull tests stand on: a copy of the migrated database file, the fake tenant on
// 127.0.0.1, a provider scope signed in to it with a manual clock, and the pull service the
// providers build (with the callbacks they wire to the user code and the activity log).
//
//     std::unique_ptr<test::PullTestScope> _pull;
//     void init() { _pull = std::make_unique<test::PullTestScope>(); QVERIFY(_pull->start()); _pull->tenant().addEntity(...); }
//     void cleanup() { _pull.reset(); }

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/sync/data_sync_service.h"
#include "support/fake_tenant.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmora::test {

class PullTestScope {
public:
    PullTestScope();
    ~PullTestScope();

    // False (with the reason logged) when the file, the tenant or the sign-in is not ready.
    bool start(QDateTime clockStart = QDateTime(QDate(2026, 3, 2), QTime(12, 0)));

    FakeTenant &tenant() { return *_tenant; }
    ProviderScope &scope() { return *_scope; }
    ManualClock &clock() { return *_clock; }
    TestEnvironment &environment() { return *_env; }
    const std::shared_ptr<AppDatabase> &db() const { return _db; }
    std::shared_ptr<DataSyncService> service();

    void exec(const QString &sql, SqlArgs args = {});
    // The first column of every row: a text as it is, NULL as "<null>", other values in SQL form.
    QStringList column(const QString &sql, SqlArgs args = {});
    // The pull cursor of an entity ("contacts").
    std::optional<QString> cursor(const QString &entity) const;
    bool setCursor(const QString &entity, const QString &value);

private:
    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;
};

} // namespace velmora::test
