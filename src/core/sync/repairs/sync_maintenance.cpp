/*
 * Two start-up jobs for the sync queue and its pull cursors. The repair job clears the stored
 * timestamps of a fixed set of entities, records each finished repair as a stored flag, and then
 * hands the session a delayed full sync that pulls with the cleared cursors. The clean-up job
 * reads the whole queue, then in one transaction moves hopeless entries to the archive and prunes
 * old archive rows, and stores its run time to throttle the next run. Both jobs catch their
 * failures and log them, and both take a cancel token that they check between steps.
 */
#include "core/sync/repairs/sync_maintenance.h"

#include <QSet>
#include "core/db/sync_queue_status.h"
#include "core/platform/exception_text.h"

#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/preference_store.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <exception>

namespace velmora {

using namespace std::chrono_literals;

namespace {

// The list is taken by value so that the coroutine frame owns it while each clear is awaited.
// Cursors are cleared one after another; a failure leaves the later ones untouched and reaches the
// caller, which then never gets to setting the flag.
QCoro::Task<void> clearCursors(std::shared_ptr<SyncTimestamps> cursors, QStringList entities)
{
    for (const QString &entity : entities) {
        auto clear = cursors->clear(entity);
        co_await clear;
    }
}

// Turns a refused write into an exception. Without it a repair whose flag was not stored would
// look finished, and the sync cycle would be started as if all had gone well.
QCoro::Task<void> setFlag(QString key)
{
    auto write = PreferenceStore::instance().setBool(key, true);
    if (!co_await write)
        throw std::runtime_error(QString(QStringLiteral("could not store ") + key).toStdString());
}

} // namespace

QCoro::Task<void> RepairMigration::runIfNeeded(ProviderScope *scope, std::shared_ptr<CancelToken> stop)
{
    auto stopped = [stop] { return stop && stop->isCancelled(); };
    try {
        // The store is looked up at each read: the one in use can be replaced while a write is awaited.
        std::shared_ptr<SyncTimestamps> cursors = scope->read(syncTimestampsProvider);
        // An absent flag counts as not done, so a fresh installation runs the repair too.
        if (!PreferenceStore::instance().boolean(kPhase8Done).value_or(false)) {
            debugLog(QStringLiteral("RepairMigration"), QStringLiteral("starting Phase 8 repair..."));
            auto clear = clearCursors(cursors, {QStringLiteral("units"), QStringLiteral("unit_conversions"),
                                                QStringLiteral("unit_conversion"), QStringLiteral("contacts"),
                                                QStringLiteral("categories"), QStringLiteral("brands")});
            co_await clear;
            auto mark = setFlag(kPhase8Done);
            co_await mark;
            // The flag is already stored here, so stopping now loses nothing: the next run skips
            // this repair and goes on to the second one, whose flag is still unset.
            if (stopped())
                co_return;
            debugLog(QStringLiteral("RepairMigration"), QStringLiteral("Phase 8 repair marked done."));
        }
        if (!PreferenceStore::instance().boolean(kVariantStockDone).value_or(false)) {
            debugLog(QStringLiteral("RepairMigration"),
                     QStringLiteral("clearing product_variants + products timestamps to fix stale local quantities "
                                    "(variantStockBug)."));
            auto clear = clearCursors(cursors, {QStringLiteral("product_variants"), QStringLiteral("products")});
            co_await clear;
            auto mark = setFlag(kVariantStockDone);
            co_await mark;
        }
        // Last gate before the scope is read again. The awaits above give the owner time to
        // cancel, and the scope pointer must not be used after that.
        if (stopped())
            co_return;
    } catch (...) {
        debugLog(QStringLiteral("RepairMigration"), QStringLiteral("FAILED: ") + exceptionText(std::current_exception()));
        co_return;
    }
    // The cycle belongs to the session: a sign-out within the 2 seconds drops it.
    std::shared_ptr<SyncEngine> engine = scope->read(syncEngineProvider);
    // Reached on each run that neither failed nor was stopped, even when both flags were already
    // set. The lambda is not a coroutine itself: it passes the scope pointer as an argument, which
    // the started task keeps in its own frame, so the task does not depend on the lambda's
    // captures.
    engine->startSessionTask(QStringLiteral("start-up sync cycle"),
                             [scope]() -> QCoro::Task<void> { return _triggerBackgroundSync(scope); });
}

// Runs as a session task, apart from the repairs, so it has its own catch: a failed sleep or sync
// cycle is logged here and goes no further.
QCoro::Task<void> RepairMigration::_triggerBackgroundSync(ProviderScope *scope)
{
    try {
        std::shared_ptr<SyncEngine> engine = scope->read(syncEngineProvider);
        auto wait = engine->sleep(2s);
        co_await wait;
        auto cycle = engine->fullSync();
        co_await cycle;
    } catch (...) {
        debugLog(QStringLiteral("RepairMigration._triggerBackgroundSync"), exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> AutoReconciler::runIfNeeded(ProviderScope *scope, std::shared_ptr<CancelToken> stop)
{
    auto stopped = [stop] { return stop && stop->isCancelled(); };
    try {
        std::shared_ptr<Clock> clock = scope->read(clockProvider);
        // With no stored time the last run counts as 0, the epoch, so the difference is far above
        // the limit and the first run goes ahead.
        const qint64 last = PreferenceStore::instance().integer(kLastRunKey).value_or(0);
        const qint64 now = clock->nowMs();
        // Exactly 6 hours is enough to run again. For a run 5,400,000 ms ago the check holds and
        // the log says 5,400,000 / 60,000 = 90m.
        if (now - last < kThrottleMs) {
            debugLog(QStringLiteral("AutoReconciler"),
                     QStringLiteral("throttled — last run was ") + QString::number((now - last) / 60'000) + QStringLiteral("m ago"));
            co_return;
        }
        // The last look at the token. Once the clean-up has begun it runs to its end, with the
        // transaction either done or failed.
        if (stopped())
            co_return;
        debugLog(QStringLiteral("AutoReconciler"), QStringLiteral("starting…"));
        // Nothing has been awaited yet, so the scope is still the one the caller passed. From here
        // on the work holds its own shared pointers and no longer needs the scope.
        auto cleanup = _runCleanup(scope->read(appDatabaseProvider), scope->read(syncQueueDaoProvider), clock);
        const _CleanupResult result = co_await cleanup;
        // Stores the time taken before the clean-up, so the 6 hours count from the start of a run
        // and not from its end.
        auto mark = PreferenceStore::instance().setInt(kLastRunKey, now);
        co_await mark;
        debugLog(QStringLiteral("AutoReconciler"),
                 QStringLiteral("done — corrupt archived=") + QString::number(result.corruptArchived)
                     + QStringLiteral(", stale FK archived=") + QString::number(result.staleFkArchived)
                     + QStringLiteral(", old archive pruned=") + QString::number(result.archivePruned));
    } catch (...) {
        debugLog(QStringLiteral("AutoReconciler"), QStringLiteral("FAILED ") + exceptionText(std::current_exception()));
    }
}

namespace {

// Tells by the wording of the stored error whether an entry waits for a record it refers to. An
// entry without an error gives an empty text, which matches no phrase.
bool referenceStuck(const std::optional<QString> &error)
{
    const QString text = error.value_or(QString());
    // Case matters: a lower-case "fk" alone is some other message.
    for (const char *phrase : {"not yet synced", "unresolved", "FK", "not yet"}) {
        if (text.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

// Runs as the body of the transaction, so the moves and the pruning take effect together or not at
// all. The rows were read before it began; the claimed ids are read afresh inside it.
QCoro::Task<_CleanupResult> cleanupIn(Transaction tx, std::vector<SyncQueueData> rows, std::shared_ptr<SyncQueueDao> queue,
                                      QDateTime now)
{
    _CleanupResult result;
    // Entries must be strictly older than this. With now at 12:00 the cutoff is 10:00: one created
    // at 09:59 may count as stuck, one created at 10:00 stays.
    const QDateTime cutoff = now.addSecs(-AutoReconciler::kStuckAfterSecs);
    // An entry a push has claimed is being sent: archiving it would lose the answer's settling (and
    // its record's server id). Read inside the transaction, so no claim comes in between.
    auto claimedRead = tx.customSelect(QStringLiteral("SELECT id FROM sync_queue WHERE status = ?"),
                                       {syncQueueStatusText(SyncQueueStatus::InProgress)})
                           .get();
    const std::vector<QueryRow> claimedRows = co_await claimedRead;
    QSet<qint64> claimed;
    for (const QueryRow &r : claimedRows)
        claimed.insert(r.read<qint64>(u"id"));
    for (const SyncQueueData &row : rows) {
        if (claimed.contains(row.id))
            continue;
        // A return's approval or reversal names the return alone: the lines a document check asks
        // for are the create's, so such an entry is never short of them.
        const bool followUp = row.operation == SyncOperation::approve || row.operation == SyncOperation::reverse;
        const std::optional<QString> reason =
            followUp ? std::nullopt : AutoReconciler::_isPayloadCorrupt(row.entityType, row.payload);
        // Age alone is not enough: the last error must also speak of a missing reference. An entry
        // without a valid creation time has no known age and is left in the queue.
        const bool stuck = row.createdAt.isValid() && row.createdAt < cutoff && referenceStuck(row.errorMessage);
        // A corrupt payload is tested first, so an entry that is both corrupt and stuck is
        // archived once, as corrupt, and raises one counter.
        if (reason) {
            auto move = queue->moveToArchive(tx, row, SyncArchiveReason::Corrupt, QStringLiteral("auto-cleanup: ") + *reason);
            co_await move;
            ++result.corruptArchived;
        } else if (stuck) {
            auto move = queue->moveToArchive(tx, row, SyncArchiveReason::FkTimeout,
                                             QStringLiteral("auto-cleanup: FK stuck >2h — ") + row.errorMessage.value_or(QString()));
            co_await move;
            ++result.staleFkArchived;
        }
    }
    auto prune = tx.customUpdate(QStringLiteral("DELETE FROM sync_archive WHERE archived_at < ?"),
                                 {SqlValue(now.addSecs(-AutoReconciler::kArchiveKeepSecs))}, TableSet{"sync_archive"});
    result.archivePruned = co_await prune;
    co_return result;
}

// Why a payload's line `at` cannot be sent: the id `key` is absent, null or blank.
std::optional<QString> lackedId(const Json &item, const char *key, const QString &at)
{
    // A number passes as an id whatever its value; only text is checked for blanks. For the second
    // line of a document the result reads "items[1].product_id missing" or "items[1].product_id
    // empty".
    const auto id = item.find(key);
    if (id == item.end() || id->is_null())
        return at + QLatin1Char('.') + QLatin1String(key) + QStringLiteral(" missing");
    if (id->is_string() && jsonString(*id).trimmed().isEmpty())
        return at + QLatin1Char('.') + QLatin1String(key) + QStringLiteral(" empty");
    return std::nullopt;
}

} // namespace

QCoro::Task<_CleanupResult> AutoReconciler::_runCleanup(std::shared_ptr<AppDatabase> database,
                                                        std::shared_ptr<SyncQueueDao> queue, std::shared_ptr<Clock> clock)
{
    const auto &q = database->syncQueue();
    auto select = database->select(q);
    // Ascending ids make the clean-up go through the queue, and so fill the archive, from the
    // lowest id up.
    select.orderBy({q.id.asc()});
    auto read = select.get();
    std::vector<SyncQueueData> rows = co_await read;
    const QDateTime now = clock->now();
    const QueryExecutor ex = *database;
    auto run = ex.transaction("AutoReconciler.cleanup", &cleanupIn, std::move(rows), queue, now);
    co_return co_await run;
}

// Judges only what the entity type is known to need: a product id on each line of the listed
// documents, an account id on the lines of a JV voucher. Any other type passes once its text
// parses as JSON. The result becomes part of the archive note.
std::optional<QString> AutoReconciler::_isPayloadCorrupt(const QString &entityType, const QString &payload)
{
    // An empty payload is no proof of corruption, so it must be let through before the parser
    // would reject it.
    if (payload.isEmpty())
        return std::nullopt;
    const std::optional<Json> decoded = parseJson(payload);
    if (!decoded)
        return QStringLiteral("payload JSON unparseable");
    if (!decoded->is_object())
        return std::nullopt;
    static const QStringList kDocuments = {QStringLiteral("sales_return"), QStringLiteral("purchase_return"),
                                           QStringLiteral("stock_take"), QStringLiteral("purchase_invoice"),
                                           QStringLiteral("goods_received_note")};
    if (kDocuments.contains(entityType)) {
        const auto items = decoded->find("items");
        // These documents need at least one line, so an absent list, a value that is not a list
        // and an empty list all count as the same problem.
        if (items == decoded->end() || !items->is_array() || items->empty())
            return QStringLiteral("items missing or empty");
        for (size_t i = 0; i < items->size(); ++i) {
            const Json &item = (*items)[i];
            const QString at = QStringLiteral("items[") + QString::number(i) + QLatin1Char(']');
            if (!item.is_object())
                return at + QStringLiteral(" not an object");
            if (auto lacked = lackedId(item, "product_id", at))
                return lacked;
        }
        return std::nullopt;
    }
    if (entityType == QLatin1String("voucher")) {
        const auto type = decoded->find("type");
        const auto items = decoded->find("items");
        // A voucher of another type, or one without a list of items, is not judged at all, unlike
        // the documents above, where a missing list is itself the problem.
        if (type == decoded->end() || !type->is_string() || jsonString(*type) != QLatin1String("JV")
            || items == decoded->end() || !items->is_array())
            return std::nullopt;
        for (size_t i = 0; i < items->size(); ++i) {
            const Json &item = (*items)[i];
            // Here an odd line is passed over, while the same line in a document above makes the
            // payload corrupt.
            if (!item.is_object())
                continue;
            if (auto lacked = lackedId(item, "account_id", QStringLiteral("JV items[") + QString::number(i) + QLatin1Char(']')))
                return lacked;
        }
    }
    return std::nullopt;
}

} // namespace velmora
