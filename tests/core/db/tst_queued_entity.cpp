// The writes a described record shares: each stores its row and the entry that tells the server,
// under the record's type and the route of that operation, in one transaction.
#include "core/db/queued_entity.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/brands_table.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace velmora;

namespace {

// The type is "thing" although the rows go into brands, which shows that the entry's type comes
// from this description and not from the table. The routes stand in the order create, update,
// delete; the first names no method and is expected to go out as POST.
const QueuedEntity kThing{QStringLiteral("thing"),
                          {QStringLiteral("/thing/store")},
                          {QStringLiteral("/thing/update"), kQueuedPut},
                          {QStringLiteral("/thing/delete"), kQueuedGet}};

// The body that RepositorySources::write runs: it hands over the transaction and the queue, then
// the two arguments given after the function. They are taken by value, because a coroutine copies
// such parameters into its frame, where they outlive each suspension.
QCoro::Task<void> writeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString operation, bool failAfter)
{
    const QString id = QStringLiteral("b-1");
    if (operation == QLatin1String("create")) {
        auto stored = insertQueued<BrandsTable>(tx, queue, kThing, id, BrandsCompanion::insert(id, QStringLiteral("Acme"), {}),
                                                Json{{"local_id", "b-1"}, {"name", "Acme"}});
        co_await stored;
    } else if (operation == QLatin1String("update")) {
        // Only name and synced are set. The active flag is left out of the companion, so the row
        // keeps the 1 it had.
        auto written = updateQueued<BrandsTable>(tx, queue, kThing, id,
                                                 BrandsCompanion{.name = QStringLiteral("Acme Two"), .synced = false},
                                                 Json{{"id", "b-1"}, {"name", "Acme Two"}});
        co_await written;
    } else {
        // Takes no payload: the helper builds it from the id, as the expected {"id":"b-1"} shows.
        // The row stays in the table with active at 0.
        auto hidden = hideQueued<BrandsTable, BrandsCompanion>(tx, queue, kThing, id);
        co_await hidden;
    }
    // Thrown only after the row and its entry are both written, so there is something of each for
    // the transaction to undo.
    if (failAfter)
        throw std::runtime_error("the write failed after its entry");
}

} // namespace

// Both tests run writeIn through RepositorySources::write on a fresh fixture, once letting it
// finish and once making it throw, and then read the brands table and the queue.
class QueuedEntityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The row column reads name|active|synced. Each operation must leave synced at 0, since the
    // server has not yet heard of the change.
    void eachWriteStoresItsRowAndTheEntryOfItsRoute_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("payload");
        QTest::newRow("create") << "create" << "Acme|1|0" << "/thing/store" << "POST"
                                << R"({"local_id":"b-1","name":"Acme"})";
        QTest::newRow("update") << "update" << "Acme Two|1|0" << "/thing/update" << "PUT"
                                << R"({"id":"b-1","name":"Acme Two"})";
        QTest::newRow("delete hides the row") << "delete" << "Acme|0|0" << "/thing/delete" << "GET" << R"({"id":"b-1"})";
    }
    void eachWriteStoresItsRowAndTheEntryOfItsRoute()
    {
        QFETCH(QString, operation);
        QFETCH(QString, row);
        QFETCH(QString, endpoint);
        QFETCH(QString, method);
        QFETCH(QString, payload);
        test::CatalogueFixture fx;
        // The row starts with synced at 1, so a 0 afterwards proves that the write cleared it. A
        // create inserts this same id and so starts without the row.
        if (operation != QLatin1String("create"))
            fx.exec(QStringLiteral("INSERT INTO brands (id, name, active, synced, created_at) VALUES ('b-1', 'Acme', 1, 1, 0)"));
        std::shared_ptr<SyncQueueDao> dao = fx.scope.read(syncQueueDaoProvider);
        // The lambdas capture fx and dao by reference, so both have to be declared before sources
        // and outlive it.
        RepositorySources sources(
            QStringLiteral("Things"), [&]() { return fx.db; }, [&]() { return dao; });
        const auto outcome = test::outcome(sources.write("Things.write", &writeIn, operation, false));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.message));

        QCOMPARE(fx.value(QStringLiteral("SELECT name || '|' || active || '|' || synced FROM brands WHERE id = 'b-1'")),
                 row);
        const auto entries = fx.queue();
        // Stops the test unless there is exactly one entry, which also keeps front() below from
        // being called on an empty queue.
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.front().entityType, QStringLiteral("thing"));
        QCOMPARE(entries.front().entityId, QStringLiteral("b-1"));
        // The entry says "delete" even though the row was only hidden: the server is told of the
        // operation, not of how it is kept locally.
        QCOMPARE(entries.front().operation, operation);
        QCOMPARE(entries.front().endpoint, endpoint);
        QCOMPARE(entries.front().method, method);
        QCOMPARE(toJsonText(entries.front().payload), payload);
    }

    void aFailedWriteLeavesNeitherRowNorEntry_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("create") << "create";
        QTest::newRow("update") << "update";
        QTest::newRow("delete") << "delete";
    }
    void aFailedWriteLeavesNeitherRowNorEntry()
    {
        QFETCH(QString, operation);
        test::CatalogueFixture fx;
        if (operation != QLatin1String("create"))
            fx.exec(QStringLiteral("INSERT INTO brands (id, name, active, synced, created_at) VALUES ('b-1', 'Acme', 1, 1, 0)"));
        // Read without a WHERE clause, so a row that a failed create left behind would show up as
        // a difference.
        const QString before = fx.value(QStringLiteral("SELECT name || '|' || active || '|' || synced FROM brands"));
        std::shared_ptr<SyncQueueDao> dao = fx.scope.read(syncQueueDaoProvider);
        RepositorySources sources(
            QStringLiteral("Things"), [&]() { return fx.db; }, [&]() { return dao; });
        const auto outcome = test::outcome(sources.write("Things.write", &writeIn, operation, true));
        QVERIFY(outcome.failed());
        // For the update this must still be "Acme|1|1". A rollback that dropped only the entry
        // would leave "Acme Two|1|0", a change the server would not be told about.
        QCOMPARE(fx.value(QStringLiteral("SELECT name || '|' || active || '|' || synced FROM brands")), before);
        QVERIFY(fx.queue().empty());
    }
};

VELMORA_TEST_GUILESS_MAIN(QueuedEntityTest)
#include "tst_queued_entity.moc"
