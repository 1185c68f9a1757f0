// A pause held by one holder whose own push may pass it (the reconciliation's repairs), beside
// the counted pauses of other holders (a checkout): the real engine and queue on a manual clock,
// pushing to the fake tenant on 127.0.0.1.
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// The queued entry in init() carries the short endpoint "/brand/store", but the tenant's requests
// are looked up by full path, so the "/api/v1" prefix belongs here.
const QString kBrandStore = QStringLiteral("/api/v1/brand/store");

// Holds its own reference to the engine while it waits. Since *out is written only after the push
// ends, nullopt means still waiting, which differs from a push that finished with false. The
// optional behind out must outlive the task.
QCoro::Task<void> pushInto(std::shared_ptr<SyncEngine> engine, quint64 hold, std::optional<bool> *out)
{
    auto push = engine->pushPendingPast(hold);
    *out = co_await push;
}

} // namespace

class SyncEnginePauseHoldTest : public QObject {
    Q_OBJECT

    SyncFixture f;

    std::shared_ptr<SyncEngine> engine() { return f.engine(); }
    int sent() { return int(f.tenant().requestsTo(kBrandStore).size()); }
    void waitOnTheClock(std::chrono::milliseconds time) { QCOMPARE(f.drive(engine()->sleep(time)), std::nullopt); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.start({.realPull = false}));
        f.tenant().route("POST", QStringLiteral("/brand/store"), [this](const RecordedRequest &) {
            const Json record = f.tenant().store(QStringLiteral("brands")).create({{"name", "Acme"}});
            return ScriptedResponse::json(200, Json{{"success", true}, {"brand", record}});
        });
        // The brand row is written by plain SQL, and its queue entry is added by hand below. That
        // gives each test exactly one entry to push, so sent() goes from 0 to 1 when it passes.
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        std::shared_ptr<SyncQueueDao> queue = f.scope().read(syncQueueDaoProvider);
        finish(queue->enqueue(*f.db(), QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"),
                              QStringLiteral("{\"name\":\"Acme\"}"), QStringLiteral("/brand/store"), QStringLiteral("POST")));
    }
    void cleanup() { f.stop(); }

    void theHoldersOwnPushPassesItsHold()
    {
        const quint64 hold = engine()->holdPause();
        QVERIFY(engine()->paused());
        std::optional<bool> pushed;
        QCOMPARE(f.drive(pushInto(engine(), hold, &pushed)), std::nullopt);
        QCOMPARE(pushed, std::optional<bool>(true));
        QCOMPARE(sent(), 1);
        // Passing the hold doesn't use it up: the engine stays paused for everyone else until
        // releasePause() is called with the same id.
        QVERIFY(engine()->paused());
        engine()->releasePause(hold);
        QVERIFY(!engine()->paused());
    }

    // Another holder's pause, a checkout's or another hold, is waited out however long it lasts,
    // and never released by the waiting push; the push goes once it has ended.
    void anotherHoldersPauseIsWaitedFor_data()
    {
        QTest::addColumn<bool>("otherIsAHold");
        QTest::addColumn<bool>("ownReleasedFirst");
        QTest::newRow("a checkout") << false << false;
        QTest::newRow("another hold") << true << false;
        QTest::newRow("a checkout, own hold released meanwhile") << false << true;
    }

    void anotherHoldersPauseIsWaitedFor()
    {
        QFETCH(bool, otherIsAHold);
        QFETCH(bool, ownReleasedFirst);
        quint64 other = 0;
        if (otherIsAHold)
            other = engine()->holdPause();
        else
            engine()->pause();
        const quint64 hold = engine()->holdPause();
        std::optional<bool> pushed;
        // A QCoro task starts running when it is called, so the push is already waiting before the
        // clock moves.
        auto waiting = pushInto(engine(), hold, &pushed);
        // Two minutes pass on the manual clock, so a wait that gave up within that time would show
        // as a set result or a sent request.
        waitOnTheClock(120s);
        QCOMPARE(pushed, std::nullopt);
        QCOMPARE(sent(), 0);
        if (ownReleasedFirst) {
            engine()->releasePause(hold);
            // The push's own hold is gone now, yet the checkout's pause must still keep it back.
            waitOnTheClock(10s);
            QCOMPARE(sent(), 0);
        }
        QVERIFY(engine()->paused());

        if (otherIsAHold)
            engine()->releasePause(other);
        else
            engine()->resume();
        // Drives the same task that was started above to its end, rather than starting a second
        // push.
        QCOMPARE(f.drive(std::move(waiting)), std::nullopt);
        QCOMPARE(pushed, std::optional<bool>(true));
        QCOMPARE(sent(), 1);
        // Only the push's own hold can remain here: still paused in the first two rows, running in
        // the third, where it was released earlier.
        QCOMPARE(engine()->paused(), !ownReleasedFirst);
        // In the third row this is a second release of the same hold, which must do no harm.
        engine()->releasePause(hold);
        QVERIFY(!engine()->paused());
    }

    // One counted pause and one hold are in force. If each release simply lowered a shared count,
    // two releases would take it from 2 to 0 and end the checkout's pause too. The second release
    // must therefore change nothing, leaving resume() to end the remaining pause.
    void releasingAHoldTwiceLeavesOtherPausesAlone()
    {
        engine()->pause();
        const quint64 hold = engine()->holdPause();
        QVERIFY(engine()->holds(hold));
        engine()->releasePause(hold);
        engine()->releasePause(hold);
        QVERIFY(!engine()->holds(hold));
        QVERIFY(engine()->paused());
        engine()->resume();
        QVERIFY(!engine()->paused());
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncEnginePauseHoldTest)

#include "tst_sync_engine_pause_hold.moc"
