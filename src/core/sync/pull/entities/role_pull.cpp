// The user roles. A role made here and not yet linked is adopted by the first server role of its
// name. The list is one request of up to 500 roles; on a pull from scratch the roles the server no
// longer lists go, but never a role made here (it has no server id until a pull adopts it), and
// only when the answer was not cut at a full page: a shop with more roles than one page would
// otherwise lose the local copies of all the others at every pull from scratch.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

constexpr int kRolePageSize = 500;

QString roleName(const Json &row, const QString &serverId)
{
    const std::optional<QString> name = EntityPullService::_str(row, "name");
    if (name && !name->isEmpty())
        return *name;
    return QStringLiteral("Role ") + serverId;
}

// Inactive only for the number 0.
bool roleActive(const Json &row)
{
    const auto status = row.find("status");
    return status == row.end() || !status->is_number() || status->get<double>() != 0.0;
}

QCoro::Task<void> storeRoles(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                             std::vector<Json> rows, QDateTime now)
{
    AdminRolesTable &roles = db->adminRoles();
    IdCache &cache = s->idCache(IdCacheKind::Role);
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const QString name = roleName(row, serverId);
        std::optional<QString> localId;
        if (const auto known = cache.constFind(serverId); known != cache.constEnd())
            localId = *known;
        // A role renamed here after its create went out is known to the server by the name the
        // create carried: it is adopted by that name too, and keeps its own name and modules until
        // its queued change has gone out.
        std::optional<QueryRow> renamed;
        if (!localId) {
            auto orphanRead =
                tx.customSelect(QStringLiteral("SELECT r.id, r.name, r.modules, r.name = ? AS same_name FROM admin_roles r "
                                               "WHERE r.server_id IS NULL AND (r.name = ? OR EXISTS (SELECT 1 FROM "
                                               "sync_queue q WHERE q.entity_type = 'role' AND q.entity_id = r.id AND "
                                               "q.operation = 'create' AND q.status = 'completed' AND "
                                               "json_valid(q.payload) AND json_extract(q.payload, '$.name') = ?)) "
                                               "ORDER BY same_name DESC LIMIT 1"),
                                {name, name, name})
                    .getSingleOrNull();
            const std::optional<QueryRow> orphan = co_await orphanRead;
            if (orphan) {
                localId = orphan->read<QString>(u"id");
                cache.insert(serverId, *localId);
                if (orphan->read<qint64>(u"same_name") == 0)
                    renamed = orphan;
                debugLog(QStringLiteral("syncRoles"), QStringLiteral("reclaimed orphan role name=\"") + name
                                                          + QStringLiteral("\" → server_id=") + serverId);
            }
        }
        const auto modules = row.find("modules");
        AdminRolesCompanion c;
        c.serverId = std::optional<QString>(serverId);
        c.name = renamed ? renamed->read<QString>(u"name") : name;
        c.modules = renamed ? renamed->read<QString>(u"modules")
                            : roleModulesTextFromServer(modules == row.end() ? Json() : *modules);
        c.active = roleActive(row);
        c.isSystem = serverId == QLatin1String("1");
        c.synced = !renamed;
        // An adopted row takes its server id here, so it is no orphan for a later row.
        auto write = EntityPullService::_writeMirror(tx, &roles, localId, newUuidV4(), serverId, c, now);
        const QString written = co_await write;
        cache.insert(serverId, written);
    }
}

QCoro::Task<void> purgeRoles(Transaction tx, std::shared_ptr<EntityPullService> s, QSet<QString> seen)
{
    auto purge = s->_purgeUnlisted(tx, QStringLiteral("admin_roles"), seen);
    co_await purge;
}

} // namespace

QCoro::Task<void> EntityPullService::syncRoles()
{
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("roles"));
    const std::optional<QString> cursor = co_await read;
    std::shared_ptr<AppDatabase> database = db();
    auto load = _loadIdCache(*database, IdCacheKind::Role);
    co_await load;

    HttpQuery query{{QStringLiteral("limit"), QString::number(kRolePageSize)}, {QStringLiteral("offset"), QStringLiteral("1")}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    auto send = _get(QStringLiteral("/role/list"), query);
    const HttpResponse answer = co_await send;
    if (!_answerIsObject(answer, QStringLiteral("/role/list")))
        co_return;
    std::optional<std::vector<Json>> rows = _extractList(answer.data, "role");
    if (!rows)
        rows = _extractList(answer.data, "data");
    if (!rows)
        co_return;

    const QDateTime now = clock()->now().toLocalTime();
    auto store = database->transaction("DataSyncService.syncRoles", &storeRoles, self, database, *rows, now);
    co_await store;

    if (!cursor && int(rows->size()) < kRolePageSize) {
        QSet<QString> seen;
        for (const Json &row : *rows)
            seen.insert(_serverIdOf(row));
        auto purge = database->transaction("DataSyncService.syncRoles purge", &purgeRoles, self, seen);
        co_await purge;
    }

    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = _maxUpdatedAt(*rows);
    advance.rows = int(rows->size());
    auto touch = _advanceCursor(QStringLiteral("roles"), advance);
    co_await touch;
}

} // namespace velmora
