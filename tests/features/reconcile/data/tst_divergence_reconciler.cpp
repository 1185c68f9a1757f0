// The repairs of single divergences and of batches against a migrated database, the real sync
// engine and queue on a manual clock, and the fake tenant on 127.0.0.1 for what the repairs push.
// The pull is scripted (it records, fails or takes its time as a test asks), and so is the undo
// of a rejected document, so a test sees exactly what the reconciler asked of them.
#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/database_test_support.h"
#include "core/platform/exception_text.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QString kBrandStore = QStringLiteral("/api/v1/brand/store");
const QString kAbandoned = QStringLiteral("abandoned by user via reconciliation — parent FK unreachable");

// Records every entity pull and when on the clock the last one began; the names in `failing`
// throw, and each pull takes `entityTime` on the clock when one is set.
class ScriptedPull final : public PullService {
public:
    QStringList calls;
    QSet<QString> failing;
    QSet<QString> silent; // these fail as a pull that found no server does
    std::shared_ptr<Clock> clock;
    std::chrono::milliseconds entityTime{0};
    QDateTime startedAt;

    QCoro::Task<bool> syncAll(std::optional<QString>, std::shared_ptr<SyncStateNotifier>, QString, std::shared_ptr<CancelToken>) override
    {
        co_return true;
    }
    QCoro::Task<void> syncEntityByName(QString entity, std::shared_ptr<CancelToken> cancel) override
    {
        calls << entity;
        if (clock)
            startedAt = clock->now();
        if (clock && entityTime > 0ms) {
            auto wait = clock->sleep(entityTime, cancel);
            co_await wait;
        }
        if (failing.contains(entity))
            throw std::runtime_error(QString(QStringLiteral("no answer for ") + entity).toStdString());
        if (silent.contains(entity))
            throw HttpException(HttpFailureKind::ConnectionError, QStringLiteral("no connection"));
    }
    QCoro::Task<void> syncDeletions(std::shared_ptr<CancelToken>) override { co_return; }
    QCoro::Task<void> deleteLocalByServerId(QString, QString, std::shared_ptr<CancelToken>) override { co_return; }
};

Divergence divergence(const QString &entity, const QString &id, DivergenceFixAction fix,
                      std::optional<QString> localUuid = std::nullopt, DivergenceSeverity severity = DivergenceSeverity::safe)
{
    Divergence d;
    d.entity = entity;
    d.id = id;
    d.localUuid = std::move(localUuid);
    d.title = id;
    d.suggestedFix = fix;
    d.severity = severity;
    return d;
}

QStringList outcomes(const ReconcileBatchResult &batch)
{
    QStringList out;
    for (const ReconcileResult &r : batch.results)
        out << r.divergence.id + QLatin1Char(' ') + reconcileOutcomeText(r.outcome).mid(17)
                   + (r.error ? QStringLiteral(": ") + *r.error : QString());
    return out;
}

QCoro::Task<void> storeInto(QCoro::Task<ReconcileResult> task, std::optional<ReconcileResult> *out)
{
    *out = co_await task;
}

QCoro::Task<void> storeBatchInto(QCoro::Task<ReconcileBatchResult> task, std::optional<ReconcileBatchResult> *out)
{
    *out = co_await task;
}

} // namespace

class DivergenceReconcilerTest : public QObject {
    Q_OBJECT

    SyncFixture f;
    std::shared_ptr<ScriptedPull> _pull;
    QStringList _rollbacks;
    std::optional<QString> _rollbackFailure;
    std::shared_ptr<DivergenceReconciler> _reconciler;
    QList<QDateTime> _tickTimes; // the clock at each progress tick of the last batch

    QCoro::Task<void> rollback(QString type, QString id)
    {
        _rollbacks << type + QLatin1Char('/') + id;
        if (_rollbackFailure)
            throw std::runtime_error(_rollbackFailure->toStdString());
        co_return;
    }

