// The brands and the units of measure: one family, matched by server id alone (no orphan reclaim),
// and on a pull from scratch the rows the server no longer lists go.
//
// The lists are read page by page, and the purge runs only once the server's whole list has come:
// a shop with more brands than one page would otherwise lose the local copies of all the others
// at every pull from scratch.
#include "core/sync/data_sync_service.h"

#include "core/platform/debug_log.h"

namespace velmora {

namespace {

constexpr int kPageSize = 500;

// The English name, else "name", else the fallback key (units: "unit_type"), else empty.
QString englishName(const Json &row, const LocalizedNames &names, const char *fallbackKey)
{
    if (names.en)
        return *names.en;
    if (std::optional<QString> name = DataSyncService::_str(row, "name"))
        return *name;
    if (fallbackKey) {
        if (std::optional<QString> other = DataSyncService::_str(row, fallbackKey))
            return *other;
    }
    return QString();
}

std::optional<QString> arabicName(const Json &row, const LocalizedNames &names)
{
    return names.ar ? names.ar : DataSyncService::_str(row, "name_ar");
}

// Inactive only for the number 0.
bool activeOf(const Json &row)
{
    const auto status = row.find("status");
    return status == row.end() || !status->is_number() || status->get<double>() != 0.0;
}

template <typename Table, typename Companion>
Companion mirrorRow(DataSyncService &service, IdCacheKind cache, const Json &row, const QDateTime &now, bool units)
{
    const QString serverId = DataSyncService::_serverIdOf(row);
    const auto known = service.idCache(cache).constFind(serverId);
    const QString localId = known != service.idCache(cache).constEnd() ? *known : service._newLocalId(cache, serverId);
    const LocalizedNames names = DataSyncService::_localizedNames(row, "name");
    Companion out;
    out.id = localId;
    out.serverId = std::optional<QString>(serverId);
    out.name = englishName(row, names, units ? "unit_type" : nullptr);
    out.nameAr = arabicName(row, names);
    out.active = activeOf(row);
    out.version = DataSyncService::_version(row);
    out.synced = true;
    out.createdAt = now;
    return out;
}

template <typename Table, typename Companion>
QCoro::Task<void> writePage(Transaction tx, std::shared_ptr<DataSyncService> service, Table *table, IdCacheKind cache,
                            bool units, std::vector<Json> rows)
{
    const QDateTime now = service->clock()->now().toLocalTime();
    std::vector<Companion> page;
    page.reserve(rows.size());
    for (const Json &row : rows) {
        Companion mirrored = mirrorRow<Table, Companion>(*service, cache, row, now, units);
        if constexpr (requires { mirrored.shortName; }) {
            std::optional<QString> shortName = DataSyncService::_str(row, "short_name");
            if (!shortName)
                shortName = DataSyncService::_str(row, "unit_short_name");
            mirrored.shortName = shortName;
        }
        page.push_back(std::move(mirrored));
    }
    // An update keeps the row's id, created_at and server_id.
    auto upsert = tx.into(*table).upsertAll(page, {.matchOn = table->id, .insertOnly = {table->createdAt, table->serverId}});
    co_await upsert;
}

template <typename Table, typename Companion>
QCoro::Task<void> pullFamily(std::shared_ptr<DataSyncService> service, QString entity, QString path, IdCacheKind cache, bool units)
{
    auto read = service->cursors()->get(entity);
    const std::optional<QString> cursor = co_await read;
    std::shared_ptr<AppDatabase> db = service->db();
    Table *table = &db->template table<Table>();
    auto load = service->_loadIdCache(*db, cache);
    co_await load;

    PageRequest request;
    request.path = path;
    request.listKey = entity;
    request.pageSize = kPageSize;
    request.repeatTest = true;
    request.updatedSince = cursor;
    auto loop = service->_pageLoop(request, [service, db, table, cache, units, entity](std::vector<Json> rows) {
        return db->transaction(QStringLiteral("DataSyncService.sync ") + entity, &writePage<Table, Companion>, service, table,
                               cache, units, std::move(rows));
    });
    const PageLoopResult result = co_await loop;

    if (!cursor && result.complete) {
        auto purge = db->transaction(QStringLiteral("DataSyncService.purge ") + entity,
                                     [](Transaction tx, std::shared_ptr<DataSyncService> s, QString name, QSet<QString> seen) {
                                         return s->_purgeUnlisted(tx, name, seen);
                                     },
                                     service, entity, result.seenIds);
        co_await purge;
    }
    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = result.maxUpdatedAt;
    advance.rows = result.rowsReceived;
    auto touch = service->_advanceCursor(entity, advance);
    co_await touch;
}

} // namespace

QCoro::Task<void> DataSyncService::syncBrands()
{
    auto run = pullFamily<BrandsTable, BrandsCompanion>(shared_from_this(), QStringLiteral("brands"),
                                                        QStringLiteral("/brand/list"), IdCacheKind::Brand, false);
    co_await run;
}

QCoro::Task<void> DataSyncService::syncUnits()
{
    auto run = pullFamily<UnitsTable, UnitsCompanion>(shared_from_this(), QStringLiteral("units"), QStringLiteral("/unit/list"),
                                                      IdCacheKind::Unit, true);
    co_await run;
}

} // namespace velmora
