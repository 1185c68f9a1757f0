#include "features/units/data/unit_repository.h"

#include "core/db/database_error.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

namespace {

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, std::optional<QString> shortName, QDateTime now)
{
    const UnitsCompanion row = UnitsCompanion::insert(id, name, {.nameAr = nameAr, .shortName = shortName, .createdAt = now});
    auto insert = tx.into(tableOf<UnitsTable>()).insert(row);
    co_await insert;
    Json payload = Json::object();
    payload["local_id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = textOrNull(nameAr);
    payload["short_name"] = textOrNull(shortName);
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
    auto write = tx.update(u);
    write.where(u.id.equals(id));
    auto written = write.write(change);
    co_await written;
    Json payload = Json::object();
    payload["id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = textOrNull(nameAr);
    payload["short_name"] = textOrNull(shortName);
    auto enqueue = queue->enqueue(tx, QStringLiteral("unit"), id, QString(SyncOperation::update), toJsonText(payload),
                                  QStringLiteral("/unit/update"), QStringLiteral("PUT"));
    co_await enqueue;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    const auto &u = tableOf<UnitsTable>();
    auto write = tx.update(u);
    write.where(u.id.equals(id));
    auto hidden = write.write(UnitsCompanion{.active = false, .synced = false});
    co_await hidden;
    const Json payload = {{"id", id.toStdString()}};
    auto enqueue = queue->enqueue(tx, QStringLiteral("unit"), id, QString(SyncOperation::remove), toJsonText(payload),
                                  QStringLiteral("/unit/delete"), QStringLiteral("GET"));
    co_await enqueue;
}

} // namespace

UnitRepository::UnitRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _queueReader(std::move(queue))
    , _clock(std::move(clock))
{
}

std::shared_ptr<AppDatabase> UnitRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("UnitRepository: the database is closed"));
    return db;
}

std::shared_ptr<SyncQueueDao> UnitRepository::_queue() const
{
    auto queue = _queueReader ? _queueReader() : nullptr;
    if (!queue)
        throw DatabaseException(QStringLiteral("UnitRepository: the outbound queue is gone"));
    return queue;
}

QCoro::Task<std::optional<Unit>> UnitRepository::getById(QString id)
{
    auto db = _db();
    auto &units = db->units();
    auto query = db->select(units);
    query.where(units.id.equals(id));
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

WatchSubscription UnitRepository::watchAll(std::optional<QString> search, std::function<void(std::vector<Unit>)> onRows,
                                           WatchErrorHandler onError) const
{
    auto db = _db();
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
    auto db = _db();
    auto queue = _queue();
    const QString id = newUuidV4();
    auto write = db->transaction("UnitRepository.create", &createIn, queue, id, std::move(name), std::move(nameAr),
                                 std::move(shortName), _clock->now());
    co_await write;
    co_return id;
}

QCoro::Task<void> UnitRepository::update(QString id, QString name, std::optional<QString> nameAr,
                                         std::optional<QString> shortName)
{
    auto db = _db();
    auto queue = _queue();
    auto write = db->transaction("UnitRepository.update", &updateIn, queue, std::move(id), std::move(name),
                                 std::move(nameAr), std::move(shortName));
    co_await write;
}

QCoro::Task<void> UnitRepository::remove(QString id)
{
    auto db = _db();
    auto queue = _queue();
    auto write = db->transaction("UnitRepository.remove", &removeIn, queue, std::move(id));
    co_await write;
}

std::shared_ptr<UnitRepository> makeUnitRepository(Ref &ref)
{
    return std::make_shared<UnitRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                            ref.read(clockProvider));
}

} // namespace velmora
