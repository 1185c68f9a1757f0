// The cost centres: one answer, matched by server id alone and never purged (a centre the server
// removes goes through the deletions feed). A parent is linked only when it is stored before its
// child, in an earlier run or earlier in the same answer; a later run that lists the child again
// links it. A refused or failed request is only logged, so the full pull goes on.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/sync/pull/frames/entity_pull_support.h"

namespace velmora {

namespace {

struct CostCenterNames {
    QString name;
    std::optional<QString> nameAr;
};

CostCenterNames namesOf(const Json &row, const QString &serverId)
{
    const auto name = row.find("name");
    if (name != row.end() && name->is_string())
        return {jsonString(*name), std::nullopt};
    if (name != row.end() && name->is_object()) {
        const std::optional<QString> ar = jsonTextAt(*name, "ar");
        return {jsonTextAt(*name, "en").value_or(ar.value_or(QString())), ar.value_or(QString())};
    }
    return {serverId, std::nullopt};
}

QCoro::Task<void> storeCostCenters(Transaction tx, std::shared_ptr<AppDatabase> db, std::vector<Json> rows, IdCache map,
                                   QDateTime now)
{
    CostCentersTable &centers = db->costCenters();
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const CostCenterNames names = namesOf(row, serverId);
        std::optional<QString> parent;
        if (const std::optional<QString> parentServerId = EntityPullService::_str(row, "parent_id")) {
            if (const auto local = map.constFind(*parentServerId); local != map.constEnd())
                parent = *local;
        }
        CostCentersCompanion c;
        c.name = names.name;
        c.nameAr = names.nameAr;
        c.code = EntityPullService::_str(row, "code").value_or(serverId);
        c.type = EntityPullService::_str(row, "type").value_or(QStringLiteral("cost_center"));
        c.parentId = parent;
        c.isActive = EntityPullService::_flag(row, "is_active");
        c.sortOrder = EntityPullService::_intText(row, "sort_order").value_or(0);
        c.synced = true;
        const std::optional<QString> known = map.contains(serverId) ? std::optional<QString>(map.value(serverId)) : std::nullopt;
        if (!known) {
            c.serverId = std::optional<QString>(serverId);
            c.createdAt = now;
        }
        auto write = updateOrInsert(tx, &centers, c, known);
        const QString id = co_await write;
        map.insert(serverId, id); // later rows of the answer find it as their parent
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncCostCenters()
{
    auto self = shared_from_this();
    const QString entity = QStringLiteral("cost_centers");
    auto read = cursors()->get(entity);
    const std::optional<QString> cursor = co_await read;
    auto send = getListOrLog(self, QStringLiteral("/cost-centers/list"), {}, cursor, QStringLiteral("cost center sync failed: "));
    const std::optional<HttpResponse> answer = co_await send;
    if (!answer)
        co_return;
    const std::optional<std::vector<Json>> rows = _extractList(answer->data, "data");
    if (!rows || rows->empty())
        co_return;

    std::shared_ptr<AppDatabase> database = db();
    auto mapRead = _serverIdMap(*database, entity);
    const IdCache map = co_await mapRead;
    const QDateTime now = clock()->now().toLocalTime();
    auto store = database->transaction("DataSyncService.syncCostCenters", &storeCostCenters, database, *rows, map, now);
    co_await store;

    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = _maxUpdatedAt(*rows);
    advance.rows = int(rows->size());
    auto touch = _advanceCursor(entity, advance);
    co_await touch;
    debugLog(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(rows->size()) + QStringLiteral(" cost centers"));
}

} // namespace velmora
