/*
 * Carries out the repairs that a scan's divergences suggest, one at a time through applyOne or
 * many at once through _runBatch. Both hold the sync engine paused while they work and release it
 * afterwards, and a repair's own push passes that hold by its number. A batch groups its
 * divergences by fix, and its steps share one _BatchRun with the results, the counts, the progress
 * and the reason the server fell silent. Once that reason is set, later pulls, retries and pushes
 * are answered without being tried. Pulls, rollbacks and batch pushes count as done only after the
 * database has been read back.
 */
#include "features/reconcile/data/divergence_reconciler.h"

#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/db/row_json.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/platform/uuid.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "features/reconcile/data/divergence_classifier.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/data/reconcile_sql.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("DivergenceReconciler");

// The push's answer is read from the queue afterwards, not from whether it ran.
QCoro::Task<void> pushIgnoringAnswer(QCoro::Task<bool> push)
{
    // Only the bool is dropped. An exception still passes through, and the waiter then sees a
    // failed push.
    co_await push;
}

} // namespace

QString reconcileOutcomeText(ReconcileOutcome outcome)
{
    switch (outcome) {
    case ReconcileOutcome::success: return QStringLiteral("ReconcileOutcome.success");
    case ReconcileOutcome::skippedEngineBusy: return QStringLiteral("ReconcileOutcome.skippedEngineBusy");
    case ReconcileOutcome::skippedNeedsConfirm: return QStringLiteral("ReconcileOutcome.skippedNeedsConfirm");
    case ReconcileOutcome::skippedManualOnly: return QStringLiteral("ReconcileOutcome.skippedManualOnly");
    case ReconcileOutcome::skippedUnknownEntity: return QStringLiteral("ReconcileOutcome.skippedUnknownEntity");
    case ReconcileOutcome::failed: return QStringLiteral("ReconcileOutcome.failed");
    }
    // Only a value outside the enumeration gets here, and it reads as failed.
    return QStringLiteral("ReconcileOutcome.failed");
}

// These are singular queue names, not table names: _rollbackRejected compares them with what
// _entityPluralToSingular gives, so a table name such as "orders" would not match.
const QStringList &DivergenceReconciler::rollbackTypes()
{
    static const QStringList kTypes = {
        QStringLiteral("order"),         QStringLiteral("voucher"),         QStringLiteral("purchase_invoice"),
        QStringLiteral("sales_return"),  QStringLiteral("purchase_return"), QStringLiteral("supplier_payment"),
    };
    return kTypes;
}

QString DivergenceReconciler::serverSilentLabel()
{
    return QStringLiteral("الخادم لا يستجيب — أُوقفت الخطوات التي تحتاجه");
}

// For a divergence whose repair was tried and then found the server silent. notTriedText is for
// one whose step was not started at all.
QString DivergenceReconciler::serverSilentText(const QString &why)
{
    return QStringLiteral("الخادم لا يستجيب: ") + why;
}

QString DivergenceReconciler::notTriedText(const QString &why)
{
    return QStringLiteral("لم يُنفَّذ — الخادم لا يستجيب: ") + why;
}

// Shared by _pushToServer and _runPushes, so a single repair and a batch give the same reason when
// a reset touches no queue entry.
QString DivergenceReconciler::nothingQueuedText()
{
    return QStringLiteral("nothing is queued for this record — nothing was sent");
}

// _pullParents walks this list from front to back, so an entity's place decides what is already on
// the device when it is pulled. Contacts and accounts, for example, come before the orders and
// vouchers that refer to them.
const QStringList &DivergenceReconciler::parentPullList()
{
    static const QStringList kEntities = {
        QStringLiteral("products"),          QStringLiteral("product_variants"),     QStringLiteral("contacts"),
        QStringLiteral("accounts"),          QStringLiteral("units"),                QStringLiteral("categories"),
        QStringLiteral("brands"),            QStringLiteral("cost_centers"),         QStringLiteral("orders"),
        QStringLiteral("vouchers"),          QStringLiteral("purchase_invoices"),    QStringLiteral("purchase_orders"),
        QStringLiteral("sales_returns"),     QStringLiteral("purchase_returns"),     QStringLiteral("goods_received_notes"),
        QStringLiteral("stock_takes"),       QStringLiteral("payrolls"),
    };
    return kEntities;
}

DivergenceReconciler::DivergenceReconciler(Services services) : _services(std::move(services)) {}

// ---- merge routes and identifiers ----

QString DivergenceReconciler::_q(const QString &name)
{
    // Table and column names that vary pass through here because SQL cannot bind them as ?
    // arguments. Values are bound instead.
    return ReconcileSql::_q(name);
}

// Gives the foreign keys that point at a table's rows, which _mergeOneInTxn moves from a duplicate
// to the survivor. A child column left out of a route would keep the id of a deleted row.
// _deleteUnsyncedDraft also asks for a route before it deletes anything, so adding one here opens
// the table to that delete too.
std::optional<DivergenceReconciler::_MergeRoute> DivergenceReconciler::_mergeRoute(const QString &table)
{
    using Fks = std::vector<_Fk>;
    auto fk = [](const char *child, const char *column) { return _Fk{QString::fromLatin1(child), QString::fromLatin1(column)}; };
    static const std::map<QString, _MergeRoute> kRoutes = [&] {
        std::map<QString, _MergeRoute> routes;
        // hasUpdatedAt tells the merge whether it may order the duplicates by an updated_at
        // column. Set for a table without that column, it would make the merge query fail.
        auto add = [&](const char *parent, bool hasUpdatedAt, Fks fks) {
            const QString name = QString::fromLatin1(parent);
            routes[name] = _MergeRoute{name, std::move(fks), hasUpdatedAt};
        };
        add("contacts", true,
            {fk("orders", "customer_id"), fk("vouchers", "contact_id"), fk("purchase_orders", "supplier_id"),
             fk("purchase_invoices", "supplier_id"), fk("supplier_payments", "supplier_id"), fk("sales_returns", "contact_id"),
             fk("purchase_returns", "contact_id"), fk("employee_salaries", "contact_id"), fk("attendances", "contact_id"),
             fk("payroll_items", "contact_id")});
        add("products", true,
            {fk("order_items", "product_id"), fk("product_variants", "product_id"), fk("stock_take_items", "product_id"),
             fk("purchase_order_items", "product_id"), fk("purchase_invoice_items", "product_id"),
             fk("sales_return_items", "product_id"), fk("purchase_return_items", "product_id"),
             fk("goods_received_note_items", "product_id")});
        add("orders", false, {fk("order_items", "order_id")});
        add("vouchers", false, {fk("voucher_items", "voucher_id")});
        // Accounts, like categories, refer to themselves through parent_id, so the children of a
        // duplicate account move to the survivor as any other referring row does.
        add("accounts", false, {fk("accounts", "parent_id"), fk("voucher_items", "account_id")});
        add("categories", false, {fk("categories", "parent_id"), fk("products", "category_id")});
        add("brands", false, {fk("products", "brand_id")});
        add("units", false, {fk("products", "unit_id")});
        add("product_variants", true,
            {fk("order_items", "variant_id"), fk("purchase_order_items", "variant_id"), fk("purchase_invoice_items", "variant_id"),
             fk("sales_return_items", "variant_id"), fk("purchase_return_items", "variant_id"),
             fk("goods_received_note_items", "variant_id")});
        add("purchase_orders", true, {fk("purchase_order_items", "purchase_order_id")});
        add("purchase_invoices", false,
            {fk("purchase_invoice_items", "purchase_invoice_id"), fk("supplier_payments", "purchase_invoice_id"),
             fk("purchase_returns", "purchase_invoice_id")});
        // The list is empty, so a merge here moves no references and only deletes the further
        // rows.
        add("supplier_payments", false, {});
        add("sales_returns", false, {fk("sales_return_items", "sales_return_id")});
        add("purchase_returns", false, {fk("purchase_return_items", "purchase_return_id")});
        add("stock_takes", false, {fk("stock_take_items", "stock_take_id")});
        return routes;
    }();
    const auto it = kRoutes.find(table);
    // A table that is not listed, goods_received_notes for one, has no route: a merge of it
    // answers skippedUnknownEntity, and an abandoned draft of it keeps its row.
    if (it == kRoutes.end())
        return std::nullopt;
    return it->second;
}

// The classifier's first type wins when it differs from the table name. Otherwise one trailing s
// is cut, which turns vouchers into voucher; the cut knows no irregular plurals, so those depend
// on the classifier's mapping.
QString DivergenceReconciler::_entityPluralToSingular(const QString &entity)
{
    // The push's own mapping first: what the queue calls a row of the table.
    const QStringList described = DivergenceClassifier::queueTypesOf(entity);
    if (!described.isEmpty() && described.first() != entity)
        return described.first();
    if (entity.endsWith(QLatin1Char('s')))
        return entity.chopped(1);
    return entity;
}

// ---- engine access and waits ----

namespace {

// The service a reader gives, or the failure of the step that needed it.
template <typename Service> std::shared_ptr<Service> required(const Reader<std::shared_ptr<Service>> &reader, const char *missing)
{
    // An unset reader and a reader that gives nothing end the same way, in an exception with the
    // message of the step that asked. The reader is called on each use, so a service that becomes
    // available later is found without a new reconciler.
    std::shared_ptr<Service> service = reader ? reader() : nullptr;
    if (!service)
        throw std::runtime_error(missing);
    return service;
}

} // namespace

std::shared_ptr<SyncEngine> DivergenceReconciler::_engine() const
{
    return required(_services.engine, "the sync engine is not available");
}

std::shared_ptr<PullService> DivergenceReconciler::_pull() const
{
    return required(_services.pull, "the pull service is not available");
}

