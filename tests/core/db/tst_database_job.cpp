// Work that reads what it needs to decide what to write runs as one database job: its statements
// run on the database thread without going back to the UI thread in between, its transaction
// commits or rolls back whole, and its changes reach the watchers once it has ended.
#include "core/db/app_database.h"
#include "database_test_support.h"
#include "support/test_environment.h"
#include "test_tables/storage_cases_table.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <optional>
#include <stdexcept>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

class CashierError : public std::runtime_error {
public:
    CashierError() : std::runtime_error("the cashier cancelled") {}
};

StorageCasesCompanion caseRow(QString id, double amount = 1.0)
{
    return StorageCasesCompanion::insert(std::move(id), amount, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
}

bool onUiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct Seen {
    double amountRead = 0.0;
    bool onDatabaseThread = false;
};

QCoro::Task<void> insertCase(Transaction tx, QString id, double amount)
{
    const auto row = caseRow(std::move(id), amount);
    auto insert = tx.into(tableOf<StorageCasesTable>()).insert(row);
    co_await insert;
}

QCoro::Task<void> insertThenFail(Transaction tx, QString id)
{
    auto insert = insertCase(tx, std::move(id), 1.0);
    co_await insert;
    throw CashierError();
}

// Reads a row, writes from what it read, and gives up a part of its work in a savepoint of its
// own: the shape of a sale.
QCoro::Task<Seen> decideAndWrite(Transaction tx)
{
    const auto &cases = tableOf<StorageCasesTable>();
    Seen seen;
    seen.onDatabaseThread = !onUiThread();
    auto query = tx.select(cases);
    query.where(cases.id.equals(QStringLiteral("base")));
    auto read = query.getSingle();
    const StorageCase base = co_await read;
    seen.amountRead = base.amount;
    for (int i = 0; i < 3; ++i) {
        auto insert = insertCase(tx, QStringLiteral("line-") + QString::number(i), base.amount * (i + 1));
        co_await insert;
    }
    try {
        auto failing = tx.transaction("DatabaseJobTest.part", &insertThenFail, QStringLiteral("given-up"));
        co_await failing;
    } catch (const CashierError &) {
    }
    auto update = tx.customUpdate(QStringLiteral("UPDATE storage_cases SET label = 'decided' WHERE id = ?"),
                                  {QStringLiteral("base")}, {cases});
    co_await update;
    co_return seen;
}

QCoro::Task<void> insertThreeAndFinish(Transaction tx, bool fail, std::shared_ptr<QStringList> events)
{
    for (int i = 0; i < 3; ++i) {
        auto insert = insertCase(tx, QStringLiteral("w-") + QString::number(i), 1.0);
        co_await insert;
    }
    tx.runOnCallerThread([events] { events->append(onUiThread() ? QStringLiteral("after, on the UI thread")
                                                                : QStringLiteral("after, elsewhere")); });
    if (fail)
        throw CashierError();
}

// Notes on which thread it is destroyed: what a job's values hold (a service, a database) must go
// on the UI thread, whatever became of the job.
struct ReleaseWitness {
    explicit ReleaseWitness(std::shared_ptr<QList<bool>> seen) : releasedOnUiThread(std::move(seen)) {}
    std::shared_ptr<QList<bool>> releasedOnUiThread;
    ~ReleaseWitness() { releasedOnUiThread->append(onUiThread()); }
};

QCoro::Task<void> insertHolding(Transaction tx, std::shared_ptr<ReleaseWitness> witness, bool fail)
{
    Q_UNUSED(witness);
    auto insert = insertCase(tx, QStringLiteral("witnessed"), 1.0);
    co_await insert;
    if (fail)
        throw CashierError();
}

// Holds its transaction open until the future finishes.
QCoro::Task<void> holdUntil(Transaction tx, QFuture<void> released)
{
    auto insert = insertCase(tx, QStringLiteral("held"), 1.0);
    co_await insert;
    co_await released;
}

// What a careless body does: a statement through the database object, or a wait for something
// that is not a statement.
QCoro::Task<void> misusedBody(Transaction tx, std::shared_ptr<Database> db, QString misuse)
{
    auto insert = insertCase(tx, QStringLiteral("partial"), 1.0);
    co_await insert;
    if (misuse == QLatin1String("database object")) {
        auto query = db->select(db->table<StorageCasesTable>());
        auto rows = query.get();
        co_await rows;
    } else {
        // Never finished: the promise lives to the end of the run.
        static auto *never = new QPromise<void>;
        never->start();
        auto future = never->future();
        co_await future;
    }
}

// Keeps the executor a body is handed beyond the body's end, as a careless caller might.
QCoro::Task<void> keepTransaction(Transaction tx, std::shared_ptr<std::optional<QueryExecutor>> kept)
{
    kept->emplace(tx);
    co_return;
}

QCoro::Task<void> keepExecutor(QueryExecutor on, std::shared_ptr<std::optional<QueryExecutor>> kept)
{
    kept->emplace(on);
    co_return;
}

} // namespace

