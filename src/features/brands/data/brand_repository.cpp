#include "features/brands/data/brand_repository.h"

#include "core/db/record_payload.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

namespace {

const QString kEntityType = QStringLiteral("brand");

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, QDateTime now)
{
    const BrandsCompanion row = BrandsCompanion::insert(id, name, {.nameAr = nameAr, .createdAt = now});
    auto insert = tx.into(tableOf<BrandsTable>()).insert(row);
    co_await insert;
    Json payload = Json::object();
    payload["local_id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = wire::nullableText(nameAr);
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
    auto written = writeById(tx, b, id, change);
    co_await written;
    Json payload = Json::object();
    payload["id"] = id.toStdString();
    payload["name"] = name.toStdString();
    payload["name_ar"] = wire::nullableText(nameAr);
    auto enqueue = queue->enqueue(tx, kEntityType, id, QString(SyncOperation::update), toJsonText(payload),
                                  QStringLiteral("/brand/update"), QStringLiteral("POST"));
    co_await enqueue;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto hidden = writeById(tx, tableOf<BrandsTable>(), id, BrandsCompanion{.active = false, .synced = false});
    co_await hidden;
    const Json payload = {{"id", id.toStdString()}};
    auto enqueue = queue->enqueue(tx, kEntityType, id, QString(SyncOperation::remove), toJsonText(payload),
                                  QStringLiteral("/brand/delete"), QStringLiteral("GET"));
    co_await enqueue;
}

} // namespace

BrandRepository::BrandRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("BrandRepository"), std::move(database), std::move(queue))
    , _clock(std::move(clock))
{
}

WatchSubscription BrandRepository::watchAll(std::optional<QString> search, std::function<void(std::vector<Brand>)> onRows,
                                            WatchErrorHandler onError) const
{
    auto db = _sources.db();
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
    return _sources.writeNew("BrandRepository.create", &createIn, std::move(name), std::move(nameAr), _clock->now());
}

QCoro::Task<void> BrandRepository::update(QString id, QString name, std::optional<QString> nameAr)
{
    return _sources.write("BrandRepository.update", &updateIn, std::move(id), std::move(name), std::move(nameAr));
}

QCoro::Task<void> BrandRepository::remove(QString id)
{
    return _sources.write("BrandRepository.remove", &removeIn, std::move(id));
}

std::shared_ptr<BrandRepository> makeBrandRepository(Ref &ref)
{
    return std::make_shared<BrandRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                             ref.read(clockProvider));
}

} // namespace velmora
