// How program logic waits for the database: a coroutine on the UI thread awaits statements that run
// on the database thread, resumes on its own thread with the result, and the event loop keeps
// running meanwhile.
#include "core/db/app_database.h"
#include "core/db/database_threads.h"
#include "core/db/migration_hooks.h"
#include "database_test_support.h"
#include "support/test_environment.h"
#include "test_tables/storage_cases_table.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace {

struct Labels {
    QStringList labels;
    bool resumedOnCallerThread = false;
};

// A repository-style read. The statement is a named local and the task of a named statement is
// awaited: GCC 12 must not see temporaries with destructors inside a co_await.
QCoro::Task<Labels> labelsOfFlagged(std::shared_ptr<AppDatabase> db)
{
    auto &cases = db->table<StorageCasesTable>();
    auto query = db->select(cases);
    query.where(cases.flag.equals(true)).orderBy({cases.id.asc()});
    const auto rows = co_await query.get();
    Labels out;
    out.resumedOnCallerThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    for (const auto &row : rows)
        out.labels << row.label.value_or(QStringLiteral("-"));
    co_return out;
}

// A statement that keeps the database thread busy for a while.
QCoro::Task<qint64> sumUpTo(std::shared_ptr<AppDatabase> db, qint64 n)
{
    auto query = db->customSelect(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                                 "WHERE x < ?) SELECT SUM(x) AS s FROM c"),
                                  {n})
                     .getSingle();
    const QueryRow row = co_await query;
    co_return row.read<qint64>(u"s");
}

// A read that tries again after its first statement failed, as a refresh does.
QCoro::Task<int> readsAgainAfterAFailure(std::shared_ptr<AppDatabase> db)
{
    int failures = 0;
    for (qint64 n : {30, 40}) {
        try {
            auto read = sumUpTo(db, n);
            co_await read;
        } catch (const std::exception &) {
            ++failures;
        }
    }
    co_return failures;
}

// The only holder of two databases, which lets go of both once its read has ended either way.
QCoro::Task<void> letsGoOfBothAfterARead(std::shared_ptr<AppDatabase> db, std::shared_ptr<AppDatabase> other)
{
    try {
        auto read = sumUpTo(db, 30);
        co_await read;
    } catch (const std::exception &) {
    }
    db.reset();
    other.reset();
}

} // namespace

class AsyncDatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCoroutineAwaitsTypedRows()
    {
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        auto &cases = db->table<StorageCasesTable>();
        const QDateTime due = QDateTime::currentDateTime();
        const std::vector<StorageCasesCompanion> rows{
            StorageCasesCompanion::insert(QStringLiteral("b"), 1.0, due, {.label = QStringLiteral("second"), .flag = true}),
            StorageCasesCompanion::insert(QStringLiteral("a"), 1.0, due, {.label = QStringLiteral("first"), .flag = true}),
            StorageCasesCompanion::insert(QStringLiteral("c"), 1.0, due, {.flag = false}),
        };
        finish(db->into(cases).insertAll(rows));

        const Labels got = result(labelsOfFlagged(db));
        QCOMPARE(got.labels, (QStringList{"first", "second"}));
        QVERIFY(got.resumedOnCallerThread);
    }

    // A column is read by its name in a result of a few columns and in a wide one alike: of two
    // columns of one name the first, and a name the result lacks as NULL.
    void columnsAreReadByName_data()
    {
        QTest::addColumn<int>("before"); // numbered columns ahead of the named ones
        QTest::newRow("a few columns") << 2;
        QTest::newRow("a wide result") << 30;
    }
    void columnsAreReadByName()
    {
        QFETCH(int, before);
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        QString sql = QStringLiteral("SELECT ");
        for (int i = 0; i < before; ++i)
            sql += QString::number(i) + QStringLiteral(" AS c") + QString::number(i) + QStringLiteral(", ");
        sql += QStringLiteral("'first' AS twin, 'second' AS twin, 7 AS last");
        const QueryRow row = result(db->customSelect(sql).getSingle());
        QCOMPARE(row.read<QString>(u"twin"), QStringLiteral("first"));
        QCOMPARE(row.read<qint64>(u"last"), qint64(7));
        QCOMPARE(row.read<qint64>(QString(QStringLiteral("c") + QString::number(before - 1))), qint64(before - 1));
        QVERIFY(!row.readNullable<QString>(u"missing"));
        QVERIFY(!row.contains(u"Last"));
    }

    void theEventLoopRunsWhileAStatementRuns()
    {
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        const qint64 n = 2'000'000;
        QCOMPARE(result(sumUpTo(db, n)), n * (n + 1) / 2);
        QVERIFY2(ticks > 0, "the UI thread was blocked while the statement ran");
    }

    // The program quits while its file is still being created (or upgraded) and something still
    // holds the database: the quit waits for that step, and then the thread is over, before any
    // static of the program is destroyed. Nothing queued behind the step runs.
    void quittingEndsTheDatabaseThreadAfterTheStepUnderWay()
    {
        TestEnvironment env;
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        HookRegistration slowStep = MigrationHooks::addCreateStep([started, ended](Migrator &) {
            started->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ended->store(true);
        });
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        auto first = settle(sumUpTo(db, 10));
        auto second = settle(sumUpTo(db, 20));
        auto again = readsAgainAfterAFailure(db);
        // A new file is long in the making under the sanitizers on a loaded machine.
        QVERIFY(QTest::qWaitFor([&] { return started->load(); }, 120'000));
        endAllDatabaseThreads();
        QVERIFY2(ended->load(), "the quit did not wait for the step under way");
        // No event loop runs after the quit: the waiters were told at once.
        QVERIFY(first.isReady());
        QVERIFY(second.isReady());
        // Told of its failure, a waiter that issues another job hears of that one's refusal too.
        QVERIFY(again.isReady());
        QCOMPARE(QCoro::waitFor(std::move(again)), 2);
        // The thread is gone: new work is refused at once.
        const auto refused = outcome(sumUpTo(db, 5));
        QVERIFY(refused.failed());
        QVERIFY2(refused.message.contains(QStringLiteral("closed")), qPrintable(refused.message));
        const auto queued = QCoro::waitFor(std::move(second));
        QVERIFY(queued.failed());
        QCoro::waitFor(std::move(first));
    }

    // A waiter told at the quit of its ended statement drops the last hold on its database and on
    // another open one: the quit goes on past the connection it was ending, gone by then, and past
    // the other, whichever of the two it came to first.
    void aWaiterToldAtTheQuitMayLetGoOfItsDatabases()
    {
        TestEnvironment env;
        auto started = std::make_shared<std::atomic<bool>>(false);
        HookRegistration slowStep = MigrationHooks::addCreateStep([started](Migrator &) {
            started->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        const QString otherFile = QDir(env.documentsDir()).filePath(QStringLiteral("other.db"));
        auto other = std::make_shared<AppDatabase>(DatabaseConnection::lazy([otherFile] { return otherFile; }));
        QCOMPARE(result(sumUpTo(other, 3)), qint64(6));
        started->store(false);
        auto lettingGo = letsGoOfBothAfterARead(std::make_shared<AppDatabase>(openAppDatabaseConnection()),
                                                std::exchange(other, nullptr));
        QVERIFY(QTest::qWaitFor([&] { return started->load(); }, 120'000));
        endAllDatabaseThreads();
        QVERIFY(lettingGo.isReady());
    }
};

VELMORA_TEST_GUILESS_MAIN(AsyncDatabaseTest)
#include "tst_async_database.moc"
