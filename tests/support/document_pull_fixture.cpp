/*
 * Brings up a signed-in tenant session with its own database, and takes it down again. start()
 * builds the parts in dependency order, from environment and database to tenant, clock, scope,
 * sign-in and finally the pull service. The readers and writers below go through the scope, so
 * they work between a successful start() and stop(). stop() releases the parts in roughly the
 * opposite order.
 */
#include "support/document_pull_fixture.h"

#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_providers.h"
#include "support/migrated_database.h"

#include <QTest>

namespace velmora::test {

bool DocumentPullFixture::start(Options options)
{
    env = std::make_unique<TestEnvironment>();
    if (!copyMigratedDatabase())
        return false;
    tenant = std::make_unique<FakeTenant>();
    if (!tenant->start()) {
        qWarning("the fake tenant did not start");
        return false;
    }
    for (EntityEndpoint &endpoint : options.endpoints)
        tenant->addEntity(std::move(endpoint));
    // The scope and the pull service share this one clock object, so advancing it moves time for
    // both.
    clock = std::make_shared<ManualClock>(options.clockStart);
    std::vector<ProviderOverride> overrides{
        apiSettingsProvider.overrideWithValue(tenant->apiSettings()),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
    };
    for (ProviderOverride &o : options.overrides)
        overrides.push_back(std::move(o));
    scope = std::make_unique<ProviderScope>(std::move(overrides));
    // qWaitFor keeps the event loop running while the initial state loads, and gives up after its
    // default timeout of five seconds. The sign-in comes after this, once loading has ended.
    if (!QTest::qWaitFor([this] { return !scope->read(authStateProvider).isLoading; })) {
        qWarning("the sign-in state did not settle");
        return false;
    }
    finish(scope->notifier(authStateProvider)->setAuth(kTenant, QStringLiteral("tok-1")));

    EntityPullService::Services services;
    services.tenantClient = scope->read(tenantClientProvider);
    // The database is looked up when the reader is called, through a plain pointer to the scope.
    // The service must therefore not be used after the scope is gone.
    services.database = Reader<std::shared_ptr<AppDatabase>>([s = scope.get()] { return s->read(appDatabaseProvider); });
    services.cursors = scope->read(syncTimestampsProvider);
    services.clock = clock;
    service = std::make_shared<EntityPullService>(std::move(services));
    return true;
}

// Also works after start() returned false halfway, because resetting an empty pointer does nothing
// and the scope is tested before use.
void DocumentPullFixture::stop()
{
    service.reset();
    // Asking whether the provider exists first avoids opening a database just to close it. The
    // close is awaited while the scope is still there.
    if (scope && scope->exists(appDatabaseProvider))
        QCoro::waitFor(db()->close());
    scope.reset();
    tenant.reset();
    clock.reset();
    env.reset();
}

std::shared_ptr<AppDatabase> DocumentPullFixture::db() const
{
    return scope->read(appDatabaseProvider);
}

void DocumentPullFixture::exec(const QString &sql, SqlArgs args) const
{
    finish(db()->customStatement(sql, std::move(args)));
}

QueryRow DocumentPullFixture::single(const QString &sql, SqlArgs args) const
{
    return result(db()->customSelect(sql, std::move(args)).getSingle());
}

std::vector<QueryRow> DocumentPullFixture::rows(const QString &sql, SqlArgs args) const
{
    return result(db()->customSelect(sql, std::move(args)).get());
}

qint64 DocumentPullFixture::count(const QString &from) const
{
    return single(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from).read<qint64>(u"n");
}

std::optional<QString> DocumentPullFixture::cursor(const QString &key) const
{
    return result(scope->read(syncTimestampsProvider)->get(key));
}

void DocumentPullFixture::setCursor(const QString &key, const QString &value) const
{
    finish(scope->read(syncTimestampsProvider)->touch(key, value));
}

} // namespace velmora::test
