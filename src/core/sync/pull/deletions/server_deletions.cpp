// Records deleted on the server leave the local mirror: through the deletions feed, the deletion
// list of a unified answer, or one deletion from the live channel. All three end in
// _deleteLocalByServerId, which removes what the entity's description says a deletion removes.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/db/table_schema.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/entities/sync_entity_registry.h"

#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("DataSyncService");
const QString kCursor = QStringLiteral("deletions");

void log(const QString &message)
{
    debugLog(kComponent, message);
}

QString q(const char *name)
{
    return quoteIdentifier(QString::fromLatin1(name));
}

// One deletion's statements; a failure undoes them all (the caller runs it as a savepoint). Every
// name comes from the descriptions; the server's type only selected the rule.
QCoro::Task<void> deleteByRule(Transaction tx, SyncDeletionRule rule, QString serverId)
{
    const QString table = q(rule.table);
    if (rule.kind == SyncDeletionRule::WithLinesOfOne) {
        auto find = tx.customSelect(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ?"), {serverId});
        auto lookup = find.getSingleOrNull(); // two rows sharing the id fail here
        const std::optional<QueryRow> parent = co_await lookup;
        if (parent) {
            auto lines = tx.customUpdate(QStringLiteral("DELETE FROM ") + q(rule.lineTable) + QStringLiteral(" WHERE ")
                                             + q(rule.lineColumn) + QStringLiteral(" = ?"),
                                         {parent->at(0)}, TableSet{QString::fromLatin1(rule.lineTable)});
            co_await lines;
        }
    } else if (rule.kind == SyncDeletionRule::WithLines) {
        auto lines = tx.customUpdate(QStringLiteral("DELETE FROM ") + q(rule.lineTable) + QStringLiteral(" WHERE ")
                                         + q(rule.lineColumn) + QStringLiteral(" IN (SELECT id FROM ") + table
                                         + QStringLiteral(" WHERE server_id = ?)"),
                                     {serverId}, TableSet{QString::fromLatin1(rule.lineTable)});
        co_await lines;
    }
    auto own = tx.customUpdate(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE server_id = ?"), {serverId},
                               TableSet{QString::fromLatin1(rule.table)});
    co_await own;
}

} // namespace

QCoro::Task<void> EntityPullService::_deleteLocalByServerId(QueryExecutor on, QString entityType, QString serverId)
{
    auto self = shared_from_this();
    const SyncDeletionRule *rule = SyncEntityRegistry::deletionRule(entityType);
    if (!rule || rule->kind == SyncDeletionRule::NoMirror) {
        if (rule)
            log(QStringLiteral("deletion event for ") + entityType + QLatin1Char('/') + serverId
                + QStringLiteral(" — no local mirror, reconcile on next full pull"));
        else
            log(QStringLiteral("unknown entity for deletion: ") + entityType);
        co_return;
    }
    try {
        // A deletion whose lines went but whose record could not would leave the record without
        // its lines: each deletion is whole or not at all.
        auto run = on.transaction(QStringLiteral("DataSyncService._deleteLocalByServerId"), &deleteByRule, *rule, serverId);
        co_await run;
    } catch (...) {
        log(QStringLiteral("failed to delete ") + entityType + QLatin1Char('/') + serverId + QStringLiteral(": ")
            + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> EntityPullService::deleteLocalByServerId(QString entityType, Json entityId)
{
    auto self = shared_from_this();
    const QString id = entityId.is_string() ? jsonString(entityId) : toJsonText(entityId);
    std::shared_ptr<AppDatabase> database = db();
    auto run = _deleteLocalByServerId(*database, entityType, id);
    co_await run;
}

QCoro::Task<void> EntityPullService::deleteLocalByServerId(QString entityType, QString serverId, std::shared_ptr<CancelToken>)
{
    std::shared_ptr<AppDatabase> database = db();
    auto run = _deleteLocalByServerId(*database, entityType, serverId);
    co_await run;
}

QCoro::Task<void> EntityPullService::_applyDeletions(std::vector<Json> deletions, PullRun call)
{
    auto self = shared_from_this();
    std::shared_ptr<AppDatabase> database = db();
    for (const Json &deletion : deletions) {
        call.throwIfCancelled();
        if (!deletion.is_object())
            continue;
        const auto type = deletion.find("entity_type");
        const auto id = deletion.find("entity_id");
        if (type == deletion.end() || id == deletion.end())
            continue;
        const std::optional<QString> typeText = _textForm(*type);
        const std::optional<QString> idText = _textForm(*id);
        if (!typeText || !idText)
            continue;
        auto run = _deleteLocalByServerId(*database, *typeText, *idText);
        co_await run;
    }
}

QCoro::Task<void> EntityPullService::_syncDeletionsIn(Transaction tx, std::shared_ptr<EntityPullService> self, std::vector<Json> list)
{
    for (const Json &deletion : list) {
        if (!deletion.is_object())
            throw std::runtime_error("a deletion is not a JSON object: " + deletion.dump());
        const std::optional<QString> type = deletion.contains("entity_type") ? _textForm(deletion["entity_type"]) : std::nullopt;
        const std::optional<QString> id = deletion.contains("entity_id") ? _textForm(deletion["entity_id"]) : std::nullopt;
        if (!type || !id)
            continue;
        auto run = self->_deleteLocalByServerId(tx, *type, *id);
        co_await run;
    }
}

QCoro::Task<void> EntityPullService::syncDeletions(std::shared_ptr<CancelToken> cancel)
{
    auto self = shared_from_this();
    try {
        auto read = _services.cursors->get(kCursor);
        const std::optional<QString> since = co_await read;
        HttpQuery query;
        if (since)
            query.append({QStringLiteral("since"), *since});
        auto send = _get(QStringLiteral("/sync/deletions"), query, cancel);
        const HttpResponse answer = co_await send;
        const Json &body = answer.data;
        if (!body.is_object())
            co_return;
        std::vector<Json> list;
        const auto deletions = body.find("deletions");
        if (deletions != body.end() && !deletions->is_null()) {
            if (!deletions->is_array())
                throw std::runtime_error("\"deletions\" is not a list");
            list.assign(deletions->begin(), deletions->end());
        }
        const auto time = body.find("server_time");
        const std::optional<QString> serverTime = time == body.end() ? std::nullopt : _textForm(*time);
        if (!list.empty()) {
            std::shared_ptr<AppDatabase> database = db();
            auto apply = database->transaction(QStringLiteral("DataSyncService.syncDeletions"), &EntityPullService::_syncDeletionsIn,
                                               self, list);
            co_await apply;
        }
        // Only after the transaction: a run that failed asks for the same deletions again.
        if (serverTime) {
            auto touch = _services.cursors->touch(kCursor, serverTime);
            co_await touch;
        }
        if (!list.empty())
            log(QStringLiteral("processed ") + QString::number(list.size()) + QStringLiteral(" server deletions"));
    } catch (...) {
        log(QStringLiteral("deletion sync failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
