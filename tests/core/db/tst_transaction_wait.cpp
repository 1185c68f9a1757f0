// Waiting behind an open transaction: a statement issued through the database object from inside
// the transaction's own body would wait for ever; the connection reports it by the transaction's
// owner and (where long waits fail) fails it, so the transaction rolls back and the connection is
// free again. The wait limit is lowered so that no test sits through seconds.
#include "core/db/app_database.h"
#include "core/platform/debug_log.h"
#include "database_test_support.h"
#include "support/test_environment.h"
#include "test_tables/storage_cases_table.h"
#include "support/test_main.h"

#include <QCoroSignal>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

// What a transaction body waits on until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    bool inserted = false;
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

namespace {

StorageCasesCompanion caseRow(QString id)
{
    return StorageCasesCompanion::insert(std::move(id), 1.5, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
}

// The body a careless caller writes: its second statement goes through the database object.
QCoro::Task<void> placeOrderWronglyRouted(Transaction tx, std::shared_ptr<Database> db)
{
    auto &cases = db->table<StorageCasesTable>();
    const auto row = caseRow(QStringLiteral("o1"));
    auto insert = tx.into(cases).insert(row);
    co_await insert;
    auto misrouted = db->select(cases);
    auto rows = misrouted.get();
    co_await rows;
}

// A body that holds the transaction open until the test lets it go.
QCoro::Task<void> holdOpen(Transaction tx, std::shared_ptr<Database> db, std::shared_ptr<Gate> gate)
{
    const auto row = caseRow(QStringLiteral("h1"));
    auto insert = tx.into(db->table<StorageCasesTable>()).insert(row);
    co_await insert;
    gate->inserted = true;
    auto released = qCoro(gate.get(), &Gate::opened);
    co_await released;
}

// Another program's read of the file: its lock on the file lasts until the test lets it go.
QCoro::Task<void> holdReading(Transaction tx, std::shared_ptr<Database>, std::shared_ptr<Gate> gate)
{
    auto read = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM storage_cases")).getSingle();
    co_await read;
    gate->inserted = true;
    auto released = qCoro(gate.get(), &Gate::opened);
    co_await released;
}

QCoro::Task<qint64> countCases(std::shared_ptr<Database> db)
{
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM storage_cases")).getSingle();
    const QueryRow row = co_await query;
    co_return row.read<qint64>(u"n");
}

bool anyLineContains(const DebugLogCapture &log, const QString &part)
{
    const QStringList lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
}

} // namespace

class TransactionWaitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::shared_ptr<Database> _db;

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        _db = std::make_shared<TablesDatabase>(_env->root() + QStringLiteral("/cases.db"),
                                               std::vector<const TableSchema *>{&StorageCasesTable::tableSchema()});
        _db->connection()->setTransactionWaitLimit(30ms);
    }

    void cleanup()
    {
        finish(_db->close());
        _db.reset();
        _env.reset();
    }

    void aMisroutedStatementInsideATransactionFailsInsteadOfHanging_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("named");
        QTest::newRow("named by its owner") << QStringLiteral("OrderService.placeOrder")
                                            << QStringLiteral("OrderService.placeOrder");
        QTest::newRow("without an owner") << QString() << QStringLiteral("(unnamed)");
    }

    void aMisroutedStatementInsideATransactionFailsInsteadOfHanging()
    {
        QFETCH(QString, owner);
        QFETCH(QString, named);
        _db->connection()->setFailLongWaits(true);
        DebugLogCapture log;

        const auto o = owner.isEmpty() ? outcome(_db->transaction(&placeOrderWronglyRouted, _db))
                                       : outcome(_db->transaction(owner, &placeOrderWronglyRouted, _db));
        QVERIFY(o.failed());
        try {
            std::rethrow_exception(o.error);
        } catch (const TransactionDeadlockException &e) {
            QCOMPARE(e.owner(), owner);
            QVERIFY(e.waitedMs() >= 30);
            QVERIFY2(e.sql().startsWith(QStringLiteral("SELECT")), qPrintable(e.sql()));
        } catch (...) {
            QFAIL(qPrintable(QStringLiteral("not a TransactionDeadlockException: ") + o.message));
        }
        QVERIFY2(o.message.contains(named), qPrintable(o.message));
        QVERIFY2(anyLineContains(log, QStringLiteral("Database: a statement has waited")), qPrintable(log.lines().join(u'\n')));
        QVERIFY2(anyLineContains(log, QStringLiteral("behind the open transaction ") + named), qPrintable(log.lines().join(u'\n')));

        // The transaction rolled back and nothing waits any more.
        QCOMPARE(result(countCases(_db)), qint64(0));
        result(_db->into(_db->table<StorageCasesTable>()).insert(caseRow(QStringLiteral("after"))));
        QCOMPARE(result(countCases(_db)), qint64(1));
    }

    void whereLongWaitsDoNotFailTheWaitIsReportedAndGoesOn()
    {
        _db->connection()->setFailLongWaits(false);
        DebugLogCapture log;
        auto gate = std::make_shared<Gate>();
        auto held = _db->transaction("StockService.recount", &holdOpen, _db, gate);
        auto counting = settle(countCases(_db));
        QVERIFY(QTest::qWaitFor([&] { return anyLineContains(log, QStringLiteral("StockService.recount")); }, 10'000));
        QVERIFY2(anyLineContains(log, QStringLiteral("it goes on waiting")), qPrintable(log.lines().join(u'\n')));

        gate->open();
        finish(std::move(held));
        const auto counted = QCoro::waitFor(std::move(counting));
        QVERIFY2(!counted.failed(), qPrintable(counted.message));
        QCOMPARE(*counted.value, qint64(1));
    }

    // A second connection to the file (a backup tool, a person's shell) holding a read lock for two
    // seconds: the write waits for it and succeeds.
    void aWriteWaitsForAnotherConnectionsReadLock()
    {
        result(_db->into(_db->table<StorageCasesTable>()).insert(caseRow(QStringLiteral("a"))));
        auto other = std::make_shared<TablesDatabase>(_env->root() + QStringLiteral("/cases.db"),
                                                      std::vector<const TableSchema *>{&StorageCasesTable::tableSchema()});
        auto gate = std::make_shared<Gate>();
        auto reading = other->transaction("BackupTool.read", &holdReading, std::shared_ptr<Database>(other), gate);
        QVERIFY(QTest::qWaitFor([&] { return gate->inserted; }, 10'000));
        QTimer::singleShot(2000, gate.get(), &Gate::open);
        const auto written = outcome(_db->into(_db->table<StorageCasesTable>()).insert(caseRow(QStringLiteral("b"))));
        QVERIFY2(!written.failed(), qPrintable(written.message));
        finish(std::move(reading));
        finish(other->close());
        QCOMPARE(result(countCases(_db)), qint64(2));
    }

    void aWaitShorterThanTheLimitIsNeitherReportedNorFailed()
    {
        _db->connection()->setTransactionWaitLimit(60s);
        _db->connection()->setFailLongWaits(true);
        DebugLogCapture log;
        auto gate = std::make_shared<Gate>();
        auto held = _db->transaction("StockService.recount", &holdOpen, _db, gate);
        auto counting = settle(countCases(_db));
        // The count was queued behind the transaction's beginning, so it waits for the commit.
        QVERIFY(QTest::qWaitFor([&] { return gate->inserted; }, 10'000));
        gate->open();
        finish(std::move(held));
        const auto counted = QCoro::waitFor(std::move(counting));
        QVERIFY2(!counted.failed(), qPrintable(counted.message));
        QCOMPARE(*counted.value, qint64(1));
        QVERIFY2(!anyLineContains(log, QStringLiteral("behind the open transaction")), qPrintable(log.lines().join(u'\n')));
    }
};

VELMORA_TEST_GUILESS_MAIN(TransactionWaitTest)
#include "tst_transaction_wait.moc"
