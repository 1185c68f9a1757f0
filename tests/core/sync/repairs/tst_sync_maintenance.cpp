// The start-up work against a real database file and a manual clock: the one-time repairs and the
// cycle after them, the queue clean-up (corrupt payloads, references stuck for two hours, the
// archive's age limit) and its 6-hour throttle; and the upkeep the push runs first (deletions
// rolled back, the batch-result conflict tests).
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/sync/repairs/sync_recovery_service.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/recording_pull.h"
#include "support/test_main.h"

#include <QTest>


// Waits on work of the database thread and the local server; generous for a loaded machine
// under the sanitizers.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

// init() rebuilds these members before each test function, and cleanup() takes them down after it.
// The helpers reach the database and the queue through _scope, the container that the code under
// test is also given, so a row a test writes is a row the repairs see.
class SyncMaintenanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenantServer> _server;
    std::shared_ptr<ManualClock> _clock;
    // Takes the place of the pull service in the container. The test keeps its own pointer so that
    // it can count the full pulls a cycle starts.
    std::shared_ptr<RecordingPull> _pull;
    // Declared last, so that default destruction too would end the container before the clock, the
    // server and the environment it was built on.
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<SyncQueueDao> queue() { return _scope->read(syncQueueDaoProvider); }
    PreferenceStore &prefs() { return _env->preferences(); }

    // Returns the new row's id by reading the highest one, which holds because a test enqueues one
    // entry at a time and waits for it. The generated entity id differs on each call, so two
    // entries of one test don't name the same entity.
    qint64 enqueue(const QString &type, const QString &payload, const QString &operation = QStringLiteral("create"))
    {
        // The counter runs on from one test function to the next, so a test that needs a certain
        // entity id has to set it itself, as exhaustedDeletionsAreRolledBack() does.
        static int n = 0;
        finish(queue()->enqueue(*db(), type, QStringLiteral("id-%1").arg(++n), operation, payload, QStringLiteral("/x"),
                                QStringLiteral("POST")));
        return result(db()->customSelect(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).getSingle()).read<qint64>(u"id");
    }
    // Overwrites all four columns at once: a call that leaves out status and retries puts them
    // back to pending and 0. The age is counted back from the manual clock, the one the clean-up
    // measures with, so an entry doesn't age while the test runs. An error of nullopt is stored as
    // NULL.
    void setEntry(qint64 id, std::optional<QString> error, int ageSecs, const QString &status = QStringLiteral("pending"),
                  int retries = 0)
    {
        finish(db()->customStatement(
            QStringLiteral("UPDATE sync_queue SET error_message = ?, created_at = ?, status = ?, retry_count = ? WHERE id = ?"),
            {SqlValue(error), SqlValue(_clock->now().addSecs(-ageSecs)), status, retries, id}));
    }
    // Gives one "type|code|message" string for each archive row, in the order the rows were added.
    // A NULL message becomes an empty string, so a seeded row that sets neither code nor message
    // reads "old||".
    QStringList archiveRows()
    {
        QStringList out;
        for (const QueryRow &r : result(db()->customSelect(QStringLiteral(
                                                               "SELECT entity_type, error_code, error_message FROM sync_archive ORDER BY id"))
                                            .get()))
            out << r.read<QString>(u"entity_type") + QLatin1Char('|') + r.read<QString>(u"error_code") + QLatin1Char('|')
                       + r.readNullable<QString>(u"error_message").value_or(QString());
        return out;
    }
    // Counts the rows whatever their status, so completed and failed entries are included.
    int queued() { return int(result(db()->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue")).getSingle()).read<qint64>(u"n")); }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        // The migrated file is put in place before the container exists, so no read of
        // appDatabaseProvider can come ahead of it.
        QVERIFY(copyMigratedDatabase());
        _server = std::make_unique<FakeTenantServer>();
        QVERIFY(_server->start());
        // Requests that no test has scripted get a 200 with an empty object, so a cycle that
        // pushes doesn't depend on further set-up.
        _server->setFallback(ScriptedResponse::json(200, Json::object()));
        _clock = std::make_shared<ManualClock>();
        _pull = std::make_shared<RecordingPull>();
        // Three providers are replaced: the API settings point at the local server, time is moved
        // by hand, and the pull is recorded rather than done. The database, the queue and the
        // preferences stay real.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_server->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
        });
    }

    // Also runs when init() gave up at a QVERIFY, hence the tests for a null _scope. The exists()
    // checks keep the shutdown from creating the session tasks or the database merely to end them.
    void cleanup()
    {
        // Work of a failed test function may still run: it ends before its database goes.
        if (_scope && _scope->exists(sessionTasksProvider))
            QCoro::waitFor(_scope->read(sessionTasksProvider)->cancelAndDrain(QStringLiteral("test ended")));
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        // What uses a thing goes before the thing: the container holds settings that point at the
        // server and works inside the environment.
        _scope.reset();
        _server.reset();
        _env.reset();
    }

    // Two starts on the same preferences. The first must clear the eight listed cursors and set
    // both done flags; the second finds the flags and must leave a cursor written in between
    // alone. Each start must still lead to one full pull.
    void repairsRunOnceThenTheCycleFollows()
    {
        // The sign-in state loads asynchronously. Waiting for it keeps the load from crossing with
        // the setAuth() that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("t")));
        const QStringList cursors{"units", "unit_conversions", "unit_conversion", "contacts", "categories", "brands",
                                  "product_variants", "products"};
        for (const QString &c : cursors)
            QVERIFY(QCoro::waitFor(prefs().setString(QStringLiteral("sync_ts_") + c, QStringLiteral("2024"))));
        // The control: orders is not among the repaired cursors, so its value has to survive the
        // repair.
        QVERIFY(QCoro::waitFor(prefs().setString(QStringLiteral("sync_ts_orders"), QStringLiteral("2024"))));

        // Returns once the repairs are done, with the cycle still waiting on the clock; that is
        // why the pull count can be checked on both sides of the delay below.
        finish(RepairMigration::runIfNeeded(_scope.get()));
        for (const QString &c : cursors)
            QVERIFY2(!prefs().contains(QStringLiteral("sync_ts_") + c), qPrintable(c));
        QVERIFY(prefs().contains(QStringLiteral("sync_ts_orders")));
        QCOMPARE(prefs().boolean(RepairMigration::kPhase8Done), std::optional<bool>(true));
        QCOMPARE(prefs().boolean(RepairMigration::kVariantStockDone), std::optional<bool>(true));

        // Pins the delay to exactly 2 s: at 1,999 ms there is no pull yet, and the next
        // millisecond releases it. The pull is then awaited in real time, since the work itself
        // runs asynchronously.
        _clock->advance(1'999ms);
        QCOMPARE(_pull->fullPulls(), 0);
        _clock->advance(1ms);
        QTRY_COMPARE_WITH_TIMEOUT(_pull->fullPulls(), 1, kSlowMs);
        // The pull is counted while the cycle may still be busy. The second start has to wait
        // until it is over, or the two would overlap.
        QTRY_VERIFY_WITH_TIMEOUT(_scope->read(sessionTasksProvider)->isIdle(), kSlowMs);

        // The next start clears nothing and only runs the cycle.
        QVERIFY(QCoro::waitFor(prefs().setString(QStringLiteral("sync_ts_products"), QStringLiteral("2025"))));
        _clock->advance(30s);
        finish(RepairMigration::runIfNeeded(_scope.get()));
        QVERIFY(prefs().contains(QStringLiteral("sync_ts_products")));
        _clock->advance(2s);
        QTRY_COMPARE_WITH_TIMEOUT(_pull->fullPulls(), 2, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(_scope->read(sessionTasksProvider)->isIdle(), kSlowMs);
    }

    // Each row gives the exact reason text expected, and that text ends up in the archive message.
    // Item positions count from 0, so a bad second item is reported as items[1], and a product id
    // of blanks counts as empty.
    void corruptPayloads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("reason"); // empty: sound

        QTest::newRow("purchase invoice without items") << "purchase_invoice" << R"({"items":[]})" << "items missing or empty";
        QTest::newRow("goods receipt, items not a list") << "goods_received_note" << R"({"items":{}})" << "items missing or empty";
        QTest::newRow("sales return, blank product of item 1")
            << "sales_return" << R"({"items":[{"product_id":"p"},{"product_id":"  "}]})" << "items[1].product_id empty";
        QTest::newRow("stock take, item without product") << "stock_take" << R"({"items":[{"qty":1}]})" << "items[0].product_id missing";
        QTest::newRow("purchase return, item not an object") << "purchase_return" << R"({"items":[3]})" << "items[0] not an object";
        QTest::newRow("numeric product ids are sound") << "sales_return" << R"({"items":[{"product_id":7}]})" << "";
        // The account check depends on the voucher's own type: an item without account_id is
        // corrupt in a JV and sound in an RV, as the next row shows.
        QTest::newRow("journal voucher item without account") << "voucher" << R"({"type":"JV","items":[{"debit":1}]})"
                                                               << "JV items[0].account_id missing";
        QTest::newRow("other voucher with the same item") << "voucher" << R"({"type":"RV","items":[{"debit":1}]})" << "";
        // The parse check also covers types without an item rule: an order holding "{}" is sound,
        // as the clean-up test relies on, while broken text is not.
        QTest::newRow("unparseable") << "order" << "{not json" << "payload JSON unparseable";
        // Valid JSON that is no object passes unchecked, and so does an empty payload in the next
        // row; neither is reported as unparseable.
        QTest::newRow("a list is not checked") << "purchase_invoice" << "[1]" << "";
        QTest::newRow("empty payload") << "purchase_invoice" << "" << "";
    }

    // A sound payload yields nullopt, which is mapped to the empty string so that it can be
    // compared with the table's column.
    void corruptPayloads()
    {
        QFETCH(QString, type);
        QFETCH(QString, payload);
        QFETCH(QString, reason);
        QCOMPARE(AutoReconciler::_isPayloadCorrupt(type, payload).value_or(QString()), reason);
    }

    // Seven entries go into the queue... of which the corrupt one and the stock take leave as
    // corrupt and the order past two hours leaves as stuck. The others must stay.
    void cleanupArchivesCorruptAndStuckEntries()
    {
        const qint64 corrupt = enqueue(QStringLiteral("purchase_invoice"), QStringLiteral("{\"items\":[]}"));
        setEntry(corrupt, std::nullopt, 10, QStringLiteral("completed")); // whatever its status
        const qint64 young = enqueue(QStringLiteral("order"), QStringLiteral("{}"));
        // 7,140 s old, one minute short of the two-hour limit, so it stays. The next entry has the
        // same error at 7,260 s and goes, although it has already failed with three retries.
        setEntry(young, QStringLiteral("customer not yet synced"), 2 * 3600 - 60);
        const qint64 stuck = enqueue(QStringLiteral("order"), QStringLiteral("{}"));
        setEntry(stuck, QStringLiteral("customer not yet synced"), 2 * 3600 + 60, QStringLiteral("failed"), 3);
        const qint64 lowerFk = enqueue(QStringLiteral("voucher"), QStringLiteral("{}"));
        // Old enough at three hours, but the match on "FK" is case-sensitive, so this message
        // doesn't mark a stuck reference.
        setEntry(lowerFk, QStringLiteral("bad fk"), 3 * 3600);
        const qint64 both = enqueue(QStringLiteral("stock_take"), QStringLiteral("{\"items\":[{}]}"));
        // Meets both conditions. The payload check wins, so the entry is archived once, as
        // CORRUPT, and is not counted among the stale ones.
        setEntry(both, QStringLiteral("FK unresolved"), 3 * 3600);
        // Being sent: a push has it claimed, so the clean-up leaves it, corrupt and stuck as it is.
        const qint64 sending = enqueue(QStringLiteral("purchase_invoice"), QStringLiteral("{\"items\":[]}"));
        setEntry(sending, QStringLiteral("FK unresolved"), 3 * 3600, QStringLiteral("in_progress"));
        // Archive rows of 31 and 29 days.
        for (int days : {31, 29})
            finish(db()->customStatement(QStringLiteral("INSERT INTO sync_archive (entity_type, entity_id, operation, payload, endpoint, "
                                                        "method, original_created_at, archived_at) VALUES ('old', 'o', 'create', '{}', "
                                                        "'/x', 'POST', ?, ?)"),
                                         {SqlValue(_clock->now()), SqlValue(_clock->now().addDays(-days))}));

        // Called directly with its three dependencies, which passes by the throttle and its stored
        // time.
        const _CleanupResult r = result(AutoReconciler::_runCleanup(db(), queue(), _clock));
        QCOMPARE(r.corruptArchived, 2);
        QCOMPARE(r.staleFkArchived, 1);
        QCOMPARE(r.archivePruned, 1);
        // The 31-day row is gone and the 29-day one is left. The new rows follow the order of the
        // queue and are not grouped by reason: the FK_TIMEOUT stands between the two CORRUPT ones.
        QCOMPARE(archiveRows(), (QStringList{
                                    "old||",
                                    "purchase_invoice|CORRUPT|auto-cleanup: items missing or empty",
                                    "order|FK_TIMEOUT|auto-cleanup: FK stuck >2h — customer not yet synced",
                                    "stock_take|CORRUPT|auto-cleanup: items[0].product_id missing",
                                }));
        QCOMPARE(queued(), 3); // the young one, the lower-case "fk" and the one being sent
    }

    // An agoMs of -1 leaves the last-run key unset. The limit is inclusive: 359 minutes is too
    // soon, while exactly 6 hours, 21,600,000 ms, lets the clean-up run.
    void cleanupIsThrottledForSixHours_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<bool>("runs");
        QTest::newRow("never ran") << qint64(-1) << true;
        QTest::newRow("5 h 59 min ago") << qint64((5 * 60 + 59) * 60'000) << false;
        QTest::newRow("6 h ago") << qint64(6 * 3'600'000) << true;
    }

    void cleanupIsThrottledForSixHours()
    {
        QFETCH(qint64, agoMs);
        QFETCH(bool, runs);
        if (agoMs >= 0)
            QVERIFY(QCoro::waitFor(prefs().setInt(AutoReconciler::kLastRunKey, _clock->nowMs() - agoMs)));
        // The marker of a run: a corrupt entry of no great age leaves the queue if the clean-up
        // runs and stays if it is throttled.
        const qint64 corrupt = enqueue(QStringLiteral("purchase_invoice"), QStringLiteral("{\"items\":[]}"));
        Q_UNUSED(corrupt);
        // Has to be in place before runIfNeeded(), or the throttle message would be missed.
        DebugLogCapture log;
        finish(AutoReconciler::runIfNeeded(_scope.get()));
        QCOMPARE(queued(), runs ? 0 : 1);
        // A run stores the clock's current time, while a throttled call must leave the older
        // stamp. Were it moved on as well, frequent starts would keep pushing the next clean-up
        // back.
        QCOMPARE(prefs().integer(AutoReconciler::kLastRunKey).value_or(0) == _clock->nowMs(), runs);
        if (!runs)
            QVERIFY2(log.contains(QStringLiteral("AutoReconciler: throttled — last run was 359m ago")),
                     qPrintable(log.lines().join(u'\n')));
    }

    // A contact marked for deletion whose delete request has failed ten times must become an
    // ordinary contact again. The rollback changes the local row and leaves the queue entry to the
    // later step.
    void exhaustedDeletionsAreRolledBack()
    {
        finish(db()->customStatement(QStringLiteral("INSERT INTO contacts (id, name, pending_deletion, deletion_enqueued_at) "
                                                    "VALUES ('c-1', 'Sara', 1, 5)")));
        const qint64 contact = enqueue(QStringLiteral("contact"), QStringLiteral("{}"), QStringLiteral("delete"));
        // Points the entry at the contact above, since enqueue() gave it a generated id.
        finish(db()->customStatement(QStringLiteral("UPDATE sync_queue SET entity_id = 'c-1' WHERE id = ?"), {contact}));
        setEntry(contact, QStringLiteral("500"), 10, QStringLiteral("failed"), 10);
        // This test inserts no warehouse for this entry, so the rollback also meets a deletion
        // with no prepared row to restore. It must get past it without failing.
        const qint64 warehouse = enqueue(QStringLiteral("warehouse"), QStringLiteral("{}"), QStringLiteral("delete"));
        setEntry(warehouse, QStringLiteral("500"), 10, QStringLiteral("failed"), 10);

        auto engine = _scope->read(syncEngineProvider);
        finish(engine->_rollbackDeletionsBeforeArchive(db(), queue()));
        const QueryRow row = result(db()->customSelect(QStringLiteral(
                                                           "SELECT pending_deletion, deletion_enqueued_at FROM contacts WHERE id = 'c-1'"))
                                        .getSingle());
        // Both columns have to be reset, the mark to 0 and the time to NULL, or the contact would
        // still carry traces of the deletion.
        QCOMPARE(row.read<qint64>(u"pending_deletion"), 0);
        QVERIFY(row.value(u"deletion_enqueued_at").isNull());
        QCOMPARE(queued(), 2); // the archive step takes them, not this one
        // Nothing resolves yet, so nothing is revived.
        QCOMPARE(result(engine->_reviveResolvableFailedItems(db(), queue())), 0);
    }

    // An explicit conflict flag is enough even if the id is unusable, but a 409 counts only with
    // an id, found either at the top level or under "data". An id may be a number or numeric text,
    // so "42" gives 42 and "abc" gives none.
    void batchConflicts_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<qint64>("existingId"); // -1: none

        QTest::newRow("conflict with a text id") << R"({"success":false,"conflict":true,"existing_id":"42"})" << true << qint64(42);
        QTest::newRow("409 without an id") << R"({"success":false,"status_code":409})" << false << qint64(-1);
        QTest::newRow("409 with the id under data") << R"({"status_code":409,"data":{"existing_id":7}})" << true << qint64(7);
        QTest::newRow("conflict, id not a number") << R"({"conflict":true,"existing_id":"abc"})" << true << qint64(-1);
        // Has neither the flag nor a 409: the mention of existing_id in the error text is what
        // makes it a conflict.
        QTest::newRow("error text naming the id") << R"({"error":"duplicate, existing_id=9","existing_id":9})" << true << qint64(9);
        QTest::newRow("plain failure") << R"({"success":false,"error":"invalid"})" << false << qint64(-1);
    }

    void batchConflicts()
    {
        // Within this function the fetched variable hides the result() helper of the same name.
        QFETCH(QString, result);
        QFETCH(bool, conflict);
        QFETCH(qint64, existingId);
        // Dereferenced without a check, so each row of the table has to hold valid JSON.
        const Json r = *parseJson(result);
        QCOMPARE(SyncEngine::_isConflictWithExistingId(r), conflict);
        QCOMPARE(SyncEngine::_extractExistingId(r), existingId < 0 ? std::nullopt : std::optional<qint64>(existingId));
    }

    // An order line points at a variant with no queue entry of its own. The recovery must build a
    // create from the local rows, and a repeated request must reuse it.
    void variantWithoutEntryGetsACreate()
    {
        // The product already has a server id, stored as text. The variant below has none, which
        // is why it is the one to be queued.
        finish(db()->customStatement(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES ('p-1', 'Tea', 3, '15')")));
        finish(db()->customStatement(QStringLiteral("INSERT INTO product_variants (id, product_id, name, code, selling_price, "
                                                    "reorder_level) VALUES ('v-1', 'p-1', 'Green', 'T-G', 2.5, 3)")));
        // Two lines of the order name the same variant, yet the count expected below is 1: a
        // shared dependency is queued once.
        finish(db()->customStatement(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, "
                                                    "quantity, price) VALUES ('i-1', 'o-1', 'p-1', 'v-1', 'Tea', 1, 1), "
                                                    "('i-2', 'o-1', 'p-1', 'v-1', 'Tea', 1, 1)")));
        auto recovery = _scope->read(syncRecoveryServiceProvider);
        QCOMPARE(result(recovery->requeueOrderDependencies(QStringLiteral("o-1"))), 1);
        const QueryRow entry = result(db()->customSelect(QStringLiteral(
                                                             "SELECT entity_type, priority, endpoint, payload FROM sync_queue"))
                                          .getSingle());
        QCOMPARE(entry.read<QString>(u"entity_type"), QStringLiteral("product_variant"));
        QCOMPARE(entry.read<qint64>(u"priority"), 0);
        QCOMPARE(entry.read<QString>(u"endpoint"), QStringLiteral("/product-variant/store"));
        const Json payload = *parseJson(entry.read<QString>(u"payload"));
        // The payload carries the product's server id as the number 15, neither the local "p-1"
        // nor the stored text "15".
        QVERIFY(payload["product_id"] == Json(15));
        QVERIFY(payload["product_code"] == Json("T-G"));
        QVERIFY(payload["selling_price"] == Json(2.5));
        // A second request resets that entry instead of queuing another.
        QCOMPARE(result(recovery->requeueVariant(QStringLiteral("v-1"))), true);
        QCOMPARE(queued(), 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncMaintenanceTest)
#include "tst_sync_maintenance.moc"
