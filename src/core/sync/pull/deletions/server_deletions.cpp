// Records deleted on the server leave the local mirror: through the deletions feed, the deletion
// list of a unified answer, or one deletion from the live channel. All three end in
// _deleteLocalByServerId, which removes what the entity's description says a deletion removes.
//
// A deletion never removes work the server has not accepted yet: while a row it would remove holds
// unsent work (UnsentLocalWork), the deletion is kept in the preference store instead, and each full
// pull and each run of the feed tries the kept ones again, so a deletion lands once the local change
// has been accepted or given up. Kept there, it outlives a restart and waits for no cursor: the
// live channel's deletions come only once.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/db/table_schema.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/entities/removed_voucher.h"
#include "core/sync/pull/frames/unsent_local_work.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

const DebugChannel log{QStringLiteral("DataSyncService")};
const QString kCursor = QStringLiteral("deletions");

QString q(const char *name)
{
    return quoteIdentifier(QString::fromLatin1(name));
}

// A deletion kept back: the server's entity type and the record's server id.
using HeldDeletion = std::pair<QString, QString>;

std::vector<HeldDeletion> heldDeletions()
{
    std::vector<HeldDeletion> held;
    const std::optional<QString> text = PreferenceStore::instance().string(SyncTimestamps::kHeldDeletionsKey);
    const std::optional<Json> list = text ? parseJson(*text) : std::nullopt;
    if (!list || !list->is_array())
        return held;
    for (const Json &d : *list) {
        const auto type = d.is_object() ? d.find("entity_type") : d.end();
        const auto id = d.is_object() ? d.find("entity_id") : d.end();
        if (type != d.end() && id != d.end() && type->is_string() && id->is_string())
            held.emplace_back(jsonString(*type), jsonString(*id));
    }
    return held;
}

// The store takes the list before the write's first wait, so two callers changing it in turn on
// the UI thread never lose each other's change.
QCoro::Task<void> storeHeld(std::vector<HeldDeletion> held)
{
    PreferenceStore &store = PreferenceStore::instance();
    if (held.empty()) {
        if (!store.contains(SyncTimestamps::kHeldDeletionsKey))
            co_return;
        auto remove = store.remove(SyncTimestamps::kHeldDeletionsKey);
        co_await remove;
        co_return;
    }
    Json list = Json::array();
    for (const HeldDeletion &d : held)
        list.push_back(Json{{"entity_type", toJson(d.first)}, {"entity_id", toJson(d.second)}});
    auto write = store.setString(SyncTimestamps::kHeldDeletionsKey, toJsonText(list));
    co_await write;
}

QCoro::Task<void> keepHeld(HeldDeletion deletion)
{
    std::vector<HeldDeletion> held = heldDeletions();
    if (std::find(held.begin(), held.end(), deletion) != held.end())
        co_return;
    held.push_back(std::move(deletion));
    auto store = storeHeld(std::move(held));
    co_await store;
}

QCoro::Task<void> releaseHeld(HeldDeletion deletion)
{
    std::vector<HeldDeletion> held = heldDeletions();
    const auto gone = std::remove(held.begin(), held.end(), deletion);
    if (gone == held.end())
        co_return;
    held.erase(gone, held.end());
    auto store = storeHeld(std::move(held));
    co_await store;
}

// The local id of a row the deletion would remove that holds unsent work, if there is one: the
// record, and the lines its rule removes with it (a category's direct subcategories are records of
// their own, and a warehouse's stock rows are queued by themselves). A unit conversion is queued
// under its unit pair until it has a row id.
QCoro::Task<std::optional<QString>> unsentWorkIn(Transaction tx, SyncDeletionRule rule, QString serverId)
{
    const QString table = q(rule.table);
    QString sql = QStringLiteral("SELECT CAST(id AS TEXT) FROM ") + table + QStringLiteral(" WHERE server_id = ?");
    SqlArgs args{serverId};
    if (QLatin1String(rule.table) == QLatin1String("unit_conversions")) {
        sql += QStringLiteral(" UNION ALL SELECT from_unit_id || '-' || to_unit_id FROM unit_conversions WHERE server_id = ?");
        args.push_back(serverId);
    }
    if (rule.kind == SyncDeletionRule::WithLines || rule.kind == SyncDeletionRule::WithLinesOfOne) {
        sql += QStringLiteral(" UNION ALL SELECT CAST(id AS TEXT) FROM ") + q(rule.lineTable) + QStringLiteral(" WHERE ")
             + q(rule.lineColumn) + QStringLiteral(" IN (SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ?)");
        args.push_back(serverId);
    }
    auto find = tx.customSelect(sql, args);
    auto read = find.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    auto unsentRead = UnsentLocalWork::ofTable(tx, QString::fromLatin1(rule.table));
    const QSet<QString> unsent = co_await unsentRead;
    for (const QueryRow &row : rows) {
        if (!row.at(0).isNull() && unsent.contains(row.at(0).text()))
            co_return row.at(0).text();
    }
    co_return std::nullopt;
}

