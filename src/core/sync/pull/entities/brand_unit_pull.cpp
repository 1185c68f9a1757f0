// The brands and the units of measure: one family, matched by server id alone (no orphan reclaim),
// and on a pull from scratch the rows the server no longer lists go. The conversions between units
// are read whole at every pull and resolved through the units just pulled; nothing removes them
// here.
//
// The lists are read page by page, and the purge runs only once the server's whole list has come:
// a shop with more brands than one page would otherwise lose the local copies of all the others
// at every pull from scratch.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <stdexcept>

namespace velmora {

namespace {

constexpr int kPageSize = 500;

// Inactive only for the number 0.
bool activeOf(const Json &row)
{
    const auto status = row.find("status");
    return status == row.end() || !status->is_number() || status->get<double>() != 0.0;
}

template <typename Table, typename Companion>
Companion mirrorRow(EntityPullService &service, IdCacheKind cache, const Json &row, const QDateTime &now, bool units)
{
    const QString serverId = EntityPullService::_serverIdOf(row);
    const auto known = service.idCache(cache).constFind(serverId);
    const QString localId = known != service.idCache(cache).constEnd() ? *known : service._newLocalId(cache, serverId);
    const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
    Companion out;
    out.id = localId;
    out.serverId = std::optional<QString>(serverId);
    out.name = EntityPullService::_englishName(row, names, units ? "unit_type" : nullptr);
    out.nameAr = EntityPullService::_arabicName(row, names);
    out.active = activeOf(row);
    out.version = EntityPullService::_version(row);
    out.synced = true;
    out.createdAt = now;
    return out;
}

template <typename Table, typename Companion>
QCoro::Task<void> writePage(Transaction tx, std::shared_ptr<EntityPullService> service, Table *table, IdCacheKind cache,
                            bool units, std::vector<Json> rows)
{
    const QDateTime now = service->clock()->now().toLocalTime();
    std::vector<Companion> page;
    page.reserve(rows.size());
    for (const Json &row : rows) {
        Companion mirrored = mirrorRow<Table, Companion>(*service, cache, row, now, units);
        if constexpr (requires { mirrored.shortName; }) {
            std::optional<QString> shortName = EntityPullService::_str(row, "short_name");
            if (!shortName)
                shortName = EntityPullService::_str(row, "unit_short_name");
            mirrored.shortName = shortName;
        }
        page.push_back(std::move(mirrored));
    }
    // Matched by server id (the cache maps it to the same row): an update keeps the row's id and
    // created_at. An upsert cannot match on the id it keeps.
    auto upsert = tx.into(*table).upsertAll(page, {.insertOnly = {table->createdAt}});
    co_await upsert;
}

template <typename Table, typename Companion>
QCoro::Task<void> pullFamily(std::shared_ptr<EntityPullService> service, QString entity, QString path, IdCacheKind cache, bool units,
                             PullRun call)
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
    }, call);
    const PageLoopResult result = co_await loop;

    if (!cursor && result.complete) {
        auto purge = db->transaction(QStringLiteral("DataSyncService.purge ") + entity,
                                     [](Transaction tx, std::shared_ptr<EntityPullService> s, QString name, QSet<QString> seen) {
                                         return s->_purgeUnlisted(tx, name, seen);
                                     },
                                     service, entity, result.seenIds);
        co_await purge;
    }
    // A list cut short by a broken page says nothing of the rows after it: the cursor stays.
    if (result.malformed || result.notAnObject)
        co_return;
    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = result.maxUpdatedAt;
    advance.rows = result.rowsReceived;
    auto touch = service->_advanceCursor(entity, advance);
    co_await touch;
}

} // namespace

QCoro::Task<void> EntityPullService::syncUnitsIn(PullRun call)
{
    auto run = pullFamily<UnitsTable, UnitsCompanion>(shared_from_this(), QStringLiteral("units"), QStringLiteral("/unit/list"),
                                                      IdCacheKind::Unit, true, call);
    co_await run;
}