std::shared_ptr<AppDatabase> DivergenceReconciler::_db() const
{
    return required(_services.database, "the database is not open");
}

// Prefers the clock the engine runs on, with the system clock as the fallback. The reference may
// point into the engine's services, so a caller that waits keeps its own shared_ptr to the engine.
Clock &DivergenceReconciler::_clock() const
{
    const std::shared_ptr<SyncEngine> engine = _engine();
    if (engine->services().clock)
        return *engine->services().clock;
    static SystemClock system;
    return system;
}

// Stores the hold's number in _currentHold as well as returning it, because the repairs further
// down read it there when they push past the hold. Each call needs one _releaseEngine with the
// same number.
quint64 DivergenceReconciler::_holdEngine()
{
    const quint64 hold = _engine()->holdPause();
    _currentHold = hold;
    return hold;
}

void DivergenceReconciler::_releaseEngine(quint64 hold)
{
    // Cleared only while it still names this hold, so that releasing an earlier hold does not
    // forget a later one.
    if (_currentHold == hold)
        _currentHold = 0;
    // The reader is asked directly because _engine() throws. A release also runs after a failed
    // repair and has to end quietly when the engine is gone.
    if (std::shared_ptr<SyncEngine> engine = _services.engine ? _services.engine() : nullptr)
        engine->releasePause(hold);
}

QCoro::Task<bool> DivergenceReconciler::_pushPastOwnHold(quint64 hold)
{
    // The local shared_ptr keeps the engine alive until the push has ended.
    std::shared_ptr<SyncEngine> engine = _engine();
    auto push = engine->pushPendingPast(hold);
    const bool pushed = co_await push;
    co_return pushed;
}

namespace {

// What a task under a limit left behind, shared by the waiter and the work.
struct TimedState {
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<void> runRecording(std::function<QCoro::Task<void>()> work, std::shared_ptr<TimedState> state)
{
    // exceptionOf turns what the work throws into a value, so done is set after a failure as well
    // as after a success. Otherwise a waiter would sleep to its limit each time the work threw.
    auto running = exceptionOf(std::move(work));
    state->error = (co_await running).failure;
    // Set after error, so a waiter that sees done also finds the outcome in place.
    state->done = true;
}

// Starts the engine's push past the hold as work of the session, without waiting for it.
void startPushPast(const std::shared_ptr<SyncEngine> &engine, quint64 hold)
{
    // A weak reference, so a push that has not started yet does not keep the engine alive. Once it
    // runs, e holds the engine until the push ends.
    std::weak_ptr<SyncEngine> weak = engine;
    engine->startSessionTask(QStringLiteral("reconciler push"), [weak, hold]() -> QCoro::Task<void> {
        std::shared_ptr<SyncEngine> e = weak.lock();
        if (!e)
            co_return;
        auto push = e->pushPendingPast(hold);
        co_await push;
    });
}

QString describe(const Divergence &divergence)
{
    return QStringLiteral("Divergence(") + divergence.entity + QLatin1Char('/') + divergence.id + QLatin1Char(')');
}

// An empty id counts as none, since neither a row nor a queue entry could be found by it.
bool hasLocalUuid(const Divergence &divergence)
{
    return divergence.localUuid && !divergence.localUuid->isEmpty();
}

ReconcileResult resultOf(const Divergence &divergence, ReconcileOutcome outcome, std::optional<QString> error = std::nullopt)
{
    return ReconcileResult{divergence, outcome, std::move(error)};
}

// Wraps an answer that is already known as a task, so the lambda in _runRollbacks can return it or
// a real repair under one return type.
QCoro::Task<ReconcileResult> readyResult(ReconcileResult result)
{
    co_return result;
}

const QString kAbandonMessage = QStringLiteral("abandoned by user via reconciliation — parent FK unreachable");

} // namespace

// Runs the work as a session task and looks at its shared state until it is done or the limit has
// passed. The limit ends the waiting, not the work, which goes on after a timeout without its
// outcome being read. What the work threw comes back inside the result, whereas a session that has
// ended makes this method throw at once.
QCoro::Task<DivergenceReconciler::_Timed> DivergenceReconciler::_waitAtMost(std::function<QCoro::Task<void>()> work,
                                                                            std::chrono::milliseconds limit)
{
    // Keeps the reconciler alive while this coroutine is suspended, when its caller may drop the
    // last other reference. The same line serves the same end in the other coroutines here.
    auto self = shared_from_this();
    std::shared_ptr<SyncEngine> engine = _engine();
    Clock &clock = _clock();
    auto state = std::make_shared<TimedState>();
    // The work and the state are captured by value because both must outlive this coroutine when
    // it stops waiting early.
    const bool started = engine->startSessionTask(QStringLiteral("reconciler work under a limit"), [work, state]() {
        return runRecording(work, state);
    });
    if (!started)
        throw std::runtime_error("the session has ended");
    const QDateTime deadline = clock.now().addMSecs(limit.count());
    // The state is looked at before the clock in each round, so work that finished during the last
    // sleep counts as in time even if the limit passed meanwhile.
    while (!state->done) {
        const qint64 left = clock.now().msecsTo(deadline);
        if (left <= 0)
            co_return _Timed{false, nullptr};
        // Sleeps 100 ms at most and less near the end: with 40 ms left it asks for 40, so the
        // limit is not overrun by a whole step.
        auto wait = engine->sleep(std::chrono::milliseconds(std::min<qint64>(left, 100)));
        co_await wait;
    }
    co_return _Timed{true, state->error};
}

// Waits up to kIdleWait and looks again after each kIdlePoll. A batch calls this before it takes
// its hold, which gives a pull or push already running time to finish.
QCoro::Task<bool> DivergenceReconciler::_waitForIdleEngine()
{
    auto self = shared_from_this();
    std::shared_ptr<SyncEngine> engine = _engine();
    Clock &clock = _clock();
    const QDateTime deadline = clock.now().addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleWait).count());
    while (engine->isBusy()) {
        if (clock.now() >= deadline)
            break;
        auto wait = engine->sleep(kIdlePoll);
        co_await wait;
    }
    // The loop ends when the engine is idle or when time is up, and asking again tells the two
    // apart.
    co_return !engine->isBusy();
}

// The name is taken by value because the coroutine may resume after the caller's own string is
// gone.
QCoro::Task<void> DivergenceReconciler::_pullEntity(QString entity)
{
    auto self = shared_from_this();
    std::shared_ptr<PullService> pull = _pull();
    // The pull gets the session's token, so it is cancelled together with the session.
    std::shared_ptr<CancelToken> token = _engine()->sessionToken();
    auto run = pull->syncEntityByName(entity, token);
    co_await run;
}

