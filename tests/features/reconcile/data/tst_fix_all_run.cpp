// The fix-all run of a confirmed plan with the real engine, queue and pull of a device signed in to
// the fake tenant on 127.0.0.1 (on a manual clock): the deferral behind a busy engine, the phases
// and their order, the progress, the final full sync only after a success, the batch results
// matched to their items; and a whole fix-all from scan to push that leaves both sides alike.
#include "core/db/database_test_support.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/data/fix_all_plan.h"
#include "features/products/data/product_repository.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/fake_tenant.h"
#include "support/pull_fixture.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

QString uuid(char kind, int n)
{
    return QString(QLatin1Char(kind)) + QStringLiteral("0000000-0000-4000-8000-") + QString::number(n).rightJustified(12, QLatin1Char('0'));
}

Divergence unsynced(const QString &entity, const QString &localId, std::optional<QString> id = std::nullopt)
{
    Divergence d;
    d.entity = entity;
    d.id = id.value_or(localId);
    if (!localId.isEmpty())
        d.localUuid = localId;
    d.title = d.id;
    d.category = DivergenceCategory::unsyncedLocal;
    d.cause = DivergenceCause::pendingPush;
    d.suggestedFix = DivergenceFixAction::pushToServer;
    d.severity = DivergenceSeverity::needsConfirm;
    return d;
}

FixAllItem item(Divergence d, FixAllAction action, std::optional<QString> reason = std::nullopt)
{
    return FixAllItem{std::move(d), action, std::move(reason)};
}

struct RunOutcome {
    std::optional<FixAllResult> result;
    std::vector<ReconcileProgress> progress;
};

QCoro::Task<void> runInto(std::shared_ptr<DivergenceReconciler> reconciler, FixAllPlan plan, std::shared_ptr<RunOutcome> out)
{
    auto run = reconciler->fixAllServerAuthoritative([out](const ReconcileProgress &p) { out->progress.push_back(p); },
                                                     std::move(plan));
    FixAllResult r = co_await run;
    out->result = std::move(r);
}

QCoro::Task<void> planInto(std::shared_ptr<DivergenceReconciler> reconciler, std::shared_ptr<DivergenceScanner> scanner,
                           std::shared_ptr<FixAllPlan> out)
{
    auto scanning = scanner->scan();
    const DivergenceReport report = co_await scanning;
    auto planning = reconciler->planFixAll(report.divergences, report.summary);
    *out = co_await planning;
}

QCoro::Task<void> scanInto(std::shared_ptr<DivergenceScanner> scanner, std::shared_ptr<DivergenceReport> out)
{
    auto scanning = scanner->scan();
    *out = co_await scanning;
}

} // namespace

class FixAllRunTest : public QObject {
    Q_OBJECT

    SyncFixture f;

    std::shared_ptr<DivergenceReconciler> reconciler() { return f.scope().read(divergenceReconcilerProvider); }
    std::shared_ptr<AppDatabase> db() { return f.db(); }
    QStringList column(const QString &sql, SqlArgs args = {}) { return f.column(sql, std::move(args)); }
    int count(const QString &sql, SqlArgs args = {}) { return column(sql, std::move(args)).value(0).toInt(); }

    std::shared_ptr<RunOutcome> run(FixAllPlan plan)
    {
        auto out = std::make_shared<RunOutcome>();
        const std::optional<QString> failure = f.drive(runInto(reconciler(), std::move(plan), out));
        if (failure)
            qWarning("the run failed: %s", qPrintable(*failure));
        return out;
    }
    bool finalSyncRan() { return f.engine()->lastSyncEnd.has_value(); }
    void brand(const QString &id)
    {
        f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES (?, 'B')"), {id});
    }

    bool start(bool systemClock)
    {
        return f.start({.systemClock = systemClock});
    }
    // The limits on the pulls and the final cycle run on the engine's clock: a manual clock moved
    // on to every wait would reach them before a real request to the tenant has come back.
    bool restartOnTheSystemClock()
    {
        f.stop();
        return start(true);
    }

private Q_SLOTS:
    void init() { QVERIFY(start(false)); }
    void cleanup() { f.stop(); }

    void anEmptyPlanDoesNothing()
    {
        const auto out = run(FixAllPlan{});
        QVERIFY(out->result);
        QVERIFY(!out->result->wasDeferred);
        QVERIFY(out->result->items.empty());
        QVERIFY(out->progress.empty());
        QVERIFY(!finalSyncRan());
    }