    std::shared_ptr<SyncEngine> engine() { return f.engine(); }
    // The reconciler over the fixture's engine, database and cursors, with the scripted pull and
    // undo, that asks `checkServer` whether the server answers.
    std::shared_ptr<DivergenceReconciler> reconcilerAsking(std::function<QCoro::Task<std::optional<QString>>()> checkServer)
    {
        DivergenceReconciler::Services services;
        services.engine = f.scope().reader(syncEngineProvider);
        std::shared_ptr<PullService> pull = _pull;
        services.pull = Reader<std::shared_ptr<PullService>>::of(pull);
        services.database = f.scope().reader(appDatabaseProvider);
        services.cursors = f.scope().reader(syncTimestampsProvider);
        services.rollback = [this](QString type, QString id) { return rollback(std::move(type), std::move(id)); };
        services.checkServer = std::move(checkServer);
        return std::make_shared<DivergenceReconciler>(std::move(services));
    }
    // Runs the work to its end, the manual clock moving on 100 ms at a time, but never while the
    // engine pushes: a push to the fake tenant takes real time, and a clock that ran on meanwhile
    // would find every push overrun its limit.
    std::optional<QString> pace(QCoro::Task<void> task)
    {
        std::optional<Outcome<bool>> out;
        auto runner = [](QCoro::Task<Outcome<bool>> settled, std::optional<Outcome<bool>> *into) -> QCoro::Task<void> {
            *into = co_await settled;
        };
        auto running = runner(settle(std::move(task)), &out);
        QElapsedTimer guard;
        guard.start();
        while (!out && guard.elapsed() < 60000) {
            QTest::qWait(1);
            if (!out && !engine()->isPushing)
                f.clock().advance(100ms);
        }
        if (!out)
            return QStringLiteral("the work did not end");
        return out->failed() ? std::optional<QString>(out->message) : std::nullopt;
    }
    ReconcileResult apply(const Divergence &d, bool confirmed = false)
    {
        std::optional<ReconcileResult> out;
        const std::optional<QString> failure = pace(storeInto(_reconciler->applyOne(d, confirmed), &out));
        if (failure)
            throw std::runtime_error(failure->toStdString());
        return *out;
    }
    ReconcileBatchResult batch(std::vector<Divergence> list, std::vector<ReconcileProgress> *ticks = nullptr, bool confirmed = false)
    {
        std::optional<ReconcileBatchResult> out;
        _tickTimes.clear();
        auto run = confirmed ? _reconciler->applyConfirmed(std::move(list))
                             : _reconciler->applyAllSafe(std::move(list), [this, ticks](const ReconcileProgress &p) {
                                   _tickTimes << f.clock().now();
                                   if (ticks)
                                       ticks->push_back(p);
                               });
        const std::optional<QString> failure = pace(storeBatchInto(std::move(run), &out));
        if (failure)
            throw std::runtime_error(failure->toStdString());
        return *out;
    }
    void enqueue(const QString &type, const QString &id, const QString &operation, const QString &endpoint = QStringLiteral("/brand/store"))
    {
        std::shared_ptr<SyncQueueDao> queue = f.scope().read(syncQueueDaoProvider);
        finish(queue->enqueue(*f.db(), type, id, operation, QStringLiteral("{\"name\":\"Acme\"}"), endpoint, QStringLiteral("POST")));
    }
    void archive(const QString &type, const QString &id, const QString &operation)
    {
        f.exec(QStringLiteral("INSERT INTO sync_archive (entity_type, entity_id, operation, payload, endpoint, method, error_message, "
                              "retry_count, error_code, original_created_at) VALUES (?, ?, ?, '{\"name\":\"Acme\"}', '/brand/store', "
                              "'POST', 'gave up', 10, '', ?)"),
               {type, id, operation, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)});
    }
    QStringList queueOf(const QString &id)
    {
        return f.column(QStringLiteral("SELECT status || '/' || retry_count || '/' || COALESCE(error_message, '-') FROM sync_queue "
                                       "WHERE entity_id = ? ORDER BY id"),
                        {id});
    }
    void acceptBrandCreates()
    {
        f.tenant().route("POST", QStringLiteral("/brand/store"), [this](const RecordedRequest &) {
            const Json record = f.tenant().store(QStringLiteral("brands")).create({{"name", "Acme"}});
            return ScriptedResponse::json(200, Json{{"success", true}, {"brand", record}});
        });
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.start({.realPull = false}));
        _pull = std::make_shared<ScriptedPull>();
        _pull->clock = std::shared_ptr<Clock>(&f.clock(), [](Clock *) {});
        _rollbacks.clear();
        _rollbackFailure.reset();
        DivergenceReconciler::Services services;
        services.engine = f.scope().reader(syncEngineProvider);
        std::shared_ptr<PullService> pull = _pull;
        services.pull = Reader<std::shared_ptr<PullService>>::of(pull);
        services.database = f.scope().reader(appDatabaseProvider);
        services.cursors = f.scope().reader(syncTimestampsProvider);
        _reconciler = reconcilerAsking({});
    }
    void cleanup()
    {
        _reconciler.reset();
        f.stop();
    }

    // ---- single fixes ----

    // The scope's own reconciler reads the scope's engine, pull and database.
    void theProviderGivesOneReconciler()
    {
        auto a = f.scope().read(divergenceReconcilerProvider);
        QVERIFY(a);
        QCOMPARE(f.scope().read(divergenceReconcilerProvider), a);
        std::optional<ReconcileResult> out;
        QCOMPARE(pace(storeInto(a->applyOne(divergence("cost_centers", "9", DivergenceFixAction::mergeDuplicates)), &out)),
                 std::nullopt);
        QCOMPARE(out->outcome, ReconcileOutcome::skippedUnknownEntity);
    }

    void aBusyEngineIsNeitherWaitedForNorPaused()
    {
        engine()->isPulling = true;
        const ReconcileResult r = apply(divergence("brands", "5", DivergenceFixAction::pullFromServer, "b-1"));
        engine()->isPulling = false;
        QCOMPARE(r.outcome, ReconcileOutcome::skippedEngineBusy);
        QCOMPARE(r.error, std::nullopt);
        QVERIFY(!engine()->paused());
        QVERIFY(_pull->calls.isEmpty());
    }

    void severityAndConfirmationGate_data()
    {
        QTest::addColumn<int>("severity");
        QTest::addColumn<int>("fix");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("outcome");
        const int pull = int(DivergenceFixAction::pullFromServer);
        QTest::newRow("manual, not confirmed") << int(DivergenceSeverity::manual) << pull << false << int(ReconcileOutcome::skippedNeedsConfirm);
        QTest::newRow("manual, confirmed") << int(DivergenceSeverity::manual) << pull << true << int(ReconcileOutcome::skippedManualOnly);
        QTest::newRow("needs confirmation, none") << int(DivergenceSeverity::needsConfirm) << pull << false << int(ReconcileOutcome::skippedNeedsConfirm);
        QTest::newRow("safe, fix manual") << int(DivergenceSeverity::safe) << int(DivergenceFixAction::manual) << false
                                          << int(ReconcileOutcome::skippedManualOnly);
    }

    void severityAndConfirmationGate()
    {
        QFETCH(int, severity);
        QFETCH(int, fix);
        QFETCH(bool, confirmed);
        QFETCH(int, outcome);
        Divergence d = divergence("brands", "5", DivergenceFixAction(fix), "b-1", DivergenceSeverity(severity));
        d.serverRow = Json{{"id", 5}};
        const ReconcileResult r = apply(d, confirmed);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.error, std::nullopt);
        QVERIFY(_pull->calls.isEmpty());
        QVERIFY(!engine()->paused());
    }

    void pullAndOverwrite_data()
    {
        QTest::addColumn<int>("fix");
        QTest::addColumn<bool>("serverRow");
        QTest::addColumn<QString>("localUuid"); // "<none>": absent
        QTest::addColumn<bool>("pullFails");
        QTest::addColumn<QString>("expected");
        const int pull = int(DivergenceFixAction::pullFromServer);
        const int overwrite = int(DivergenceFixAction::overwriteFromServer);
        QTest::newRow("pull") << pull << true << "<none>" << false << "success";
        QTest::newRow("pull without server row") << pull << false << "b-1" << false << "failed: no server row attached to divergence";
        QTest::newRow("pull that throws") << pull << true << "<none>" << true << "failed: no answer for brands";
        QTest::newRow("overwrite") << overwrite << true << "b-1" << false << "success";
        QTest::newRow("overwrite, empty local id") << overwrite << true << "" << false << "success";
        QTest::newRow("overwrite without local id") << overwrite << true << "<none>" << false << "failed: missing server row or local UUID";
        QTest::newRow("overwrite that throws") << overwrite << true << "b-1" << true << "failed: no answer for brands";
    }

    void pullAndOverwrite()
    {
        QFETCH(int, fix);
        QFETCH(bool, serverRow);
        QFETCH(QString, localUuid);
        QFETCH(bool, pullFails);
        QFETCH(QString, expected);
        Divergence d = divergence("brands", "5", DivergenceFixAction(fix),
                                  localUuid == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(localUuid));
        if (serverRow)
            d.serverRow = Json{{"id", 5}};
        if (pullFails)
            _pull->failing.insert(QStringLiteral("brands"));
        // The row as the pull leaves it: the server's.
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES ('b-1', '5', 'Acme')"));
        finish(f.scope().read(syncTimestampsProvider)->touch(QStringLiteral("brands"), QStringLiteral("2026-01-01T00:00:00Z")));
        const ReconcileResult r = apply(d);
        QCOMPARE(reconcileOutcomeText(r.outcome).mid(17) + (r.error ? QStringLiteral(": ") + *r.error : QString()), expected);
        const bool pulled = expected.startsWith(QLatin1String("success")) || pullFails;
        QCOMPARE(_pull->calls, pulled ? QStringList{"brands"} : QStringList());
        // A pull reads the whole list, as the batch's does: from the stored time it would never
        // bring a record older than the cursor. A repair that is not tried leaves the cursor.
        QCOMPARE(result(f.scope().read(syncTimestampsProvider)->get(QStringLiteral("brands"))),
                 pulled ? std::nullopt : std::optional<QString>(QStringLiteral("2026-01-01T00:00:00Z")));
        QVERIFY(!engine()->paused());
    }

    // A pull that leaves the row unlike the server's (held back for a change of its own not sent
    // yet) repaired nothing, and says which column still differs.
    void aRepairIsDoneOnlyWhenTheRowMatchesTheServer()
    {
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES ('b-1', '5', 'Acme')"));
        Divergence d = divergence("brands", "5", DivergenceFixAction::overwriteFromServer, std::optional<QString>(QStringLiteral("b-1")));
        d.serverRow = Json{{"id", 5}, {"name", "Acme Ltd"}};
        const ReconcileResult r = apply(d);
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QVERIFY2(r.error && r.error->contains(QStringLiteral("name: acme ≠ acme ltd"), Qt::CaseInsensitive), qPrintable(r.error.value_or(QString())));
    }

    // An archived push is left to a person and its queue entries keep their state; otherwise the
    // record's entries go back to pending and the push runs although the repair holds the engine.
    void pushToServer_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<int>("sent");
        QTest::newRow("queued, failed before") << false << "success" << QStringList() << 1;
        QTest::newRow("archived") << true << "skippedManualOnly: original push was archived — manual recovery required"
                                  << QStringList{"failed/3/timeout"} << 0;
    }

    void pushToServer()
    {
        QFETCH(bool, archived);
        QFETCH(QString, expected);
        QFETCH(QStringList, queue);
        QFETCH(int, sent);
        acceptBrandCreates();
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        enqueue(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        // Held back for a day after its last failure: neither the engine's own push nor a
        // repair that left the back-off in place would send it.
        f.exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 3, error_message = 'timeout', next_attempt_at = ?"),
               {f.clock().now().addDays(1)});
        if (archived)
            archive(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        const ReconcileResult r = apply(divergence("brands", "b-1", DivergenceFixAction::pushToServer, "b-1"));
        QCOMPARE(reconcileOutcomeText(r.outcome).mid(17) + (r.error ? QStringLiteral(": ") + *r.error : QString()), expected);
        QCOMPARE(pace(engine()->sleep(5s)), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(f.tenant().requestsTo(kBrandStore).size(), sent, 10000);
        if (sent)
            QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_id = 'b-1' AND status <> 'completed'")),
                     QStringList{"0"});
        else
            QCOMPARE(queueOf(QStringLiteral("b-1")), queue);
        QVERIFY(!engine()->paused());
    }

    void pushWithoutLocalIdOrQueueEntry_data()
    {
        QTest::addColumn<QString>("localUuid");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no local id") << "" << "failed: divergence has no localUuid — cannot push";
        QTest::newRow("nothing queued") << "b-9" << "skippedManualOnly: nothing is queued for this record — nothing was sent";
    }

    void pushWithoutLocalIdOrQueueEntry()
    {
        QFETCH(QString, localUuid);
        QFETCH(QString, expected);
        const ReconcileResult r = apply(divergence("brands", "b-9", DivergenceFixAction::pushToServer, localUuid));
        QCOMPARE(reconcileOutcomeText(r.outcome).mid(17) + (r.error ? QStringLiteral(": ") + *r.error : QString()), expected);
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue")), QStringList{"0"});
    }

    // Only the documents the pull service can undo are rolled back; for any other the row and its
    // queue entries stay and a person decides. A rollback is done only once the document is gone:
    // one the pull service leaves in place (a sale the server holds) repaired nothing.
    void rollbackRejected_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("localUuid");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("stored"); // the document's row, its one ? the local id; empty: none
        QTest::newRow("order") << "orders" << "o-1" << "" << "success" << QStringList{"order/o-1"} << "";
        QTest::newRow("supplier payment") << "supplier_payments" << "s-1" << "" << "success" << QStringList{"supplier_payment/s-1"}
                                          << "";
        QTest::newRow("purchase order, no rollback") << "purchase_orders" << "po-1" << ""
                                                     << "skippedManualOnly: no rollback for this entity" << QStringList() << "";
        QTest::newRow("no local id") << "orders" << "" << "" << "failed: missing localUuid for rollback" << QStringList() << "";
        QTest::newRow("the rollback throws") << "vouchers" << "v-1" << "locked" << "failed: rollback failed: locked"
                                             << QStringList{"voucher/v-1"} << "";
        QTest::newRow("a draft sale the server holds")
            << "orders" << "o-2" << "" << "failed: الطلب محفوظ على الخادم (88) — نسخة الخادم هي المعتمدة، فلا يُتراجع عنه على هذا الجهاز."
            << QStringList() << "INSERT INTO orders (id, server_id, order_amount, order_status) VALUES (?, '88', 5, 'draft')";
        QTest::newRow("a rollback that leaves the document")
            << "vouchers" << "v-2" << "" << "failed: rollback failed: the document is still here after the rollback"
            << QStringList{"voucher/v-2"}
            << "INSERT INTO vouchers (id, voucher_number, type, voucher_date, status) VALUES (?, 'V-2', 'JV', 0, 'draft')";
    }

    void rollbackRejected()
    {
        QFETCH(QString, entity);
        QFETCH(QString, localUuid);
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(QStringList, asked);
        QFETCH(QString, stored);
        if (!failure.isEmpty())
            _rollbackFailure = failure;
        if (!stored.isEmpty())
            f.exec(stored, {localUuid});
        enqueue(QStringLiteral("purchase_order"), QStringLiteral("po-1"), QStringLiteral("create"), QStringLiteral("/purchase-orders/store"));
        const ReconcileResult r = apply(divergence(entity, localUuid, DivergenceFixAction::rollbackRejected, localUuid));
        QCOMPARE(reconcileOutcomeText(r.outcome).mid(17) + (r.error ? QStringLiteral(": ") + *r.error : QString()), expected);
        QCOMPARE(_rollbacks, asked);
        QCOMPARE(queueOf(QStringLiteral("po-1")).size(), 1);
        QVERIFY(!engine()->paused());
    }

    // Every queue entry goes to the archive as abandoned; the local row goes, with its lines, only
    // when it never reached the server and is a draft (or has no status), and only for an entity
    // that has a merge route.
    void abandonQueueItem_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("serverId"); // empty: none
        QTest::addColumn<int>("synced");
        QTest::addColumn<bool>("rowGoes");
        QTest::newRow("a draft never sent") << "purchase_orders" << "draft" << "" << 0 << true;
        QTest::newRow("approved") << "purchase_orders" << "approved" << "" << 0 << false;
        QTest::newRow("holds a server id") << "purchase_orders" << "draft" << "77" << 0 << false;
        QTest::newRow("synced") << "purchase_orders" << "draft" << "" << 1 << false;
        QTest::newRow("no status column") << "brands" << "" << "" << 0 << true;
        QTest::newRow("no merge route") << "cost_centers" << "" << "" << 0 << false;
    }

    void abandonQueueItem()
    {
        QFETCH(QString, entity);
        QFETCH(QString, status);
        QFETCH(QString, serverId);
        QFETCH(int, synced);
        QFETCH(bool, rowGoes);
        const SqlValue server = serverId.isEmpty() ? SqlValue() : SqlValue(serverId);
        if (entity == QLatin1String("purchase_orders")) {
            f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, status, supplier_id, date, synced) "
                                  "VALUES ('d-1', ?, 'PO-1', ?, 's', 0, ?)"),
                   {server, status, synced});
            f.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) "
                                  "VALUES ('l-1', 'd-1', 'p', 1, 1, 1), ('l-2', 'd-1', 'p', 1, 1, 1)"));
        } else if (entity == QLatin1String("brands")) {
            f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name, synced) VALUES ('d-1', ?, 'Acme', ?)"), {server, synced});
        } else {
            f.exec(QStringLiteral("INSERT INTO cost_centers (id, server_id, name, code, synced) VALUES ('d-1', ?, 'Main', 'C1', ?)"),
                   {server, synced});
        }
        const QString type = DivergenceReconciler::_entityPluralToSingular(entity);
        enqueue(type, QStringLiteral("d-1"), QStringLiteral("create"));
        enqueue(type, QStringLiteral("d-1"), QStringLiteral("update"));
        f.exec(QStringLiteral("UPDATE sync_queue SET retry_count = id"));
        const QStringList created = f.column(QStringLiteral("SELECT created_at FROM sync_queue ORDER BY id"));
        const QStringList retries = f.column(QStringLiteral("SELECT retry_count FROM sync_queue ORDER BY id"));

        const ReconcileResult r = apply(divergence(entity, QStringLiteral("d-1"), DivergenceFixAction::abandonQueueItem, "d-1"));
        QCOMPARE(r.outcome, ReconcileOutcome::success);
        QCOMPARE(queueOf(QStringLiteral("d-1")), QStringList());
        QCOMPARE(f.column(QStringLiteral("SELECT operation || '|' || error_code || '|' || error_message FROM sync_archive ORDER BY id")),
                 (QStringList{QStringLiteral("create|ABANDONED|") + kAbandoned, QStringLiteral("update|ABANDONED|") + kAbandoned}));
        QCOMPARE(f.column(QStringLiteral("SELECT original_created_at FROM sync_archive ORDER BY id")), created);
        QCOMPARE(f.column(QStringLiteral("SELECT retry_count FROM sync_archive ORDER BY id")), retries);
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM ") + entity), QStringList{rowGoes ? "0" : "1"});
        if (entity == QLatin1String("purchase_orders"))
            QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM purchase_order_items")), QStringList{rowGoes ? "0" : "2"});
    }

    // A sale never sent took stock and booked a receipt: its money stays on the device, so a drop
    // of its queue entries is left to a person, told why; nothing of it goes.
    void abandoningAnUnsentSaleLeavesItToAPerson()
    {
        f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p', 'Tea', 1, 5)"));
        f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, synced) VALUES ('o-1', 2, 0)"));
        f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                              "VALUES ('l-1', 'o-1', 'p', 'Tea', 2, 1)"));
        f.exec(QStringLiteral("INSERT INTO vouchers (id, order_id, voucher_number, type, voucher_date) VALUES ('v-1', 'o-1', 'V-1', 'receipt', 0)"));
        enqueue(QStringLiteral("order"), QStringLiteral("o-1"), QStringLiteral("create"), QStringLiteral("/pos/place/order"));

        const ReconcileResult r = apply(divergence("orders", "o-1", DivergenceFixAction::abandonQueueItem, "o-1"));
        QCOMPARE(r.outcome, ReconcileOutcome::skippedManualOnly);
        QVERIFY(r.error && r.error->startsWith(QStringLiteral("بيع مكتمل على هذا الجهاز")));
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM orders")), QStringList{"1"});
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM order_items")), QStringList{"1"});
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM vouchers")), QStringList{"1"});
        QCOMPARE(f.column(QStringLiteral("SELECT CAST(quantity AS INTEGER) FROM products")), QStringList{"5"});
        QCOMPARE(queueOf(QStringLiteral("o-1")), QStringList{"pending/0/-"});
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM sync_archive")), QStringList{"0"});
    }

    void abandonWithoutLocalId()
    {
        enqueue(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        const ReconcileResult r = apply(divergence("brands", "b-1", DivergenceFixAction::abandonQueueItem, ""));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error, std::optional<QString>(QStringLiteral("no localUuid")));
        QCOMPARE(queueOf(QStringLiteral("b-1")).size(), 1);
    }

    // The parents are pulled first, in their order; the archived entry comes back as one pending
    // entry at priority 1 with its age and a key the server can recognise a repeat by.
    void retryRevivesTheArchivedEntry_data()
    {
        QTest::addColumn<QString>("rowKey"); // empty: the row has none
        QTest::newRow("the row's key") << "key-of-row";
        QTest::newRow("a new key") << "";
    }

    void retryRevivesTheArchivedEntry()
    {
        QFETCH(QString, rowKey);
        f.exec(QStringLiteral("INSERT INTO brands (id, name, idempotency_key) VALUES ('b-1', 'Acme', ?)"),
               {rowKey.isEmpty() ? SqlValue() : SqlValue(rowKey)});
        archive(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        const QStringList archivedAt = f.column(QStringLiteral("SELECT original_created_at FROM sync_archive"));
        engine()->pause(); // a checkout: what the repair queued is not sent under it
        const ReconcileResult r = apply(divergence("brands", "b-1", DivergenceFixAction::retryWithParent, "b-1"));
        QCOMPARE(r.outcome, ReconcileOutcome::success);
        QCOMPARE(_pull->calls, DivergenceReconciler::parentPullList());
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM sync_archive")), QStringList{"0"});
        QCOMPARE(f.column(QStringLiteral("SELECT entity_type || '/' || operation || '/' || status || '/' || retry_count || '/' || priority "
                                         "|| '/' || COALESCE(error_message, '-') FROM sync_queue")),
                 QStringList{"brand/create/pending/0/1/-"});
        QCOMPARE(f.column(QStringLiteral("SELECT created_at FROM sync_queue")), archivedAt);
        const QString key = f.column(QStringLiteral("SELECT idempotency_key FROM sync_queue")).value(0);
        if (rowKey.isEmpty())
            QCOMPARE(key.size(), 36);
        else
            QCOMPARE(key, rowKey);
        QVERIFY(engine()->paused());
        engine()->resume();
    }

    void retryRefusesAPayloadOrServerReject_data()
    {
        QTest::addColumn<int>("cause");
        QTest::newRow("corrupt payload") << int(DivergenceCause::corruptPayload);
        QTest::newRow("refused by the server") << int(DivergenceCause::serverPermanentReject);
    }

    void retryRefusesAPayloadOrServerReject()
    {
        QFETCH(int, cause);
        archive(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        Divergence d = divergence("brands", "b-1", DivergenceFixAction::retryWithParent, "b-1");
        d.cause = DivergenceCause(cause);
        const ReconcileResult r = apply(d);
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QCOMPARE(r.error, std::optional<QString>(QStringLiteral("payload/server reject — use \"إسقاط\" instead of retry")));
        QVERIFY(_pull->calls.isEmpty());
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM sync_archive")), QStringList{"1"});
    }

    // ---- batches ----

    // A busy engine is waited for 10 seconds at most; then every divergence is skipped, a manual
    // one too, and the engine is never paused.
    void aBatchGivesUpOnABusyEngine_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty list") << 0;
        QTest::newRow("two divergences") << 2;
    }

    void aBatchGivesUpOnABusyEngine()
    {
        QFETCH(int, size);
        std::vector<Divergence> list;
        if (size > 0) {
            list.push_back(divergence("brands", "1", DivergenceFixAction::pullFromServer));
            list.push_back(divergence("brands", "2", DivergenceFixAction::pullFromServer, std::nullopt, DivergenceSeverity::manual));
        }
        engine()->isPulling = true;
        const QDateTime before = f.clock().now();
        const ReconcileBatchResult b = batch(list);
        const qint64 waited = before.msecsTo(f.clock().now());
        engine()->isPulling = false;
        QVERIFY2(waited >= 10'000 && waited < 11'000, qPrintable(QString::number(waited)));
        QCOMPARE(b.results.size(), size_t(size));
        for (const ReconcileResult &r : b.results)
            QCOMPARE(r.outcome, ReconcileOutcome::skippedEngineBusy);
        QCOMPARE(b.succeeded, 0);
        QCOMPARE(b.failed, 0);
        QVERIFY(!engine()->paused());
        QVERIFY(_pull->calls.isEmpty());
    }

    void theSeverityFilterRunsBeforeAnyRepair_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("safe fixes") << false;
        QTest::newRow("confirmed") << true;
    }

    void theSeverityFilterRunsBeforeAnyRepair()
    {
        QFETCH(bool, confirmed);
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES ('b-1', '5', 'Acme')"));
        const ReconcileBatchResult b = batch({divergence("brands", "4", DivergenceFixAction::pullFromServer, std::nullopt, DivergenceSeverity::manual),
                                              divergence("brands", "5", DivergenceFixAction::pullFromServer, std::nullopt,
                                                         DivergenceSeverity::needsConfirm)},
                                             nullptr, confirmed);
        if (confirmed)
            QCOMPARE(outcomes(b), (QStringList{"4 skippedManualOnly", "5 success"}));
        else
            QCOMPARE(outcomes(b), (QStringList{"4 skippedManualOnly", "5 skippedNeedsConfirm"}));
        QCOMPARE(_pull->calls, confirmed ? QStringList{"brands"} : QStringList());
        QCOMPARE(b.succeeded, confirmed ? 1 : 0);
        QVERIFY(!engine()->paused());
    }

    // One pull per entity, after its cursor is cleared; a divergence is repaired only when a local
    // row now carries its server id.
    void pullGroupsPullEachEntityOnce()
    {
        auto cursors = f.scope().read(syncTimestampsProvider);
        finish(cursors->touch(QStringLiteral("contacts"), QStringLiteral("2026-01-01T00:00:00Z")));
        f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name) VALUES ('c-1', '11', 'Ann')"));
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES ('b-1', '21', 'Acme')"));
        std::vector<ReconcileProgress> ticks;
        const ReconcileBatchResult b = batch({divergence("contacts", "11", DivergenceFixAction::pullFromServer),
                                              divergence("contacts", "12", DivergenceFixAction::pullFromServer),
                                              divergence("brands", "21", DivergenceFixAction::pullFromServer)},
                                             &ticks);
        QCOMPARE(_pull->calls, (QStringList{"contacts", "brands"}));
        QCOMPARE(result(cursors->get(QStringLiteral("contacts"))), std::nullopt);
        QCOMPARE(outcomes(b), (QStringList{"11 success",
                                           "12 failed: صف غير قابل للسحب حالياً (مفتاح خارجي لم يُحل). أعد المسح بعد اكتمال سحب "
                                           "الجهات/الحسابات المرتبطة.",
                                           "21 success"}));
        QCOMPARE(b.succeeded, 2);
        QCOMPARE(b.failed, 1);
        QCOMPARE(ticks, (std::vector<ReconcileProgress>{{2, 3, QStringLiteral("سحب contacts")}, {3, 3, QStringLiteral("سحب brands")}}));
        QVERIFY(!engine()->paused());
    }

    // A divergence counts as pulled only once a local row is seen to carry it: a table that
    // cannot be asked fails the group with why, instead of passing it unchecked.
    void anUncheckablePullIsNotASuccess_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such table") << "payroll_runs" << "no such table";
        QTest::newRow("not a plain name") << "brands;x" << "unsafe identifier: brands;x";
    }

    void anUncheckablePullIsNotASuccess()
    {
        QFETCH(QString, entity);
        QFETCH(QString, error);
        const ReconcileBatchResult b = batch({divergence(entity, "1", DivergenceFixAction::pullFromServer),
                                              divergence(entity, "2", DivergenceFixAction::pullFromServer)});
        QCOMPARE(b.succeeded, 0);
        QCOMPARE(b.failed, 2);
        for (const ReconcileResult &r : b.results)
            QVERIFY2(r.error && r.error->contains(error), qPrintable(r.error.value_or(QString())));
    }

    // A pull that fails or overruns fails its group; the next groups still run and the engine is
    // resumed at the end.
    void aFailingPullFailsOnlyItsGroup_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("error");
        QTest::newRow("pull throws") << false << false << "sync failed: no answer for brands";
        QTest::newRow("pull overruns") << false << true << "تجاوز مهلة السحب (90s)";
        QTest::newRow("overwrite throws") << true << false << "overwrite failed: no answer for brands";
        QTest::newRow("overwrite overruns") << true << true << "تجاوز مهلة السحب (90s)";
    }

    void aFailingPullFailsOnlyItsGroup()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, slow);
        QFETCH(QString, error);
        if (slow)
            _pull->entityTime = 120s;
        else
            _pull->failing.insert(QStringLiteral("brands"));
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES ('b-1', '21', 'Acme')"));
        enqueue(QStringLiteral("brand"), QStringLiteral("b-2"), QStringLiteral("create"));
        const ReconcileBatchResult b = batch({divergence("brands", "21",
                                                         overwrite ? DivergenceFixAction::overwriteFromServer : DivergenceFixAction::pullFromServer, "b-1"),
                                              divergence("brands", "b-2", DivergenceFixAction::abandonQueueItem, "b-2")});
        QCOMPARE(outcomes(b), (QStringList{QStringLiteral("21 failed: ") + error, QStringLiteral("b-2 success")}));
        // Timed from the pull to its group's tick, not to the batch's end: the clock moves on at
        // every turn of the wait, so the rest of the batch's real work (the abandon's commit) moves
        // the end by as much as the machine's load makes it take.
        if (slow) {
            QVERIFY(!_tickTimes.isEmpty());
            QVERIFY(_pull->startedAt.secsTo(_tickTimes.front()) < 100);
        }
        QCOMPARE(f.column(QStringLiteral("SELECT error_code FROM sync_archive")), QStringList{"ABANDONED"});
        QVERIFY(!engine()->paused());
    }

    // A merge group is one transaction: one failing merge leaves none of the group's; an entity
    // without a route is skipped and counts one step whatever its size.
    void mergeGroupsAreAllOrNothing()
    {
        f.exec(QStringLiteral("DROP INDEX IF EXISTS uq_brands_server_id"));
        f.exec(QStringLiteral("DROP INDEX IF EXISTS uq_products_server_id"));
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES ('b-1', '5', 'A'), ('b-2', '5', 'A')"));
        f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, brand_id, updated_at) VALUES "
                              "('p1', '42', 'a', 1, 'b-1', 100), ('p2', '42', 'b', 1, 'b-1', 200), "
                              "('p3', '43', 'c', 1, 'b-1', 100), ('p4', '43', 'd', 1, 'b-1', 200)"));
        f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES "
                              "('l-1', 'o', 'p1', 'a', 1, 1)"));
        // The second group's merge fails at the stock-take lines.
        f.exec(QStringLiteral("DROP TABLE stock_take_items"));
        f.exec(QStringLiteral("CREATE TABLE stock_take_items (id TEXT, product_id TEXT CHECK (product_id <> 'p4'))"));
        f.exec(QStringLiteral("INSERT INTO stock_take_items (id, product_id) VALUES ('s-1', 'p3')"));
        std::vector<ReconcileProgress> ticks;
        const ReconcileBatchResult b = batch({divergence("products", "42", DivergenceFixAction::mergeDuplicates),
                                              divergence("brands", "5", DivergenceFixAction::mergeDuplicates),
                                              divergence("products", "43", DivergenceFixAction::mergeDuplicates),
                                              divergence("cost_centers", "7", DivergenceFixAction::mergeDuplicates),
                                              divergence("cost_centers", "8", DivergenceFixAction::mergeDuplicates)},
                                             &ticks);
        const QStringList got = outcomes(b);
        QCOMPARE(got.size(), 5);
        QVERIFY2(got[0].startsWith(QLatin1String("42 failed: merge failed: ")) && got[0].contains(QLatin1String("CHECK")), qPrintable(got[0]));
        QVERIFY2(got[1].startsWith(QLatin1String("43 failed: merge failed: ")), qPrintable(got[1]));
        QCOMPARE(got.mid(2), (QStringList{"5 success", "7 skippedUnknownEntity", "8 skippedUnknownEntity"}));
        QCOMPARE(f.column(QStringLiteral("SELECT id FROM products ORDER BY id")), (QStringList{"p1", "p2", "p3", "p4"}));
        QCOMPARE(f.column(QStringLiteral("SELECT product_id FROM order_items")), QStringList{"p1"});
        QCOMPARE(f.column(QStringLiteral("SELECT id FROM brands")), QStringList{"b-2"});
        QCOMPARE(f.column(QStringLiteral("SELECT DISTINCT brand_id FROM products")), QStringList{"b-2"});
        QCOMPARE(ticks, (std::vector<ReconcileProgress>{{2, 5, QStringLiteral("دمج products")},
                                                        {3, 5, QStringLiteral("دمج brands")},
                                                        {4, 5, QStringLiteral("دمج cost_centers")}}));
    }

    // Rollbacks, retries and abandons each count one step; a retry list pulls the parents once
    // for the list and once more for each divergence.
    void listsRunInOrderWithATickEach()
    {
        archive(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        enqueue(QStringLiteral("brand"), QStringLiteral("b-2"), QStringLiteral("create"));
        engine()->pause();
        std::vector<ReconcileProgress> ticks;
        const ReconcileBatchResult b = batch({divergence("brands", "b-2", DivergenceFixAction::abandonQueueItem, "b-2"),
                                              divergence("brands", "b-1", DivergenceFixAction::retryWithParent, "b-1"),
                                              divergence("orders", "o-1", DivergenceFixAction::rollbackRejected, "o-1"),
                                              divergence("purchase_orders", "po-1", DivergenceFixAction::rollbackRejected, "po-1"),
                                              divergence("orders", "o-2", DivergenceFixAction::rollbackRejected)},
                                             &ticks);
        QCOMPARE(outcomes(b), (QStringList{"o-1 success", "po-1 skippedManualOnly: no rollback for this entity",
                                           "o-2 failed: missing localUuid", "b-1 success", "b-2 success"}));
        QCOMPARE(_rollbacks, QStringList{"order/o-1"});
        QCOMPARE(_pull->calls.size(), 2 * DivergenceReconciler::parentPullList().size());
        QStringList labels;
        for (const ReconcileProgress &p : ticks)
            labels << QString::number(p.done) + QLatin1Char('/') + QString::number(p.total) + QLatin1Char(' ') + p.label;
        QCOMPARE(labels, (QStringList{"1/5 تراجع orders", "2/5 تراجع purchase_orders", "3/5 تراجع orders", "4/5 إعادة محاولة brands",
                                      "5/5 إلغاء brands"}));
        QVERIFY(engine()->paused()); // the checkout's pause outlives the batch
        engine()->resume();
    }

    // The push list is sent although the batch holds the engine; a divergence counts as done
    // only when its entries have left the queue.
    void thePushListIsSentAndChecked_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("taken") << false;
        QTest::newRow("refused") << true;
    }

    void thePushListIsSentAndChecked()
    {
        QFETCH(bool, refused);
        if (refused)
            f.tenant().route("POST", QStringLiteral("/brand/store"), [](const RecordedRequest &) {
                return ScriptedResponse::json(422, Json{{"success", false}, {"message", "name taken"}});
            });
        else
            acceptBrandCreates();
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        enqueue(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        std::vector<ReconcileProgress> ticks;
        const ReconcileBatchResult b = batch({divergence("brands", "b-1", DivergenceFixAction::pushToServer, "b-1"),
                                              divergence("brands", "b-9", DivergenceFixAction::pushToServer),
                                              divergence("brands", "b-2", DivergenceFixAction::pushToServer, "b-2")},
                                             &ticks);
        const QStringList got = outcomes(b);
        QVERIFY2(f.tenant().requestsTo(kBrandStore).size() == 1, qPrintable(got.join(QStringLiteral(" | "))));
        QCOMPARE(got.value(0), QStringLiteral("b-9 failed: missing localUuid"));
        // A record with nothing queued is not pushed, and not counted as done.
        QCOMPARE(got.value(1), QStringLiteral("b-2 skippedManualOnly: nothing is queued for this record — nothing was sent"));
        if (refused)
            QVERIFY2(got.value(2).startsWith(QLatin1String("b-1 failed: not pushed (")), qPrintable(got.value(2)));
        else
            QCOMPARE(got.value(2), QStringLiteral("b-1 success"));
        QCOMPARE(ticks, (std::vector<ReconcileProgress>{{3, 3, QStringLiteral("رفع العناصر المحلية")}}));
        QVERIFY(!engine()->paused());
    }

    // A checkout's pause is never passed: the batch's push waits for it, gives up after 60
    // seconds and counts as not done; the checkout stays paused, and the entry is sent once,
    // after the checkout has resumed.
    // A record the server refused has two divergences under one id (its refusal, and its row
    // without a server id): the safe run skips the one and still pushes the other, each with its
    // own result.
    void divergencesOfOneRecordEachGetAResult()
    {
        acceptBrandCreates();
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        enqueue(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        Divergence refused = divergence("brands", "b-1", DivergenceFixAction::rollbackRejected, "b-1", DivergenceSeverity::needsConfirm);
        refused.category = DivergenceCategory::onlyLocal;
        Divergence unsent = divergence("brands", "b-1", DivergenceFixAction::pushToServer, "b-1");
        unsent.category = DivergenceCategory::unsyncedLocal;
        const ReconcileBatchResult r = batch({refused, unsent});
        QCOMPARE(outcomes(r), (QStringList{"b-1 skippedNeedsConfirm", "b-1 success"}));
        QCOMPARE(r.results[1].divergence, unsent);
        QCOMPARE(r.succeeded, 1);
    }

    // Once the server gives no answer, the run says so at once and tries none of the steps that
    // need it: the pulls of the other entities, the retries and the pushes fail saying why, while
    // the merges and drops, which work here alone, still run.
    void aServerThatStopsAnsweringStopsTheServersSteps_data()
    {
        QTest::addColumn<bool>("pullSaysSo"); // the pull fails for want of an answer; else it returns and the server is asked
        QTest::newRow("the pull meets no server") << true;
        QTest::newRow("the server is asked") << false;
    }
    void aServerThatStopsAnsweringStopsTheServersSteps()
    {
        QFETCH(bool, pullSaysSo);
        const QString silence = QStringLiteral("connection refused");
        if (pullSaysSo)
            _pull->silent.insert(QStringLiteral("brands"));
        _reconciler = reconcilerAsking([silence]() -> QCoro::Task<std::optional<QString>> { co_return silence; });
        f.exec(QStringLiteral("INSERT INTO units (id, name) VALUES ('u-1', 'Piece')"));
        enqueue(QStringLiteral("unit"), QStringLiteral("u-1"), QStringLiteral("create"), QStringLiteral("/unit/store"));
        Divergence brand = divergence("brands", "5", DivergenceFixAction::pullFromServer);
        brand.serverRow = Json{{"id", 5}, {"name", "Acme"}};
        Divergence product = divergence("products", "6", DivergenceFixAction::pullFromServer);
        product.serverRow = Json{{"id", 6}, {"name", "Tea"}};
        std::vector<ReconcileProgress> ticks;
        const ReconcileBatchResult r = batch({brand, product, divergence("units", "u-1", DivergenceFixAction::pushToServer, "u-1"),
                                              divergence("cost_centers", "9", DivergenceFixAction::mergeDuplicates)},
                                             &ticks);
        const QString why = pullSaysSo ? QStringLiteral("HttpException [connection error]: no connection") : silence;
        QCOMPARE(r.serverSilence, std::optional<QString>(why));
        QCOMPARE(outcomes(r), (QStringList{"5 failed: الخادم لا يستجيب: " + why, "6 failed: لم يُنفَّذ — الخادم لا يستجيب: " + why,
                                           "9 skippedUnknownEntity", "u-1 failed: لم يُنفَّذ — الخادم لا يستجيب: " + why}));
        QCOMPARE(_pull->calls, QStringList{"brands"});
        QCOMPARE(f.tenant().requestsTo(QStringLiteral("/api/v1/unit/store")).size(), qsizetype(0));
        QVERIFY(std::find(ticks.begin(), ticks.end(), ReconcileProgress{0, 4, DivergenceReconciler::serverSilentLabel()}) != ticks.end());
        QVERIFY(!engine()->paused());
    }

    void aCheckoutsPauseHoldsTheBatchsPushBack()
    {
        acceptBrandCreates();
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        enqueue(QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"));
        engine()->pause();
        const QDateTime before = f.clock().now();
        const ReconcileBatchResult b = batch({divergence("brands", "b-1", DivergenceFixAction::pushToServer, "b-1")});
        QCOMPARE(outcomes(b), QStringList{"b-1 failed: تجاوز مهلة الرفع (60s)"});
        QVERIFY(before.secsTo(f.clock().now()) >= 60);
        QVERIFY(engine()->paused());
        QCOMPARE(pace(engine()->sleep(30s)), std::nullopt);
        QVERIFY(f.tenant().requestsTo(kBrandStore).isEmpty());
        QVERIFY(engine()->paused());

        engine()->resume();
        QCOMPARE(pace(engine()->sleep(30s)), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(f.tenant().requestsTo(kBrandStore).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")),
                                  QStringList{"0"}, 10000);
        QCOMPARE(pace(engine()->sleep(30s)), std::nullopt);
        QCOMPARE(f.tenant().requestsTo(kBrandStore).size(), 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(DivergenceReconcilerTest)

#include "tst_divergence_reconciler.moc"
