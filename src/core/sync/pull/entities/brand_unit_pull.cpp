// The conversions between units (the brands and the units themselves are pulled from their
// descriptions, core/sync/entities): read whole at every pull and resolved through the units just
// pulled; nothing removes them here.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/db/sync_queue_status.h"
#include "core/sync/pull/frames/entity_pull_support.h"
#include "core/sync/pull/frames/unsent_local_work.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"

#include <stdexcept>

namespace velmora {

namespace {

const DebugChannel logConversions{QStringLiteral("DataSync")};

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
    // A conversion is queued under its row id, or under its unit pair while it has none yet; one
    // whose change or delete is not sent keeps what the device made of it (the list is read whole,
    // so a later pull writes it).
    auto pending = db->customSelect(QStringLiteral("SELECT 1 FROM sync_queue q JOIN unit_conversions c ON c.id = ? "
                                                   "WHERE q.entity_type = 'unit_conversion' AND q.status IN ")
                                        + activeSyncStatusesSql()
                                        + QStringLiteral(" AND (q.entity_id = CAST(c.id AS TEXT) OR q.entity_id = c.from_unit_id || '-' || "
                                                         "c.to_unit_id) LIMIT 1"),
                                    {existing->read<qint64>(u"id")})
                       .getSingleOrNull();
    if (co_await pending) {
        UnsentLocalWork::noteHeldBack(QStringLiteral("syncUnitConversions"), row.serverId.value().value_or(QString()),
                                      QString::number(existing->read<qint64>(u"id")));
        co_return;
    }
    row.serverId = {};
    auto update = updateRowById(*db, &conversions, existing->read<qint64>(u"id"), std::move(row));
    co_await update;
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
