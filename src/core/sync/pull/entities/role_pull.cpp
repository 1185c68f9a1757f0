// The roles' own rules (core/sync/entities/roles.sync gives the rest): a role made here and not
// yet linked is adopted by the first server role of its name, and the name, modules and system
// flag of a role.
#include "core/sync/pull/frames/master_data_pull_frame.h"

#include "core/db/ledger_values.h"

namespace velmora {

namespace {

QString roleName(const Json &row, const QString &serverId)
{
    const std::optional<QString> name = EntityPullService::_str(row, "name");
    if (name && !name->isEmpty())
        return *name;
    return QStringLiteral("Role ") + serverId;
}

// A role renamed here after its create went out is known to the server by the name the create
// carried: it is adopted by that name too, and keeps its own name and modules until its queued
// change has gone out (the note carries them).
QCoro::Task<std::optional<QString>> adoptOrphan(Transaction tx, MasterDataRow *r)
{
    const QString name = roleName(r->row, r->serverId);
    auto orphanRead = tx.customSelect(QStringLiteral("SELECT r.id, r.name, r.modules, r.name = ? AS same_name FROM admin_roles r "
                                                     "WHERE r.server_id IS NULL AND (r.name = ? OR EXISTS (SELECT 1 FROM "
                                                     "sync_queue q WHERE q.entity_type = 'role' AND q.entity_id = r.id AND "
                                                     "q.operation = 'create' AND q.status = 'completed' AND "
                                                     "json_valid(q.payload) AND json_extract(q.payload, '$.name') = ?)) "
                                                     "ORDER BY same_name DESC LIMIT 1"),
                                      {name, name, name})
                          .getSingleOrNull();
    const std::optional<QueryRow> orphan = co_await orphanRead;
    if (!orphan)
        co_return std::nullopt;
    if (orphan->read<qint64>(u"same_name") == 0)
        r->note = Json{{"name", toJson(orphan->read<QString>(u"name"))}, {"modules", toJson(orphan->read<QString>(u"modules"))}};
    co_return masterData::adoptedOrphan(*r, orphan->read<QString>(u"id"), "syncRoles", QStringLiteral("role name=\"") + name + QLatin1Char('"'));
}

void roleColumns(const MasterDataRow &r, AdminRolesCompanion &c)
{
    const bool renamed = r.note.is_object();
    const auto modules = r.row.find("modules");
    c.name = renamed ? jsonString(r.note.at("name")) : roleName(r.row, r.serverId);
    c.modules = renamed ? jsonString(r.note.at("modules")) : roleModulesTextFromServer(modules == r.row.end() ? Json() : *modules);
    c.isSystem = r.serverId == QLatin1String("1");
    c.synced = !renamed;
}

const MasterDataHookRegistration<AdminRolesTable> kHooks{"syncRoles", {.match = &adoptOrphan, .columns = &roleColumns}};

} // namespace

} // namespace velmora
