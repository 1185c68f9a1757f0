// The outbound queue and its archive: what an entry reads back with only its required columns,
// the one active create per record that the partial unique index allows, ids that are never reused,
// and the status and error-code texts the sync engine classifies entries by.
#include "core/db/sync_queue_status.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "table_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Checks two tables against a database prepared anew for each data row: init builds the
// environment, the file, the provider scope and the database in that order, and cleanup releases
// them in reverse. Rows come from the entry and archived builders, go in through typed inserts and
// are read back as JSON, as the text lines of queued, or by plain SQL. Tests that expect a second
// create to be refused first apply the queue's SQL-only parts, since the refusal comes from an
// index defined there. The status and error-code helpers are mostly checked as pure functions,
// with the archive codes also making a round trip through the table.
Q_DECLARE_METATYPE(velmora::SyncQueueStatus)
Q_DECLARE_METATYPE(velmora::SyncArchiveReason)

namespace {

// Varies what the tests care about and fixes the other required columns, payload, endpoint and
// method. Optional columns travel in rest: with the default {} the status stays absent and the row
// reads back as pending, while {.status = "failed", .retryCount = 3} puts an entry straight into a
// later state.
SyncQueueCompanion entry(QString entityType, QString entityId, QString operation, SyncQueueCompanion rest = {})
{
    return SyncQueueCompanion::insert(std::move(entityType), std::move(entityId), std::move(operation),
                                      QStringLiteral("{}"), QStringLiteral("/product/store"),
                                      QStringLiteral("POST"), std::move(rest));
}

// The archive requires originalCreatedAt, so a fixed instant is given. In seconds it is
// 1700000000, and the expected JSON holds the same instant in milliseconds, 1700000000000; change
// one and the other must follow.
SyncArchiveCompanion archived(QString entityId)
{
    return SyncArchiveCompanion::insert(QStringLiteral("product"), std::move(entityId), QStringLiteral("create"),
                                        QStringLiteral("{}"), QStringLiteral("/product/store"), QStringLiteral("POST"),
                                        QDateTime::fromSecsSinceEpoch(1'700'000'000));
}

// The companion's status field takes the stored text and not the enum, so tests go through the
// same conversion that statusTextsAndTheirClasses pins down.
QString status(SyncQueueStatus s)
{
    return syncQueueStatusText(s);
}

} // namespace

class SyncQueueTablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnvironment> _env;
    // Declared after _env and before _db, so that even without cleanup the members are destroyed
    // in the order database, scope, environment.
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    AppDatabase &db() { return *_db; }
    SyncQueueTable &queue() { return _db->syncQueue(); }

    // Hands a refusal back as a value instead of letting it throw, so that a test can ask for
    // failed() and compare the message. Use result() where a failure should end the test.
    Outcome<qint64> enqueue(const SyncQueueCompanion &row) { return outcome(db().into(queue()).insert(row)); }

    // Gives one line per entry, such as "brand b1 create completed", in id order. Ids grow with
    // each insert, so the lines stand in the order the entries were queued and a whole queue can
    // be compared in one step.
    QStringList queued()
    {
        QStringList out;
        auto query = db().select(queue());
        query.orderBy({queue().id.asc()});
        for (const SyncQueueData &row : result(query.get()))
            out << row.entityType + QLatin1Char(' ') + row.entityId + QLatin1Char(' ') + row.operation + QLatin1Char(' ')
                    + row.status;
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this before every data row as well as before plain tests, so no row sees the
    // entries of another. The environment has to exist before the file is copied into it, and the
    // copy has to be there before the first statement opens the database.
    void init()
    {
        _env = std::make_unique<test::TestEnvironment>();
        QVERIFY(test::copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _db = _scope->read(appDatabaseProvider);
    }

    // The reverse of init: the test's own handle goes first, then the scope that provided the
    // database, and the environment last, because the others still depend on its folder.
    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    // The expected JSON does two jobs. Its values are the defaults a minimal row must read back,
    // with NOW standing for a time taken during the insert, and its keys, in this order, are the
    // table's column list. A new column therefore belongs here at its place in the table.
    void onlyTheRequiredColumnsReadBackTheDefaults_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("required");

        QTest::newRow("sync_queue")
            << "sync_queue"
            << R"({"id":1,"entityType":"product","entityId":"p1","operation":"create","payload":"{}",
                  "endpoint":"/product/store","method":"POST","status":"pending","retryCount":0,"priority":1,
                  "errorMessage":null,"idempotencyKey":"","createdAt":"NOW","claimedAt":null,"nextAttemptAt":null})"
            << QStringList{"entityType", "entityId", "operation", "payload", "endpoint", "method"};
        QTest::newRow("sync_archive")
            << "sync_archive"
            << R"({"id":1,"entityType":"product","entityId":"p1","operation":"create","payload":"{}",
                  "endpoint":"/product/store","method":"POST","errorMessage":null,"retryCount":0,"errorCode":"",
                  "originalCreatedAt":1700000000000,"archivedAt":"NOW"})"
            << QStringList{"entityType", "entityId", "operation", "payload", "endpoint", "method", "originalCreatedAt"};
    }

    void onlyTheRequiredColumnsReadBackTheDefaults()
    {
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QFETCH(QStringList, required);
        const Json want = parseJson(expected).value();

        const bool isQueue = table == QStringLiteral("sync_queue");
        // Taken on both sides of the insert because the stored time has whole seconds and the
        // clock may tick in between. An insert that begins at second 100 and ends at 101 may hold
        // either value.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Json read;
        if (isQueue) {
            QCOMPARE(result(db().into(queue()).insert(entry("product", "p1", "create"))), qint64(1));
            read = result(db().select(queue()).getSingle()).toJson();
        } else {
            QCOMPARE(result(db().into(db().syncArchive()).insert(archived("p1"))), qint64(1));
            read = result(db().select(db().syncArchive()).getSingle()).toJson();
        }
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        // The right side still contains the word NOW, so the two texts agree only if jsonWithNow
        // has put that word in place of the row's actual time, for which it receives the two
        // bounds.
        QCOMPARE(jsonWithNow(read, want, before, after), toJsonText(want));

        QStringList fromFields;
        for (auto it = want.begin(); it != want.end(); ++it)
            fromFields << snakeCase(QString::fromStdString(it.key()));
        // Compares lists and not sets: entityType becomes entity_type, and a column that is added,
        // dropped or moved on one side alone fails here.
        QCOMPARE(sqlColumnNames(db(), table), fromFields);

        // Each required column is reported when absent; nothing reaches SQL.
        const TableSchema &schema = isQueue ? SyncQueueTable::tableSchema() : SyncArchiveTable::tableSchema();
        QStringList missing;
        // An empty column map checked as an insert reports exactly the columns that have neither a
        // default nor room for null. Status and retryCount, for instance, are absent too but do
        // not appear, because their defaults fill them.
        const VerificationResult check = schema.validateIntegrity(ColumnMap(&schema), true);
        for (const auto &f : check.failures())
            missing << f.field;
        QCOMPARE(missing, required);
        // The queue row has an entityType and the archive row has nothing at all, yet both lack
        // entityId. That is why one check of the message below serves both tables.
        const auto refused = isQueue ? outcome(db().into(queue()).insert(SyncQueueCompanion{.entityType = QStringLiteral("x")}))
                                     : outcome(db().into(db().syncArchive()).insert(SyncArchiveCompanion{}));
        QVERIFY(refused.failed());
        QVERIFY2(refused.message.contains(QStringLiteral("\nentityId: ")), qPrintable(refused.message));
        // One row is the one inserted at the start of the test; the refused insert has added
        // nothing to it.
        QCOMPARE(result(db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).getSingle()).read<qint64>(u"n"),
                 qint64(1));
    }

    // Both entries use the record id r1 and the second one is left pending by default. The columns
    // therefore vary what the index looks at: the entity type, the operation and the status of the
    // entry already there.
    void oneActiveCreatePerRecord_data()
    {
        QTest::addColumn<QString>("firstType");
        QTest::addColumn<QString>("firstOperation");
        QTest::addColumn<QString>("firstStatus");
        QTest::addColumn<QString>("secondType");
        QTest::addColumn<QString>("secondOperation");
        QTest::addColumn<bool>("accepted");

        const QString create = SyncOperation::create;
        const QString update = SyncOperation::update;
        const QString remove = SyncOperation::remove;
        QTest::newRow("behind a pending create") << "product" << create << status(SyncQueueStatus::Pending) << "product"
                                                 << create << false;
        QTest::newRow("behind one being sent") << "product" << create << status(SyncQueueStatus::InProgress) << "product"
                                               << create << false;
        QTest::newRow("behind a failed one") << "product" << create << status(SyncQueueStatus::Failed) << "product"
                                             << create << false;
        QTest::newRow("after a completed one") << "product" << create << status(SyncQueueStatus::Completed) << "product"
                                               << create << true;
        // The index key is the pair of type and id, so r1 of a product and r1 of a product_variant
        // are different records and do not clash.
        QTest::newRow("the same id as another kind") << "product" << create << status(SyncQueueStatus::Pending)
                                                     << "product_variant" << create << true;
        QTest::newRow("an update beside a create") << "product" << create << status(SyncQueueStatus::Pending) << "product"
                                                   << update << true;
        QTest::newRow("a delete beside a create") << "product" << create << status(SyncQueueStatus::Failed) << "product"
                                                  << remove << true;
        // The earlier update lies outside the index, whose condition admits creates alone. The
        // later create is then the first indexed entry for this record.
        QTest::newRow("a create behind an update") << "product" << update << status(SyncQueueStatus::Pending) << "product"
                                                   << create << true;
        QTest::newRow("two updates") << "product" << update << status(SyncQueueStatus::Pending) << "product" << update
                                     << true;
    }

    void oneActiveCreatePerRecord()
    {
        QFETCH(QString, firstType);
        QFETCH(QString, firstOperation);
        QFETCH(QString, firstStatus);
        QFETCH(QString, secondType);
        QFETCH(QString, secondOperation);
        QFETCH(bool, accepted);
        applySqlOnlyParts(db(), SyncQueueTable::tableSchema());

        // A failed entry blocks even once its attempts have run out: it stays until it is archived.
        const int retries = firstStatus == status(SyncQueueStatus::Failed) ? kSyncMaxRetries : 0;
        // This insert must succeed, or a refusal of the second entry would prove nothing.
        QVERIFY(!enqueue(entry(firstType, "r1", firstOperation, {.status = firstStatus, .retryCount = retries})).failed());
        const auto second = enqueue(entry(secondType, "r1", secondOperation));
        QCOMPARE(!second.failed(), accepted);
        if (accepted) {
            QCOMPARE(queued().size(), 2);
            return;
        }
        // The queue tells this refusal from others by SQLite's own text.
        QVERIFY2(second.message.toLower().contains(QStringLiteral("unique")), qPrintable(second.message));
        // SQLite names the indexed columns here and not the index, so the exact text changes if
        // the index is given other columns.
        QCOMPARE(second.message, QStringLiteral("UNIQUE constraint failed: sync_queue.entity_type, sync_queue.entity_id"));
        QCOMPARE(queued(), QStringList{firstType + QStringLiteral(" r1 ") + firstOperation + QLatin1Char(' ') + firstStatus});
    }

    void aSecondCreateIsAcceptedOnceTheFirstCompletes()
    {
        applySqlOnlyParts(db(), SyncQueueTable::tableSchema());
        const qint64 first = result(db().into(queue()).insert(entry("brand", "b1", "create")));
        QVERIFY(enqueue(entry("brand", "b1", "create")).failed());

        auto done = db().update(queue());
        done.where(queue().id.equals(first));
        // The write returns the number of rows changed. Completing the first entry takes it out of
        // the partial index, which frees the pair brand and b1 for another create.
        QCOMPARE(result(done.write({.status = status(SyncQueueStatus::Completed)})), 1);
        QVERIFY(!enqueue(entry("brand", "b1", "create")).failed());

        // Nor may the completed one become active again beside it.
        auto revive = db().update(queue());
        revive.where(queue().id.equals(first));
        // A partial unique index is enforced on updates too: setting the status back to pending
        // would bring the row into the index, where the second create already holds the same key.
        const auto o = outcome(revive.write({.status = status(SyncQueueStatus::Pending)}));
        QVERIFY(o.failed());
        QVERIFY2(o.message.contains(QStringLiteral("UNIQUE")), qPrintable(o.message));
        QCOMPARE(queued(), (QStringList{"brand b1 create completed", "brand b1 create pending"}));
    }

    // The index definition is text, while the engine uses constants and activeSyncStatusesSql().
    // Checking the start and the end of the definition against those keeps the two from drifting
    // apart, for example when a status is added to one of them alone.
    void theIndexDefinitionUsesTheActiveStatuses()
    {
        const SqlOnlyPart *index = findSqlOnlyIndex(SyncQueueTable::tableSchema(), u"uq_sync_queue_active_create");
        QVERIFY(index);
        const QString definition = QString::fromUtf8(index->definition);
        QVERIFY2(definition.startsWith(QStringLiteral("UNIQUE ON sync_queue(entity_type, entity_id) WHERE operation = '")
                                       + SyncOperation::create + QLatin1Char('\'')),
                 qPrintable(definition));
        QVERIFY2(definition.endsWith(QStringLiteral(" status IN ") + activeSyncStatusesSql()), qPrintable(definition));
        QCOMPARE(activeSyncStatusesSql(), QStringLiteral("('pending','in_progress','failed')"));
        QVERIFY(SyncArchiveTable::tableSchema().sqlOnlyIndexes.empty());
        QVERIFY(SyncArchiveTable::tableSchema().sqlOnlyColumns.empty());
        QVERIFY(SyncQueueTable::tableSchema().sqlOnlyColumns.empty());
    }

    void idsAreNeverReused_data()
    {
        QTest::addColumn<bool>("isQueue");
        QTest::newRow("sync_queue") << true;
        QTest::newRow("sync_archive") << false;
    }

    void idsAreNeverReused()
    {
        QFETCH(bool, isQueue);
        auto insert = [&](const QString &id) {
            return isQueue ? result(db().into(queue()).insert(entry("unit", id, "update")))
                           : result(db().into(db().syncArchive()).insert(archived(id)));
        };
        QCOMPARE(insert("a"), qint64(1));
        QCOMPARE(insert("b"), qint64(2));
        const QString table = isQueue ? QStringLiteral("sync_queue") : QStringLiteral("sync_archive");
        // Deletes the row with the highest id, which is the telling case: a plain SQLite rowid is
        // chosen as the current maximum plus one, so after losing 2 the next row would be given 2
        // again instead of 3.
        finish(db().customStatement(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = 2")));
        // A later entry always has the larger id, even after the last one went.
        QCOMPARE(insert("c"), qint64(3));
        QVERIFY(!SyncQueueTable::tableSchema().hasRowId() && !SyncArchiveTable::tableSchema().hasRowId());
    }

    // Read together, the rows fix the rules. Waiting means pending, or failed with attempts left;
    // exhausted means failed with the limit reached, so 9 attempts still wait and 10 do not;
    // claimable means waiting and due. An entry in progress is active but none of the other three.
    void statusTextsAndTheirClasses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SyncQueueStatus>("status");
        QTest::addColumn<int>("retryCount");
        QTest::addColumn<int>("nextAttemptInSecs"); // -1: none set
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("exhausted");
        QTest::addColumn<bool>("claimable");

        using S = SyncQueueStatus;
        QTest::newRow("pending, due at once") << "pending" << S::Pending << 0 << -1 << true << true << false << true;
        // The boundary of being due: a next attempt at exactly the current second may already be
        // claimed.
        QTest::newRow("pending, due now") << "pending" << S::Pending << 0 << 0 << true << true << false << true;
        QTest::newRow("pending, backing off") << "pending" << S::Pending << 3 << 40 << true << true << false << false;
        QTest::newRow("in progress") << "in_progress" << S::InProgress << 0 << -1 << true << false << false << false;
        QTest::newRow("completed") << "completed" << S::Completed << 0 << -1 << false << false << false << false;
        QTest::newRow("failed with attempts left") << "failed" << S::Failed << 9 << -1 << true << true << false << true;
        QTest::newRow("failed, not yet due") << "failed" << S::Failed << 2 << 10 << true << true << false << false;
        QTest::newRow("failed and exhausted") << "failed" << S::Failed << 10 << -1 << true << false << true << false;
        QTest::newRow("failed beyond the limit") << "failed" << S::Failed << 11 << -1 << true << false << true << false;
    }

    void statusTextsAndTheirClasses()
    {
        QFETCH(QString, text);
        QFETCH(SyncQueueStatus, status);
        QFETCH(int, retryCount);
        QFETCH(int, nextAttemptInSecs);
        QFETCH(bool, active);
        QFETCH(bool, waiting);
        QFETCH(bool, exhausted);
        QFETCH(bool, claimable);

        QCOMPARE(syncQueueStatusText(status), text);
        QVERIFY(syncQueueStatusFromText(text) == std::optional<SyncQueueStatus>(status));
        QCOMPARE(isActiveSyncStatus(status), active);
        QCOMPARE(isWaitingSyncEntry(status, retryCount), waiting);
        QCOMPARE(isExhaustedSyncEntry(status, retryCount), exhausted);
        // The current time is passed into the check, so a fixed instant makes the due and not-due
        // rows independent of the real clock.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // Here -1 becomes no time at all, while 0 becomes the current instant itself and 40 a time
        // forty seconds ahead.
        const std::optional<QDateTime> next = nextAttemptInSecs < 0 ? std::nullopt
                                                                    : std::optional<QDateTime>(now.addSecs(nextAttemptInSecs));
        QCOMPARE(isClaimableSyncEntry(status, retryCount, next, now), claimable);
        // Active is what the unique index covers: the SQL list holds exactly these texts.
        QCOMPARE(activeSyncStatusesSql().contains(QLatin1Char('\'') + text + QLatin1Char('\'')), active);
    }

    // Both conversions match the exact text, so other capitals, a hyphen or a stray space give no
    // value. The empty string is tried as a status alone, because as an archive code it is valid
    // and stands for exhausted retries.
    void unknownTextsAreNoStatusAndNoCode()
    {
        for (const char *text : {"", "Pending", "PENDING", "in-progress", "done", " pending"})
            QVERIFY2(!syncQueueStatusFromText(QString::fromUtf8(text)), text);
        for (const char *code : {"corrupt", "FK TIMEOUT", "abandoned", " "})
            QVERIFY2(!syncArchiveReasonFromCode(QString::fromUtf8(code)), code);
    }

    void archiveErrorCodesAndMessages_data()
    {
        QTest::addColumn<SyncArchiveReason>("reason");
        QTest::addColumn<QString>("code");
        QTest::newRow("retries exhausted") << SyncArchiveReason::RetriesExhausted << "";
        QTest::newRow("corrupt payload") << SyncArchiveReason::Corrupt << "CORRUPT";
        QTest::newRow("reference timed out") << SyncArchiveReason::FkTimeout << "FK_TIMEOUT";
        QTest::newRow("abandoned by the user") << SyncArchiveReason::Abandoned << "ABANDONED";
    }

    void archiveErrorCodesAndMessages()
    {
        QFETCH(SyncArchiveReason, reason);
        QFETCH(QString, code);
        QCOMPARE(syncArchiveErrorCode(reason), code);
        QVERIFY(syncArchiveReasonFromCode(code) == std::optional<SyncArchiveReason>(reason));

        // The code is stored as given; the default is the exhausted entry's.
        const SyncArchiveCompanion row = archived("p1");
        SyncArchiveCompanion withCode = row;
        // For exhausted retries the code is left absent, so the empty text read back below comes
        // from the column's default. For the other reasons it is the value written here.
        if (reason != SyncArchiveReason::RetriesExhausted)
            withCode.errorCode = code;
        result(db().into(db().syncArchive()).insert(withCode));
        const SyncArchiveData read = result(db().select(db().syncArchive()).getSingle());
        QCOMPARE(read.errorCode, code);
        QVERIFY(syncArchiveReasonFromCode(read.errorCode) == std::optional<SyncArchiveReason>(reason));
    }

    void archiveMessagesCarryTheEntrysReason()
    {
        QCOMPARE(syncArchiveCorruptMessage(QStringLiteral("invalid JSON")), QStringLiteral("auto-cleanup: invalid JSON"));
        QCOMPARE(syncArchiveFkTimeoutMessage(QStringLiteral("FK unresolved (parent not yet synced)")),
                 QString::fromUtf8("auto-cleanup: FK stuck >2h — FK unresolved (parent not yet synced)"));
        // An entry without an error message still gets the whole prefix.
        QCOMPARE(syncArchiveFkTimeoutMessage(std::nullopt), QString::fromUtf8("auto-cleanup: FK stuck >2h — "));
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncQueueTablesTest)
#include "tst_sync_queue_tables.moc"
