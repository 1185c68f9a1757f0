#include "features/brands/data/brand_repository.h"

#include "core/db/database_error.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

namespace {

const QString kEntityType = QStringLiteral("brand");

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, QDateTime now)
{
    const BrandsCompanion row = BrandsCompanion::insert(id, name, {.nameAr = nameAr, .createdAt = now});
    auto insert = tx.into(tableOf<BrandsTable>()).insert(row);
    co_await insert;
    Json payload = Json::object();
    payload["local_id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = textOrNull(nameAr);
    auto enqueue = queue->enqueue(tx, kEntityType, id, QString(SyncOperation::create), toJsonText(payload),
                                  QStringLiteral("/brand/store"), QStringLiteral("POST"));
    co_await enqueue;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr)
{
    const auto &b = tableOf<BrandsTable>();
    BrandsCompanion change{.name = name, .synced = false};
    if (nameAr)
        change.nameAr = nameAr;
    auto write = tx.update(b);
    write.where(b.id.equals(id));
    auto written = write.write(change);
    co_await written;
    Json payload = Json::object();
    payload["id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = textOrNull(nameAr);
    auto enqueue = queue->enqueue(tx, kEntityType, id, QString(SyncOperation::update), toJsonText(payload),
                                  QStringLiteral("/brand/update"), QStringLiteral("POST"));
    co_await enqueue;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    const auto &b = tableOf<BrandsTable>();
    auto write = tx.update(b);
    write.where(b.id.equals(id));
    auto hidden = write.write(BrandsCompanion{.active = false, .synced = false});
    co_await hidden;
    const Json payload = {{"id", id.toStdString()}};
    auto enqueue = queue->enqueue(tx, kEntityType, id, QString(SyncOperation::remove), toJsonText(payload),
                                  QStringLiteral("/brand/delete"), QStringLiteral("GET"));
    co_await enqueue;
}

} // namespace

BrandRepository::BrandRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _queueReader(std::move(queue))
    , _clock(std::move(clock))
{
}

std::shared_ptr<AppDatabase> BrandRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("BrandRepository: the database is closed"));
    return db;
}

std::shared_ptr<SyncQueueDao> BrandRepository::_queue() const
{
    auto queue = _queueReader ? _queueReader() : nullptr;
    if (!queue)
        throw DatabaseException(QStringLiteral("BrandRepository: the outbound queue is gone"));
    return queue;
}

WatchSubscription BrandRepository::watchAll(std::optional<QString> search, std::function<void(std::vector<Brand>)> onRows,
                                            WatchErrorHandler onError) const
{
    auto db = _db();
    const auto &b = db->brands();
    auto query = db->select(b);
    SqlExpression where = b.active.equals(true);
    if (search && !search->isEmpty()) {
        const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
        where = where && (b.name.like(pattern) || b.nameAr.like(pattern));
    }
    query.where(where).orderBy({b.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<QString> BrandRepository::create(QString name, std::optional<QString> nameAr)
{
    auto db = _db();
    auto queue = _queue();
    const QString id = newUuidV4();
    auto write = db->transaction("BrandRepository.create", &createIn, queue, id, std::move(name), std::move(nameAr),
                                 _clock->now());
    co_await write;
    co_return id;
}

QCoro::Task<void> BrandRepository::update(QString id, QString name, std::optional<QString> nameAr)
{
    auto db = _db();
    auto queue = _queue();
    auto write = db->transaction("BrandRepository.update", &updateIn, queue, std::move(id), std::move(name),
                                 std::move(nameAr));
    co_await write;
}

QCoro::Task<void> BrandRepository::remove(QString id)
{
    auto db = _db();
    auto queue = _queue();
    auto write = db->transaction("BrandRepository.remove", &removeIn, queue, std::move(id));
    co_await write;
}

std::shared_ptr<BrandRepository> makeBrandRepository(Ref &ref)
{
    return std::make_shared<BrandRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                             ref.read(clockProvider));
}

} // namespace velmora