// One deletion's statements; a failure undoes them all (the caller runs it as a savepoint). Every
// name comes from the descriptions; the server's type only selected the rule. Yields the local id
// that held it back, deleting nothing then.
QCoro::Task<std::optional<QString>> deleteByRule(Transaction tx, SyncDeletionRule rule, QString serverId)
{
    auto check = unsentWorkIn(tx, rule, serverId);
    const std::optional<QString> held = co_await check;
    if (held)
        co_return held;
    const QString table = q(rule.table);
    if (rule.kind == SyncDeletionRule::WithLinesOfOne) {
        auto find = tx.customSelect(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ?"), {serverId});
        auto lookup = find.getSingleOrNull(); // two rows sharing the id fail here
        const std::optional<QueryRow> parent = co_await lookup;
        if (parent) {
            // A voucher's lines are in the balances the device keeps itself until they go.
            if (QLatin1String(rule.table) == QLatin1String("vouchers")) {
                auto release = releaseRemovedVoucher(tx, idText(parent->at(0)));
                co_await release;
            }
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
    co_return std::nullopt;
}

} // namespace

QCoro::Task<bool> EntityPullService::_deleteLocalByServerId(QueryExecutor on, QString entityType, QString serverId)
{
    auto self = shared_from_this();
    const SyncDeletionRule *rule = SyncEntityRegistry::deletionRule(entityType);
    if (!rule || rule->kind == SyncDeletionRule::NoMirror) {
        if (rule)
            log(QStringLiteral("deletion event for ") + entityType + QLatin1Char('/') + serverId
                + QStringLiteral(" — no local mirror, reconcile on next full pull"));
        else
            log(QStringLiteral("unknown entity for deletion: ") + entityType);
        co_return false;
    }
    std::optional<QString> held;
    try {
        // A deletion whose lines went but whose record could not would leave the record without
        // its lines: each deletion is whole or not at all. The check for unsent work runs in the
        // same transaction, so a change queued meanwhile is seen.
        auto run = on.transaction(QStringLiteral("DataSyncService._deleteLocalByServerId"), &deleteByRule, *rule, serverId);
        held = co_await run;
    } catch (...) {
        log(QStringLiteral("failed to delete ") + entityType + QLatin1Char('/') + serverId + QStringLiteral(": ")
            + exceptionText(std::current_exception()));
        co_return false;
    }
    if (!held)
        co_return false;
    UnsentLocalWork::noteHeldBack(log.component(), serverId, *held);
    try {
        auto keep = keepHeld({entityType, serverId});
        co_await keep;
    } catch (...) {
        log(QStringLiteral("could not keep the deletion of ") + entityType + QLatin1Char('/') + serverId + QStringLiteral(": ")
            + exceptionText(std::current_exception()));
    }
    co_return true;
}

QCoro::Task<void> EntityPullService::_applyHeldDeletions(PullRun call)
{
    auto self = shared_from_this();
    const std::vector<HeldDeletion> held = heldDeletions();
    if (held.empty())
        co_return;
    std::shared_ptr<AppDatabase> database = db();
    int applied = 0;
    for (const HeldDeletion &deletion : held) {
        call.throwIfCancelled();
        auto run = _deleteLocalByServerId(*database, deletion.first, deletion.second);
        if (co_await run)
            continue;
        // Applied, or failed for good (a failure is logged and not retried, as the feed's are not).
        auto release = releaseHeld(deletion);
        co_await release;
        ++applied;
    }
    if (applied > 0)
        log(QStringLiteral("applied ") + QString::number(applied) + QStringLiteral(" held server deletions"));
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
        auto kept = _applyHeldDeletions(cancel);
        co_await kept;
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