// One entity that fails does not stop the others: the failure is logged and the walk goes on, so a
// retry proceeds with whatever parents did arrive. Only a cancelled pull ends the walk, since the
// remaining pulls would run under the same token.
QCoro::Task<void> DivergenceReconciler::_pullParents(QString logPrefix)
{
    auto self = shared_from_this();
    for (const QString &entity : parentPullList()) {
        std::exception_ptr failure;
        try {
            auto pull = _pullEntity(entity);
            co_await pull;
        } catch (const CancelledError &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            debugLog(kComponent, logPrefix + entity + QStringLiteral(" pull failed: ") + exceptionText(failure));
    }
}

// Tells whether a repair went wrong because the server gave no answer, and returns the reason or
// nothing. A failure that shows this by itself is enough. Otherwise checkServer is asked, and a
// check that throws counts as silence with its own text.
QCoro::Task<std::optional<QString>> DivergenceReconciler::_whyServerSilent(std::exception_ptr failure)
{
    auto self = shared_from_this();
    if (failure) {
        try {
            // Rethrown only to learn its type, which an exception_ptr does not show. Any other
            // exception says nothing definite about the server and leaves the question to the
            // check below.
            std::rethrow_exception(failure);
        } catch (const HttpException &e) {
            if (serverGaveNoAnswer(e))
                co_return exceptionText(failure);
        } catch (...) {
        }
    }
    // Without a check nothing is claimed about the server, and the caller keeps the reason it
    // already has.
    if (!_services.checkServer)
        co_return std::nullopt;
    std::optional<QString> why;
    try {
        auto check = _services.checkServer();
        why = co_await check;
    } catch (...) {
        why = exceptionText(std::current_exception());
    }
    co_return why;
}

// ---- retry and abandon helpers ----

QCoro::Task<int> DivergenceReconciler::_resetQueueEntries(QueryExecutor on, QString localUuid)
{
    // The back-off of the last failure goes too: an entry reset to pending but still held back
    // would not be sent by the push that follows, and the repair would only seem done.
    auto reset = on.customUpdate(
        QStringLiteral("UPDATE sync_queue SET status = ?, retry_count = 0, error_message = NULL, next_attempt_at = NULL "
                       "WHERE entity_id = ?"),
        {syncQueueStatusText(SyncQueueStatus::Pending), localUuid}, TableSet{"sync_queue"});
    // The count decides the callers' answer: a record for which it is 0 is left to a person
    // instead of being pushed.
    const int changed = co_await reset;
    co_return changed;
}

// _pushToServer only has to know that some archived entry exists, hence one row and no order.
// _requeueInTxn is what moves such an entry back.
QCoro::Task<std::optional<qint64>> DivergenceReconciler::_archivedEntryId(QueryExecutor on, QString localUuid)
{
    auto query = on.customSelect(QStringLiteral("SELECT id FROM sync_archive WHERE entity_id = ? LIMIT 1"), {localUuid});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().readNullable<qint64>(u"id");
}

// Moves an archived entry back into the queue, or resets the entries still queued when none was
// archived. The insert and the delete from the archive share the caller's transaction, so a
// failure between them cannot leave the entry in both tables. The key is looked for in three
// places: the record's row, the queue, and at last a newly made one.
QCoro::Task<void> DivergenceReconciler::_requeueInTxn(Transaction tx, QString entity, QString localUuid)
{
    auto query = tx.customSelect(QStringLiteral("SELECT * FROM sync_archive WHERE entity_id = ? LIMIT 1"), {localUuid});
    auto read = query.get();
    const std::vector<QueryRow> archived = co_await read;
    if (archived.empty()) {
        auto reset = _resetQueueEntries(tx, localUuid);
        co_await reset;
        co_return;
    }
    const QueryRow &entry = archived.front();
    // The server takes a create it has seen under one key once: the key the record was first sent
    // with (its row keeps it) makes a retried create that did reach the server harmless. An empty
    // key would be sent without the header at all.
    QString key;
    const QString table = _q(entity);
    // The schema is read first because not all tables need have the key column, and naming a
    // missing column in the SELECT below would fail the whole transaction.
    auto info = tx.customSelect(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    auto readInfo = info.get();
    const std::vector<QueryRow> columns = co_await readInfo;
    const bool rowHasKey = std::any_of(columns.begin(), columns.end(), [](const QueryRow &c) {
        return c.readNullable<QString>(u"name").value_or(QString()).toLower() == QLatin1String("idempotency_key");
    });
    if (rowHasKey) {
        auto rowKey = tx.customSelect(QStringLiteral("SELECT ") + _q(QStringLiteral("idempotency_key")) + QStringLiteral(" FROM ") + table
                                          + QStringLiteral(" WHERE ") + _q(QStringLiteral("id")) + QStringLiteral(" = ? LIMIT 1"),
                                      {localUuid});
        auto readRowKey = rowKey.get();
        const std::vector<QueryRow> rowKeys = co_await readRowKey;
        // A NULL or any other value that is not text leaves the key empty, which sends the search
        // on to the queue.
        if (!rowKeys.empty())
            key = rowKeys.front().at(0).isText() ? rowKeys.front().at(0).text() : QString();
    }
    // Second choice: the queue entry of this record with the lowest id among those that carry a
    // key.
    if (key.isEmpty()) {
        auto keyQuery = tx.customSelect(
            QStringLiteral("SELECT idempotency_key FROM sync_queue WHERE entity_id = ? AND idempotency_key <> '' ORDER BY id LIMIT 1"),
            {localUuid});
        auto readKey = keyQuery.get();
        const std::vector<QueryRow> keys = co_await readKey;
        if (!keys.empty())
            key = keys.front().readNullable<QString>(u"idempotency_key").value_or(QString());
    }
    // A new key covers repeats of this entry from now on, but it cannot tie the entry to an
    // earlier send.
    if (key.isEmpty())
        key = newUuidV4();
    auto insert = tx.customUpdate(
        QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, "
                       "retry_count, priority, error_message, idempotency_key, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, NULL, ?, ?)"),
        {entry.value(u"entity_type"), entry.value(u"entity_id"), entry.value(u"operation"), entry.value(u"payload"),
         entry.value(u"endpoint"), entry.value(u"method"), syncQueueStatusText(SyncQueueStatus::Pending), key,
         entry.value(u"original_created_at")},
        TableSet{"sync_queue"});
    co_await insert;
    // Removed by the archive row's own id, so only the entry that was just copied leaves the
    // archive.
    auto remove = tx.customUpdate(QStringLiteral("DELETE FROM sync_archive WHERE id = ?"), {entry.value(u"id")},
                                  TableSet{"sync_archive"});
    co_await remove;
}

// Names a document's own lines, which is narrower than its merge route. The route of
// purchase_invoices also lists supplier_payments and purchase_returns; these refer to the invoice
// without being part of it, so they must not be deleted with a draft. A table without lines gives
// an empty list.
std::vector<DivergenceReconciler::_Fk> DivergenceReconciler::_lineTablesOf(const QString &table)
{
    static const std::map<QString, _Fk> kLines = {
        {QStringLiteral("orders"), {QStringLiteral("order_items"), QStringLiteral("order_id")}},
        {QStringLiteral("vouchers"), {QStringLiteral("voucher_items"), QStringLiteral("voucher_id")}},
        {QStringLiteral("purchase_orders"), {QStringLiteral("purchase_order_items"), QStringLiteral("purchase_order_id")}},
        {QStringLiteral("purchase_invoices"), {QStringLiteral("purchase_invoice_items"), QStringLiteral("purchase_invoice_id")}},
        {QStringLiteral("sales_returns"), {QStringLiteral("sales_return_items"), QStringLiteral("sales_return_id")}},
        {QStringLiteral("purchase_returns"), {QStringLiteral("purchase_return_items"), QStringLiteral("purchase_return_id")}},
        {QStringLiteral("stock_takes"), {QStringLiteral("stock_take_items"), QStringLiteral("stock_take_id")}},
        {QStringLiteral("goods_received_notes"),
         {QStringLiteral("goods_received_note_items"), QStringLiteral("goods_received_note_id")}},
        {QStringLiteral("payrolls"), {QStringLiteral("payroll_items"), QStringLiteral("payroll_id")}},
        {QStringLiteral("stock_transfers"), {QStringLiteral("stock_transfer_items"), QStringLiteral("stock_transfer_id")}},
    };
    const auto it = kLines.find(table);
    if (it == kLines.end())
        return {};
    return {it->second};
}

// Deletes the row of an abandoned record only when each check agrees that it is an unsent draft: a
// merge route, both sync columns, no server id, synced at 0, a draft or missing status where the
// table has one, and no completed money. A check that fails ends the method quietly and the row
// stays, although _abandonInTxn has archived the queue entries by then.
QCoro::Task<void> DivergenceReconciler::_deleteUnsyncedDraft(QueryExecutor tx, QString entity, QString localUuid, QDateTime now)
{
    if (!_mergeRoute(entity))
        co_return;
    const QString table = _q(entity);
    auto info = tx.customSelect(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    auto readInfo = info.get();
    const std::vector<QueryRow> columns = co_await readInfo;
    QSet<QString> names;
    for (const QueryRow &column : columns)
        names.insert(column.readNullable<QString>(u"name").value_or(QString()).toLower());
    // Without both columns there is no telling whether the server has the row, so it is kept.
    if (!names.contains(QStringLiteral("synced")) || !names.contains(QStringLiteral("server_id")))
        co_return;
    // One condition serves both the look-up and the final delete, and each binds the local id as
    // its only argument. A condition with a further ? would need changes in both places.
    QString where = QStringLiteral(" WHERE ") + _q(QStringLiteral("id")) + QStringLiteral(" = ? AND ") + _q(QStringLiteral("server_id"))
                    + QStringLiteral(" IS NULL AND ") + _q(QStringLiteral("synced")) + QStringLiteral(" = 0");
    // Only a draft goes: a sale keeps its state in order_status.
    const QString statusColumn = names.contains(QStringLiteral("order_status")) ? QStringLiteral("order_status") : QStringLiteral("status");
    // A table with neither status column gets no such condition and is judged by its sync columns
    // alone.
    if (names.contains(statusColumn))
        where += QStringLiteral(" AND (") + _q(statusColumn) + QStringLiteral(" = 'draft' OR ") + _q(statusColumn)
                 + QStringLiteral(" IS NULL)");
    // Looked up before anything is deleted, because the line deletes below test only the parent's
    // id and not whether the parent is still a draft.
    auto find = tx.customSelect(QStringLiteral("SELECT 1 FROM ") + table + where + QStringLiteral(" LIMIT 1"), {localUuid});
    auto readFind = find.get();
    const std::vector<QueryRow> found = co_await readFind;
    if (found.empty())
        co_return;
    // A document completed here (its money, its stock) is never the draft this removes.
    auto money = _deviceMoneyReason(tx, entity, localUuid);
    if (co_await money)
        co_return;
    if (entity == QLatin1String("orders")) {
        // A sale took stock and booked a receipt; deleting its rows alone would keep both.
        auto undo = EntityPullService::_rollbackOrder(tx, localUuid, now);
        co_await undo;
        co_return;
    }
    // Lines go before their document, so no line is left pointing at a missing parent and an
    // enforced foreign key does not refuse the delete.
    for (const _Fk &lines : _lineTablesOf(entity)) {
        auto remove = tx.customUpdate(QStringLiteral("DELETE FROM ") + _q(lines.table) + QStringLiteral(" WHERE ") + _q(lines.column)
                                          + QStringLiteral(" = ?"),
                                      {localUuid}, TableSet{lines.table});
        co_await remove;
    }
    auto remove = tx.customUpdate(QStringLiteral("DELETE FROM ") + table + where, {localUuid}, TableSet{entity});
    co_await remove;
}

// Copies each queue entry of the record to the archive, takes it out of the queue, and then
// removes the row if it is only a draft, all in one transaction. The archive keeps the payload,
// which lets _requeueInTxn bring the entry back. The idempotency key is not copied, so that method
// has to find it elsewhere.
QCoro::Task<void> DivergenceReconciler::_abandonInTxn(Transaction tx, QString entity, QString localUuid, QDateTime now)
{
    auto query = tx.customSelect(QStringLiteral("SELECT * FROM sync_queue WHERE entity_id = ? ORDER BY id"), {localUuid});
    auto read = query.get();
    // The entries are all in memory before the first delete, so the loop does not read from the
    // table it is emptying.
    const std::vector<QueryRow> entries = co_await read;
    for (const QueryRow &entry : entries) {
        auto archive = tx.customUpdate(
            QStringLiteral("INSERT INTO sync_archive (entity_type, entity_id, operation, payload, endpoint, method, error_message, "
                           "retry_count, error_code, original_created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entry.value(u"entity_type"), entry.value(u"entity_id"), entry.value(u"operation"), entry.value(u"payload"),
             entry.value(u"endpoint"), entry.value(u"method"), kAbandonMessage, entry.value(u"retry_count"),
             QStringLiteral("ABANDONED"), entry.value(u"created_at")},
            TableSet{"sync_archive"});
        co_await archive;
        auto remove = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), {entry.value(u"id")},
                                      TableSet{"sync_queue"});
        co_await remove;
    }
    auto draft = _deleteUnsyncedDraft(tx, entity, localUuid, now);
    co_await draft;
}

