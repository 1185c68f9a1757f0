/*
 * Builds a signed-in program around a fake tenant, so that a test can run one entity pull and then
 * look at the rows and cursors it left. start() stacks the parts in the order they lean on each
 * other, and stop() closes the database before it takes them down. The accessors and SQL helpers
 * dereference what start() made, so they need a start() that returned true.
 */
#include "support/pull_fixture.h"

#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_providers.h"
#include "support/migrated_database.h"

#include <QCoroTask>
#include <QDebug>
#include <QTest>

namespace velmora::test {

PullFixture::PullFixture() = default;

PullFixture::~PullFixture()
{
    stop();
}

bool PullFixture::start(std::vector<EntityEndpoint> endpoints)
{
    // The environment comes first, since the copy below goes to the database path of the current
    // environment.
    _env = std::make_unique<TestEnvironment>();
    if (!copyMigratedDatabase())
        return false;
    _tenant = std::make_unique<FakeTenant>();
    if (!_tenant->start()) {
        qWarning() << "PullFixture: the fake tenant did not start";
        return false;
    }
    // The lists are in place before the scope exists, so no request of the program can arrive
    // ahead of them.
    for (EntityEndpoint &endpoint : endpoints)
        _tenant->addEntity(std::move(endpoint));
    _clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
    _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
    });
    if (!QTest::qWaitFor([this] { return !_scope->read(authStateProvider).isLoading; }, 30000)) {
        qWarning() << "PullFixture: the sign-in state did not load";
        return false;
    }
    finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), QStringLiteral("tok")));
    _db = _scope->read(appDatabaseProvider);
    return true;
}

void PullFixture::stop()
{
    // Null when start() failed early or stop() has already run, which lets the destructor follow a
    // cleanup().
    if (_db)
        QCoro::waitFor(_db->close());
    _db.reset();
    _scope.reset();
    _tenant.reset();
    _clock.reset();
    _env.reset();
}

std::shared_ptr<EntityPullService> PullFixture::service() const
{
    return std::dynamic_pointer_cast<EntityPullService>(_scope->read(dataSyncServiceProvider));
}

void PullFixture::pull(QCoro::Task<void> task)
{
    // QVERIFY2 returns from pull() only: the calling test function is marked as failed but runs
    // on.
    const auto o = outcome(std::move(task));
    QVERIFY2(!o.failed(), qPrintable(o.message));
}

void PullFixture::exec(const QString &sql, SqlArgs args)
{
    finish(_db->customStatement(sql, std::move(args)));
}

QStringList PullFixture::column(const QString &sql, SqlArgs args)
{
    QStringList out;
    for (const QueryRow &row : result(_db->customSelect(sql, std::move(args)).get())) {
        const SqlValue &v = row.at(0);
        // A stored text "<null>" reads the same as a NULL here.
        out << (v.isNull() ? QStringLiteral("<null>") : v.isText() ? v.text() : v.toSqlLiteral());
    }
    return out;
}

std::optional<QString> PullFixture::cursor(const QString &key) const
{
    // cursor("contacts") reads the preference "sync_ts_contacts".
    return _env->preferences().string(QStringLiteral("sync_ts_") + key);
}

bool PullFixture::setCursor(const QString &key, const QString &value)
{
    return QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_") + key, value));
}

QString plainText(const Json &value)
{
    // dump() would put quotes round a text: "USD" comes out as USD, while the number 1000 comes
    // out as 1000.
    return value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
}

} // namespace velmora::test
