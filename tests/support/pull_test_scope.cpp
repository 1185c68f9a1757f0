/*
 * Gives each test object one signed-in program that pulls from its own fake tenant. start() builds
 * the parts and is meant to run once per object: there is no stop(), and the destructor does the
 * teardown. The SQL and cursor helpers then prepare or inspect the database and the preferences
 * that the pull service works on.
 */
#include "support/pull_test_scope.h"

#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/platform/platform_providers.h"
#include "core/db/database_test_support.h"
#include "core/sync/sync_providers.h"
#include "support/migrated_database.h"

#include <QCoroTask>
#include <QTest>

namespace velmora::test {

namespace {

constexpr int kReadyMs = 30000;

} // namespace

PullTestScope::PullTestScope() = default;

// The handle on the database goes before the scope, so that this object does not keep the database
// alive past its providers. The tenant and the environment go after the scope that used them.
PullTestScope::~PullTestScope()
{
    _db.reset();
    _scope.reset();
    _tenant.reset();
    _env.reset();
}

bool PullTestScope::start(QDateTime clockStart)
{
    _env = std::make_unique<TestEnvironment>();
    if (!copyMigratedDatabase())
        return false;
    _tenant = std::make_unique<FakeTenant>();
    if (!_tenant->start()) {
        qWarning("PullTestScope: the fake tenant did not start");
        return false;
    }
    // The providers get this same object, so moving clock() moves the time the program sees.
    _clock = std::make_shared<ManualClock>(clockStart);
    _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
    });
    // The wait runs the event loop, which lets the sign-in state finish loading before setAuth()
    // changes it.
    if (!QTest::qWaitFor([this] { return !_scope->read(authStateProvider).isLoading; }, kReadyMs)) {
        qWarning("PullTestScope: the sign-in state did not load");
        return false;
    }
    finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), QStringLiteral("tok")));
    _db = _scope->read(appDatabaseProvider);
    return true;
}

std::shared_ptr<DataSyncService> PullTestScope::service()
{
    // Null when the provider holds some other implementation of the service.
    return std::dynamic_pointer_cast<DataSyncService>(_scope->read(dataSyncServiceProvider));
}

void PullTestScope::exec(const QString &sql, SqlArgs args)
{
    finish(_db->customStatement(sql, std::move(args)));
}

QStringList PullTestScope::column(const QString &sql, SqlArgs args)
{
    // A query without rows gives an empty list, not a list with "<null>" in it.
    QStringList out;
    const std::vector<QueryRow> rows = result(_db->customSelect(sql, std::move(args)).get());
    for (const QueryRow &row : rows) {
        const SqlValue &v = row.at(0);
        out << (v.isNull() ? QStringLiteral("<null>") : v.isText() ? v.text() : v.toSqlLiteral());
    }
    return out;
}

std::optional<QString> PullTestScope::cursor(const QString &entity) const
{
    // The key comes from the program's own keyFor(), so tests name the entity and not the
    // preference.
    return _env->preferences().string(SyncTimestamps::keyFor(entity));
}

bool PullTestScope::setCursor(const QString &entity, const QString &value)
{
    return result(_env->preferences().setString(SyncTimestamps::keyFor(entity), value));
}

} // namespace velmora::test