// Reads what a push left behind. A record with no entry, or with completed ones only, gives
// nothing; otherwise the first open entry supplies the text. A status of failed with the error no
// stock would read "not pushed (failed): no stock". An archived entry is absent from the queue
// too, so _runPushes looks in the archive as well.
QCoro::Task<std::optional<QString>> DivergenceReconciler::_pushOutcome(QueryExecutor on, QString localUuid)
{
    auto query = on.customSelect(
        QStringLiteral("SELECT status, error_message FROM sync_queue WHERE entity_id = ? AND status <> ? ORDER BY id LIMIT 1"),
        {localUuid, syncQueueStatusText(SyncQueueStatus::Completed)});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    const QString status = rows.front().readNullable<QString>(u"status").value_or(QString());
    const QString error = rows.front().readNullable<QString>(u"error_message").value_or(QString());
    co_return QStringLiteral("not pushed (") + status + QLatin1Char(')') + (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
}

// ---- what a repair may not undo, and whether it took ----

namespace {

// The documents that carry money, with the SQL telling whether the row (its one ? the local id)
// was completed on this device, and why a repair leaves it alone. Table names are fixed here.
struct MoneyDocument {
    const char *table;
    const char *completed;
    const char *reason;
};

// A query yields a row only when the document counts as completed, and the rule differs by table.
// Orders and purchase invoices count unless they are drafts, and COALESCE makes a missing status
// count as completed. A supplier payment counts until it is deleted. Vouchers and returns need one
// of the listed statuses, so a status added for them has to be added here too.
const MoneyDocument kMoneyDocuments[] = {
    {"orders", "SELECT 1 FROM orders WHERE id = ? AND COALESCE(order_status, '') <> 'draft'",
     "بيع مكتمل على هذا الجهاز — لا يُحذف ولا يُتراجع عنه تلقائياً، فمبلغه ومخزونه باقيان. أعد مزامنته أو أعد إنشاءه من "
     "شاشة الطلب."},
    {"supplier_payments", "SELECT 1 FROM supplier_payments WHERE id = ? AND deleted_at IS NULL",
     "دفعة مورد مسجّلة على هذا الجهاز — لا تُحذف تلقائياً. أعد إرسالها أو اعكسها من شاشة مدفوعات الموردين."},
    {"vouchers", "SELECT 1 FROM vouchers WHERE id = ? AND status IN ('approved', 'cancelled', 'posted', 'reversed')",
     "سند معتمد على هذا الجهاز حرّك أرصدة الحسابات — لا يُحذف تلقائياً. أعد مزامنته أو اعكسه من شاشة السندات."},
    {"sales_returns", "SELECT 1 FROM sales_returns WHERE id = ? AND status IN ('approved', 'reversed')",
     "مرتجع مبيعات معتمد على هذا الجهاز حرّك المخزون والقيود — لا يُحذف تلقائياً. أعد مزامنته أو اعكسه من شاشته."},
    {"purchase_returns", "SELECT 1 FROM purchase_returns WHERE id = ? AND status IN ('approved', 'reversed')",
     "مرتجع مشتريات معتمد على هذا الجهاز حرّك المخزون والقيود — لا يُحذف تلقائياً. أعد مزامنته أو اعكسه من شاشته."},
    {"purchase_invoices", "SELECT 1 FROM purchase_invoices WHERE id = ? AND COALESCE(status, '') <> 'draft'",
     "فاتورة شراء مسجّلة على هذا الجهاز رفعت المخزون ومستحقات المورد — لا تُحذف تلقائياً. أعد مزامنتها من شاشتها."},
};

} // namespace

// Gives the reason a document has to stay. Nothing comes back for a table that is not listed, for
// a missing row, or for a document that was not completed. Each table is listed once, so the first
// match decides.
QCoro::Task<std::optional<QString>> DivergenceReconciler::_deviceMoneyReason(QueryExecutor on, QString table, QString localUuid)
{
    for (const MoneyDocument &document : kMoneyDocuments) {
        if (table != QLatin1String(document.table))
            continue;
        auto query = on.customSelect(QString::fromLatin1(document.completed), {localUuid});
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        if (rows.empty())
            co_return std::nullopt;
        co_return QString::fromUtf8(document.reason);
    }
    co_return std::nullopt;
}

// Turns the money reason into a finished answer that _rollbackRejected and _abandonQueueItem
// return before they change anything. An empty result lets the repair go on.
QCoro::Task<std::optional<ReconcileResult>> DivergenceReconciler::_keptForMoney(Divergence divergence) const
{
    std::shared_ptr<AppDatabase> db = _db();
    auto money = _deviceMoneyReason(*db, divergence.entity, divergence.localUuid.value_or(QString()));
    const std::optional<QString> reason = co_await money;
    if (!reason)
        co_return std::nullopt;
    co_return resultOf(divergence, ReconcileOutcome::skippedManualOnly, *reason);
}

// Compares the local row with the server row attached to the divergence, over the entity's
// compared columns, and gives the reason when they differ. Nothing comes back on a match, and also
// when the entity has no spec or no server row is attached, since there is then nothing to
// compare.
QCoro::Task<std::optional<QString>> DivergenceReconciler::_stillDiffers(QueryExecutor on, Divergence divergence)
{
    const _EntitySpec *spec = DivergenceClassifier::specFor(divergence.entity);
    if (!spec || !divergence.serverRow)
        co_return std::nullopt;
    QString sql = QStringLiteral("SELECT * FROM ") + _q(divergence.entity) + QStringLiteral(" WHERE ");
    SqlArgs args;
    // A record that was only on the server had no local id when it was scanned, so it is looked
    // for by the server id the pull should have stored.
    if (divergence.localUuid && !divergence.localUuid->isEmpty()) {
        sql += _q(QStringLiteral("id")) + QStringLiteral(" = ?");
        args.push_back(*divergence.localUuid);
    } else {
        sql += _q(QStringLiteral("server_id")) + QStringLiteral(" = ?");
        args.push_back(divergence.id);
    }
    const bool hadLocalRow = divergence.localUuid && !divergence.localUuid->isEmpty();
    auto query = on.customSelect(sql + QStringLiteral(" LIMIT 1"), std::move(args));
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    // A known row that has gone gets another reason than a record that has not arrived, because
    // the second may just be waiting for a record it refers to.
    if (rows.empty() && hadLocalRow)
        co_return QStringLiteral("الصف المحلي لم يعد موجوداً");
    if (rows.empty())
        co_return QStringLiteral("لم يصل الصف من الخادم بعد السحب — قد ينتظر مرجعاً لم يُسحب بعد (جهة، حساب، منتج). أعد المسح بعد اكتمال "
                                 "السحب.");
    const DivergenceFieldDiff diff = DivergenceClassifier::_fieldDiff(storedRowJson(rows.front()), *divergence.serverRow,
                                                                      spec->comparedFields);
    if (diff.empty())
        co_return std::nullopt;
    QStringList columns;
    // Each differing column gives one piece with the local value first, such as "name: A ≠ B".
    for (const auto &[column, values] : diff)
        columns << column + QStringLiteral(": ") + values.local + QStringLiteral(" ≠ ") + values.server;
    co_return QStringLiteral("ما زال الصف المحلي يخالف الخادم (") + columns.join(QStringLiteral("، "))
        + QStringLiteral(") — تغيير محلي ينتظر الإرسال أو لم يصل بعد.");
}

// ---- merge ----

QCoro::Task<void> DivergenceReconciler::_mergeOneInTxn(QueryExecutor tx, _MergeRoute route, Divergence divergence)
{
    const QString table = _q(route.table);
    const QString id = _q(QStringLiteral("id"));
    // The order picks the survivor: the latest updated_at, then the highest ROWID, or the highest
    // ROWID alone where there is no updated_at. Of rows 4 and 9 with the same updated_at, 9
    // survives and 4 is merged into it.
    const QString order = route.hasUpdatedAt ? _q(QStringLiteral("updated_at")) + QStringLiteral(" DESC, ROWID DESC")
                                             : QStringLiteral("ROWID DESC");
    // Every statement is built before the first one runs: a refused name changes nothing.
    std::vector<QString> repoints;
    std::vector<QString> fkTables;
    for (const _Fk &fk : route.fks) {
        const QString column = _q(fk.column);
        repoints.push_back(QStringLiteral("UPDATE ") + _q(fk.table) + QStringLiteral(" SET ") + column + QStringLiteral(" = ? WHERE ")
                           + column + QStringLiteral(" = ?"));
        // Filled in step with repoints, so index f stands for the same foreign key in both lists
        // when the statements run.
        fkTables.push_back(fk.table);
    }
    const QString removal = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + id + QStringLiteral(" = ?");
    auto query = tx.customSelect(QStringLiteral("SELECT ") + id + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ")
                                     + _q(QStringLiteral("server_id")) + QStringLiteral(" = ? ORDER BY ") + order,
                                 {QString(divergence.id)});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    // With one row or none there is nothing to merge. This also covers a second divergence with
    // the same server id in one group, because the first merge has already left a single row.
    if (rows.size() < 2)
        co_return;
    const SqlValue survivor = rows.front().at(0);
    // Without an id to point at, the references cannot move, so no row is deleted either.
    if (survivor.isNull())
        co_return;
    for (size_t i = 1; i < rows.size(); ++i) {
        const SqlValue duplicate = rows[i].at(0);
        if (duplicate.isNull())
            continue;
        // References move before the delete. In the other order the duplicate's children would
        // point at no row, or a cascading foreign key would delete them along with it.
        for (size_t f = 0; f < repoints.size(); ++f) {
            auto repoint = tx.customUpdate(repoints[f], {survivor, duplicate}, TableSet{fkTables[f]});
            co_await repoint;
        }
        auto remove = tx.customUpdate(removal, {duplicate}, TableSet{route.table});
        co_await remove;
    }
}

namespace {

// Merges a whole group inside the caller's transaction, so a failure on one divergence also undoes
// the merges already made for the others.
QCoro::Task<void> mergeGroupInTxn(Transaction tx, DivergenceReconciler::_MergeRoute route, std::vector<Divergence> divergences)
{
    for (const Divergence &divergence : divergences) {
        auto merge = DivergenceReconciler::_mergeOneInTxn(tx, route, divergence);
        co_await merge;
    }
}

} // namespace

// Runs the batch's group merge on a group of one, so single and batch merges follow the same
// rules. A table without a route is left untouched.
QCoro::Task<ReconcileResult> DivergenceReconciler::_mergeDuplicates(Divergence divergence)
{
    auto self = shared_from_this();
    const std::optional<_MergeRoute> route = _mergeRoute(divergence.entity);
    if (!route)
        co_return resultOf(divergence, ReconcileOutcome::skippedUnknownEntity);
    std::exception_ptr failure;
    try {
        std::shared_ptr<AppDatabase> db = _db();
        auto merge = db->transaction("DivergenceReconciler.mergeDuplicates", &mergeGroupInTxn, *route,
                                     std::vector<Divergence>{divergence});
        co_await merge;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return resultOf(divergence, ReconcileOutcome::failed, exceptionText(failure));
    co_return resultOf(divergence, ReconcileOutcome::success);
}

// ---- single fixes ----

QCoro::Task<ReconcileResult> DivergenceReconciler::applyOne(Divergence divergence, bool confirmed)
{
    auto self = shared_from_this();
    std::shared_ptr<SyncEngine> engine = _services.engine ? _services.engine() : nullptr;
    if (!engine)
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("the sync engine is not available"));
    // A single repair does not wait for a busy engine, unlike a batch, which first gives it up to
    // kIdleWait.
    if (engine->isBusy())
        co_return resultOf(divergence, ReconcileOutcome::skippedEngineBusy);
    // Confirmation is tested first: an unconfirmed manual divergence answers skippedNeedsConfirm,
    // and a confirmed one answers skippedManualOnly. Neither changes anything.
    if (divergence.severity != DivergenceSeverity::safe && !confirmed)
        co_return resultOf(divergence, ReconcileOutcome::skippedNeedsConfirm);
    if (divergence.severity == DivergenceSeverity::manual)
        co_return resultOf(divergence, ReconcileOutcome::skippedManualOnly);

    // From here on no path may leave without _releaseEngine, or the engine would stay paused. That
    // is why whatever is thrown is caught into failure and the answer waits in result; a co_return
    // added inside the try would skip the release.
    const quint64 hold = _holdEngine();
    std::optional<ReconcileResult> result;
    std::exception_ptr failure;
    try {
        // The switch only makes the task, and one place below awaits it. The manual fix makes
        // none, so the empty optional stands for a skipped repair.
        std::optional<QCoro::Task<ReconcileResult>> repair;
        switch (divergence.suggestedFix) {
        case DivergenceFixAction::pullFromServer: repair.emplace(_pullFromServer(divergence)); break;
        case DivergenceFixAction::pushToServer: repair.emplace(_pushToServer(divergence)); break;
        case DivergenceFixAction::mergeDuplicates: repair.emplace(_mergeDuplicates(divergence)); break;
        case DivergenceFixAction::overwriteFromServer: repair.emplace(_overwriteFromServer(divergence)); break;
        case DivergenceFixAction::rollbackRejected: repair.emplace(_rollbackRejected(divergence)); break;
        case DivergenceFixAction::retryWithParent: repair.emplace(_retryWithParent(divergence)); break;
        case DivergenceFixAction::abandonQueueItem: repair.emplace(_abandonQueueItem(divergence)); break;
        case DivergenceFixAction::manual: break;
        }
        if (repair) {
            ReconcileResult answered = co_await *repair;
            result = std::move(answered);
        } else {
            result = resultOf(divergence, ReconcileOutcome::skippedManualOnly);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    _releaseEngine(hold);
    if (failure) {
        const QString text = exceptionText(failure);
        debugLog(kComponent, QStringLiteral("Reconciler.applyOne[") + describe(divergence) + QStringLiteral("]: ") + text
                                 + QLatin1Char('\n'));
        co_return resultOf(divergence, ReconcileOutcome::failed, text);
    }
    co_return *result;
}

// Pulls the whole entity again and then judges only this divergence's row. A server row has to be
// attached, because _stillDiffers would otherwise have nothing to compare and would report no
// difference.
QCoro::Task<ReconcileResult> DivergenceReconciler::_pullFromServer(Divergence divergence)
{
    auto self = shared_from_this();
    if (!divergence.serverRow)
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("no server row attached to divergence"));
    std::exception_ptr failure;
    try {
        // From the start of the list, as the batch pulls: a pull from the stored time brings only
        // what changed since, never the record the device missed or holds unlike the server.
        std::shared_ptr<SyncTimestamps> cursors = _services.cursors ? _services.cursors() : nullptr;
        if (!cursors)
            throw std::runtime_error("the pull cursors are not available");
        auto clear = cursors->clear(divergence.entity);
        co_await clear;
        auto pull = _pullEntity(divergence.entity);
        co_await pull;
    } catch (...) {
        // Carried out of the handler because co_await is not allowed inside a catch block, and the
        // server check below has to be awaited.
        failure = std::current_exception();
    }
    std::optional<QString> why;
    if (failure) {
        why = exceptionText(failure);
    } else {
        // Done only when the row now holds the server's values: a pull that held the row back (a
        // change of the device's own waits to be sent) repaired nothing.
        std::shared_ptr<AppDatabase> db = _db();
        auto differs = _stillDiffers(*db, divergence);
        why = co_await differs;
    }
    if (!why)
        co_return resultOf(divergence, ReconcileOutcome::success);
    // A silent server explains both a failed pull and a row that did not change, so its reason
    // replaces the narrower one. In the second case failure is null and only checkServer can tell.
    auto asking = _whyServerSilent(failure);
    if (const std::optional<QString> silent = co_await asking)
        why = serverSilentText(*silent);
    co_return resultOf(divergence, ReconcileOutcome::failed, *why);
}

QCoro::Task<ReconcileResult> DivergenceReconciler::_overwriteFromServer(Divergence divergence)
{
    auto self = shared_from_this();
    // The work is the same as for a pull. What differs is the precondition: an overwrite needs a
    // local row to replace, so a divergence without a local id is refused.
    if (!divergence.serverRow || !divergence.localUuid)
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("missing server row or local UUID"));
    auto pull = _pullFromServer(divergence);
    ReconcileResult result = co_await pull;
    co_return result;
}

// Sets the record's entries back to pending and starts a push without waiting for it. Success here
// means that the entries were reset and the push was handed on, not that the server has the
// record; _runPushes is the variant that waits and reads the outcome.
QCoro::Task<ReconcileResult> DivergenceReconciler::_pushToServer(Divergence divergence)
{
    auto self = shared_from_this();
    if (!hasLocalUuid(divergence))
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("divergence has no localUuid — cannot push"));
    const QString localUuid = *divergence.localUuid;
    std::shared_ptr<AppDatabase> db = _db();
    // Database errors here are not the repair's own: they reach applyOne, which answers failed.
    auto archived = _archivedEntryId(*db, localUuid);
    const std::optional<qint64> archivedId = co_await archived;
    // This repair does not bring an archived entry back. Only the requeue of _retryWithParent does
    // that, so the divergence is left to a person.
    if (archivedId)
        co_return resultOf(divergence, ReconcileOutcome::skippedManualOnly,
                           QStringLiteral("original push was archived — manual recovery required"));
    auto reset = _resetQueueEntries(*db, localUuid);
    const int queued = co_await reset;
    // With no entry of the record there is nothing a push could send: a "fixed" would say the
    // server has the record when nothing went to it.
    if (queued == 0)
        co_return resultOf(divergence, ReconcileOutcome::skippedManualOnly, nothingQueuedText());
    // The push is given the hold that applyOne took, because it would otherwise be stopped by this
    // repair's own pause.
    startPushPast(_engine(), _currentHold);
    co_return resultOf(divergence, ReconcileOutcome::success);
}

