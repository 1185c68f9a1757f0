// What every repository's writes share: a database or outbound queue that has gone is refused in
// the repository's words before anything is written, and a write and its queue entry land
// together or not at all.
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/brands_table.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace velmora;

namespace {

// The insert is awaited before the entry is queued, and both go through the same transaction, so a
// throw at the end finds two writes to undo. The parameters are taken by value because a coroutine
// keeps its own copies across suspensions, where a reference could be left dangling.
QCoro::Task<void> storeBrandIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, bool failAfter)
{
    auto insert = tx.into(tableOf<BrandsTable>()).insert(BrandsCompanion::insert(id, QStringLiteral("Acme"), {}));
    co_await insert;
    auto enqueue = queue->enqueue(tx, QStringLiteral("brand"), id, QString(SyncOperation::create), QStringLiteral("{}"),
                                  QStringLiteral("/brand/store"), QStringLiteral("POST"));
    co_await enqueue;
    // Throwing after both awaits matters: a count of zero afterwards then comes from the rollback
    // and not from a write that never ran.
    if (failAfter)
        throw std::runtime_error("the write failed after its entry");
}

} // namespace

class RepositorySourcesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSourceThatHasGoneIsRefusedBeforeTheWrite_data()
    {
        QTest::addColumn<bool>("database");
        QTest::addColumn<bool>("queue");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no database") << false << true << "Store: the database is closed";
        QTest::newRow("no queue") << true << false << "Store: the outbound queue is gone";
        // With both gone the database's message is expected, which fixes the order in which the
        // two are checked.
        QTest::newRow("neither: the database is named") << false << false << "Store: the database is closed";
    }
    void aSourceThatHasGoneIsRefusedBeforeTheWrite()
    {
        QFETCH(bool, database);
        QFETCH(bool, queue);
        QFETCH(QString, refusal);
        test::CatalogueFixture fx;
        std::shared_ptr<SyncQueueDao> dao = fx.scope.read(syncQueueDaoProvider);
        // The lambdas capture the flags, the fixture and the DAO by reference, so those locals are
        // declared first and outlive the sources object.
        RepositorySources sources(
            QStringLiteral("Store"), [&]() { return database ? fx.db : nullptr; },
            [&]() { return queue ? dao : nullptr; });
        const auto outcome = test::outcome(sources.write("Store.write", &storeBrandIn, QStringLiteral("b-1"), false));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.message, refusal);
        // The getter merely hid the database; the fixture still holds it, so the table and the
        // queue can be read to show that nothing was written.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM brands")), QStringLiteral("0"));
        QVERIFY(fx.queue().empty());
    }

    void aWriteLandsWithItsQueueEntryOrNotAtAll_data()
    {
        QTest::addColumn<bool>("failAfter");
        QTest::addColumn<QString>("rows");
        // One expected number serves both the brands count and the queue size, since the two must
        // agree: 1 and 1 after a commit, 0 and 0 after a rollback.
        QTest::newRow("the write completes") << false << "1";
        QTest::newRow("the write fails after queuing") << true << "0";
    }
    void aWriteLandsWithItsQueueEntryOrNotAtAll()
    {
        QFETCH(bool, failAfter);
        QFETCH(QString, rows);
        test::CatalogueFixture fx;
        std::shared_ptr<SyncQueueDao> dao = fx.scope.read(syncQueueDaoProvider);
        RepositorySources sources(
            QStringLiteral("Store"), [&]() { return fx.db; }, [&]() { return dao; });
        const auto outcome =
            test::outcome(sources.write("Store.write", &storeBrandIn, QStringLiteral("b-1"), failAfter));
        QCOMPARE(outcome.failed(), failAfter);
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM brands")), rows);
        QCOMPARE(QString::number(fx.queue().size()), rows);
    }
};

VELMORA_TEST_GUILESS_MAIN(RepositorySourcesTest)
#include "tst_repository_sources.moc"
