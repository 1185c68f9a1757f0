/*
 * Writes the outcome of a pushed queue entry into the local database: the server id, the synced
 * flag, the version, the removal of a deleted row or the undo of a refused one. The queue type's
 * description names the table for the first four, and a type without that table is left alone.
 * findServerId digs the id out of an answer and _updateLocalServerId stores it, using the same row
 * condition as the synced mark. Failures of these database writes are logged, not thrown, while an
 * answer without a needed server id does throw.
 */
#include "core/sync/push/push_local_writes.h"
#include "core/platform/exception_text.h"

#include "core/platform/debug_log.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/push/sync_push_types.h"

#include <exception>
#include <map>
#include <vector>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");

// A JSON null counts as absent. The contains test must come before the lookup, since a const
// object may not be indexed by a key it lacks.
bool present(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && !object[key].is_null();
}

// Strings give their bare characters and other values their JSON text, so 42 and "42" both become
// 42.
QString textForm(const Json &value)
{
    return value.is_string() ? jsonString(value) : toJsonText(value);
}

// Members that wrap an answer rather than name the record.
bool isEnvelopeKey(const std::string &key)
{
    // Without this list firstNestedId could take an id from a wrapper: in {"error": {"id": 9},
    // "item": {"id": 5}} it must pass over error and return 5.
    static const char *const kKeys[] = {"message", "success", "status",       "error",       "errors", "meta",
                                        "pagination", "code", "total",        "total_size",  "limit",  "offset",
                                        "server_time", "sync_id", "errors_count", "warnings"};
    for (const char *k : kKeys) {
        if (key == k)
            return true;
    }
    return false;
}

// Looks exactly one level down and takes the first hit in the object's iteration order; members
// that are not objects simply yield no id.
std::optional<QString> firstNestedId(const Json &object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isEnvelopeKey(it.key()))
            continue;
        if (const auto id = PushLocalWrites::idAt(it.value(), "id"))
            return id;
    }
    return std::nullopt;
}

// The entity's description says, per queue type, how a created record's row takes its server id
// (the write-back), which row an accepted entry marks synced, and which have no row to mark.
const SyncQueueType *described(const QString &type)
{
    return SyncEntityRegistry::queueType(type);
}

} // namespace

// Only strings and numbers count as ids; a flag, list or nested object gives none, which lets the
// search move on to the next candidate.
std::optional<QString> PushLocalWrites::idAt(const Json &object, const char *key)
{
    if (!present(object, key))
        return std::nullopt;
    const Json &value = object[key];
    if (!value.is_string() && !value.is_number())
        return std::nullopt;
    return textForm(value);
}

// Searches from the most specific place to the least: id members of the answer itself, then known
// record names, then whatever object carries an id, and last inside data. So {"id": 7, "order":
// {"id": 9}} gives 7.
std::optional<QString> PushLocalWrites::findServerId(const Json &answer)
{
    // A member whose value is no id is passed over as if absent.
    if (!answer.is_object())
        return std::nullopt;
    for (const char *key : {"id", "order_id", "purchase_order_id", "purchase_invoice_id", "voucher_id", "stock_take_id",
                            "variant_id"}) {
        if (const auto id = idAt(answer, key))
            return id;
    }
    // Known names go before the general scan so that iteration order cannot decide: {"batch":
    // {"id": 3}, "order": {"id": 8}} gives 8, where firstNestedId would give 3.
    for (const char *key :
         {"stock_take", "conversion", "product",         "variant",       "product_variant",   "contact",
          "account",    "invoice",    "payment",         "salary",        "payroll",           "attendance",
          "partner",    "tax_configuration", "employee", "user",          "role",              "category",
          "brand",      "unit",       "voucher",         "order",         "purchase_order",    "purchase_invoice",
          "sales_return", "purchase_return", "goods_received_note", "asset", "fixed_asset",   "cost_center",
          "warehouse",  "stock_transfer", "transfer",    "data"}) {
        if (present(answer, key) && answer[key].is_object()) {
            if (const auto id = idAt(answer[key], "id"))
                return id;
        }
    }
    if (auto id = firstNestedId(answer))
        return id;
    // Goes one level deeper, for data only: {"data": {"item": {"id": "x1"}}} has no id in the
    // places tried above and gives x1 here.
    if (answer.contains("data") && answer["data"].is_object()) {
        const Json &data = answer["data"];
        if (const auto id = idAt(data, "id"))
            return id;
        return firstNestedId(data);
    }
    return std::nullopt;
}