// Undoes a refused document on this device after three checks: its type can be rolled back, it
// carries no completed money, and, for an order, no server id is stored. The rollback is a service
// call whose return does not prove that the document went, so the row is looked for afterwards.
QCoro::Task<ReconcileResult> DivergenceReconciler::_rollbackRejected(Divergence divergence)
{
    auto self = shared_from_this();
    if (!hasLocalUuid(divergence))
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("missing localUuid for rollback"));
    const QString type = _entityPluralToSingular(divergence.entity);
    // Only these documents can be undone; for any other the pull service would only drop the
    // queue entries and leave the row, which is no repair.
    if (!rollbackTypes().contains(type))
        co_return resultOf(divergence, ReconcileOutcome::skippedManualOnly, QStringLiteral("no rollback for this entity"));
    {
        auto kept = _keptForMoney(divergence);
        if (std::optional<ReconcileResult> left = co_await kept)
            co_return std::move(*left);
    }
    // A sale the server holds is the server's: the pull service leaves it as it is (and only drops
    // its queue entries), which would undo nothing.
    if (type == QLatin1String("order")) {
        std::shared_ptr<AppDatabase> db = _db();
        auto held = _localServerIdOf(*db, divergence.entity, *divergence.localUuid);
        if (const std::optional<QString> serverId = co_await held)
            co_return resultOf(divergence, ReconcileOutcome::failed,
                               QStringLiteral("الطلب محفوظ على الخادم (") + *serverId
                                   + QStringLiteral(") — نسخة الخادم هي المعتمدة، فلا يُتراجع عنه على هذا الجهاز."));
    }
    std::exception_ptr failure;
    try {
        // Thrown into the handler below, so a missing service is reported in the same way as a
        // rollback that failed.
        if (!_services.rollback)
            throw std::runtime_error("no rollback service");
        auto rollback = _services.rollback(type, *divergence.localUuid);
        co_await rollback;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("rollback failed: ") + exceptionText(failure));
    // Undone only when the document's row is gone.
    bool stays = false;
    // A look-up that fails is reported as unproven and not as a failed rollback, because the
    // document may well be gone.
    try {
        std::shared_ptr<AppDatabase> db = _db();
        auto remaining = db->customSelect(QStringLiteral("SELECT 1 FROM ") + _q(divergence.entity) + QStringLiteral(" WHERE ")
                                              + _q(QStringLiteral("id")) + QStringLiteral(" = ? LIMIT 1"),
                                          {*divergence.localUuid});
        auto readRemaining = remaining.get();
        const std::vector<QueryRow> left = co_await readRemaining;
        stays = !left.empty();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("rollback unproven: ") + exceptionText(failure));
    if (stays)
        co_return resultOf(divergence, ReconcileOutcome::failed,
                           QStringLiteral("rollback failed: the document is still here after the rollback"));
    co_return resultOf(divergence, ReconcileOutcome::success);
}

