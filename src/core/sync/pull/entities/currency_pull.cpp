// The currencies, one answer per run. A server currency is matched by its server id alone: a
// currency made here is never adopted, whatever its code. A pull from scratch whose answer holds the
// whole list removes the currencies the server no longer lists; then the currency list held in
// memory is reloaded.
//
// A currency is the base currency only where the server marks it so: a rate of 1.0 says nothing
// (a currency pegged one to one, or a rate not filled in yet, would otherwise become a second base
// and every conversion through it would go wrong).
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/sync/pull/frames/entity_pull_support.h"

namespace velmora {

namespace {

constexpr int kLimit = 100;

bool isNumber(const Json &row, const char *key, double value)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_number() && it->get<double>() == value;
}

bool isBoolean(const Json &row, const char *key, bool value)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>() == value;
}

// The columns an insert and an update both write.
CurrenciesCompanion mappedColumns(const Json &row)
{
    const QString code = jsonTextAt(row, "currency_code").value_or(jsonTextAt(row, "code").value_or(QString()));
    CurrenciesCompanion c;
    c.currencyCode = code;
    c.currencySymbol = jsonTextAt(row, "currency_symbol").value_or(jsonTextAt(row, "symbol").value_or(code));
    const auto name = row.find("name");
    if (name != row.end() && name->is_object()) {
        c.name = jsonTextAt(*name, "en").value_or(code);
        c.nameAr = jsonTextAt(*name, "ar");
    } else {
        c.name = jsonTextAt(row, "name").value_or(code);
        c.nameAr = jsonTextAt(row, "name_ar");
    }
    c.exchangeRate = EntityPullService::_double(row, "exchange_rate").value_or(1.0);
    c.isBase = isNumber(row, "is_base", 1.0) || isBoolean(row, "is_base", true) || isNumber(row, "is_default", 1.0);
    c.decimalPlaces = EntityPullService::_intAt(row, "decimal_places").value_or(2);
    c.country = EntityPullService::_str(row, "country").value_or(QString());
    c.active = !(isNumber(row, "status", 0.0) || isNumber(row, "is_active", 0.0) || isBoolean(row, "is_active", false));
    c.synced = true;
    return c;
}

QCoro::Task<void> storeCurrencies(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                  std::vector<Json> rows, IdCache map, QDateTime now)
{
    CurrenciesTable &currencies = db->currencies();
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        CurrenciesCompanion c = mappedColumns(row);
        const std::optional<QString> known = map.contains(serverId) ? std::optional<QString>(map.value(serverId)) : std::nullopt;
        if (!known) {
            c.serverId = std::optional<QString>(serverId);
            c.createdAt = now;
        }
        auto write = updateOrInsert(tx, &currencies, c, known);
        const QString id = co_await write;
        if (!known) {
            s->idCache(IdCacheKind::Currency).insert(serverId, id);
            // A server id listed twice in one answer updates the row its first listing made,
            // instead of failing the whole answer on the unique server id.
            map.insert(serverId, id);
        }
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncCurrencies()
{
    auto self = shared_from_this();
    const QString entity = QStringLiteral("currencies");
    auto read = cursors()->get(entity);
    const std::optional<QString> cursor = co_await read;
    HttpQuery query{{QStringLiteral("limit"), QString::number(kLimit)}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    auto send = _get(QStringLiteral("/currency/list"), query);
    const HttpResponse answer = co_await send;
    if (!_answerIsObject(answer, QStringLiteral("/currency/list")))
        co_return;
    bool malformed = false;
    std::optional<std::vector<Json>> rows = _extractList(answer.data, "currencies", &malformed);
    if (malformed) {
        debugLog(QStringLiteral("DataSync"), QStringLiteral("/currency/list: the list holds entries that are not records; nothing stored"));
        co_return;
    }
    if (!rows || rows->empty())
        co_return;
    const qsizetype listed = qsizetype(rows->size());
    // Stored under "null", every row without an id would land on one and the same currency.
    const qsizetype withoutId = std::erase_if(*rows, [](const Json &row) { return _serverIdOf(row) == QLatin1String("null"); });
    if (withoutId > 0)
        debugLog(QStringLiteral("DataSync"), QStringLiteral("/currency/list: ") + QString::number(withoutId)
                                                 + QStringLiteral(" row(s) without an \"id\" skipped"));
    // One request brings at most a page: the list is whole only when it says so or ends short of one.
    std::optional<qint64> total;
    for (const char *key : {"total", "total_size"}) {
        if (!total && answer.data.contains(key))
            total = _int(answer.data[key]);
    }
    const bool wholeList = total ? *total <= qint64(rows->size()) : listed < kLimit;

    std::shared_ptr<AppDatabase> database = db();
    auto mapRead = _serverIdMap(*database, entity);
    const IdCache map = co_await mapRead;
    idCache(IdCacheKind::Currency).insert(map);
    QSet<QString> seen;
    for (const Json &row : *rows)
        seen.insert(_serverIdOf(row));
    const QDateTime now = clock()->now().toLocalTime();
    auto store = database->transaction("DataSyncService.syncCurrencies", &storeCurrencies, self, database, *rows, map, now);
    co_await store;

    if (!cursor && wholeList) {
        // Each delete a statement of its own: one that fails ends the pull, the ones before it stay.
        auto purge = _purgeUnlisted(*database, entity, seen);
        co_await purge;
    }
    if (onCurrenciesSynced) {
        CurrenciesTable &currencies = database->currencies();
        auto pulledRead = database->select(currencies);
        pulledRead.where(currencies.serverId.isNotNull());
        auto pulledRows = pulledRead.get();
        std::vector<Currency> pulled = co_await pulledRows;
        std::erase_if(pulled, [&seen](const Currency &c) { return !c.serverId || !seen.contains(*c.serverId); });
        onCurrenciesSynced(std::move(pulled));
    }
    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = _maxUpdatedAt(*rows);
    advance.rows = int(rows->size());
    auto touch = _advanceCursor(entity, advance);
    co_await touch;
    debugLog(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(rows->size()) + QStringLiteral(" currencies (delta=")
                                             + (cursor ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
}

} // namespace velmora