class DatabaseJobTest : public QObject {
    Q_OBJECT

    qint64 countOf(const std::shared_ptr<AppDatabase> &db, const QString &where = QStringLiteral("1"))
    {
        // The condition comes from the test itself.
        return result(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM storage_cases WHERE ") + where).getSingle())
            .read<qint64>(u"n");
    }

private Q_SLOTS:
    // Reads, writes, a savepoint given up and an update: one job, run off the UI thread, whose
    // transaction keeps everything but the part given up.
    void aTransactionJobRunsWholeInOneRoundTrip()
    {
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        result(db->into(db->table<StorageCasesTable>()).insert(caseRow(QStringLiteral("base"), 2.5)));

        const quint64 before = db->connection()->jobsSubmitted();
        const Seen seen = result(db->transactionJob("DatabaseJobTest.decide", &decideAndWrite));
        QCOMPARE(db->connection()->jobsSubmitted() - before, quint64(1));
        QVERIFY(seen.onDatabaseThread);
        QCOMPARE(seen.amountRead, 2.5);
        QCOMPARE(countOf(db, QStringLiteral("id LIKE 'line-%'")), qint64(3));
        QCOMPARE(countOf(db, QStringLiteral("id = 'line-2' AND amount = 7.5")), qint64(1));
        QCOMPARE(countOf(db, QStringLiteral("id = 'given-up'")), qint64(0));
        QCOMPARE(countOf(db, QStringLiteral("id = 'base' AND label = 'decided'")), qint64(1));
    }

    // A body that throws takes everything it wrote back, and the caller gets its own exception.
    void aFailingJobRollsBackWhole()
    {
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        const auto failed = outcome(db->transactionJob("DatabaseJobTest.fail", &insertThenFail, QStringLiteral("gone")));
        QVERIFY(failed.failed());
        bool sameType = false;
        try {
            std::rethrow_exception(failed.error);
        } catch (const CashierError &) {
            sameType = true;
        } catch (...) {
        }
        QVERIFY2(sameType, qPrintable(failed.message));
        QCOMPARE(countOf(db), qint64(0));
        // The connection is free again: no transaction was left open.
        finish(db->transaction("DatabaseJobTest.after", &insertCase, QStringLiteral("after"), 1.0));
        QCOMPARE(countOf(db), qint64(1));
    }

    // A watcher sees the job's rows all at once after it commits, never a part of them, and nothing
    // of a job that rolled back; the job's afterwards run on the UI thread either way.
    void watchersHearOfAJobOnceItHasEnded_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("committed") << false;
        QTest::newRow("rolled back") << true;
    }
    void watchersHearOfAJobOnceItHasEnded()
    {
        QFETCH(bool, fail);
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        std::vector<size_t> seen;
        auto query = db->select(db->table<StorageCasesTable>());
        auto watching = query.watch([&seen](std::vector<StorageCase> rows) { seen.push_back(rows.size()); });
        QTRY_COMPARE(seen.size(), size_t(1));

        auto events = std::make_shared<QStringList>();
        const auto done = outcome(db->transactionJob("DatabaseJobTest.watched", &insertThreeAndFinish, fail, events));
        QCOMPARE(done.failed(), fail);
        QCOMPARE(*events, QStringList{QStringLiteral("after, on the UI thread")});
        if (fail) {
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            QCOMPARE(seen, std::vector<size_t>{0});
        } else {
            QTRY_COMPARE(seen.size(), size_t(2));
            QCOMPARE(seen, (std::vector<size_t>{0, 3}));
        }
    }

    // Inside an open transaction a job runs at once as a savepoint of it (it does not wait behind
    // the transaction it belongs to), and a job given up takes back only its own rows.
    void aJobInsideATransactionIsASavepointOfIt()
    {
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        db->connection()->setTransactionWaitLimit(200ms);
        auto body = [](Transaction tx) -> QCoro::Task<void> {
            auto first = insertCase(tx, QStringLiteral("outer"), 1.0);
            co_await first;
            try {
                auto failing = tx.transactionJob("DatabaseJobTest.inner", &insertThenFail, QStringLiteral("inner-gone"));
                co_await failing;
            } catch (const CashierError &) {
            }
            auto kept = tx.transactionJob("DatabaseJobTest.inner", &insertCase, QStringLiteral("inner-kept"), 2.0);
            co_await kept;
        };
        finish(db->transaction("DatabaseJobTest.outer", body));
        QCOMPARE(countOf(db), qint64(2));
        QCOMPARE(countOf(db, QStringLiteral("id IN ('outer', 'inner-kept')")), qint64(2));
    }