// Pulls the records a stuck entry may be waiting for, puts the entry back into the queue and
// starts a push. As in _pushToServer, the push is not awaited, so success does not yet mean that
// the server took the record.
QCoro::Task<ReconcileResult> DivergenceReconciler::_retryWithParent(Divergence divergence)
{
    auto self = shared_from_this();
    if (!hasLocalUuid(divergence))
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("no localUuid"));
    // New parents do not help with these two causes: the trouble lies in the payload or in the
    // server's refusal, and a retry would send the stored payload unchanged.
    if (divergence.cause == DivergenceCause::corruptPayload || divergence.cause == DivergenceCause::serverPermanentReject)
        co_return resultOf(divergence, ReconcileOutcome::failed,
                           QStringLiteral("payload/server reject — use \"إسقاط\" instead of retry"));
    // Awaited outside the try below. _pullParents logs ordinary pull failures itself, so what
    // comes out of it is a cancelled pull, which ends the repair before the queue is touched.
    auto parents = _pullParents(QStringLiteral("retryWithParent: "));
    co_await parents;
    std::exception_ptr failure;
    try {
        std::shared_ptr<AppDatabase> db = _db();
        auto requeue = db->transaction("DivergenceReconciler.retryWithParent", &DivergenceReconciler::_requeueInTxn,
                                       divergence.entity, *divergence.localUuid);
        co_await requeue;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return resultOf(divergence, ReconcileOutcome::failed, exceptionText(failure));
    // Started only after the transaction has ended, so the push finds the entry that was just put
    // back.
    startPushPast(_engine(), _currentHold);
    co_return resultOf(divergence, ReconcileOutcome::success);
}

// Gives up sending a record: its entries move to the archive, and its row goes too if it is an
// unsent draft. A row that fails the draft checks stays and the answer is still success, because
// what this repair settles is the queue entry.
QCoro::Task<ReconcileResult> DivergenceReconciler::_abandonQueueItem(Divergence divergence)
{
    auto self = shared_from_this();
    if (!hasLocalUuid(divergence))
        co_return resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("no localUuid"));
    {
        // Dropping its entries would leave the server without it for good, and its row would stay
        // with money the server never books.
        auto kept = _keptForMoney(divergence);
        if (std::optional<ReconcileResult> left = co_await kept)
            co_return std::move(*left);
    }
    std::exception_ptr failure;
    try {
        std::shared_ptr<AppDatabase> db = _db();
        const QDateTime now = _clock().now().toLocalTime();
        auto abandon = db->transaction("DivergenceReconciler.abandonQueueItem", &DivergenceReconciler::_abandonInTxn,
                                       divergence.entity, *divergence.localUuid, now);
        co_await abandon;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = exceptionText(failure);
        debugLog(kComponent, QStringLiteral("abandonQueueItem failed: ") + text);
        co_return resultOf(divergence, ReconcileOutcome::failed, text);
    }
    co_return resultOf(divergence, ReconcileOutcome::success);
}

// ---- batches ----

void DivergenceReconciler::_BatchRun::succeed(const Divergence &divergence)
{
    // The result list and its counter change together in each of these methods. finish in
    // _runBatch reports both, so adding to only one would make the batch's figures disagree.
    results.push_back(resultOf(divergence, ReconcileOutcome::success));
    ++succeeded;
}

void DivergenceReconciler::_BatchRun::fail(const Divergence &divergence, const QString &error)
{
    results.push_back(resultOf(divergence, ReconcileOutcome::failed, error));
    ++failed;
}

void DivergenceReconciler::_BatchRun::skip(const Divergence &divergence, ReconcileOutcome outcome)
{
    results.push_back(resultOf(divergence, outcome));
    ++skipped;
}

// Books the answer of a single repair into the batch. A failure without a text of its own gets
// failedWithoutReason, so the result has something to show.
void DivergenceReconciler::_BatchRun::settle(const Divergence &divergence, const ReconcileResult &result,
                                              const QString &failedWithoutReason)
{
    if (result.outcome == ReconcileOutcome::success) {
        succeed(divergence);
    } else if (result.outcome == ReconcileOutcome::failed) {
        fail(divergence, result.error.value_or(failedWithoutReason));
    } else {
        // Left to a person (a document whose money stays here), with the repair's own reason.
        results.push_back(result);
        ++skipped;
    }
}

void DivergenceReconciler::_BatchRun::tick(const QString &label, int count)
{
    // Capped at total, so progress cannot run past its end: 4 done plus 3 more out of 6 gives 6.
    done = std::min(done + count, total);
    if (onProgress)
        onProgress(ReconcileProgress{done, total, label});
}

// Records why the server counts as silent, which the later pulls, retries and pushes test before
// they start. The first reason stays, and a second call neither replaces it nor reports the label
// again.
void DivergenceReconciler::_BatchRun::silenced(const QString &why)
{
    if (silence)
        return;
    silence = why;
    if (onProgress)
        onProgress(ReconcileProgress{done, total, serverSilentLabel()});
}

namespace {

// The groups form a list that is searched from the front, not a sorted map, so entities run in the
// order in which they first appear and members keep their own order.
void addToGroup(std::vector<std::pair<QString, std::vector<Divergence>>> &groups, const Divergence &divergence)
{
    for (auto &[entity, members] : groups) {
        if (entity == divergence.entity) {
            members.push_back(divergence);
            return;
        }
    }
    groups.emplace_back(divergence.entity, std::vector<Divergence>{divergence});
}

} // namespace

// Passes confirmed as false, so a needsConfirm divergence in the list is skipped, not applied.
QCoro::Task<ReconcileBatchResult> DivergenceReconciler::applyAllSafe(std::vector<Divergence> divergences,
                                                                     ReconcileProgressCallback onProgress)
{
    auto self = shared_from_this();
    auto run = _runBatch(std::move(divergences), std::move(onProgress), false);
    ReconcileBatchResult result = co_await run;
    co_return result;
}

// The confirmation covers the whole list at once, yet manual divergences are still skipped. No
// callback is passed, so this batch reports no progress.
QCoro::Task<ReconcileBatchResult> DivergenceReconciler::applyConfirmed(std::vector<Divergence> divergences)
{
    auto self = shared_from_this();
    auto run = _runBatch(std::move(divergences), {}, true);
    ReconcileBatchResult result = co_await run;
    co_return result;
}