    void manualItemsAreRecordedWithoutAnyPhase()
    {
        const FixAllPlan plan{{item(unsynced(QStringLiteral("orders"), uuid('o', 1)), FixAllAction::manual, QStringLiteral("why")),
                               item(unsynced(QStringLiteral("accounts"), uuid('a', 1)), FixAllAction::manual, QStringLiteral("first"))}};
        const auto out = run(plan);
        QCOMPARE(out->result->items.size(), size_t(2));
        // Manual results come in rank order: the account before the order.
        QCOMPARE(out->result->items[0].error.value_or(QString()), QStringLiteral("first"));
        QCOMPARE(out->result->manual(), 2);
        QCOMPARE(out->result->manualResults().size(), size_t(2));
        QCOMPARE(out->result->fixed(), 0);
        QVERIFY(out->progress.empty());
        QVERIFY(!finalSyncRan());
    }

    void aBusyEngineDefersTheRunAndChangesNothing()
    {
        const QString id = uuid('b', 1);
        brand(id);
        f.engine()->isPulling = true;
        const auto out = run(FixAllPlan{{item(unsynced(QStringLiteral("brands"), id), FixAllAction::deleteLocal)}});
        f.engine()->isPulling = false;
        QVERIFY(out->result);
        QVERIFY(out->result->wasDeferred);
        QVERIFY(out->result->items.empty());
        QVERIFY(out->progress.empty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands WHERE id = ?"), {id}), 1);
    }

    void progressEndsAtTheTotalAndNeverGoesBack()
    {
        QVERIFY(restartOnTheSystemClock());
        FixAllPlan plan;
        for (int i = 0; i < 5; ++i) {
            brand(uuid('b', i));
            plan.items.push_back(item(unsynced(QStringLiteral("brands"), uuid('b', i)), FixAllAction::deleteLocal));
        }
        plan.items.push_back(item(unsynced(QStringLiteral("orders"), uuid('o', 1)), FixAllAction::manual, QStringLiteral("why")));
        const auto out = run(plan);
        QCOMPARE(out->result->deletedLocal(), 5);
        QCOMPARE(out->result->fixed(), 5);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands")), 0);
        QVERIFY(out->progress.size() >= 2);
        int done = 0;
        for (const ReconcileProgress &p : out->progress) {
            QCOMPARE(p.total, 5);
            QVERIFY2(p.done >= done && p.done <= p.total, qPrintable(QString::number(p.done)));
            done = p.done;
        }
        const ReconcileProgress &sync = out->progress.back();
        QCOMPARE(sync.label, QStringLiteral("مزامنة شاملة نهائية..."));
        const ReconcileProgress &last = out->progress[out->progress.size() - 2];
        QCOMPARE(last.done, 5);
        QCOMPARE(last.label, QStringLiteral("حذف محلي brands"));
        QVERIFY(finalSyncRan());
    }

    void reQueuedRecordsGoParentsFirst()
    {
        const QString product = uuid('p', 1);
        const QString contact = uuid('c', 1);
        const QString account = uuid('a', 1);
        f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES (?, 'Tea', 1)"), {product});
        f.exec(QStringLiteral("INSERT INTO contacts (id, name) VALUES (?, 'Salem')"), {contact});
        f.exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature) VALUES (?, '1', 'Cash', 'asset', 'debit')"),
               {account});
        const FixAllPlan plan{{item(unsynced(QStringLiteral("products"), product), FixAllAction::reEnqueue),
                               item(unsynced(QStringLiteral("contacts"), contact), FixAllAction::reEnqueue),
                               item(unsynced(QStringLiteral("accounts"), account), FixAllAction::reEnqueue)}};
        const auto out = run(plan);
        QStringList order;
        for (const FixAllItemResult &r : out->result->items) {
            QCOMPARE(r.outcome, FixAllItemOutcome::success);
            order << r.item.divergence.entity;
        }
        QCOMPARE(order, (QStringList{"accounts", "contacts", "products"}));
        QCOMPARE(out->result->pushed(), 3);
        QCOMPARE(out->progress.front(), (ReconcileProgress{0, 3, QStringLiteral("إعادة رفع accounts")}));
    }

    // Two records whose divergences share an id each get an answer of their own: the batch tells
    // its divergences apart by more than the id, so neither is left without a result.
    void divergencesSharingAnIdEachGetTheirOwnResult()
    {
        QVERIFY(restartOnTheSystemClock());
        const QString product = uuid('p', 2);
        f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES (?, 'Tea', 1)"), {product});
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                              "VALUES ('product', ?, 'create', ?, '/product/store', 'POST')"),
               {product, QString(QStringLiteral("{\"name\":\"Tea\",\"selling_price\":1,\"local_id\":\"") + product + QStringLiteral("\"}"))});
        const Divergence first = unsynced(QStringLiteral("contacts"), QString(), QStringLiteral("shared"));
        const Divergence second = unsynced(QStringLiteral("products"), product, QStringLiteral("shared"));
        f.engine()->lastSyncEnd = QDateTime::currentDateTimeUtc();
        const auto out = run(FixAllPlan{{item(first, FixAllAction::pushQueued), item(second, FixAllAction::pushQueued)}});
        QCOMPARE(out->result->items.size(), size_t(2));
        QCOMPARE(out->result->items[0].error.value_or(QString()), QStringLiteral("missing localUuid"));
        QCOMPARE(out->result->items[1].error, std::nullopt);
        QCOMPARE(out->result->items[1].outcome, FixAllItemOutcome::success);
        QCOMPARE(out->result->failed(), 1);
        QCOMPARE(out->result->pushed(), 1);
        QCOMPARE(column(QStringLiteral("SELECT server_id IS NOT NULL FROM products WHERE id = ?"), {product}), QStringList{"1"});
        QVERIFY(std::find(out->progress.begin(), out->progress.end(), ReconcileProgress{2, 2, QStringLiteral("رفع العناصر المنتظرة")})
                != out->progress.end());
    }

    // The tenant stops answering once the plan is confirmed: the run says so at once, tries none of
    // the steps that need the server (the other pulls, the overwrites, the pushes, the final
    // cycle), still does what works on this device alone, and gives each failure its reason.
    void aServerThatStopsAnsweringStopsTheServerPhases()
    {
        QVERIFY(restartOnTheSystemClock());
        const QString gone = uuid('b', 2);
        f.exec(QStringLiteral("INSERT INTO brands (id, server_id, name) VALUES (?, '4040', 'Gone')"), {gone});
        const QString unit = uuid('u', 1);
        f.exec(QStringLiteral("INSERT INTO units (id, name) VALUES (?, 'Piece')"), {unit});
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                              "VALUES ('unit', ?, 'create', '{\"name\":\"Piece\"}', '/unit/store', 'POST')"),
               {unit});
        const auto fromServer = [](const char *entity, const char *id, DivergenceCategory category) {
            Divergence d;
            d.entity = QString::fromLatin1(entity);
            d.id = QString::fromLatin1(id);
            d.title = d.id;
            d.category = category;
            d.serverRow = Json{{"id", QString::fromLatin1(id).toLongLong()}, {"name", "X"}};
            d.suggestedFix = category == DivergenceCategory::onlyServer ? DivergenceFixAction::pullFromServer
                                                                         : DivergenceFixAction::overwriteFromServer;
            d.severity = DivergenceSeverity::needsConfirm;
            return d;
        };
        Divergence contact = fromServer("contacts", "1003", DivergenceCategory::modifiedDiffers);
        contact.localUuid = uuid('c', 1);
        Divergence local = unsynced(QStringLiteral("brands"), gone, QStringLiteral("4040"));
        local.category = DivergenceCategory::onlyLocal;
        f.tenant().goAway();
        const auto out = run(FixAllPlan{{item(fromServer("brands", "1001", DivergenceCategory::onlyServer), FixAllAction::pull),
                                         item(fromServer("products", "1002", DivergenceCategory::onlyServer), FixAllAction::pull),
                                         item(contact, FixAllAction::overwrite), item(unsynced(QStringLiteral("units"), unit), FixAllAction::pushQueued),
                                         item(local, FixAllAction::deleteLocal)}});
        QVERIFY(out->result);
        QVERIFY(out->result->serverSilence);
        const QString why = *out->result->serverSilence;
        QStringList got;
        for (const FixAllItemResult &r : out->result->items)
            got << r.item.divergence.entity + QLatin1Char(' ') + fixAllName(r.outcome) + QLatin1Char(' ') + r.error.value_or(QString());
        const QString notTried = QStringLiteral(" failed لم يُنفَّذ — الخادم لا يستجيب: ") + why;
        QCOMPARE(got, (QStringList{QStringLiteral("brands failed الخادم لا يستجيب: ") + why, QStringLiteral("products") + notTried,
                                   QStringLiteral("contacts") + notTried, QStringLiteral("units") + notTried, QStringLiteral("brands success ")}));
        // Said as soon as the first step found it, before anything else was done.
        const auto said = std::find_if(out->progress.begin(), out->progress.end(), [](const ReconcileProgress &p) {
            return p.label == DivergenceReconciler::serverSilentLabel();
        });
        QVERIFY(said != out->progress.end());
        QCOMPARE(said->done, 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands WHERE id = ?"), {gone}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_id = ? AND status = 'pending'"), {unit}), 1);
        QVERIFY(!finalSyncRan());
    }

    // A record the device missed although its pull cursor has passed it: a single pull reads the
    // whole list, as the batch's does, and the record arrives.
    void aSinglePullBringsARecordOlderThanItsCursor()
    {
        QVERIFY(restartOnTheSystemClock());
        const Json record = f.tenant().store(QStringLiteral("brands")).create({{"name", "Acme"}, {"status", 1}});
        f.tenant().advanceTime(60);
        finish(f.scope().read(syncTimestampsProvider)->touch(QStringLiteral("brands"), f.tenant().serverTime()));
        Divergence d;
        d.entity = QStringLiteral("brands");
        d.id = plainText(record["id"]);
        d.title = QStringLiteral("Acme");
        d.category = DivergenceCategory::onlyServer;
        d.cause = DivergenceCause::missingFromPull;
        d.suggestedFix = DivergenceFixAction::pullFromServer;
        d.severity = DivergenceSeverity::safe;
        d.serverRow = record;
        auto out = std::make_shared<std::optional<ReconcileResult>>();
        QCOMPARE(f.drive([](std::shared_ptr<DivergenceReconciler> r, Divergence one,
                            std::shared_ptr<std::optional<ReconcileResult>> into) -> QCoro::Task<void> {
                     auto applying = r->applyOne(one);
                     *into = co_await applying;
                 }(reconciler(), d, out)),
                 std::nullopt);
        QVERIFY(*out);
        QCOMPARE((*out)->error, std::nullopt);
        QCOMPARE((*out)->outcome, ReconcileOutcome::success);
        QCOMPARE(column(QStringLiteral("SELECT name FROM brands WHERE server_id = ?"), {d.id}), QStringList{"Acme"});
    }

    void aRunWithoutASuccessStartsNoFinalSync()
    {
        const auto out = run(FixAllPlan{{item(unsynced(QStringLiteral("brands"), QString()), FixAllAction::deleteLocal),
                                         item(unsynced(QStringLiteral("vouchers"), uuid('v', 9)), FixAllAction::reEnqueue)}});
        QCOMPARE(out->result->failed(), 2);
        QCOMPARE(out->result->items[0].error.value_or(QString()),
                 QStringLiteral("تعذّر إعادة بناء حمولة الرفع — الصفوف المرجعية ناقصة."));
        QCOMPARE(out->result->items[1].error.value_or(QString()), QStringLiteral("no localUuid to delete"));
        QCOMPARE(out->progress.back().label, QStringLiteral("حذف محلي brands"));
        QVERIFY(!finalSyncRan());
    }

    void aFixAllLeavesBothSidesAlike()
    {
        QVERIFY(restartOnTheSystemClock());
        // The server: a product the device never pulled and a contact whose name changed.
        FakeTenant &tenant = f.tenant();
        tenant.store(QStringLiteral("products")).create({{"name", "Coffee"}, {"selling_price", 4.5}});
        const Json changed = tenant.store(QStringLiteral("contacts")).create({{"name", "Server name"}, {"is_customer", true}});
        const QString changedId = plainText(changed["id"]);
        // The device: that contact under its old name, a contact the server never got but a
        // voucher refers to, and that voucher's create still queued.
        const QString known = uuid('c', 1);
        const QString fresh = uuid('c', 2);
        const QString cash = uuid('a', 1);
        const QString voucher = uuid('v', 1);
        const Json cashAccount = tenant.store(QStringLiteral("accounts")).create(
            {{"code", "1000"}, {"name", "Cash"}, {"type", "asset"}, {"nature", "debit"}});
        f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, synced) "
                              "VALUES (?, ?, '1000', 'Cash', 'asset', 'debit', 1)"),
               {cash, plainText(cashAccount["id"])});
        f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer, synced) VALUES (?, ?, 'Old name', 1, 1)"),
               {known, changedId});
        f.exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES (?, 'Walk-in', 1)"), {fresh});
        f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, contact_id, description) "
                              "VALUES (?, 'RV-1', 'RV', 1767225600, ?, 'Receipt')"),
               {voucher, fresh});
        f.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                              "VALUES ('vl1', ?, ?, 'Cash', 25, 0), ('vl2', ?, ?, 'Cash', 0, 25)"),
               {voucher, cash, voucher, cash});
        f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                              "VALUES ('voucher', ?, 'create', ?, '/vouchers', 'POST')"),
               {voucher, QString(QStringLiteral("{\"type\":\"RV\",\"voucher_date\":\"2026-01-01T00:00:00.000Z\",\"amount\":25,\"contact_id\":\"") + fresh
                                 + QStringLiteral("\",\"account_id\":\"") + cash + QStringLiteral("\",\"contra_account_id\":\"") + cash
                                 + QStringLiteral("\"}"))});

        auto scanner = f.scope().read(divergenceScannerProvider);
        auto plan = std::make_shared<FixAllPlan>();
        QCOMPARE(f.drive(planInto(reconciler(), scanner, plan)), std::nullopt);
        QStringList planned;
        for (const FixAllItem &i : plan->items)
            planned << i.divergence.entity + QLatin1Char(' ') + fixAllName(i.action);
        planned.sort();
        QCOMPARE(planned, (QStringList{"contacts overwrite", "contacts reEnqueue", "products pull", "vouchers manual"}));

        const auto out = run(*plan);
        QCOMPARE(out->result->pulled(), 1);
        QCOMPARE(out->result->overwritten(), 1);
        QCOMPARE(out->result->pushed(), 1);
        f.push();
        f.push();

        auto report = std::make_shared<DivergenceReport>();
        QCOMPARE(f.drive(scanInto(scanner, report)), std::nullopt);
        QStringList left;
        for (const Divergence &d : report->divergences)
        {
            QString diff;
            for (const auto &[column, values] : d.fieldDiff)
                diff += QLatin1Char(' ') + column + QLatin1Char('=') + values.local + QLatin1Char('/') + values.server;
            left << d.entity + QLatin1Char(' ') + divergenceName(d.category) + diff;
        }
        QCOMPARE(left.join(QStringLiteral("; ")), QString());
        // The contact made on the device went up as name_ar and name_en; the one changed on the
        // server came down with the server's name.
        QCOMPARE(f.compare(QStringLiteral("contacts"), QStringLiteral("contacts"), {}), QStringList());
        QCOMPARE(column(QStringLiteral("SELECT name FROM contacts WHERE id = ?"), {known}), QStringList{"Server name"});
        QCOMPARE(f.compare(QStringLiteral("products"), QStringLiteral("products"), {{"name", "name"}}), QStringList());
        QCOMPARE(f.compare(QStringLiteral("vouchers"), QStringLiteral("vouchers"), {}), QStringList());
        QCOMPARE(tenant.store(QStringLiteral("contacts")).size(), 2);
        QCOMPARE(tenant.store(QStringLiteral("vouchers")).size(), 1);
    }

    // A price changed here, its update not sent yet: the safe batch's re-pull of the products (its
    // cursor cleared) leaves the price and its entry, and the repair is not counted done.
    void theSafeBatchNeverTakesBackAnUnsentChange()
    {
        const Json record = f.tenant().store(QStringLiteral("products")).create({{"name", "Tea"}, {"selling_price", 10.0}});
        f.syncOnce();
        const QString id = column(QStringLiteral("SELECT id FROM products WHERE server_id = ?"), {QString::number(record["id"].get<qint64>())})
                               .value(0);
        QVERIFY(!id.isEmpty());
        f.setOnline(false);
        finish(f.scope().read(productRepositoryProvider)->update(id, 12.0, 0, 0, 0));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_id = ? AND status = 'pending'"), {id}), 1);
        f.setOnline(true);

        Divergence d;
        d.entity = QStringLiteral("products");
        d.id = QString::number(record["id"].get<qint64>());
        d.localUuid = id;
        d.title = QStringLiteral("Tea");
        d.category = DivergenceCategory::modifiedDiffers;
        d.cause = DivergenceCause::concurrentEdit;
        d.suggestedFix = DivergenceFixAction::pullFromServer;
        d.severity = DivergenceSeverity::safe;
        d.fieldDiff = {{QStringLiteral("selling_price"), DivergenceFieldValues{QStringLiteral("12"), QStringLiteral("10")}}};
        d.serverRow = record;
        auto out = std::make_shared<ReconcileBatchResult>();
        const std::optional<QString> failure = f.drive([](std::shared_ptr<DivergenceReconciler> r, Divergence one,
                                                          std::shared_ptr<ReconcileBatchResult> into) -> QCoro::Task<void> {
            auto batch = r->applyAllSafe({one});
            *into = co_await batch;
        }(reconciler(), d, out));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(out->succeeded, 0);
        QCOMPARE(out->failed, 1);
        QCOMPARE(column(QStringLiteral("SELECT selling_price FROM products WHERE id = ?"), {id}), QStringList{"12"});
        QCOMPARE(column(QStringLiteral("SELECT synced FROM products WHERE id = ?"), {id}), QStringList{"0"});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_id = ? AND status = 'pending'"), {id}), 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(FixAllRunTest)
#include "tst_fix_all_run.moc"
