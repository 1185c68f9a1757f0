// The partners of the business with their shares: one request of up to 200, matched by server id
// alone. A tenant without the partner module answers 403 or 404: nothing to pull. On a pull from
// scratch the partners the server no longer lists go, but only when the answer was not cut at a
// full page (the others would be lost at every pull from scratch otherwise).
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/uuid.h"

namespace velmora {

namespace {

constexpr int kPartnerPageSize = 200;

QCoro::Task<void> storePartners(Transaction tx, std::shared_ptr<AppDatabase> db, std::vector<Json> rows,
                                QHash<QString, QString> map, QDateTime now)
{
    PartnersTable &partners = db->partners();
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        PartnersCompanion c;
        c.name = EntityPullService::_str(row, "name").value_or(QString());
        c.email = EntityPullService::_str(row, "email");
        c.phone = EntityPullService::_str(row, "phone");
        c.ownershipPercentage = EntityPullService::_double(row, "ownership_percentage").value_or(0.0);
        const auto joined = row.find("join_date");
        c.joinDate = joined == row.end() ? std::nullopt : EntityPullService::_parseDate(*joined);
        c.status = EntityPullService::_str(row, "status").value_or(QStringLiteral("active"));
        c.synced = true;
        c.updatedAt = now;
        // Entered in the map too: a server listing one partner twice updates the row it inserted
        // instead of failing the whole answer on the unique server id.
        const auto known = map.constFind(serverId);
        auto write = EntityPullService::_writeMirror(tx, &partners, known == map.constEnd() ? std::nullopt : std::optional<QString>(*known),
                                                   newUuidV4(), serverId, c, now);
        const QString localId = co_await write;
        map.insert(serverId, localId);
    }
}

QCoro::Task<void> purgePartners(Transaction tx, std::shared_ptr<EntityPullService> s, QSet<QString> seen)
{
    auto purge = s->_purgeUnlisted(tx, QStringLiteral("partners"), seen);
    co_await purge;
}

} // namespace

QCoro::Task<void> EntityPullService::syncPartners()
{
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("partners"));
    const std::optional<QString> cursor = co_await read;
    HttpQuery query{{QStringLiteral("limit"), QString::number(kPartnerPageSize)}, {QStringLiteral("offset"), QStringLiteral("1")}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    HttpResponse answer;
    try {
        auto send = _get(QStringLiteral("/partner/list"), query);
        answer = co_await send;
    } catch (const HttpException &e) {
        if (e.statusCode() == 404 || e.statusCode() == 403)
            co_return;
        throw;
    }
    if (!_answerIsObject(answer, QStringLiteral("/partner/list")))
        co_return;
    std::optional<std::vector<Json>> rows = _extractList(answer.data, "partners");
    if (!rows)
        rows = _extractList(answer.data, "data");
    if (!rows || rows->empty())
        co_return;

    std::shared_ptr<AppDatabase> database = db();
    auto mapRead = _serverIdMap(*database, QStringLiteral("partners"));
    const IdCache map = co_await mapRead;
    const QDateTime now = clock()->now().toLocalTime();
    auto store = database->transaction("DataSyncService.syncPartners", &storePartners, database, *rows, map, now);
    co_await store;

    if (!cursor && int(rows->size()) < kPartnerPageSize) {
        QSet<QString> seen;
        for (const Json &row : *rows)
            seen.insert(_serverIdOf(row));
        auto purge = database->transaction("DataSyncService.syncPartners purge", &purgePartners, self, seen);
        co_await purge;
    }
    // Rows without a time still move the cursor on (to the device's time): the next pull is
    // incremental either way.
    auto touch = cursors()->touch(QStringLiteral("partners"), _maxUpdatedAt(*rows));
    co_await touch;
}

} // namespace velmora