// Waits for the engine, sorts out what may not be applied, groups the rest by fix and runs the
// groups under one hold. Results are added as the steps reach them, with the skipped ones first,
// so a caller has to match them by the divergence they carry and not by position.
QCoro::Task<ReconcileBatchResult> DivergenceReconciler::_runBatch(std::vector<Divergence> divergences,
                                                                  ReconcileProgressCallback onProgress, bool confirmed)
{
    auto self = shared_from_this();
    auto run = std::make_shared<_BatchRun>();
    run->onProgress = std::move(onProgress);
    auto finish = [run] { return ReconcileBatchResult{run->results, run->succeeded, run->failed, run->silence}; };

    auto idle = _waitForIdleEngine();
    const bool isIdle = co_await idle;
    if (!isIdle) {
        for (const Divergence &divergence : divergences)
            run->skip(divergence, ReconcileOutcome::skippedEngineBusy);
        co_return ReconcileBatchResult{run->results, 0, 0};
    }

    std::vector<Divergence> going;
    for (const Divergence &divergence : divergences) {
        // Severity is tested before the fix is looked at, so a manual divergence does not go ahead
        // even in a confirmed batch.
        if (divergence.severity == DivergenceSeverity::manual)
            run->skip(divergence, ReconcileOutcome::skippedManualOnly);
        else if (divergence.severity == DivergenceSeverity::needsConfirm && !confirmed)
            run->skip(divergence, ReconcileOutcome::skippedNeedsConfirm);
        else
            going.push_back(divergence);
    }
    if (going.empty())
        co_return finish();

    for (const Divergence &divergence : going) {
        // Pulls, overwrites and merges are grouped by entity because one pull or one transaction
        // serves the whole group. The other fixes keep plain lists in the order given.
        switch (divergence.suggestedFix) {
        case DivergenceFixAction::pullFromServer: addToGroup(run->pulls, divergence); break;
        case DivergenceFixAction::overwriteFromServer: addToGroup(run->overwrites, divergence); break;
        case DivergenceFixAction::mergeDuplicates: addToGroup(run->merges, divergence); break;
        case DivergenceFixAction::rollbackRejected: run->rollbacks.push_back(divergence); break;
        case DivergenceFixAction::retryWithParent: run->retries.push_back(divergence); break;
        case DivergenceFixAction::abandonQueueItem: run->abandons.push_back(divergence); break;
        case DivergenceFixAction::pushToServer: run->pushes.push_back(divergence); break;
        case DivergenceFixAction::manual: run->skip(divergence, ReconcileOutcome::skippedManualOnly); break;
        }
    }
    run->total = int(going.size());
    run->done = 0;

    const quint64 hold = _holdEngine();
    // exceptionOf keeps a step that throws from skipping the release below. The exception is
    // thrown on to the caller afterwards, and the results gathered so far are then not returned.
    auto groups = exceptionOf([&] { return _runGroups(run); });
    const std::exception_ptr failure = (co_await groups).failure;
    _releaseEngine(hold);
    if (failure)
        std::rethrow_exception(failure);
    co_return finish();
}

QCoro::Task<void> DivergenceReconciler::_runGroups(std::shared_ptr<_BatchRun> run)
{
    auto self = shared_from_this();
    // The order matters: rows are pulled (and overwritten) before duplicates are merged into them,
    // and refused or stuck entries are settled before what is left is pushed.
    const std::function<QCoro::Task<void>()> groups[] = {
        [this, run] { return _runPullGroups(run, false); },
        [this, run] { return _runPullGroups(run, true); },
        [this, run] { return _runMergeGroups(run); },
        [this, run] { return _runRollbacks(run); },
        [this, run] { return _runRetries(run); },
        [this, run] { return _runAbandons(run); },
        [this, run] { return _runPushes(run); },
    };
    // Each step is awaited before the next one starts, because it builds on the rows and queue
    // entries the earlier steps left. A step that throws ends the walk.
    for (const auto &group : groups) {
        auto running = group();
        co_await running;
    }
}

// Makes one pull for each entity under a time limit, then judges each divergence by itself: a row
// with its server id must exist and must hold the server's values. Pulls and overwrites share this
// path and differ only in the list they take and in their texts.
QCoro::Task<void> DivergenceReconciler::_runPullGroups(std::shared_ptr<_BatchRun> run, bool overwrite)
{
    auto self = shared_from_this();
    const QString reason = overwrite ? QStringLiteral("فشل التحديث — الصف لم يُحدَّث محلياً بعد السحب.")
                                     : QStringLiteral("صف غير قابل للسحب حالياً (مفتاح خارجي لم يُحل). أعد المسح بعد اكتمال سحب "
                                                      "الجهات/الحسابات المرتبطة.");
    const QString failurePrefix = overwrite ? QStringLiteral("overwrite failed: ") : QStringLiteral("sync failed: ");
    const QString tickPrefix = overwrite ? QStringLiteral("تحديث ") : QStringLiteral("سحب ");
    const auto groups = overwrite ? run->overwrites : run->pulls;
    for (const auto &[entity, members] : groups) {
        // With the server silent the members are still answered and ticked, so the batch returns a
        // result for each of them and the progress keeps moving.
        if (run->silence) {
            for (const Divergence &divergence : members)
                run->fail(divergence, notTriedText(*run->silence));
            run->tick(tickPrefix + entity, int(members.size()));
            continue;
        }
        std::exception_ptr failure;
        bool timedOut = false;
        try {
            std::shared_ptr<SyncTimestamps> cursors = _services.cursors ? _services.cursors() : nullptr;
            if (!cursors)
                throw std::runtime_error("the pull cursors are not available");
            auto clear = cursors->clear(entity);
            co_await clear;
            std::weak_ptr<DivergenceReconciler> weak = weak_from_this();
            // Copied for the lambda, which can go on after a timeout when this round of the loop
            // is over. A reference to entity could then dangle.
            const QString name = entity;
            auto pulled = _waitAtMost(
                [weak, name]() -> QCoro::Task<void> {
                    std::shared_ptr<DivergenceReconciler> r = weak.lock();
                    if (!r)
                        throw std::runtime_error("the reconciler is gone");
                    // r ends with this lambda, but _pullEntity holds its own reference to the
                    // reconciler, so the pull is not cut short.
                    return r->_pullEntity(name);
                },
                kPullLimit);
            const _Timed timed = co_await pulled;
            timedOut = !timed.inTime;
            failure = timed.error;
        } catch (...) {
            failure = std::current_exception();
        }
        // In the group's order, why each divergence is not repaired; none for a repaired one.
        std::vector<std::pair<Divergence, std::optional<QString>>> marked;
        // A pull that ran past its limit proves nothing about the rows, so the whole group fails
        // even though that pull may still bring some of them in later.
        if (timedOut) {
            for (const Divergence &divergence : members)
                marked.emplace_back(divergence, QStringLiteral("تجاوز مهلة السحب (90s)"));
        } else if (failure) {
            for (const Divergence &divergence : members)
                marked.emplace_back(divergence, failurePrefix + exceptionText(failure));
        } else {
            std::shared_ptr<AppDatabase> db = _db();
            // One of the two callbacks runs for each divergence, in the order of members, so
            // marked ends up with one entry for each of them.
            auto mark = _markByLocalPresence(
                *db, entity, members, [&marked](const Divergence &d, const QString &why) { marked.emplace_back(d, why); },
                [&marked](const Divergence &d) { marked.emplace_back(d, std::nullopt); }, reason);
            co_await mark;
            // A row the pull reached counts as repaired only when it now matches the server's: one
            // the pull held back for a change not sent yet keeps its own values.
            for (auto &[divergence, why] : marked) {
                // Only rows that were found are compared. A missing row keeps the reason it was
                // marked with.
                if (!why) {
                    try {
                        auto differs = _stillDiffers(*db, divergence);
                        why = co_await differs;
                    } catch (...) {
                        // A comparison that fails counts against the row, since the match was not
                        // proved.
                        why = exceptionText(std::current_exception());
                    }
                }
            }
        }
        // A pull that left rows unrepaired may have found no server to ask: then that is why, and
        // the steps that need the server stop here.
        if (std::any_of(marked.begin(), marked.end(), [](const auto &m) { return m.second.has_value(); })) {
            auto asking = _whyServerSilent(failure);
            if (const std::optional<QString> silent = co_await asking) {
                run->silenced(*silent);
                // Members already proved repaired keep their success. Only those with a reason get
                // the server's silence in its place.
                for (auto &[divergence, why] : marked) {
                    if (why)
                        why = serverSilentText(*silent);
                }
            }
        }
        for (const auto &[divergence, why] : marked) {
            if (why)
                run->fail(divergence, *why);
            else
                run->succeed(divergence);
        }
        run->tick(tickPrefix + entity, int(members.size()));
    }
}

