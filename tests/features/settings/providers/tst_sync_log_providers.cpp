// The sync log's lists over a real queue and activity log: what Recent, Failed and Stuck hold and
// in which order, the texts of an entry (age, error), and the repairs (retry one, archive all).
#include "core/db/database_test_support.h"
#include "core/sync/queue/sync_error_classifier.h"
#include "features/settings/providers/sync_log_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Tests write to the queue through _db and read the lists through providers of the same scope. The
// database stream delivers from the event loop, so a test must wait for it: settled covers the
// first delivery, and QTRY macros cover later ones. SyncLog's static functions are also called
// directly where no stream is needed.
class SyncLogProvidersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    // All ages in the tests count back from this one moment, which the manual clock also starts
    // at, so results do not depend on when the tests run.
    const QDateTime kNow = QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);

    // A queue row created `ageSecs` before now.
    qint64 queue(const QString &entityId, const QString &status, qint64 ageSecs, qint64 retries = 0,
                 std::optional<QString> error = std::nullopt, const QString &operation = QStringLiteral("update"))
    {
        // Entity type, body, endpoint and method are the same for each row, whatever the
        // operation. Tests tell rows apart by entity id, status, age and retry count.
        const auto row = SyncQueueCompanion::insert(QStringLiteral("product"), entityId, operation, QStringLiteral("{}"),
                                                    QStringLiteral("/product/update"), QStringLiteral("PUT"),
                                                    {.status = status,
                                                     .retryCount = retries,
                                                     .errorMessage = error,
                                                     .createdAt = kNow.addSecs(-ageSecs)});
        // The insert gives back the new row's id, which some tests keep to find the row again.
        return result(_db->into(_db->syncQueue()).insert(row));
    }

    // Asks the DAO directly instead of the stream, so it shows the database as it is now, without
    // waiting for a delivery.
    std::vector<SyncQueueData> rows() { return result(_scope->read(syncQueueDaoProvider)->getAll()); }

    // The stream delivers on its own; the derived lists follow it.
    template <typename P> auto settled(const P &provider)
    {
        // Waits up to five seconds for the stream's first rows, since a derived list has no data
        // before that. After a timeout it still reads the provider, and the caller's check of data
        // then fails the test.
        if (!QTest::qWaitFor([this] { return _scope->read(syncLogStreamProvider).hasData(); }, 5000))
            qWarning("the queue delivered no rows");
        return _scope->read(provider);
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _clock = std::make_shared<ManualClock>(kNow);
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock))});
        // The tests write through the same database object the providers use, so that the stream
        // notices their changes. It is also kept to be closed in cleanup.
        _db = _scope->read(appDatabaseProvider);
    }

    void cleanup()
    {
        // Providers stop first, then the database is closed and awaited, and the environment goes
        // last.
        _scope->disposeAll();
        QCoro::waitFor(_db->close());
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    void recentListsTheNewest200OfQueueAndActivity()
    {
        // Row p0 is 10 seconds old and p249 is 259 seconds old, so a higher number means an older
        // row.
        for (int i = 0; i < 250; ++i)
            queue(QStringLiteral("p%1").arg(i), QStringLiteral("pending"), 10 + i);
        // At one second old this would head the list. Its absence shows that failed queue rows are
        // left to the Failed list.
        queue(QStringLiteral("failed-one"), QStringLiteral("failed"), 1, 3, QStringLiteral("boom"));
        auto activity = _scope->notifier(syncActivityProvider);
        // A pull that brought nothing and did not fail is noise; one that failed is not.
        activity->add({.entityType = QStringLiteral("Products"), .operation = QStringLiteral("pull"), .direction = QStringLiteral("pull"),
                       .status = QStringLiteral("completed"), .timestamp = kNow, .count = 0});
        activity->add({.entityType = QStringLiteral("Brands"), .operation = QStringLiteral("pull"), .direction = QStringLiteral("pull"),
                       .status = QStringLiteral("failed"), .timestamp = kNow.addSecs(-5), .count = 0,
                       .errorMessage = QStringLiteral("HTTP 500")});

        const auto recent = settled(recentSyncProvider);
        QVERIFY(recent.data);
        // The limit applies to the merged list, not to each source: one activity entry and 199
        // queue rows make 200.
        QCOMPARE(recent.data->size(), size_t(SyncLog::kRecentLimit));
        // The failed pull is 5 seconds old and so comes before p0 at 10 seconds.
        QCOMPARE(recent.data->front().entityType, QStringLiteral("Brands"));
        QCOMPARE(recent.data->at(1).localEntityId, std::optional<QString>(QStringLiteral("p0")));
        // The newest 199 queue rows follow: p0 .. p198.
        QCOMPARE(recent.data->back().localEntityId, std::optional<QString>(QStringLiteral("p198")));
        // A failed entry is allowed here only when it is a pull from the activity log, and the
        // empty pull of Products must not show up at all.
        for (const SyncLogEntry &e : *recent.data) {
            QVERIFY2(e.status != QLatin1String("failed") || e.direction == QLatin1String("pull"), qPrintable(e.entityType));
            QVERIFY(e.entityType != QLatin1String("Products"));
        }
    }

    // An entry the push sent in this run is in the queue (completed, kept for a day) and in the
    // push's report: Recent lists it once. Rows: "status entity operation age-in-seconds".
    void recentListsAPushedEntryOnce_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<QStringList>("listed"); // "entity status age", newest first
        // When both sources hold the same push, the reported entry stays, with its age of 170, and
        // the queue's row of 180 is dropped.
        QTest::newRow("sent in this run") << QStringList{"completed r1 create 180"} << QStringList{"completed r1 create 170"}
                                          << QStringList{"r1 completed 170"};
        QTest::newRow("sent before this run") << QStringList{"completed r1 create 180"} << QStringList{}
                                              << QStringList{"r1 completed 180"};
        // The completed report replaces the queue's row. The failed try has no counterpart there
        // and stays as a separate event, so two entries remain.
        QTest::newRow("a failed try, then the push that sent it")
            << QStringList{"completed r1 create 300"} << QStringList{"completed r1 create 60", "failed r1 create 200"}
            << QStringList{"r1 completed 60", "r1 failed 200"};
        // A completed report hides only a completed row. The pending one is a newer change still
        // waiting to be sent.
        QTest::newRow("changed again after its push") << QStringList{"pending p1 update 10"} << QStringList{"completed p1 update 100"}
                                                      << QStringList{"p1 pending 10", "p1 completed 100"};
        // One report hides one row, the nearer one at 100 seconds. The row of 5000 seconds belongs
        // to an earlier push and must remain.
        QTest::newRow("two sent, one of them in this run")
            << QStringList{"completed p1 update 100", "completed p1 update 5000"} << QStringList{"completed p1 update 90"}
            << QStringList{"p1 completed 90", "p1 completed 5000"};
        // The operation is part of the match, so an update's report does not hide the record's
        // create.
        QTest::newRow("another operation of the record") << QStringList{"completed p1 create 300"} << QStringList{"completed p1 update 60"}
                                                         << QStringList{"p1 completed 60", "p1 completed 300"};
    }

    // Calls the merge directly with rows built by hand, so no database or stream takes part and
    // the ages are exact.
    void recentListsAPushedEntryOnce()
    {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, reported);
        QFETCH(QStringList, listed);
        std::vector<SyncQueueData> rows;
        for (const QString &line : queued) {
            const QStringList f = line.split(u' ');
            SyncQueueData row;
            // Ids count up from 1 in table order, since these rows never pass through the database
            // that would assign them.
            row.id = qint64(rows.size()) + 1;
            row.entityType = QStringLiteral("refund");
            row.status = f[0];
            row.entityId = f[1];
            row.operation = f[2];
            row.createdAt = kNow.addSecs(-f[3].toLongLong());
            rows.push_back(row);
        }
        std::vector<SyncLogEntry> activity;
        for (const QString &line : reported) {
            const QStringList f = line.split(u' ');
            // Designated initialisers must follow the order in which the struct declares its
            // members. The entity type is the same as in the queue rows above, so that a report
            // can match its row.
            activity.push_back({.entityType = QStringLiteral("refund"), .operation = f[2], .direction = QStringLiteral("push"),
                                .status = f[0], .timestamp = kNow.addSecs(-f[3].toLongLong()),
                                .errorMessage = f[0] == u"failed" ? std::optional<QString>(QStringLiteral("HTTP 500")) : std::nullopt,
                                .localEntityId = f[1]});
        }
        QStringList shown;
        // Turns each entry back into "entity status age", with the age as the seconds from its
        // time to kNow, so one comparison covers content and order.
        for (const SyncLogEntry &e : SyncLog::recent(rows, activity))
            shown << e.localEntityId.value_or(QString()) + u' ' + e.status + u' ' + QString::number(e.timestamp.secsTo(kNow));
        QCOMPARE(shown, listed);
    }

    // Neither a low nor a high retry count keeps a failed row out: 10 and 2 are both listed. The
    // row of 100 seconds comes before that of 300, and the pending row is left out.
    void failedHoldsEveryRetryCountNewestFirst()
    {
        queue(QStringLiteral("a"), QStringLiteral("failed"), 300, 10, QStringLiteral("gone"));
        queue(QStringLiteral("b"), QStringLiteral("failed"), 100, 2, QStringLiteral("later"));
        queue(QStringLiteral("c"), QStringLiteral("pending"), 50);
        const auto failed = settled(failedSyncProvider);
        QVERIFY(failed.data);
        QCOMPARE(failed.data->size(), size_t(2));
        QCOMPARE(failed.data->at(0).localEntityId, std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(failed.data->at(1).retryCount, 10);
    }

    void stuckAfterTwoHoursOldestFirst_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("stuck");
        // The rows lie one minute on either side of two hours; the exact mark of 120 minutes is
        // not pinned down here.
        QTest::newRow("pending 119 min") << "pending" << 119 << false;
        QTest::newRow("pending 121 min") << "pending" << 121 << true;
        QTest::newRow("in progress 3 h") << "in_progress" << 180 << true;
        // Age alone does not make a row stuck. Failed and completed rows stay out even after five
        // hours.
        QTest::newRow("failed 5 h") << "failed" << 300 << false;
        QTest::newRow("completed 5 h") << "completed" << 300 << false;
    }

    void stuckAfterTwoHoursOldestFirst()
    {
        QFETCH(QString, status);
        QFETCH(int, ageMinutes);
        QFETCH(bool, stuck);
        queue(QStringLiteral("row"), status, qint64(ageMinutes) * 60);
        const auto list = SyncLog::stuck(rows(), kNow);
        QCOMPARE(list.size(), size_t(stuck ? 1 : 0));
    }

    void stuckRowsComeOldestFirstAndJoinAtTheNextChange()
    {
        // The rows are inserted out of age order, so the list cannot pass by keeping insertion
        // order.
        queue(QStringLiteral("young"), QStringLiteral("pending"), 121 * 60);
        queue(QStringLiteral("old"), QStringLiteral("pending"), 600 * 60);
        queue(QStringLiteral("soon"), QStringLiteral("pending"), 119 * 60);
        auto stuck = settled(stuckQueueProvider);
        QVERIFY(stuck.data);
        QCOMPARE(stuck.data->size(), size_t(2));
        QCOMPARE(stuck.data->at(0).entityId, QStringLiteral("old"));
        QCOMPARE(stuck.data->at(1).entityId, QStringLiteral("young"));
        // Two minutes on, the third is past the mark, but only a change of the queue shows it.
        _clock->advance(std::chrono::minutes(2));
        // The row soon is now 121 minutes old, but the list was worked out at the last delivery,
        // and advancing the clock does not trigger another.
        QCOMPARE(_scope->read(stuckQueueProvider).data->size(), size_t(2));
        // This completed row can never be stuck itself; its insertion just makes the stream
        // deliver. The third entry is therefore the row soon.
        queue(QStringLiteral("other"), QStringLiteral("completed"), 0);
        QTRY_COMPARE(_scope->read(stuckQueueProvider).data->size(), size_t(3));
    }

    void streamCarriesTheListedColumnsOfEveryRowInQueueOrder()
    {
        // Rows a and b are both 300 seconds old, so the stream must also settle a tie the way the
        // DAO does.
        queue(QStringLiteral("a"), QStringLiteral("failed"), 300, 4, QStringLiteral("HTTP 500"), QStringLiteral("create"));
        queue(QStringLiteral("b"), QStringLiteral("pending"), 300);
        queue(QStringLiteral("c"), QStringLiteral("in_progress"), 20, 1);
        // Added last but created first, as a revived entry is: its place is by time, not by id.
        queue(QStringLiteral("d"), QStringLiteral("pending"), 900);
        const auto stream = settled(syncLogStreamProvider);
        // There are two levels to check: whether the provider has data, and whether that data
        // points to a list.
        QVERIFY(stream.data && *stream.data);
        const std::vector<SyncQueueData> expected = rows();
        const std::vector<SyncQueueData> &listed = **stream.data;
        // QCOMPARE leaves the test on a mismatch, so the loop below cannot index past the end of
        // the shorter list.
        QCOMPARE(listed.size(), expected.size());
        // The order is newest first, so d at 900 seconds ends up last although it has the highest
        // id.
        QCOMPARE(listed.back().entityId, QStringLiteral("d"));
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(listed[i].id, expected[i].id);
            QCOMPARE(listed[i].entityType, expected[i].entityType);
            QCOMPARE(listed[i].entityId, expected[i].entityId);
            QCOMPARE(listed[i].operation, expected[i].operation);
            QCOMPARE(listed[i].status, expected[i].status);
            QCOMPARE(listed[i].retryCount, expected[i].retryCount);
            QCOMPARE(listed[i].errorMessage, expected[i].errorMessage);
            QCOMPARE(listed[i].createdAt, expected[i].createdAt);
        }
    }

    // The stuck list points into the rows of a stream delivery instead of copying them. A held
    // list must therefore keep that delivery alive, even after the stream has moved on and been
    // rebuilt.
    void aHeldStuckListOutlivesTheDeliveryItPointsInto()
    {
        queue(QStringLiteral("old"), QStringLiteral("pending"), 600 * 60, 2, QStringLiteral("waiting on a parent"));
        const auto held = settled(stuckQueueProvider);
        QVERIFY(held.data);
        QCOMPARE(held.data->size(), size_t(1));
        // With one row in the queue this is the id of old. It serves later to prove that the
        // stream's front row has changed.
        const qint64 before = (*_scope->read(syncLogStreamProvider).data)->front().id;
        // Two more deliveries: the one the held list points into is no longer the stream's.
        queue(QStringLiteral("next"), QStringLiteral("completed"), 0);
        QTRY_COMPARE((*_scope->read(syncLogStreamProvider).data)->size(), size_t(2));
        // Rebuilding the stream makes a second new delivery, so the first one is no longer held by
        // the provider itself.
        _scope->invalidate(syncLogStreamProvider);
        QTRY_VERIFY(_scope->read(syncLogStreamProvider).hasData());
        // The new row is the newest and leads the stream, which shows that this is not the old
        // delivery.
        QVERIFY((*_scope->read(syncLogStreamProvider).data)->front().id != before);
        QCOMPARE(held.data->front().entityId, QStringLiteral("old"));
        QCOMPARE(held.data->front().errorMessage, std::optional<QString>(QStringLiteral("waiting on a parent")));
        QCOMPARE(held.data->front().retryCount, qint64(2));
        // The added row is completed and so not stuck. The newly worked out list must equal the
        // held one in content, though it comes from another delivery.
        QCOMPARE(_scope->read(stuckQueueProvider).data->toVector(), held.data->toVector());
    }

    void entryTexts_data()
    {
        QTest::addColumn<qint64>("ageSecs");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << qint64(30) << false << "Just now";
        // An entry may be dated ahead of this device's clock. A negative age must not show as a
        // negative number.
        QTest::newRow("in the future") << qint64(-90) << false << "Just now";
        QTest::newRow("90 s") << qint64(90) << false << "1m ago";
        // 3599 seconds is one second short of an hour. Units are cut off, not rounded, so this
        // stays at 59 minutes.
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << false << "59m ago";
        QTest::newRow("3 h") << qint64(3 * 3600) << false << "3h ago";
        // 26 hours hold one full day; the two hours left over are dropped.
        QTest::newRow("26 h") << qint64(26 * 3600) << false << "1d ago";
        QTest::newRow("26 h in Arabic") << qint64(26 * 3600) << true << "منذ 1 يوم";
        // Eight days back from 7 March 2026 is 27 February. An entry this old shows its date, day
        // first and without leading zeros.
        QTest::newRow("8 days") << qint64(8 * 86400) << false << "27/2/2026";
    }

    void entryTexts()
    {
        QFETCH(qint64, ageSecs);
        QFETCH(bool, arabic);
        QFETCH(QString, text);
        // Local time instead of the UTC kNow, because one expected text is a calendar date, which
        // must not depend on the time zone of the machine.
        const QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(12, 0));
        QCOMPARE(SyncLog::timeAgo(now.addSecs(-ageSecs), now, arabic), text);
    }

    // Where timeAgo would change to days, this keeps counting hours: 50 hours stay "50h ago".
    // Below one hour it still shows minutes.
    void stuckAgeHasNoUnitAboveHours()
    {
        QCOMPARE(SyncLog::stuckAge(kNow.addSecs(-50 * 3600), kNow, false), QStringLiteral("50h ago"));
        QCOMPARE(SyncLog::stuckAge(kNow.addSecs(-45 * 60), kNow, true), QStringLiteral("منذ 45 دقيقة"));
    }

    void friendlyError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QString reply = QStringLiteral("HTTP 422: {\"message\": \"The name has already been taken.\"}");
        // The status chooses the "Validation error: " prefix, and the text after it is taken out
        // of the JSON body instead of showing the raw reply.
        QTest::newRow("422 with the server's message")
            << reply << QStringLiteral("Validation error: The name has already been taken.");
        // The three digits are found even with letters on both sides, so the search does not ask
        // for word boundaries.
        QTest::newRow("status inside a word") << QStringLiteral("code404x") << QStringLiteral("Record not found on server");
        // 200 is a status but not an error, so it gets no text of its own and the message passes
        // through unchanged.
        QTest::newRow("below 400 is the message itself") << QStringLiteral("HTTP 200 but empty") << QStringLiteral("HTTP 200 but empty");
        QTest::newRow("150 characters kept") << QString(150, u'x') << QString(150, u'x');
        // The limit counts the kept characters, not the dots: 151 become 150 plus "...", 153 in
        // all.
        QTest::newRow("151 characters cut") << QString(151, u'x') << QString(150, u'x') + QStringLiteral("...");
    }

    void friendlyError()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(SyncLog::friendlyError(message, false), shown);
    }

    void archiveAllMovesFailedRowsOfEveryRetryCount()
    {
        queue(QStringLiteral("r2"), QStringLiteral("failed"), 30, 2, QStringLiteral("e2"));
        queue(QStringLiteral("r5"), QStringLiteral("failed"), 20, 5, QStringLiteral("e5"));
        queue(QStringLiteral("r10"), QStringLiteral("failed"), 10, 10, QStringLiteral("e10"));
        // The id is kept to prove that the one row left is this very row, and not a new one with
        // the same content.
        const qint64 waiting = queue(QStringLiteral("keep"), QStringLiteral("pending"), 5);
        // The returned number is the count of rows moved; retry counts of 2, 5 and 10 all qualify.
        QCOMPARE(result(SyncLog::archiveAllFailed(_scope->read(syncQueueDaoProvider))), 3);
        const auto left = rows();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front().id, waiting);
        auto query = _db->select(_db->syncArchive());
        query.orderBy({_db->syncArchive().id.asc()});
        const auto archived = result(query.get());
        QCOMPARE(archived.size(), size_t(3));
        QStringList seen;
        for (const SyncArchiveData &a : archived) {
            seen << a.entityId + u':' + QString::number(a.retryCount) + u':' + a.errorMessage.value_or(QString());
            QCOMPARE(a.errorCode, QString());
            // The archive keeps the time the entry was first queued, 30 seconds before kNow, not
            // the time it was archived.
            if (a.entityId == QLatin1String("r2"))
                QCOMPARE(a.originalCreatedAt, kNow.addSecs(-30));
        }
        // The order within the archive is not being tested, so the texts are sorted first. As text
        // "r10" comes before "r2", hence the order expected below.
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("r10:10:e10"), QStringLiteral("r2:2:e2"), QStringLiteral("r5:5:e5")}));
        // The Failed list follows the stream, which delivers only after the move, so the test
        // waits for it to become empty.
        QTRY_VERIFY(_scope->read(failedSyncProvider).data && _scope->read(failedSyncProvider).data->empty());
        // Nothing failed left: nothing to move, nothing opened.
        QCOMPARE(result(SyncLog::archiveAllFailed(_scope->read(syncQueueDaoProvider))), 0);
    }

    void retryResetsOnlyTheNewestFailedRowOfTheRecord()
    {
        // Two failed rows of one record with different operations: the choice goes by record and
        // age, and the operation plays no part.
        const qint64 older = queue(QStringLiteral("rec"), QStringLiteral("failed"), 600, 4, QStringLiteral("old"), QStringLiteral("update"));
        const qint64 newer = queue(QStringLiteral("rec"), QStringLiteral("failed"), 60, 3, QStringLiteral("new"), QStringLiteral("delete"));
        // This is the newest failed row of all but belongs to another record. It would be changed
        // if the search ignored the entity id.
        queue(QStringLiteral("other"), QStringLiteral("failed"), 10, 1, QStringLiteral("x"));
        QVERIFY(result(SyncLog::retryNewestFailedOf(_scope->read(syncQueueDaoProvider), QStringLiteral("rec"))));
        for (const SyncQueueData &row : rows()) {
            // A retry makes the row look new: pending, with no tries counted and no old error text
            // left. The other two must still be failed.
            if (row.id == newer) {
                QCOMPARE(row.status, QStringLiteral("pending"));
                QCOMPARE(row.retryCount, qint64(0));
                QCOMPARE(row.errorMessage, std::nullopt);
            } else {
                QCOMPARE(row.status, QStringLiteral("failed"));
            }
        }
        Q_UNUSED(older);
        // With no failed row for the record the result is false, not an error.
        QVERIFY(!result(SyncLog::retryNewestFailedOf(_scope->read(syncQueueDaoProvider), QStringLiteral("missing"))));
    }
};

// The .moc include stays after the class here too, since the generated code needs its full
// declaration.
VELMORA_TEST_GUILESS_MAIN(SyncLogProvidersTest)
#include "tst_sync_log_providers.moc"
