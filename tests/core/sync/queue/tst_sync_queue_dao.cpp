// The outbound queue store against a real database file: the sending order, what is due and what
// is counted, the fold of a second create into the record's live one (also while that one is being
// sent), claims and orphaned claims, back-off, the archive, the sync log's operations, and queuing
// inside a feature's own transaction.
#include "core/db/database_test_support.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/push/direct_send.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QFile>
#include <QTest>
#include <QUuid>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

// Runs the queue store against a fresh copy of a migrated database for each test and checks what
// it writes, returns and signals. An entry is queued, claimed and sent, then completed, retried or
// archived, and the tests step through these states by calling the store as the push would. Time
// comes from a manual clock, so ages, back-offs and claim times are exact numbers of seconds. The
// helpers of the class queue entries, force states and read rows and trace lines back. The
// declaration below lets the archive reason serve as a column value.
Q_DECLARE_METATYPE(velmora::SyncArchiveReason)

namespace {

// Gives the text kept in the status column, so that rows read back can be compared with an enum
// value.
QString status(SyncQueueStatus s)
{
    return syncQueueStatusText(s);
}

// The reverse of status(). The tests dereference the result without a check, so a data row must
// name its state through status().
std::optional<SyncQueueStatus> statusNamed(const QString &text)
{
    return syncQueueStatusFromText(text);
}

// The parameters are taken by value because a coroutine keeps copies of them in its frame.
// References could dangle once the caller's arguments are gone, while the body is still suspended.
QCoro::Task<void> writeBrandAndQueue(Transaction tx, std::shared_ptr<SyncQueueDao> dao, QString id, bool fail)
{
    auto brand = tx.into(dao->database()->brands()).insert(BrandsCompanion::insert(id, QStringLiteral("Acme")));
    co_await brand;
    auto queued = dao->enqueue(tx, QStringLiteral("brand"), id, QStringLiteral("create"), QStringLiteral("{\"name\":\"Acme\"}"),
                               QStringLiteral("/brand/store"), QStringLiteral("POST"));
    // Awaited before the second enqueue, so that the first create is in the table for the second
    // one to fold into.
    co_await queued;
    // A second save of the same record in the same transaction folds into the create above.
    auto again = dao->enqueue(tx, QStringLiteral("brand"), id, QStringLiteral("create"), QStringLiteral("{\"name\":\"Acme 2\"}"),
                              QStringLiteral("/brand/store"), QStringLiteral("POST"));
    co_await again;
    // Thrown after the writes, not before, so that the rollback has a brand and a queue entry to
    // undo.
    if (fail)
        throw std::runtime_error("the feature's write failed");
}

} // namespace

// The fields are declared so that destruction runs in reverse dependency order, the same order
// cleanup() follows: the store before the trace, the database before the scope, and the
// environment last.
class SyncQueueDaoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Stands still until a test moves it. The scope, the trace and the store share this one clock.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;
    // The store gets only a raw pointer to it, so the trace must outlive the store.
    std::unique_ptr<SyncTrace> _trace;
    std::shared_ptr<SyncQueueDao> _dao;
    // Counts calls of the store's onEnqueued, the signal that tells the sync engine there is work.
    // Tests that care about a later call set it back to 0 first.
    int _enqueued = 0;

    AppDatabase &db() { return *_db; }
    SyncQueueDao &dao() { return *_dao; }

    // Queues an entry with the route "/type/store" and POST, so "product" goes to
    // "/product/store", a value later tests compare against. The id returned is the largest in the
    // table. It names the entry just queued only if a row was added, so tests that expect a fold
    // keep the id of the first call.
    qint64 enqueue(const QString &type, const QString &id, const QString &operation = QStringLiteral("create"),
                   const QString &payload = QStringLiteral("{}"), SyncEnqueueOptions options = {})
    {
        finish(dao().enqueue(db(), type, id, operation, payload, QStringLiteral("/") + type + QStringLiteral("/store"),
                             QStringLiteral("POST"), options));
        return lastId();
    }

    qint64 lastId()
    {
        return result(db().customSelect(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).getSingle()).read<qint64>(u"id");
    }

    // The rows come newest first, and of two queued at the same second the one with the larger id
    // comes first. Several tests compare lists in that order.
    std::vector<SyncQueueData> entries() { return result(dao().getAll()); }

    // Reads the row from the table whatever its status, so it also shows entries that are claimed,
    // backed off or completed, which getPending() leaves out.
    SyncQueueData entry(qint64 id)
    {
        auto query = db().select(db().syncQueue());
        query.where(db().syncQueue().id.equals(id));
        return result(query.getSingle());
    }

    std::vector<SyncArchiveData> archive()
    {
        auto query = db().select(db().syncArchive());
        // Ordered by id so that front() is the row archived first.
        query.orderBy({db().syncArchive().id.asc()});
        return result(query.get());
    }

    // One entry brought to a state the way the push would leave it.
    void setState(qint64 id, SyncQueueStatus s, qint64 retries, std::optional<qint64> nextAttemptInSecs = std::nullopt,
                  std::optional<QString> error = std::nullopt)
    {
        std::optional<QDateTime> next;
        // The offset counts from the manual clock: 60 puts the next attempt a minute ahead, -1
        // puts it a second in the past, which means due. Without an offset the entry has no next
        // attempt time.
        if (nextAttemptInSecs)
            next = _clock->now().addSecs(*nextAttemptInSecs);
        finish(dao().setRetryState(id, error, retries, s, next));
    }

    // Sale S1 with refunds R1, R2 and returns X1, X2; sale S2 with refund R3.
    void addGiveBacks()
    {
        // A refund is a row of orders with a negative amount, and its customer_id holds "refund:"
        // and the id of the sale. That text is the only link between R1 and S1.
        finish(db().customStatement(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES "
                                                   "('S1', 30, 'completed', NULL), ('S2', 20, 'completed', NULL), "
                                                   "('R1', -10, 'refunded', 'refund:S1'), ('R2', -10, 'refunded', 'refund:S1'), "
                                                   "('R3', -10, 'refunded', 'refund:S2')")));
        // A return names its sale in order_id instead. The two kinds of give-back are thus tied to
        // one sale through different columns, and the ordering rule has to read both.
        finish(db().customStatement(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date) VALUES "
                                                   "('X1', 'SR-1', 'S1', 0), ('X2', 'SR-2', 'S1', 0)")));
    }

    // Leaves out the operation, so a create and an update of one record look alike. A test that
    // must tell them apart reads the operation itself.
    static QStringList describe(const std::vector<SyncQueueData> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.entityType + QLatin1Char('/') + r.entityId;
        return out;
    }

    QStringList traceLines()
    {
        // Waits until the pending lines are written, as the files are read directly below.
        QCoro::waitFor(_trace->flush());
        QStringList lines;
        const QStringList files = result(_trace->listFiles());
        // A line is one event. Splitting at the line ends leaves an empty piece after the last
        // one, which is skipped so that the size of the list is the number of events.
        for (const QString &path : files) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &line : f.readAll().split('\n'))
                    if (!line.isEmpty())
                        lines << QString::fromUtf8(line);
        }
        return lines;
    }