QCoro::Task<void> DivergenceReconciler::_markByLocalPresence(QueryExecutor db, QString entity, std::vector<Divergence> divergences,
                                                             std::function<void(const Divergence &, const QString &)> markFailed,
                                                             std::function<void(const Divergence &)> markSucceeded, QString reason)
{
    // A divergence counts as repaired only once a row carrying its server id is seen: a table
    // that cannot be asked, or a query that fails, leaves it unproven, so it fails with why.
    QString sql;
    // _q can refuse the entity's name by throwing. No query exists then, so the whole list fails
    // with that text.
    try {
        sql = QStringLiteral("SELECT 1 FROM ") + _q(entity) + QStringLiteral(" WHERE ") + _q(QStringLiteral("server_id"))
              + QStringLiteral(" = ? LIMIT 1");
    } catch (const std::exception &error) {
        for (const Divergence &divergence : divergences)
            markFailed(divergence, QString::fromStdString(error.what()));
        co_return;
    }
    // Declared outside the try so that the count survives a failure. With five divergences and a
    // query that throws on the third, marked is 2 and the last three get the error, while the
    // first two keep their answers.
    size_t marked = 0;
    std::exception_ptr failure;
    try {
        for (; marked < divergences.size(); ++marked) {
            const Divergence &divergence = divergences[marked];
            auto query = db.customSelect(sql, {QString(divergence.id)});
            auto read = query.get();
            const std::vector<QueryRow> rows = co_await read;
            if (rows.empty())
                markFailed(divergence, reason);
            else
                markSucceeded(divergence);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = exceptionText(failure);
        for (; marked < divergences.size(); ++marked)
            markFailed(divergences[marked], text);
    }
}

// Merges each entity in a transaction of its own, so a failure costs that entity's group and
// leaves the other groups alone. Merging works on local tables only, so it goes on when the server
// is silent.
QCoro::Task<void> DivergenceReconciler::_runMergeGroups(std::shared_ptr<_BatchRun> run)
{
    auto self = shared_from_this();
    const auto groups = run->merges;
    for (const auto &[entity, members] : groups) {
        const std::optional<_MergeRoute> route = _mergeRoute(entity);
        if (!route) {
            for (const Divergence &divergence : members)
                run->skip(divergence, ReconcileOutcome::skippedUnknownEntity);
            run->tick(QStringLiteral("دمج ") + entity, 1);
            continue;
        }
        std::exception_ptr failure;
        try {
            std::shared_ptr<AppDatabase> db = _db();
            auto merge = db->transaction("DivergenceReconciler.mergeGroup", &mergeGroupInTxn, *route, members);
            co_await merge;
        } catch (...) {
            failure = std::current_exception();
        }
        // The group shares one transaction and therefore one fate: after a failure even members
        // whose merge had already run are reported as failed, because it was rolled back.
        for (const Divergence &divergence : members) {
            if (failure)
                run->fail(divergence, QStringLiteral("merge failed: ") + exceptionText(failure));
            else
                run->succeed(divergence);
        }
        run->tick(QStringLiteral("دمج ") + entity, int(members.size()));
    }
}

// Applies the repair to one divergence after another and books each answer through settle. The
// list and the function are taken by value because _runRollbacks and _runAbandons are no
// coroutines: they return this task and their own locals are gone before it ends.
QCoro::Task<void> DivergenceReconciler::_runEach(std::shared_ptr<_BatchRun> run, std::vector<Divergence> list, QString label,
                                                std::function<QCoro::Task<ReconcileResult>(Divergence)> repair,
                                                QString failedWithoutReason)
{
    auto self = shared_from_this();
    for (const Divergence &divergence : list) {
        auto repaired = repair(divergence);
        const ReconcileResult result = co_await repaired;
        run->settle(divergence, result, failedWithoutReason);
        run->tick(label + divergence.entity, 1);
    }
}

QCoro::Task<void> DivergenceReconciler::_runRollbacks(std::shared_ptr<_BatchRun> run)
{
    // Captures this without owning it. _runEach keeps the reconciler alive for as long as it calls
    // the lambda.
    const auto rollback = [this](Divergence divergence) {
        return hasLocalUuid(divergence) ? _rollbackRejected(std::move(divergence))
                                        : readyResult(resultOf(divergence, ReconcileOutcome::failed, QStringLiteral("missing localUuid")));
    };
    return _runEach(run, run->rollbacks, QStringLiteral("تراجع "), rollback, QStringLiteral("rollback failed"));
}

QCoro::Task<void> DivergenceReconciler::_runRetries(std::shared_ptr<_BatchRun> run)
{
    auto self = shared_from_this();
    const auto list = run->retries;
    // Leaves before the parents are pulled, since without retries that long row of pulls would
    // serve nothing.
    if (list.empty())
        co_return;
    const QString label = QStringLiteral("إعادة محاولة ");
    // A retry needs the server both for the parents and for the push, so none is started once it
    // has fallen silent.
    if (run->silence) {
        for (const Divergence &divergence : list) {
            run->fail(divergence, notTriedText(*run->silence));
            run->tick(label + divergence.entity, 1);
        }
        co_return;
    }
    auto parents = _pullParents(QStringLiteral("retryWithParent batch: "));
    co_await parents;
    const auto retry = [this](Divergence divergence) { return _retryWithParent(std::move(divergence)); };
    auto each = _runEach(run, list, label, retry, QStringLiteral("retry failed"));
    co_await each;
}

// Abandoning changes only local tables, so it does not test silence and also runs after the server
// has stopped answering.
QCoro::Task<void> DivergenceReconciler::_runAbandons(std::shared_ptr<_BatchRun> run)
{
    const auto abandon = [this](Divergence divergence) { return _abandonQueueItem(std::move(divergence)); };
    return _runEach(run, run->abandons, QStringLiteral("إلغاء "), abandon, QStringLiteral("abandon failed"));
}

// Resets the entries of all records first, sends them with one push, and then reads what became of
// each record. The vectors run parallel to the list: answered says the outcome is known, why holds
// the reason if it was no success, and recorded says the result is already booked and must not be
// booked again at the end.
QCoro::Task<void> DivergenceReconciler::_runPushes(std::shared_ptr<_BatchRun> run)
{
    auto self = shared_from_this();
    const auto list = run->pushes;
    if (list.empty())
        co_return;
    // Each divergence of the list is answered once, by its place in the list: several divergences
    // of one record (a refused row is also an unsent one) share its id.
    std::vector<std::optional<QString>> why(list.size());
    std::vector<bool> answered(list.size(), false);
    std::vector<bool> recorded(list.size(), false); // its result is in the run already
    const auto answer = [&why, &answered](size_t i, std::optional<QString> failure) {
        why[i] = std::move(failure);
        answered[i] = true;
    };
    bool timedOut = false;
    std::exception_ptr failure;
    // Answering each place in advance makes the rest fall through: nothing is reset, no push
    // starts, and the last loop books the failures.
    if (run->silence) {
        for (size_t i = 0; i < list.size(); ++i)
            answer(i, notTriedText(*run->silence));
    }
    try {
        std::shared_ptr<AppDatabase> db = _db();
        // Stays false when no record had an entry to reset, and then no push is started.
        bool any = false;
        for (size_t i = 0; i < list.size(); ++i) {
            if (answered[i])
                continue;
            if (!hasLocalUuid(list[i])) {
                answer(i, QStringLiteral("missing localUuid"));
                // Booked at once, so a silent server found later does not replace this reason,
                // which has nothing to do with the server.
                run->fail(list[i], *why[i]);
                recorded[i] = true;
                continue;
            }
            auto reset = _resetQueueEntries(*db, *list[i].localUuid);
            if (co_await reset == 0) {
                // Nothing of the record to send: it is left to a person, not counted as pushed.
                answer(i, std::nullopt);
                // The empty reason stored above would read as a success in the last loop. Marking
                // the place as recorded keeps it out of there.
                run->settle(list[i], resultOf(list[i], ReconcileOutcome::skippedManualOnly, nothingQueuedText()), QString());
                recorded[i] = true;
                continue;
            }
            any = true;
        }
        if (any) {
            // Entries the push gives up on move to the archive: gone from the queue, yet not sent.
            auto lastArchived = db->customSelect(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sync_archive"));
            auto readLastArchived = lastArchived.get();
            const std::vector<QueryRow> archivedBefore = co_await readLastArchived;
            // Marks where the archive ended before the push. With a mark of 12, an entry with id
            // 13 was archived since then, while one with id 12 or lower is older and does not
            // count against this push. An empty archive gives 0.
            const qint64 archiveMark = archivedBefore.empty() ? 0 : archivedBefore.front().at(0).integer();
            std::weak_ptr<DivergenceReconciler> weak = weak_from_this();
            // Copied now, so the work pushes past this batch's hold whatever _currentHold says by
            // the time it runs.
            const quint64 hold = _currentHold;
            auto pushed = _waitAtMost(
                [weak, hold]() -> QCoro::Task<void> {
                    std::shared_ptr<DivergenceReconciler> r = weak.lock();
                    if (!r)
                        throw std::runtime_error("the reconciler is gone");
                    return pushIgnoringAnswer(r->_pushPastOwnHold(hold));
                },
                kPushLimit);
            const _Timed timed = co_await pushed;
            timedOut = !timed.inTime;
            // Thrown on to the handler below, so an error of the push becomes the reason of each
            // record not answered yet.
            if (timed.error)
                std::rethrow_exception(timed.error);
            if (!timedOut) {
                // Only a push whose entries left the queue (or were completed) is done; one held
                // back (another holder's pause, a push already running, a refusal) is not.
                for (size_t i = 0; i < list.size(); ++i) {
                    if (answered[i])
                        continue;
                    const QString localUuid = *list[i].localUuid;
                    auto outcome = _pushOutcome(*db, localUuid);
                    std::optional<QString> notDone = co_await outcome;
                    if (!notDone) {
                        auto archivedNow = db->customSelect(QStringLiteral("SELECT error_message FROM sync_archive WHERE entity_id = ? "
                                                                           "AND id > ? ORDER BY id LIMIT 1"),
                                                            {localUuid, archiveMark});
                        auto readArchivedNow = archivedNow.get();
                        const std::vector<QueryRow> given = co_await readArchivedNow;
                        if (!given.empty()) {
                            const QString error = given.front().readNullable<QString>(u"error_message").value_or(QString());
                            notDone = QStringLiteral("not pushed (archived)")
                                      + (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
                        }
                    }
                    answer(i, std::move(notDone));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Gives a reason to whatever is still open after a timeout or an error. After a push that ran
    // to its end within the limit, the loop above has answered each place and nothing changes
    // here.
    for (size_t i = 0; i < list.size(); ++i) {
        if (answered[i])
            continue;
        if (timedOut)
            answer(i, QStringLiteral("تجاوز مهلة الرفع (60s)"));
        else
            answer(i, QStringLiteral("push failed: ") + (failure ? exceptionText(failure) : QStringLiteral("no answer")));
    }
    // A push that left entries behind may have found no server to take them.
    if (!run->silence && std::any_of(why.begin(), why.end(), [](const std::optional<QString> &w) { return w.has_value(); })) {
        // failure is null when the push ran but left entries behind, and then only checkServer can
        // tell whether the server was there.
        auto asking = _whyServerSilent(failure);
        if (const std::optional<QString> silent = co_await asking) {
            run->silenced(*silent);
            for (size_t i = 0; i < list.size(); ++i) {
                if (why[i] && !recorded[i])
                    why[i] = serverSilentText(*silent);
            }
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (recorded[i])
            continue;
        if (why[i])
            run->fail(list[i], *why[i]);
        else
            run->succeed(list[i]);
    }
    // One tick covers the whole step, because a single push sends all the records together.
    run->tick(QStringLiteral("رفع العناصر المحلية"), int(list.size()));
}

} // namespace velmora