namespace {

void logConversions(const QString &message)
{
    debugLog(QStringLiteral("DataSync"), message);
}

// The conversion list as JSON: a body sent as text is decoded here, unless it is an HTML page (a
// proxy's or a login page answered in the endpoint's place). None: skip the run.
std::optional<Json> conversionsBody(const Json &data)
{
    if (!data.is_string())
        return data;
    const QString text = jsonString(data);
    if (text.trimmed().startsWith(QLatin1Char('<'))) {
        logConversions(QStringLiteral("unit_conversions endpoint returned HTML, skipping"));
        return std::nullopt;
    }
    std::optional<Json> parsed = parseJson(text);
    if (!parsed)
        logConversions(QStringLiteral("unit_conversions response not valid JSON, skipping"));
    return parsed;
}

QCoro::Task<void> storeConversion(std::shared_ptr<AppDatabase> db, UnitConversionsCompanion row)
{
    UnitConversionsTable &conversions = db->unitConversions();
    auto read = db->customSelect(QStringLiteral("SELECT id FROM unit_conversions WHERE server_id = ? LIMIT 1"),
                                 {row.serverId.value().value_or(QString())})
                    .getSingleOrNull();
    const std::optional<QueryRow> existing = co_await read;
    if (!existing) {
        auto insert = db->into(conversions).insert(row);
        co_await insert;
        co_return;
    }
    auto update = db->update(conversions);
    update.where(conversions.id.equals(existing->read<qint64>(u"id")));
    row.serverId = {};
    auto write = update.write(row);
    co_await write;
}

} // namespace

QCoro::Task<void> EntityPullService::syncUnitConversionsIn(PullRun call)
{
    auto self = shared_from_this();
    HttpResponse answer;
    try {
        auto send = _get(QStringLiteral("/unit/conversions"), {}, call);
        answer = co_await send;
    } catch (const HttpException &) {
        logConversions(QStringLiteral("unit conversions sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    const std::optional<Json> body = conversionsBody(answer.data);
    if (!body || !body->is_object())
        co_return;
    Json list = Json::array();
    for (const char *key : {"conversions", "data"}) {
        const auto found = body->find(key);
        if (found == body->end() || found->is_null())
            continue;
        if (!found->is_array())
            throw std::runtime_error(std::string("unit conversions: \"") + key + "\" is not a list");
        list = *found;
        break;
    }
    std::shared_ptr<AppDatabase> database = db();
    const IdCache &units = idCache(IdCacheKind::Unit);
    const auto unitOf = [&units](const Json &element, const char *key) -> std::optional<QString> {
        const auto it = element.find(key);
        const QString serverId = it == element.end() ? QStringLiteral("null") : _textForm(*it).value_or(QStringLiteral("null"));
        const auto local = units.constFind(serverId);
        return local == units.constEnd() ? std::nullopt : std::optional<QString>(*local);
    };
    for (const Json &element : list) {
        if (!element.is_object())
            continue;
        const std::optional<QString> from = unitOf(element, "from_unit_id");
        const std::optional<QString> to = unitOf(element, "to_unit_id");
        if (!from || !to)
            continue;
        double factor = 1.0;
        if (const auto f = element.find("conversion_factor"); f != element.end() && !f->is_null()) {
            if (!f->is_number())
                throw std::runtime_error("unit conversions: conversion_factor is not a number");
            factor = f->get<double>();
        }
        UnitConversionsCompanion row;
        row.serverId = std::optional<QString>(_serverIdOf(element));
        row.fromUnitId = *from;
        row.toUnitId = *to;
        row.conversionFactor = factor;
        row.synced = true;
        auto store = storeConversion(database, row);
        co_await store;
    }
    logConversions(QStringLiteral("synced ") + QString::number(list.size()) + QStringLiteral(" unit conversions"));
}

} // namespace velmora