// Text that parses whole as a 64-bit number is bound as an integer, anything else as text: "42"
// becomes 42, while "3-7" or a number too large stays text.
SqlValue PushLocalWrites::_coerceLocalId(const QString &localId)
{
    bool ok = false;
    const qlonglong number = localId.toLongLong(&ok);
    return ok ? SqlValue(number) : SqlValue(localId);
}

// A unit conversion may be known by its pair of units instead of a row id: "3-7" means from unit 3
// to unit 7, and the highest id wins if several rows match. Both forms hold exactly one
// placeholder, so callers bind one id whichever is returned.
QString PushLocalWrites::_rowCondition(const QString &entityType, const QString &localId)
{
    if (entityType == QLatin1String("unit_conversion") && _coerceLocalId(localId).isText())
        return QStringLiteral("id = (SELECT MAX(id) FROM unit_conversions WHERE from_unit_id || '-' || to_unit_id = ?)");
    return QStringLiteral("id = ?");
}

// An empty name means the type has no row to remove, and _finalizeSafeDelete then stops.
QString PushLocalWrites::hardDeleteTable(const QString &entityType)
{
    const SyncQueueType *type = described(entityType);
    return type && type->hardDeleteTable ? QString::fromLatin1(type->hardDeleteTable) : QString();
}

QCoro::Task<void> PushLocalWrites::_updateLocalServerId(std::shared_ptr<AppDatabase> db, QString type, QString localId,
                                                        std::optional<Json> answer)
{
    // These types leave before the answer is looked at, so a missing id raises nothing for them.
    if (type == QLatin1String("role") || type == QLatin1String("employee") || type == QLatin1String("payroll"))
        co_return;
    const SyncQueueType *rule = described(type);
    // A type without a local row to write (a refund) has nothing to learn from the answer: asking
    // it for an id would keep an accepted entry pending and re-send it for ever.
    if (!rule || !rule->writeBackTable)
        co_return;
    const std::optional<QString> serverId = answer ? findServerId(*answer) : std::nullopt;
    // Thrown outside the try below, so it reaches the caller, unlike a failed update, which ends
    // in the log. A missing answer is treated like one without an id.
    if (!serverId)
        throw ServerIdExtractionException(type, localId, ServerIdExtractionException::previewOf(answer));

    try {
        const SyncQueueType &w = *rule;
        const QString table = QString::fromLatin1(w.writeBackTable);
        QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET server_id = ?");
        // Arguments are matched by position: each placeholder added to the SQL needs its value
        // pushed in the same order, with the server id first and the row's id last.
        SqlArgs args{*serverId};
        if (w.writeBackSource) {
            const Json &body = *answer;
            const char *member = w.writeBackSource;
            // Falls back to the whole answer when the named member is missing or is not an object.
            const Json &source = present(body, member) && body[member].is_object() ? body[member] : body;
            for (const SyncWriteBackColumn &column : w.writeBackColumns) {
                std::optional<QString> value;
                // The first key with a non-null value wins. The answer's own keys are consulted
                // only when the source object gave nothing.
                for (const char *key : column.sourceKeys) {
                    if (!value && present(source, key))
                        value = textForm(source[key]);
                }
                for (const char *key : column.answerKeys) {
                    if (!value && present(body, key))
                        value = textForm(body[key]);
                }
                // The column is left out of the UPDATE, so the row keeps what it holds instead of
                // being cleared.
                if (!value || (w.writeBackSkipEmpty && value->isEmpty()))
                    continue;
                const QString name = QString::fromUtf8(column.column);
                // The table comes from the description, never from the answer.
                QString written = QStringLiteral("?");
                // Turns a server id into the id of the local row that carries it. If "s9" belongs
                // to local row "c4", c4 is stored; with no such row, s9 itself is. The value
                // therefore fills two placeholders.
                if (column.localOf)
                    written = QStringLiteral("COALESCE((SELECT l.id FROM ") + QString::fromUtf8(column.localOf)
                              + QStringLiteral(" l WHERE l.server_id = ? LIMIT 1), ?)");
                // When the condition fails, the column is set to its present value. The condition
                // comes first in the SQL, so its placeholder takes the local id before the value
                // is pushed.
                if (column.onlyWhen) {
                    sql += QStringLiteral(", ") + name + QStringLiteral(" = CASE WHEN ") + QString::fromUtf8(column.onlyWhen)
                         + QStringLiteral(" THEN ") + written + QStringLiteral(" ELSE ") + name + QStringLiteral(" END");
                    args.push_back(localId);
                } else {
                    sql += QStringLiteral(", ") + name + QStringLiteral(" = ") + written;
                }
                args.push_back(*value);
                if (column.localOf)
                    args.push_back(*value);
            }
        }
        if (w.writeBackSynced)
            sql += QStringLiteral(", synced = 1");
        sql += QStringLiteral(" WHERE ") + _rowCondition(type, localId);
        args.push_back(_coerceLocalId(localId));
        auto update = db->customUpdate(sql, std::move(args), TableSet{table});
        co_await update;
        debugLog(kComponent, QStringLiteral("saved serverId=") + *serverId + QStringLiteral(" for ") + type
                                 + QLatin1Char('/') + localId);
    } catch (...) {
        // The method still finishes normally here, so the caller cannot tell from it that the id
        // was not stored.
        debugLog(QStringLiteral("SyncEngine._updateLocalServerId [") + type + QLatin1Char('/') + localId + QLatin1Char(']'),
                 exceptionText(std::current_exception()));
    }
}