private Q_SLOTS:
    // The order matters: the environment comes first, then the database copy and the preference in
    // it, then the scope that opens the database. A QVERIFY that fails here keeps the test itself
    // from running.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        // Tracing is switched on before the trace is initialised, since several tests count its
        // lines.
        QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, true)));
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
        // The override is in place before the first read, so whatever the scope builds takes the
        // manual clock and not the system's.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock))});
        _db = _scope->read(appDatabaseProvider);
        _trace = std::make_unique<SyncTrace>(_clock);
        QCoro::waitFor(_trace->init(QStringLiteral("device-1"), std::nullopt));
        ProviderScope *scope = _scope.get();
        // The store asks for its database through a function instead of holding it. The function
        // keeps a raw pointer to the scope, which therefore has to live longer than the store.
        _dao = std::make_shared<SyncQueueDao>([scope] { return scope->read(appDatabaseProvider); }, _clock, _trace.get());
        _enqueued = 0;
        _dao->onEnqueued = [this] { ++_enqueued; };
    }

    // Takes things down against the order of init(). The store goes first because it points into
    // both the trace and the scope.
    void cleanup()
    {
        _dao.reset();
        _trace.reset();
        // The file must be closed before the environment that holds it goes away. Two tests close
        // the database themselves, so this close may be the second one.
        QCoro::waitFor(_db->close());
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    // Each entry: "type/id operation priority age", age in seconds before now.
    void sendingOrder_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("expected");

        // The entries are queued in exactly the reverse of the expected order, with equal priority
        // and age, so neither the id nor the time of queuing could produce the result by chance.
        QTest::newRow("buckets at one priority")
            << QStringList{"supplier_payment/s create 1 0", "sales_return/r create 1 0", "order/o create 1 0",
                           "product_variant/v create 1 0", "product/p create 1 0", "contact/c create 1 0",
                           "category/g create 1 0"}
            << QStringList{"category/g", "contact/c", "product/p", "product_variant/v", "order/o", "sales_return/r",
                           "supplier_payment/s"};
        // The smaller number goes first, and the bucket decides only between equal priorities: the
        // order at 0 passes the category at 1.
        QTest::newRow("priority before bucket")
            << QStringList{"category/g create 1 0", "order/o create 0 0", "payroll_item/i create 2 0"}
            << QStringList{"order/o", "category/g", "payroll_item/i"};
        // The older entry goes first even when it was queued later (its id is larger).
        QTest::newRow("age within a bucket")
            << QStringList{"order/new create 1 10", "order/old create 1 60"} << QStringList{"order/old", "order/new"};
        // The warehouse is 20 seconds old and the order 10, so sharing a bucket puts the warehouse
        // first. The return is the oldest of them at 30 and still comes last, because its bucket
        // is later.
        QTest::newRow("a type the table does not name sorts with the documents")
            << QStringList{"sales_return/r create 1 30", "warehouse/w create 1 20", "order/o create 1 10",
                           "product/p create 1 0"}
            << QStringList{"product/p", "warehouse/w", "order/o", "sales_return/r"};
        // "Product" with a capital is an unnamed type and sorts with the documents, so its 30
        // seconds of age do not help it past "product".
        QTest::newRow("the bucket match is exact")
            << QStringList{"Product/P create 1 30", "product/p create 1 0"} << QStringList{"product/p", "Product/P"};
        // Both entries share bucket and priority, so age decides: the create is 5 seconds older
        // and leads, although its id is the larger one.
        QTest::newRow("an update after its create")
            << QStringList{"product/p update 1 0", "product/p create 1 5"} << QStringList{"product/p", "product/p"};
        QTest::newRow("an update with a smaller priority first")
            << QStringList{"contact/c create 1 5", "contact/x update 0 0"} << QStringList{"contact/x", "contact/c"};
    }

    void sendingOrder()
    {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, expected);
        const QDateTime now = _clock->now();
        QStringList operations;
        for (const QString &spec : queued) {
            const QStringList parts = spec.split(QLatin1Char(' '));
            const QStringList name = parts[0].split(QLatin1Char('/'));
            // Winds the clock back by the entry's age, so that enqueue stamps it as created that
            // many seconds ago.
            _clock->setNow(now.addSecs(-parts[3].toLongLong()));
            enqueue(name[0], name[1], parts[1], QStringLiteral("{}"), {.priority = parts[2].toLongLong()});
        }
        // Back to the present before reading, since getPending() compares times with the clock.
        _clock->setNow(now);
        const std::vector<SyncQueueData> pending = result(dao().getPending());
        QCOMPARE(describe(pending), expected);
        // Both lines of this row read "product/p", so the list above cannot show which entry came
        // first.
        if (QTest::currentDataTag() == QLatin1String("an update after its create")) {
            QCOMPARE(pending[0].operation, QStringLiteral("create"));
            QCOMPARE(pending[1].operation, QStringLiteral("update"));
        }
    }

    // Refunds R1, R2 and returns X1, X2 of sale S1; refund R3 of sale S2. Each entry: "type/id
    // operation priority [backoff|exhausted]", queued in the listed order.
    void giveBacksOfOneSaleGoInTheOrderMade_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("a return waits for the refund before it")
            << QStringList{"refund/R1 create 0", "sales_return/X1 create 1"} << QStringList{"refund/R1"};
        // By priority alone the refund at 0 would pass the return at 1. Within one sale the order
        // of queuing wins, and the refund is held back.
        QTest::newRow("a refund waits for the return before it, its priority smaller")
            << QStringList{"sales_return/X1 create 1", "refund/R1 create 0"} << QStringList{"sales_return/X1"};
        // Both entries of X1 go, although R1 was queued between them: what counts is the place of
        // the record, not of the entry. R1 waits for X1, and X2 waits too.
        QTest::newRow("one record after the other")
            << QStringList{"sales_return/X1 create 1", "refund/R1 create 0", "sales_return/X1 approve 1", "sales_return/X2 create 1"}
            << QStringList{"sales_return/X1", "sales_return/X1"};
        // R3 belongs to S2, so nothing holds it, and its priority of 0 puts it first. R1 has the
        // same priority but waits for X1.
        QTest::newRow("another sale's give-back goes on")
            << QStringList{"sales_return/X1 create 1", "refund/R3 create 0", "refund/R1 create 0"}
            << QStringList{"refund/R3", "sales_return/X1"};
        // R1 is not due for another 60 seconds and X1 may not overtake it, so nothing is sent.
        QTest::newRow("an earlier one in its back-off holds the later")
            << QStringList{"refund/R1 create 0 backoff", "sales_return/X1 create 1"} << QStringList{};
        // R1 has used up its retries and will not be sent again on its own, so waiting for it
        // would block the sale for good. R2 goes in its place and now holds X1.
        QTest::newRow("an earlier one given up holds nothing")
            << QStringList{"refund/R1 create 0 exhausted", "refund/R2 create 0", "sales_return/X1 create 1"}
            << QStringList{"refund/R2"};
        // Only give-backs of the same sale wait. The sale S2 and the voucher are neither refunds
        // nor returns, so R1's back-off does not touch them.
        QTest::newRow("other records are not held")
            << QStringList{"refund/R1 create 0 backoff", "order/S2 create 0", "voucher/V create 1"}
            << QStringList{"order/S2", "voucher/V"};
    }
    void giveBacksOfOneSaleGoInTheOrderMade()
    {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, expected);
        addGiveBacks();
        for (const QString &spec : queued) {
            // The fourth word is optional. It is read with value(3), which yields an empty string
            // where the list is shorter, while an index would be out of range.
            const QStringList parts = spec.split(QLatin1Char(' '));
            const QStringList name = parts[0].split(QLatin1Char('/'));
            const qint64 id = enqueue(name[0], name[1], parts[1], QStringLiteral("{}"), {.priority = parts[2].toLongLong()});
            if (parts.value(3) == QLatin1String("backoff"))
                setState(id, SyncQueueStatus::Pending, 1, 60);
            else if (parts.value(3) == QLatin1String("exhausted"))
                setState(id, SyncQueueStatus::Failed, kSyncMaxRetries);
        }
        // The states are set after queuing, so an entry that is backed off or given up still keeps
        // its place in the order.
        QCOMPARE(describe(result(dao().getPending())), expected);
    }

    // A return approved at once is not sent past a refund of its sale still queued: the push
    // carries it after the refund.
    void aGiveBackSentAtOnceWaitsForTheEarlierOnesOfItsSale()
    {
        addGiveBacks();
        const qint64 refund = enqueue(QStringLiteral("refund"), QStringLiteral("R1"), QStringLiteral("create"), QStringLiteral("{}"),
                                      {.priority = 0});
        enqueue(QStringLiteral("sales_return"), QStringLiteral("X1"), QStringLiteral("create"), QStringLiteral("{}"),
                {.idempotencyKey = QStringLiteral("key-x1")});
        enqueue(QStringLiteral("refund"), QStringLiteral("R3"), QStringLiteral("create"), QStringLiteral("{}"),
                {.idempotencyKey = QStringLiteral("key-r3"), .priority = 0});
        // Claims one entry, named by its record, operation and key, inside a transaction, as a
        // send outside the normal push does. An empty result means that the entry may not be sent
        // now.
        const auto claim = [this](const QString &type, const QString &id, const QString &key) {
            return result(db().transaction("test.claim", [type, id, key, now = _clock->now()](Transaction tx) {
                return DirectSend::claim(tx, type, id, QStringLiteral("create"), key, now);
            }));
        };
        // R1 was queued before X1 for the same sale and is still pending, so the claim is refused.
        QVERIFY(!claim(QStringLiteral("sales_return"), QStringLiteral("X1"), QStringLiteral("key-x1")));
        // Another sale's refund is not held.
        QVERIFY(claim(QStringLiteral("refund"), QStringLiteral("R3"), QStringLiteral("key-r3")));
        // Once the refund is completed nothing of S1 stands before the return, and the same claim
        // succeeds.
        setState(refund, SyncQueueStatus::Completed, 0);
        const std::optional<SyncQueueData> sent = claim(QStringLiteral("sales_return"), QStringLiteral("X1"), QStringLiteral("key-x1"));
        QVERIFY(sent);
        // The row returned already shows the claim, unlike the rows of claimPending(), which are
        // as they were before it.
        QCOMPARE(sent->status, status(SyncQueueStatus::InProgress));
    }

    // "selected" is what getPending() returns and "counted" is what watchPendingCount() reports.
    // They differ for entries that are still to be finished but cannot be sent right now.
    void dueAndCounted_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("retries");
        QTest::addColumn<qint64>("nextAttemptIn"); // seconds from now; 0: none
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("counted");

        QTest::newRow("pending") << status(SyncQueueStatus::Pending) << qint64(0) << qint64(0) << true << true;
        QTest::newRow("pending, backed off") << status(SyncQueueStatus::Pending) << qint64(2) << qint64(60) << false << true;
        QTest::newRow("pending, back-off over") << status(SyncQueueStatus::Pending) << qint64(2) << qint64(-1) << true << true;
        // Nine retries are one short of the limit of 10, so a failed entry is still sent again
        // when its time comes.
        QTest::newRow("failed, 9 retries, due") << status(SyncQueueStatus::Failed) << qint64(9) << qint64(-5) << true << true;
        QTest::newRow("failed, 9 retries, not due") << status(SyncQueueStatus::Failed) << qint64(9) << qint64(5) << false
                                                    << true;
        // At 10 retries the entry is neither sent nor counted, even with no back-off set. The next
        // row shows that a time in the past does not revive one beyond the limit.
        QTest::newRow("failed, exhausted") << status(SyncQueueStatus::Failed) << qint64(10) << qint64(0) << false << false;
        QTest::newRow("failed, beyond the limit") << status(SyncQueueStatus::Failed) << qint64(12) << qint64(-5) << false
                                                  << false;
        // A claimed entry must not be picked up twice, but it is unfinished work and stays in the
        // count.
        QTest::newRow("in progress") << status(SyncQueueStatus::InProgress) << qint64(0) << qint64(0) << false << true;
        QTest::newRow("completed") << status(SyncQueueStatus::Completed) << qint64(0) << qint64(0) << false << false;
    }

    void dueAndCounted()
    {
        QFETCH(QString, state);
        QFETCH(qint64, retries);
        QFETCH(qint64, nextAttemptIn);
        QFETCH(bool, selected);
        QFETCH(bool, counted);

        // Starts at -1, a value the watch does not report, so that waiting for 0 proves a first
        // delivery. It is declared before the watch and so outlives the callback that writes to
        // it.
        int count = -1;
        WatchSubscription watch = dao().watchPendingCount([&count](int n) { count = n; });
        QTRY_COMPARE(count, 0);
        const qint64 id = enqueue(QStringLiteral("order"), QStringLiteral("o1"));
        QTRY_COMPARE(count, 1);
        // A 0 in the column becomes an absent time, not "due now".
        setState(id, *statusNamed(state), retries, nextAttemptIn ? std::optional<qint64>(nextAttemptIn) : std::nullopt);
        QTRY_COMPARE(count, counted ? 1 : 0);
        QCOMPARE(result(dao().getPending()).size(), size_t(selected ? 1 : 0));
    }

    void secondCreateFoldsIntoTheLiveOne_data()
    {
        QTest::addColumn<QString>("firstState");
        QTest::addColumn<qint64>("firstRetries");
        QTest::addColumn<bool>("folded");

        QTest::newRow("pending") << status(SyncQueueStatus::Pending) << qint64(0) << true;
        QTest::newRow("failed and backed off") << status(SyncQueueStatus::Failed) << qint64(3) << true;
        // An entry that had been given up is taken back into service by the new save.
        QTest::newRow("failed, retries used up") << status(SyncQueueStatus::Failed) << qint64(10) << true;
        // The index no longer covers a completed create: the record's next create is an entry of its own.
        QTest::newRow("completed") << status(SyncQueueStatus::Completed) << qint64(0) << false;
    }

    void secondCreateFoldsIntoTheLiveOne()
    {
        QFETCH(QString, firstState);
        QFETCH(qint64, firstRetries);
        QFETCH(bool, folded);

        const QDateTime queuedAt = _clock->now();
        // Queued without a priority, so it gets the default of 1.
        const qint64 first = enqueue(QStringLiteral("product"), QStringLiteral("p1"), QStringLiteral("create"),
                                     QStringLiteral("{\"name\":\"old\"}"), {.idempotencyKey = QStringLiteral("key-1")});
        // The back-off of 300 seconds outlasts the 90 by which the clock moves next. A time that
        // was not cleared would still hold the entry back for 210 seconds.
        setState(first, *statusNamed(firstState), firstRetries, 300, QStringLiteral("HTTP 500"));
        _clock->setNow(queuedAt.addSecs(90));

        // Route, method, key and priority all differ from the first call, so the checks below can
        // tell which of the two calls each value came from.
        finish(dao().enqueue(db(), QStringLiteral("product"), QStringLiteral("p1"), QStringLiteral("create"),
                             QStringLiteral("{\"name\":\"new\"}"), QStringLiteral("/product/other"), QStringLiteral("PUT"),
                             {.idempotencyKey = QStringLiteral("key-2"), .priority = 0}));
        // A fold also signals the engine, since the entry may have been failed or backed off and
        // is now due.
        QCOMPARE(_enqueued, 2);

        const std::vector<SyncQueueData> all = entries();
        QCOMPARE(all.size(), size_t(folded ? 1 : 2));
        const SyncQueueData live = folded ? all.front() : entry(lastId());
        // In either case the newest payload is what waits to be sent, with a clean retry state.
        QCOMPARE(live.payload, QStringLiteral("{\"name\":\"new\"}"));
        QCOMPARE(live.status, status(SyncQueueStatus::Pending));
        QCOMPARE(live.retryCount, qint64(0));
        QCOMPARE(live.errorMessage, std::nullopt);
        QCOMPARE(live.nextAttemptAt, std::nullopt);
        if (folded) {
            // The live entry keeps its own key, route, priority and age.
            QCOMPARE(live.id, first);
            QCOMPARE(live.idempotencyKey, QStringLiteral("key-1"));
            QCOMPARE(live.endpoint, QStringLiteral("/product/store"));
            QCOMPARE(live.method, QStringLiteral("POST"));
            QCOMPARE(live.priority, qint64(1));
            QCOMPARE(live.createdAt.toSecsSinceEpoch(), queuedAt.toSecsSinceEpoch());
        } else {
            // The completed create is left alone, and the second one starts with the key it was
            // given.
            QCOMPARE(live.idempotencyKey, QStringLiteral("key-2"));
        }

        const QStringList lines = traceLines();
        QCOMPARE(lines.size(), 2);
        const Json second = parseJson(lines.last()).value();
        QCOMPARE(jsonString(second["event"]), QStringLiteral("push.enqueue"));
        QCOMPARE(jsonString(second["entity"]), QStringLiteral("product"));
        QCOMPARE(jsonString(second["local_id"]), QStringLiteral("p1"));
        QCOMPARE(jsonString(second["idempotency_key"]), QStringLiteral("key-2")); // the new key goes to the trace only
        // Compared as text, so the order of the members counts too. The mark for a fold is
        // missing, not 0, when a new entry was made.
        const QString extra = toJsonText(second["extra"]);
        QCOMPARE(extra, folded ? QStringLiteral(R"({"operation":"create","deduped_into_existing":1})")
                               : QStringLiteral(R"({"operation":"create"})"));
    }

    // Many entries in one go are the entries enqueue() makes one by one: their keys (or new ones),
    // the clock's time, a trace line each, a create of a record still queued folded into it; the
    // sync engine hears of them once.
    void enqueueEachQueuesAsEnqueueDoes()
    {
        const qint64 live = enqueue(QStringLiteral("product"), QStringLiteral("p1"), QStringLiteral("create"),
                                    QStringLiteral("{\"name\":\"old\"}"), {.idempotencyKey = QStringLiteral("key-1")});
        _enqueued = 0;
        // Builds an entry for the batch. An absent key asks the store to make one.
        auto make = [](const QString &id, const QString &payload, std::optional<QString> key) {
            return SyncQueueEntry{QStringLiteral("product"), id, QStringLiteral("create"), payload, QStringLiteral("/product/store"),
                                  QStringLiteral("POST"), {.idempotencyKey = std::move(key)}};
        };
        finish(dao().enqueueEach(db(), {make(QStringLiteral("p2"), QStringLiteral("{\"n\":2}"), QStringLiteral("key-2")),
                                        make(QStringLiteral("p1"), QStringLiteral("{\"name\":\"new\"}"), QStringLiteral("key-x")),
                                        make(QStringLiteral("p3"), QStringLiteral("{\"n\":3}"), std::nullopt)}));
        // One signal for the batch, where three calls of enqueue() would have given three.
        QCOMPARE(_enqueued, 1);
        const std::vector<SyncQueueData> all = entries();
        // Three and not four, because p1 was folded into the entry queued before the batch.
        QCOMPARE(all.size(), size_t(3));
        QStringList got;
        for (const SyncQueueData &e : all)
            got << e.entityId + QLatin1Char('|') + e.payload;
        // Sorted because this test is about the contents and not the order of the rows.
        got.sort();
        QCOMPARE(got, (QStringList{"p1|{\"name\":\"new\"}", "p2|{\"n\":2}", "p3|{\"n\":3}"}));
        QCOMPARE(entry(live).idempotencyKey, QStringLiteral("key-1"));
        for (const SyncQueueData &e : all) {
            if (e.entityId == QLatin1String("p2"))
                QCOMPARE(e.idempotencyKey, QStringLiteral("key-2"));
            // A generated key is a random UUID, version 4.
            if (e.entityId == QLatin1String("p3"))
                QCOMPARE(QUuid::fromString(e.idempotencyKey).version(), QUuid::Random);
            QCOMPARE(e.createdAt.toSecsSinceEpoch(), _clock->now().toSecsSinceEpoch());
        }
        // One line for the first enqueue and one for each of the three in the batch, the folded
        // one included.
        QCOMPARE(traceLines().size(), 4);

        // Any other failure reaches the caller.
        finish(db().close());
        // Only a create that meets a live one is absorbed. With the database closed, the error has
        // to come out.
        QVERIFY(outcome(dao().enqueueEach(db(), {make(QStringLiteral("p4"), QStringLiteral("{}"), std::nullopt)})).failed());
    }

    // The newer payload of a record whose create is on the wire goes out after that call: the
    // accepted call does not complete the entry, so the record is not marked synced on its strength.
    void aFoldIntoACreateInFlightIsSentAfterIt()
    {
        enqueue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), QStringLiteral("{\"v\":1}"));
        const std::vector<SyncQueueData> claimed = result(dao().claimPending());
        QCOMPARE(claimed.size(), size_t(1));
        // The row as read for sending. Its payload, {"v":1}, is what the server is taken to have
        // accepted.
        const SyncQueueData sent = claimed.front();

        enqueue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), QStringLiteral("{\"v\":2}"));
        QCOMPARE(entries().size(), size_t(1));
        // The fold changes the payload but leaves the claim in place. Setting the entry to pending
        // here would let a second send start while the first is still running.
        QCOMPARE(entry(sent.id).status, status(SyncQueueStatus::InProgress));
        QVERIFY(traceLines().last().contains(QStringLiteral("\"deduped_into_existing\":1")));

        // The store compares the payload that was sent with the one it now holds. {"v":1} against
        // {"v":2} means a newer save is waiting, so the entry is not completed.
        QCOMPARE(result(dao().completeSent(sent.id, sent.payload)), SyncSendOutcome::Resend);
        SyncQueueData after = entry(sent.id);
        QCOMPARE(after.status, status(SyncQueueStatus::Pending));
        QCOMPARE(after.payload, QStringLiteral("{\"v\":2}"));
        // It goes out as an update of the record the create made, under a key of its own.
        QCOMPARE(after.operation, QStringLiteral("update"));
        QVERIFY(after.idempotencyKey != sent.idempotencyKey);

        // The entry is due at once, without a back-off, because the call did not fail.
        const std::vector<SyncQueueData> again = result(dao().claimPending());
        QCOMPARE(again.size(), size_t(1));
        QCOMPARE(again.front().payload, QStringLiteral("{\"v\":2}"));
        // Now the payload sent and the payload held are equal, and the entry is completed.
        QCOMPARE(result(dao().completeSent(sent.id, again.front().payload)), SyncSendOutcome::Completed);
        after = entry(sent.id);
        QCOMPARE(after.status, status(SyncQueueStatus::Completed));
        QCOMPARE(after.errorMessage, std::nullopt);
        // An entry no longer in progress (archived or retried meanwhile) is left as it is.
        QCOMPARE(result(dao().completeSent(sent.id, again.front().payload)), SyncSendOutcome::NotFound);
        // An id without a row gives the same answer as an entry no longer in progress, and not an
        // error.
        QCOMPARE(result(dao().completeSent(9999, QStringLiteral("{}"))), SyncSendOutcome::NotFound);
    }

    // The server answers a create sent again under its key with the record it made the first time,
    // so the newer payload of an overtaken create goes out as an update of that record, under a key
    // of its own (a contact is named by its path, which the push completes with its server id).
    void anOvertakenCreateGoesOutAsAnUpdate_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("newKey");
        // For types named in the body, the "local_id" of the create becomes the "id" of the
        // update.
        QTest::newRow("product") << "product" << "update" << "/product/update" << "POST"
                                 << R"({"id":"r1","name":"Tea 2"})" << true;
        QTest::newRow("unit, by PUT") << "unit" << "update" << "/unit/update" << "PUT" << R"({"id":"r1","name":"Tea 2"})"
                                      << true;
        // The create was queued under "/purchase_order/store" by the helper, yet the update goes
        // to "/purchase/order/update". The route is chosen by type, not made from the old one.
        QTest::newRow("purchase order") << "purchase_order" << "update" << "/purchase/order/update" << "POST"
                                        << R"({"id":"r1","name":"Tea 2"})" << true;
        // The id moves from the body into the path as a marker, and "local_id" is dropped from the
        // payload.
        QTest::newRow("contact, named by its path") << "contact" << "update" << "/contacts/%LOCAL_r1%" << "PUT"
                                                    << R"({"name":"Tea 2"})" << true;
        QTest::newRow("tax, named by its path") << "tax_configuration" << "update" << "/tax-configurations/%LOCAL_r1%"
                                                << "PUT" << R"({"name":"Tea 2"})" << true;
    }

    void anOvertakenCreateGoesOutAsAnUpdate()
    {
        QFETCH(QString, type);
        const qint64 id = enqueue(type, QStringLiteral("r1"), QStringLiteral("create"), QStringLiteral(R"({"local_id":"r1","name":"Tea"})"));
        const SyncQueueData sent = result(dao().claimPending()).front();
        // Overtakes the claimed create while it is still in progress. This is what makes
        // completeSent() rewrite the entry.
        enqueue(type, QStringLiteral("r1"), QStringLiteral("create"), QStringLiteral(R"({"local_id":"r1","name":"Tea 2"})"));

        QCOMPARE(result(dao().completeSent(sent.id, sent.payload)), SyncSendOutcome::Resend);
        const SyncQueueData again = entry(id);
        QCOMPARE(again.status, status(SyncQueueStatus::Pending));
        // QTEST compares with the column of the current row, so no variable is needed for the
        // expected value.
        QTEST(again.operation, "operation");
        QTEST(again.endpoint, "endpoint");
        QTEST(again.method, "method");
        QTEST(again.payload, "payload");
        QFETCH(bool, newKey);
        QCOMPARE(again.idempotencyKey != sent.idempotencyKey, newKey);
    }

    // What the record shows of an accepted call commits with the entry's completion or not at all:
    // a hook that fails takes the completion back with it, and a call whose payload was overtaken
    // runs no hook (the record is not synced on its strength).
    void theCompletedHookRunsInTheCompletionsTransaction()
    {
        // Static, so that the coroutine lambda below needs no captures. Captures live in the
        // lambda object and not in the coroutine's frame, which makes them unsafe to use after a
        // suspension.
        static QStringList calls;
        static bool failHook = false;
        // Statics outlast one run of the function, so the list is emptied first.
        calls.clear();
        const SyncCompletedHook hook = [](Transaction, QString type, QString id) -> QCoro::Task<void> {
            // Recorded before the throw, so a call that fails is counted as well.
            calls.append(type + QLatin1Char('/') + id);
            if (failHook)
                throw std::runtime_error("disk full");
            co_return;
        };
        enqueue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), QStringLiteral("{\"v\":1}"));
        SyncQueueData sent = result(dao().claimPending()).front();

        enqueue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), QStringLiteral("{\"v\":2}"));
        QCOMPARE(result(dao().completeSent(sent.id, sent.payload, hook)), SyncSendOutcome::Resend);
        QVERIFY(calls.isEmpty());

        // Claimed again, so that "sent" now holds the newer payload and the next completion is not
        // overtaken.
        sent = result(dao().claimPending()).front();
        failHook = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, result(dao().completeSent(sent.id, sent.payload, hook)));
        // The exception undid the completion. The entry is still in progress, and the same call
        // can be made again below without a new claim.
        QCOMPARE(entry(sent.id).status, status(SyncQueueStatus::InProgress));

        failHook = false;
        QCOMPARE(result(dao().completeSent(sent.id, sent.payload, hook)), SyncSendOutcome::Completed);
        QCOMPARE(entry(sent.id).status, status(SyncQueueStatus::Completed));
        // Two calls: the one that threw and the one that succeeded. The overtaken call added none.
        QCOMPARE(calls, QStringList({QStringLiteral("contact/c1"), QStringLiteral("contact/c1")}));
    }

    void enqueueCommitsWithTheCallersTransaction_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("committed") << false;
        QTest::newRow("rolled back") << true;
    }

    void enqueueCommitsWithTheCallersTransaction()
    {
        QFETCH(bool, fail);
        // outcome() keeps the failure as a value, so the thrown error does not end the test and
        // the tables can be checked after it.
        const auto written = outcome(db().transaction(&writeBrandAndQueue, _dao, QStringLiteral("b1"), fail));
        QCOMPARE(written.failed(), fail);
        const qint64 brands = result(db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM brands")).getSingle())
                                  .read<qint64>(u"n");
        // The migrated copy holds no brands, so the count is exactly what this transaction left
        // behind.
        QCOMPARE(brands, qint64(fail ? 0 : 1));
        const std::vector<SyncQueueData> all = entries();
        // One entry for the two enqueues, as the second folded inside the still open transaction.
        // After a rollback neither the entry nor the fold remains.
        QCOMPARE(all.size(), size_t(fail ? 0 : 1));
        if (!fail)
            QCOMPARE(all.front().payload, QStringLiteral("{\"name\":\"Acme 2\"}"));
    }

    void otherInsertFailuresReachTheCaller()
    {
        enqueue(QStringLiteral("order"), QStringLiteral("o1"));
        QCOMPARE(traceLines().size(), 1);
        finish(db().close());
        const auto failed = outcome(dao().enqueue(db(), QStringLiteral("order"), QStringLiteral("o2"),
                                                  QStringLiteral("create"), QStringLiteral("{}"),
                                                  QStringLiteral("/order/store"), QStringLiteral("POST")));
        QVERIFY(failed.failed());
        // The failed call neither signals the engine nor writes a trace line. Both numbers are
        // still those of the first entry.
        QCOMPARE(_enqueued, 1);
        QCOMPARE(traceLines().size(), 1);
    }

    void anEntryWithoutKeyGetsANewOne()
    {
        const qint64 a = enqueue(QStringLiteral("unit"), QStringLiteral("u1"));
        const qint64 b = enqueue(QStringLiteral("unit"), QStringLiteral("u2"));
        const SyncQueueData first = entry(a);
        // Without a key from the caller the store makes a random UUID, and the next check shows
        // that two entries do not share one.
        QCOMPARE(QUuid::fromString(first.idempotencyKey).version(), QUuid::Random);
        QVERIFY(first.idempotencyKey != entry(b).idempotencyKey);
        QCOMPARE(first.priority, qint64(kSyncPriorityDefault));
        QCOMPARE(first.createdAt.toSecsSinceEpoch(), _clock->now().toSecsSinceEpoch());
    }

    void claimTakesEveryDueEntryOnce()
    {
        enqueue(QStringLiteral("product"), QStringLiteral("p1"));
        enqueue(QStringLiteral("category"), QStringLiteral("g1"));
        const qint64 later = enqueue(QStringLiteral("brand"), QStringLiteral("b1"));
        setState(later, SyncQueueStatus::Pending, 1, 60);
        // Separates the claim time from the time of queuing. The brand's back-off still has 55
        // seconds to run.
        _clock->advance(std::chrono::seconds(5));

        const std::vector<SyncQueueData> claimed = result(dao().claimPending());
        // Claimed in the sending order, so the category leads although it was queued after the
        // product.
        QCOMPARE(describe(claimed), (QStringList{"category/g1", "product/p1"}));
        QCOMPARE(claimed.front().status, status(SyncQueueStatus::Pending)); // as read before the claim
        for (const auto &row : claimed) {
            const SyncQueueData now = entry(row.id);
            QCOMPARE(now.status, status(SyncQueueStatus::InProgress));
            QCOMPARE(now.claimedAt->toSecsSinceEpoch(), _clock->now().toSecsSinceEpoch());
        }
        // The two claimed entries are in progress now and the brand is still backed off, so
        // nothing is left to take.
        QVERIFY(result(dao().claimPending()).empty());
    }

    // A claim counts as orphaned when it is more than 30 seconds old: 31 is reset, exactly 30 is
    // not. An entry in progress without a claim time is judged by when it was queued.
    void orphanedClaims_data()
    {
        QTest::addColumn<bool>("claimed");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("reset");

        QTest::newRow("claimed 31 s ago") << true << qint64(31) << true;
        QTest::newRow("claimed 30 s ago") << true << qint64(30) << false;
        QTest::newRow("claimed 29 s ago") << true << qint64(29) << false;
        QTest::newRow("never claimed, queued 31 s ago") << false << qint64(31) << true;
        QTest::newRow("never claimed, queued 29 s ago") << false << qint64(29) << false;
    }

    void orphanedClaims()
    {
        QFETCH(bool, claimed);
        QFETCH(qint64, age);
        QFETCH(bool, reset);

        const QDateTime start = _clock->now();
        const qint64 id = enqueue(QStringLiteral("voucher"), QStringLiteral("v1"));
        if (claimed) {
            _clock->setNow(start.addSecs(600)); // queued long ago; only the claim's age counts
            QCOMPARE(result(dao().claimPending()).size(), size_t(1));
        } else {
            // markStatus() changes the status without writing a claim time, which gives the second
            // kind of row.
            finish(dao().markStatus(id, SyncQueueStatus::InProgress));
        }
        // Adds an error text while leaving the claim time as it was, so that the reset can be seen
        // to clear the one and keep the other.
        finish(dao().markStatus(id, SyncQueueStatus::InProgress, QStringLiteral("stale")));
        _clock->advance(std::chrono::seconds(age));

        QCOMPARE(result(dao().resetOrphanedInProgress()), reset ? 1 : 0);
        const SyncQueueData after = entry(id);
        QCOMPARE(after.status, status(reset ? SyncQueueStatus::Pending : SyncQueueStatus::InProgress));
        QCOMPARE(after.errorMessage, reset ? std::nullopt : std::optional<QString>(QStringLiteral("stale")));
        QCOMPARE(after.claimedAt.has_value(), claimed); // a reset keeps the claim time
    }

    // The delay is 5 seconds doubled per retry, up to 900. Seven retries give 5 times 128, or 640.
    // Eight would give 1280 and are capped. Counts below 0 are treated as 0.
    void backoff_data()
    {
        QTest::addColumn<qint64>("retries");
        QTest::addColumn<qint64>("seconds");

        QTest::newRow("negative") << qint64(-3) << qint64(5);
        QTest::newRow("0") << qint64(0) << qint64(5);
        QTest::newRow("1") << qint64(1) << qint64(10);
        QTest::newRow("2") << qint64(2) << qint64(20);
        QTest::newRow("3") << qint64(3) << qint64(40);
        QTest::newRow("6") << qint64(6) << qint64(320);
        QTest::newRow("7") << qint64(7) << qint64(640);
        QTest::newRow("8, capped") << qint64(8) << qint64(900);
        QTest::newRow("12") << qint64(12) << qint64(900);
        // Doubling 50 times goes far beyond a 32-bit number, so this row makes sure that the cap
        // also holds for large counts.
        QTest::newRow("50") << qint64(50) << qint64(900);
    }

    void backoff()
    {
        QFETCH(qint64, retries);
        QFETCH(qint64, seconds);
        QCOMPARE(SyncQueueDao::backoffDelay(retries).count(), seconds);
        // backoffFor() is the clock's time plus that delay, the form stored as the next attempt.
        QCOMPARE(dao().backoffFor(retries), _clock->now().addSecs(seconds));
    }

    void archiveFailedMovesTheExhaustedEntries()
    {
        // An empty queue is no error and moves nothing.
        QCOMPARE(result(dao().archiveFailed()), 0);
        const QDateTime queuedAt = _clock->now();
        const qint64 used = enqueue(QStringLiteral("order"), QStringLiteral("o1"), QStringLiteral("create"),
                                    QStringLiteral("{\"total\":5}"));
        const qint64 left = enqueue(QStringLiteral("order"), QStringLiteral("o2"));
        enqueue(QStringLiteral("order"), QStringLiteral("o3"));
        setState(used, SyncQueueStatus::Failed, kSyncMaxRetries, std::nullopt, QStringLiteral("HTTP 422: total"));
        // One retry below the limit. This entry has failed too, but it has to stay in the queue.
        setState(left, SyncQueueStatus::Failed, kSyncMaxRetries - 1, std::nullopt, QStringLiteral("HTTP 500"));
        // An hour passes, so the time of queuing and the time of archiving can be told apart
        // below.
        _clock->setNow(queuedAt.addSecs(3600));

        QCOMPARE(result(dao().getExhaustedFailed()).size(), size_t(1));
        QCOMPARE(result(dao().archiveFailed()), 1);
        QCOMPARE(describe(entries()), (QStringList{"order/o3", "order/o2"}));
        const std::vector<SyncArchiveData> rows = archive();
        QCOMPARE(rows.size(), size_t(1));
        const SyncArchiveData &a = rows.front();
        QCOMPARE(a.entityType, QStringLiteral("order"));
        QCOMPARE(a.entityId, QStringLiteral("o1"));
        QCOMPARE(a.operation, QStringLiteral("create"));
        QCOMPARE(a.payload, QStringLiteral("{\"total\":5}"));
        QCOMPARE(a.endpoint, QStringLiteral("/order/store"));
        QCOMPARE(a.method, QStringLiteral("POST"));
        QCOMPARE(a.errorMessage, std::optional<QString>(QStringLiteral("HTTP 422: total")));
        QCOMPARE(a.retryCount, qint64(kSyncMaxRetries));
        QCOMPARE(a.errorCode, QString());
        QCOMPARE(a.originalCreatedAt.toSecsSinceEpoch(), queuedAt.toSecsSinceEpoch());
        QCOMPARE(a.archivedAt.toSecsSinceEpoch(), _clock->now().toSecsSinceEpoch());

        // The move deletes the row from the queue, so a second run finds nothing and makes no
        // duplicate in the archive.
        QCOMPARE(result(dao().archiveFailed()), 0);
        QCOMPARE(archive().size(), size_t(1));
    }

    void archiveStuckGivesTheEntryUp()
    {
        const qint64 id = enqueue(QStringLiteral("payroll"), QStringLiteral("r1"));
        enqueue(QStringLiteral("payroll"), QStringLiteral("r2"));
        // A pending entry with no retries used, waiting for its parent. archiveFailed() would not
        // take it, as it has not failed.
        finish(dao().markStatus(id, SyncQueueStatus::Pending, QStringLiteral("FK unresolved (parent not yet synced)")));
        finish(dao().archiveStuck(id));
        QCOMPARE(describe(entries()), QStringList{"payroll/r2"});
        const std::vector<SyncArchiveData> rows = archive();
        QCOMPARE(rows.size(), size_t(1));
        // The entry had 0 retries, but it is archived with the full count, like one whose retries
        // are used up. The error text it had is kept.
        QCOMPARE(rows.front().retryCount, qint64(kSyncMaxRetries));
        QCOMPARE(rows.front().errorMessage, std::optional<QString>(QStringLiteral("FK unresolved (parent not yet synced)")));
        QCOMPARE(rows.front().errorCode, QString());
    }

    void moveToArchiveWritesTheReasonsCode_data()
    {
        QTest::addColumn<SyncArchiveReason>("reason");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("retries used up") << SyncArchiveReason::RetriesExhausted << "" << "HTTP 500";
        QTest::newRow("corrupt") << SyncArchiveReason::Corrupt << "CORRUPT"
                                 << syncArchiveCorruptMessage(QStringLiteral("items missing or empty"));
        QTest::newRow("reference stuck") << SyncArchiveReason::FkTimeout << "FK_TIMEOUT"
                                         << syncArchiveFkTimeoutMessage(QStringLiteral("not yet synced"));
        QTest::newRow("abandoned") << SyncArchiveReason::Abandoned << "ABANDONED" << syncArchiveAbandonedMessage();
    }

    void moveToArchiveWritesTheReasonsCode()
    {
        QFETCH(SyncArchiveReason, reason);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const qint64 id = enqueue(QStringLiteral("purchase_invoice"), QStringLiteral("pi1"));
        // The 4 retries are below the limit. moveToArchive() takes the entry anyway and, unlike
        // archiveStuck(), keeps the count it has.
        setState(id, SyncQueueStatus::Failed, 4);
        finish(dao().moveToArchive(db(), entry(id), reason, message));
        QVERIFY(entries().empty());
        const std::vector<SyncArchiveData> rows = archive();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().errorCode, code);
        // The message passed in is what the archive shows. The entry itself had no error text.
        QCOMPARE(rows.front().errorMessage, std::optional<QString>(message));
        QCOMPARE(rows.front().retryCount, qint64(4));
        // Reads the code back into a reason, so two reasons must not share a code.
        QCOMPARE(syncArchiveReasonFromCode(rows.front().errorCode), std::optional<SyncArchiveReason>(reason));
    }

    void syncLogRetriesAndClears()
    {
        const qint64 exhausted = enqueue(QStringLiteral("voucher"), QStringLiteral("v1"));
        const qint64 failed = enqueue(QStringLiteral("voucher"), QStringLiteral("v2"));
        const qint64 stuck = enqueue(QStringLiteral("voucher"), QStringLiteral("v3"));
        const qint64 waiting = enqueue(QStringLiteral("voucher"), QStringLiteral("v4"));
        setState(exhausted, SyncQueueStatus::Failed, 10, std::nullopt, QStringLiteral("HTTP 422"));
        setState(failed, SyncQueueStatus::Failed, 2, 600, QStringLiteral("HTTP 500"));
        setState(stuck, SyncQueueStatus::InProgress, 3, 600, QStringLiteral("stuck"));

        // A forced retry also takes an entry that is in progress. It resets the count, the error
        // and the back-off together, so the entry is due at once.
        finish(dao().forceRetry(stuck));
        const SyncQueueData revived = entry(stuck);
        QCOMPARE(revived.status, status(SyncQueueStatus::Pending));
        QCOMPARE(revived.retryCount, qint64(0));
        QCOMPARE(revived.errorMessage, std::nullopt);
        QCOMPARE(revived.nextAttemptAt, std::nullopt);

        // Removes failed entries whether or not they have retries left: v1 with 10 and v2 with 2,
        // although v2 was still backed off.
        QCOMPARE(result(dao().clearAllFailed()), 2);
        QCOMPARE(describe(entries()), (QStringList{"voucher/v4", "voucher/v3"}));

        setState(waiting, SyncQueueStatus::Failed, 10);
        setState(stuck, SyncQueueStatus::Failed, 1);
        // Takes the exhausted entry as well as the one with a single retry. Afterwards nothing is
        // in the failed state, so the second call finds 0.
        QCOMPARE(result(dao().retryAllFailed()), 2);
        QCOMPARE(entry(waiting).retryCount, qint64(0));
        QCOMPARE(entry(waiting).status, status(SyncQueueStatus::Pending));
        QCOMPARE(result(dao().retryAllFailed()), 0);
    }

    void markStatusAndRetryState_data()
    {
        QTest::addColumn<bool>("withError");
        QTest::newRow("no error clears it") << false;
        QTest::newRow("an error replaces it") << true;
    }

    void markStatusAndRetryState()
    {
        QFETCH(bool, withError);
        const qint64 id = enqueue(QStringLiteral("order"), QStringLiteral("o1"));
        setState(id, SyncQueueStatus::Failed, 3, 40, QStringLiteral("old"));
        const SyncQueueData before = entry(id);
        QCOMPARE(before.nextAttemptAt->toSecsSinceEpoch(), _clock->now().addSecs(40).toSecsSinceEpoch());

        const std::optional<QString> error = withError ? std::optional<QString>(QStringLiteral("new")) : std::nullopt;
        finish(dao().markStatus(id, SyncQueueStatus::Pending, error));
        const SyncQueueData after = entry(id);
        QCOMPARE(after.status, status(SyncQueueStatus::Pending));
        QCOMPARE(after.errorMessage, error);
        // markStatus() writes the status and the error only. The 3 retries and the time 40 seconds
        // ahead are left as they were.
        QCOMPARE(after.retryCount, before.retryCount);
        QCOMPARE(after.nextAttemptAt, before.nextAttemptAt);

        finish(dao().incrementRetry(id));
        QCOMPARE(entry(id).retryCount, before.retryCount + 1);
        // Called without a time, setRetryState() clears the next attempt instead of keeping the
        // old one.
        finish(dao().setRetryState(id, std::nullopt, 7, SyncQueueStatus::Failed));
        QCOMPARE(entry(id).nextAttemptAt, std::nullopt);
        QCOMPARE(entry(id).retryCount, qint64(7));
    }

    void resetInProgressByIdsTouchesOnlyClaimedOnes()
    {
        const qint64 a = enqueue(QStringLiteral("order"), QStringLiteral("o1"));
        const qint64 b = enqueue(QStringLiteral("order"), QStringLiteral("o2"));
        const qint64 c = enqueue(QStringLiteral("order"), QStringLiteral("o3"));
        finish(dao().markStatus(a, SyncQueueStatus::InProgress));
        finish(dao().markStatus(b, SyncQueueStatus::Completed));
        finish(dao().markStatus(c, SyncQueueStatus::InProgress));
        // An empty list resets nothing. It does not mean "no restriction".
        QCOMPARE(result(dao().resetInProgressByIds({})), 0);
        // Both ids are asked for, but b is completed and must not be sent again, so only a is
        // reset. The entry c is in progress but not listed.
        QCOMPARE(result(dao().resetInProgressByIds({a, b})), 1);
        QCOMPARE(entry(a).status, status(SyncQueueStatus::Pending));
        QCOMPARE(entry(b).status, status(SyncQueueStatus::Completed));
        QCOMPARE(entry(c).status, status(SyncQueueStatus::InProgress));
    }

    void clearCompletedKeepsTheLastDay()
    {
        const QDateTime start = _clock->now();
        const qint64 old = enqueue(QStringLiteral("brand"), QStringLiteral("b1"));
        const qint64 oldPending = enqueue(QStringLiteral("brand"), QStringLiteral("b2"));
        // Two hours later, so that the entries differ in the time of queuing while both
        // completions fall at the same moment.
        _clock->setNow(start.addSecs(7200));
        const qint64 recent = enqueue(QStringLiteral("brand"), QStringLiteral("b3"));
        finish(dao().markStatus(old, SyncQueueStatus::Completed));
        finish(dao().markStatus(recent, SyncQueueStatus::Completed));
        // One second over a day after b1 and b2 were queued, and 79,201 seconds after b3.
        _clock->setNow(start.addSecs(86'400 + 1));
        // The age counts from queuing: b1 was completed only 79,201 seconds ago and is removed all
        // the same. The equally old b2 is pending and stays.
        QCOMPARE(result(dao().clearCompleted()), 1);
        QCOMPARE(describe(entries()), (QStringList{"brand/b3", "brand/b2"}));
        QVERIFY(entry(oldPending).id == oldPending);
    }

    void watchAllFollowsTheQueue()
    {
        // Declared before the watch, so that both variables outlive the callback that refers to
        // them.
        std::vector<SyncQueueData> seen;
        int deliveries = 0;
        WatchSubscription watch = dao().watchAll([&](std::vector<SyncQueueData> rows) {
            seen = std::move(rows);
            ++deliveries;
        });
        // The first delivery comes without any change and shows the empty queue. Waiting for it
        // makes sure that the watch is running before the first entry is queued.
        QTRY_COMPARE(deliveries, 1);
        enqueue(QStringLiteral("role"), QStringLiteral("r1"));
        _clock->advance(std::chrono::seconds(1));
        enqueue(QStringLiteral("role"), QStringLiteral("r2"));
        // Compares the latest rows and not the number of deliveries, so the test does not depend
        // on how changes are grouped.
        QTRY_COMPARE(describe(seen), (QStringList{"role/r2", "role/r1"}));
    }
};

// As Q_OBJECT stands in this source file, the generated moc code is included below, where the
// class is already complete.
VELMORA_TEST_GUILESS_MAIN(SyncQueueDaoTest)
#include "tst_sync_queue_dao.moc"
