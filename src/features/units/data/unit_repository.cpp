#include "features/units/data/unit_repository.h"

#include "core/db/record_payload.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

namespace {

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, std::optional<QString> shortName, QDateTime now)
{
    const UnitsCompanion row = UnitsCompanion::insert(id, name, {.nameAr = nameAr, .shortName = shortName, .createdAt = now});
    auto insert = tx.into(tableOf<UnitsTable>()).insert(row);
    co_await insert;
    Json payload = Json::object();
    payload["local_id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = wire::nullableText(nameAr);
    payload["short_name"] = wire::nullableText(shortName);
    auto enqueue = queue->enqueue(tx, QStringLiteral("unit"), id, QString(SyncOperation::create), toJsonText(payload),
                                  QStringLiteral("/unit/store"), QStringLiteral("POST"));
    co_await enqueue;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, std::optional<QString> shortName)
{
    const auto &u = tableOf<UnitsTable>();
    UnitsCompanion change{.name = name, .synced = false};
    if (nameAr)
        change.nameAr = nameAr;
    if (shortName)
        change.shortName = shortName;
    auto written = writeById(tx, u, id, change);
    co_await written;
    Json payload = Json::object();
    payload["id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = wire::nullableText(nameAr);
    payload["short_name"] = wire::nullableText(shortName);
    auto enqueue = queue->enqueue(tx, QStringLiteral("unit"), id, QString(SyncOperation::update), toJsonText(payload),
                                  QStringLiteral("/unit/update"), QStringLiteral("PUT"));
    co_await enqueue;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    const auto &u = tableOf<UnitsTable>();
    auto hidden = writeById(tx, u, id, UnitsCompanion{.active = false, .synced = false});
    co_await hidden;
    const Json payload = {{"id", id.toStdString()}};
    auto enqueue = queue->enqueue(tx, QStringLiteral("unit"), id, QString(SyncOperation::remove), toJsonText(payload),
                                  QStringLiteral("/unit/delete"), QStringLiteral("GET"));
    co_await enqueue;
}

} // namespace

UnitRepository::UnitRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("UnitRepository"), std::move(database), std::move(queue))
    , _clock(std::move(clock))
{
}

QCoro::Task<std::optional<Unit>> UnitRepository::getById(QString id)
{
    auto db = _sources.db();
    auto &units = db->units();
    auto query = db->select(units);
    query.where(units.id.equals(id));
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

WatchSubscription UnitRepository::watchAll(std::optional<QString> search, std::function<void(std::vector<Unit>)> onRows,
                                           WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &u = db->units();
    auto query = db->select(u);
    SqlExpression where = u.active.equals(true);
    if (search && !search->isEmpty()) {
        const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
        where = where && (u.name.like(pattern) || u.nameAr.like(pattern));
    }
    query.where(where).orderBy({u.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<QString> UnitRepository::create(QString name, std::optional<QString> nameAr, std::optional<QString> shortName)
{
    return _sources.writeNew("UnitRepository.create", &createIn, std::move(name), std::move(nameAr),
                             std::move(shortName), _clock->now());
}

QCoro::Task<void> UnitRepository::update(QString id, QString name, std::optional<QString> nameAr,
                                         std::optional<QString> shortName)
{
    return _sources.write("UnitRepository.update", &updateIn, std::move(id), std::move(name), std::move(nameAr),
                          std::move(shortName));
}

QCoro::Task<void> UnitRepository::remove(QString id)
{
    return _sources.write("UnitRepository.remove", &removeIn, std::move(id));
}

std::shared_ptr<UnitRepository> makeUnitRepository(Ref &ref)
{
    return std::make_shared<UnitRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                            ref.read(clockProvider));
}

} // namespace velmora
