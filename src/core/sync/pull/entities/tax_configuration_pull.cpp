// The tax definitions. A tax made here and not yet linked is adopted by the server's tax of the
// same name and rate; nothing is ever removed here (nor by the server's deletions). A failed
// request is only logged, so a refused or rate-limited tax list never stops the full pull.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"

#include <stdexcept>

namespace velmora {

namespace {

// "name" as the tax list sends it; an absent name is the server id.
QString taxName(const Json &row, const QString &serverId)
{
    const auto it = row.find("name");
    if (it == row.end() || it->is_null())
        return serverId;
    if (it->is_string())
        return jsonString(*it);
    if (it->is_object()) {
        for (const char *language : {"en", "ar"}) {
            const auto name = it->find(language);
            if (name == it->end())
                continue;
            if (!name->is_string())
                throw std::runtime_error(std::string("tax name: \"") + language + "\" is not a text");
            return jsonString(*name);
        }
        return QString();
    }
    return EntityPullService::_textForm(*it).value_or(QString());
}

// The local account of the server's account id, else the empty text.
QString accountOf(const IdCache &accounts, const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return QString();
    const std::optional<QString> text = EntityPullService::_textForm(*it);
    return text ? accounts.value(*text) : QString();
}

QCoro::Task<void> storeTaxes(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                             std::vector<Json> rows, QHash<QString, QString> map, QDateTime now)
{
    TaxConfigurationsTable &taxes = db->taxConfigurations();
    const IdCache &accounts = s->idCache(IdCacheKind::Account);
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const QString name = taxName(row, serverId);
        const double rate = EntityPullService::_double(row, "rate").value_or(0.0);
        std::optional<QString> localId;
        if (const auto known = map.constFind(serverId); known != map.constEnd())
            localId = *known;
        if (!localId && !name.isEmpty()) {
            auto orphanRead = tx.customSelect(
                                    QStringLiteral("SELECT id FROM tax_configurations WHERE server_id IS NULL AND name = ? AND rate = ? LIMIT 1"),
                                    {name, rate})
                                  .getSingleOrNull();
            const std::optional<QueryRow> orphan = co_await orphanRead;
            if (orphan) {
                localId = orphan->read<QString>(u"id");
                map.insert(serverId, *localId);
                debugLog(QStringLiteral("syncTaxConfigurations"),
                         QStringLiteral("reclaimed orphan name=") + name + QStringLiteral(" → server_id=") + serverId);
            }
        }
        TaxConfigurationsCompanion c;
        c.serverId = std::optional<QString>(serverId);
        c.name = name;
        c.type = EntityPullService::_str(row, "type").value_or(QStringLiteral("vat"));
        c.rate = rate;
        c.scope = EntityPullService::_str(row, "scope").value_or(QStringLiteral("all"));
        c.isDefault = EntityPullService::_flag(row, "is_default");
        c.isActive = EntityPullService::_flag(row, "is_active");
        c.isInclusive = EntityPullService::_flag(row, "is_inclusive");
        c.outputAccountId = std::optional<QString>(accountOf(accounts, row, "output_account_id"));
        c.inputAccountId = std::optional<QString>(accountOf(accounts, row, "input_account_id"));
        c.synced = true;
        if (localId) {
            auto update = tx.update(taxes);
            update.where(taxes.id.equals(*localId));
            auto write = update.write(c);
            co_await write;
            continue;
        }
        const QString id = newUuidV4();
        map.insert(serverId, id);
        c.id = id;
        c.createdAt = now;
        auto insert = tx.into(taxes).insert(c);
        co_await insert;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncTaxConfigurations()
{
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("tax_configurations"));
    const std::optional<QString> cursor = co_await read;
    HttpQuery query;
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    HttpResponse answer;
    try {
        auto send = _get(QStringLiteral("/tax-configurations"), query);
        answer = co_await send;
    } catch (const HttpException &) {
        debugLog(QStringLiteral("DataSync"), QStringLiteral("tax config sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (!_answerIsObject(answer, QStringLiteral("/tax-configurations")))
        co_return;
    const std::optional<std::vector<Json>> rows = _extractList(answer.data, "data");
    if (!rows || rows->empty())
        co_return;

    std::shared_ptr<AppDatabase> database = db();
    auto mapRead = database->customSelect(QStringLiteral("SELECT id, server_id FROM tax_configurations WHERE server_id IS NOT NULL")).get();
    const std::vector<QueryRow> linked = co_await mapRead;
    QHash<QString, QString> map;
    for (const QueryRow &row : linked)
        map.insert(row.at(1).isText() ? row.at(1).text() : row.at(1).toSqlLiteral(), row.read<QString>(u"id"));
    const QDateTime now = clock()->now().toLocalTime();
    auto store = database->transaction("DataSyncService.syncTaxConfigurations", &storeTaxes, self, database, *rows, map, now);
    co_await store;

    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = _maxUpdatedAt(*rows);
    advance.rows = int(rows->size());
    auto touch = _advanceCursor(QStringLiteral("tax_configurations"), advance);
    co_await touch;
    debugLog(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(rows->size()) + QStringLiteral(" tax configurations"));
}

} // namespace velmora