namespace {

// Takes any executor, so the same updates serve the plain database and an open transaction. Errors
// pass through to the two callers, which log them.
QCoro::Task<void> markSyncedOn(QueryExecutor ex, QString type, QString localId)
{
    const SyncQueueType *rule = described(type);
    if (!rule || !rule->syncedTable) {
        // Both cases write nothing; the log separates a type described as having no flag from one
        // that lacks a description or a table.
        if (rule && rule->noLocalFlag)
            debugLog(QStringLiteral("SyncEngine._markEntitySynced"),
                     type + QLatin1Char('/') + localId + QStringLiteral(" marked (no local table update needed)"));
        else
            debugLog(QStringLiteral("SyncEngine._markEntitySynced"), QStringLiteral("unknown type ") + type);
        co_return;
    }
    const QString table = QString::fromLatin1(rule->syncedTable);
    auto mark = ex.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET synced = 1 WHERE ")
                                    + PushLocalWrites::_rowCondition(type, localId),
                                {PushLocalWrites::_coerceLocalId(localId)}, TableSet{table});
    co_await mark;
    // Line rows are found by the column that holds their parent's local id, and are marked only
    // after the parent's update succeeded.
    if (rule->syncedLineTable) {
        const QString lines = QString::fromLatin1(rule->syncedLineTable);
        auto marked = ex.customUpdate(QStringLiteral("UPDATE ") + lines + QStringLiteral(" SET synced = 1 WHERE ")
                                          + QString::fromLatin1(rule->syncedLineColumn) + QStringLiteral(" = ?"),
                                      {localId}, TableSet{lines});
        co_await marked;
    }
}

// Body of the nested transaction opened by _markEntitySyncedIn, keeping the record and its lines
// together: both are marked or neither is.
QCoro::Task<void> markSyncedInSavepoint(Transaction tx, QString type, QString localId)
{
    auto mark = markSyncedOn(tx, std::move(type), std::move(localId));
    co_await mark;
}

