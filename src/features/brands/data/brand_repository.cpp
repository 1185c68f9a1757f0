#include "features/brands/data/brand_repository.h"

#include "core/db/database_error.h"
#include "core/platform/scope_reader.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

BrandRepository::BrandRepository(DatabaseReader database, QueueReader queue)
    : _database(std::move(database))
    , _queueReader(std::move(queue))
{
}

std::shared_ptr<AppDatabase> BrandRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("BrandRepository: the database is closed"));
    return db;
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

std::shared_ptr<BrandRepository> makeBrandRepository(Ref &ref)
{
    return std::make_shared<BrandRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider));
}

} // namespace velmora