    // The values handed to a job are let go on the UI thread before its caller resumes: after a
    // body that completed or threw, and after a job that failed before it ran (it waited too long
    // behind another transaction, on the database thread).
    void aJobsValuesAreReleasedOnTheUiThread_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("completed") << "completed";
        QTest::newRow("body threw") << "threw";
        QTest::newRow("failed before it ran") << "never ran";
    }
    void aJobsValuesAreReleasedOnTheUiThread()
    {
        QFETCH(QString, ending);
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        db->connection()->setTransactionWaitLimit(30ms);
        db->connection()->setFailLongWaits(true);
        QPromise<void> gate;
        gate.start();
        std::optional<QCoro::Task<void>> held;
        if (ending == u"never ran")
            held.emplace(db->transaction("DatabaseJobTest.held", &holdUntil, gate.future()));

        auto released = std::make_shared<QList<bool>>();
        auto witness = std::make_shared<ReleaseWitness>(released);
        auto job = db->transactionJob("DatabaseJobTest.witnessed", &insertHolding, std::move(witness), ending == u"threw");
        const auto done = outcome(std::move(job));
        QCOMPARE(done.failed(), ending != u"completed");
        // A job failed on the database thread hands its values back in a post of their own.
        QTRY_COMPARE(*released, QList<bool>{true});
        gate.finish();
        if (held)
            finish(std::move(*held));
        QCOMPARE(countOf(db, QStringLiteral("id = 'witnessed'")), qint64(ending == u"completed" ? 1 : 0));
    }

    // A body that goes through the database object, or awaits anything but its own statements,
    // cannot finish on the database thread: the job fails at once with a message that says so,
    // and leaves neither its rows nor an open transaction behind.
    void misusedJobsFailAtOnce_data()
    {
        QTest::addColumn<QString>("misuse");
        QTest::addColumn<QString>("message");
        QTest::newRow("a statement of the database object") << "database object" << "through the database object";
        QTest::newRow("a wait for something else") << "other wait" << "awaited something other than its own statements";
    }
    void misusedJobsFailAtOnce()
    {
        QFETCH(QString, misuse);
        QFETCH(QString, message);
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        std::shared_ptr<Database> asDatabase = db;
        const auto failed = outcome(db->transactionJob("DatabaseJobTest.misused", &misusedBody, asDatabase, misuse));
        QVERIFY(failed.failed());
        QVERIFY2(failed.message.contains(message), qPrintable(failed.message));
        QCOMPARE(countOf(db), qint64(0));
        finish(db->transaction("DatabaseJobTest.after", &insertCase, QStringLiteral("after"), 1.0));
        QCOMPARE(countOf(db), qint64(1));
    }

    // A handle kept beyond its transaction or its job reads nothing outside them: the read fails
    // through its task (the call itself throws nothing), and the database serves on.
    void aHandleKeptBeyondItsEndReadsNothing_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("transaction, typed select") << "transaction" << true << "transaction has already ended";
        QTest::newRow("transaction, SQL select") << "transaction" << false << "transaction has already ended";
        QTest::newRow("transaction job, typed select") << "transaction job" << true << "transaction has already ended";
        QTest::newRow("job, typed select") << "job" << true << "job has already ended";
        QTest::newRow("job, SQL select") << "job" << false << "job has already ended";
    }
    void aHandleKeptBeyondItsEndReadsNothing()
    {
        QFETCH(QString, kept);
        QFETCH(bool, typed);
        QFETCH(QString, message);
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        result(db->into(db->table<StorageCasesTable>()).insert(caseRow(QStringLiteral("base"))));
        auto handle = std::make_shared<std::optional<QueryExecutor>>();
        if (kept == QLatin1String("transaction"))
            finish(db->transaction("DatabaseJobTest.keep", &keepTransaction, handle));
        else if (kept == QLatin1String("transaction job"))
            finish(db->transactionJob("DatabaseJobTest.keep", &keepTransaction, handle));
        else
            finish(db->job("DatabaseJobTest.keep", &keepExecutor, handle));
        QVERIFY(handle->has_value());
        const QueryExecutor stale = **handle;

        const auto failureOf = [](auto task) {
            const auto o = outcome(std::move(task));
            return o.failed() ? o.message : QStringLiteral("(it read %1 rows)").arg(o.value->size());
        };
        QString failure;
        try {
            failure = typed ? failureOf(stale.select(db->table<StorageCasesTable>()).get())
                            : failureOf(stale.customSelect(QStringLiteral("SELECT * FROM storage_cases")).get());
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("the call threw instead of its task: ") + QString::fromUtf8(e.what())));
        }
        QVERIFY2(failure.contains(message), qPrintable(failure));
        QCOMPARE(countOf(db), qint64(1));
    }
};

VELMORA_TEST_GUILESS_MAIN(DatabaseJobTest)
#include "tst_database_job.moc"
