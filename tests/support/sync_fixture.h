#pragma once

// A signed-in device against the stateful fake tenant on 127.0.0.1: a fresh test environment, a
// database copied from a migrated file, a ManualClock, the real sync engine and queue, and the real
// pull service (or, for the tests that only look at the push, a RecordingPull in its place). The
// live channel is left out: nothing reaches the device but what the test's cycles fetch.
//
//     SyncFixture f;
//     void init() { QVERIFY(f.start({.serve = [](FakeTenant &t) { t.addEntity({...}); }})); }
//     void cleanup() { f.stop(); }
//     void aTest() { ...; f.syncOnce(); QCOMPARE(f.compare("units", "units", {{"name", "name"}}), QStringList()); }
//
// A second device of the same shop shares the first one's tenant:
//
//     SyncFixture b;
//     QVERIFY(b.start({.sharedTenant = &a.tenant()}));
//     b.syncOnce(); // a fresh device's first pull
//
// Pushes start only when the test asks (syncOnce, push): the queue's trigger after an enqueue is
// taken off unless the options keep it.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_engine.h"
#include "support/fake_tenant.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::test {

class SyncFixture {
public:
    static inline const QString kTenant = QStringLiteral("alpha.velmora.test");

    struct Options {
        // The program's pull service; false: a RecordingPull (recordingPull()).
        bool realPull = true;
        // Leaves the queue's "push soon" trigger after an enqueue in place.
        bool pushOnEnqueue = false;
        // The routes and entities of the tenant, set before the sign-in.
        std::function<void(FakeTenant &tenant)> serve;
        std::optional<QDateTime> clockStart;
        // The program's own clock instead of a ManualClock (clock() is then not to be used).
        bool systemClock = false;
        // Whether the connectivity monitor starts online.
        bool online = true;
        std::vector<ProviderOverride> overrides;
        // Another device of the same shop: the tenant another fixture serves (it outlives this one),
        // in place of a tenant of this fixture's own; `serve` is then not used.
        FakeTenant *sharedTenant = nullptr;
    };

    SyncFixture();
    ~SyncFixture();

    // Call from init(); false (with the reason logged) when the tenant, the database or the
    // sign-in could not be had.
    bool start(Options options);
    bool start() { return start(Options{}); }
    // Call from cleanup(): what still runs of the session is cancelled and waited for.
    void stop();
    // The device is replaced by a fresh one signed in to the same tenant, as a second till: a new
    // database from the migrated file and preferences of its own, nothing pulled yet. The tenant
    // and the clock stay. False (with the reason logged) when it could not be had.
    bool freshDevice();

    FakeTenant &tenant() { return _sharedTenant ? *_sharedTenant : *_tenant; }
    // Each fixture is a device of its own, with its own database, preferences and secure storage;
    // the one used last holds the program's globals. Every call below that runs the device's work
    // makes it the active one first.
    void activate();
    ProviderScope &scope()
    {
        activate();
        return *_scope;
    }
    ManualClock &clock() { return *_clock; }
    ConnectivityMonitor &monitor() { return *_monitor; }
    std::shared_ptr<AppDatabase> db();
    std::shared_ptr<SyncEngine> engine();
    // Only with realPull false.
    std::shared_ptr<RecordingPull> recordingPull() const { return _recordingPull; }

    // One cycle of the engine, past its cool-down: push, pull, push, the last change. Fails the
    // test function when the cycle fails.
    void syncOnce();
    // The queue pushed now; a failure fails the test function.
    void push();
    // A cycle the engine started itself (a reconnect, an enqueue) runs to its end, the clock moved
    // on to what it waits for. Fails the test function when it does not end.
    void settleCycle();
    // Runs the work to its end, moving the manual clock on to each wait under way; the failure
    // that came out of it, if any.
    std::optional<QString> drive(QCoro::Task<void> task);
    void setOnline(bool online);
    // The session ends as at a sign-out, and begins again for the same tenant.
    void signOut();
    void signIn();

    // The differences between the tenant's store and the local table (FakeTenant::compareWithLocal).
    QStringList compare(const QString &store, const QString &table, std::vector<FieldMapping> fields);
    // SQL of the test itself; a failure fails the test function.
    void exec(const QString &sql, SqlArgs args = {});
    // The first column of every row in text form ("<null>" for NULL).
    QStringList column(const QString &sql, SqlArgs args = {});
    // The server id of a local row of `table`, 0 while it has none.
    qint64 serverIdOf(const QString &table, const QString &localId);
    // The local id of the row of `table` the server knows by `serverId`, empty when there is none.
    QString localIdOf(const QString &table, qint64 serverId);

private:
    // Runs the event loop and the manual clock on until the engine is idle; false when it is not
    // within a minute.
    bool _settle();
    bool _startDevice();
    void _stopDevice();

    Options _options;
    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    FakeTenant *_sharedTenant = nullptr;
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<ConnectivityMonitor> _monitor;
    std::shared_ptr<RecordingPull> _recordingPull;
    std::unique_ptr<ProviderScope> _scope;
};

} // namespace velmora::test