// Call it only from a catch block, because it reads the exception being handled.
void markFailed(const QString &type, const QString &localId)
{
    debugLog(QStringLiteral("SyncEngine._markEntitySynced [") + type + QLatin1Char('/') + localId + QLatin1Char(']'),
             exceptionText(std::current_exception()));
}

} // namespace

QCoro::Task<void> PushLocalWrites::_markEntitySynced(std::shared_ptr<AppDatabase> db, QString type, QString localId)
{
    try {
        auto mark = markSyncedOn(*db, type, localId);
        co_await mark;
    } catch (...) {
        markFailed(type, localId);
    }
}

QCoro::Task<void> PushLocalWrites::_markEntitySyncedIn(Transaction tx, QString type, QString localId)
{
    try {
        // The nested transaction confines a failure to the mark's own writes, so the caller's
        // other work in tx can still commit. The type and id are passed without a move because the
        // catch block needs them.
        auto mark = tx.transaction("PushLocalWrites.markEntitySynced", &markSyncedInSavepoint, type, localId);
        co_await mark;
    } catch (...) {
        markFailed(type, localId);
    }
}

// Removes the local row for good. A failed delete is only logged, and the row then stays.
QCoro::Task<void> PushLocalWrites::_finalizeSafeDelete(std::shared_ptr<AppDatabase> db, QString type, QString localId)
{
    const QString table = hardDeleteTable(type);
    if (table.isEmpty())
        co_return;
    try {
        auto remove = db->customUpdate(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"),
                                       {_coerceLocalId(localId)}, TableSet{table});
        co_await remove;
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._finalizeSafeDelete"),
                 type + QLatin1Char('/') + localId + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
}

// EditedFields::namingTheEdit copies the stored version into later updates, so the number written
// here decides which version the next edit claims to start from.
QCoro::Task<void> PushLocalWrites::_updateLocalVersion(std::shared_ptr<AppDatabase> db, QString type, QString localId,
                                                       qint64 version)
{
    const SyncQueueType *rule = described(type);
    if (!rule || !rule->versionTable)
        co_return;
    const QString table = QString::fromLatin1(rule->versionTable);
    try {
        auto update = db->customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET version = ? WHERE id = ?"),
                                       {version, localId}, TableSet{table});
        co_await update;
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._updateLocalVersion [") + type + QLatin1Char('/') + localId + QLatin1Char(']'),
                 exceptionText(std::current_exception()));
    }
}

// Hands over the pull service's task directly, with no catch here, so a failure there reaches
// whoever awaits it.
QCoro::Task<void> PushLocalWrites::markEntityRejected(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock,
                                                      QString type, QString localId, QString message, int status)
{
    return EntityPullService::markEntityRejected(std::move(db), std::move(clock), std::move(type), std::move(localId),
                                               std::move(message), status);
}

// True means the undo ran to its end. False covers a type that cannot be undone, an operation
// other than create or approve, and an undo that failed.
QCoro::Task<bool> PushLocalWrites::undoRefusedGiveBack(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock, QString type,
                                                       QString localId, qint64 refusedEntry, QString operation)
{
    if (!EntityPullService::_undoesRefusal(type) || (operation != QLatin1String("create") && operation != QLatin1String("approve")))
        co_return false;
    try {
        // The flag tells a refused approval from a refused creation, and the time passed is local
        // time.
        auto undo = EntityPullService::undoRefusedGiveBack(std::move(db), type, localId, refusedEntry,
                                                           operation == QLatin1String("approve"), clock->now().toLocalTime());
        co_await undo;
        co_return true;
    } catch (...) {
        // Left as a refused record the user can roll back: nothing of it is half undone.
        debugLog(QStringLiteral("SyncEngine"), QStringLiteral("undo of refused ") + type + QLatin1Char('/') + localId
                                                   + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
        co_return false;
    }
}

} // namespace velmora
