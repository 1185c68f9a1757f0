/*
 * Serves brands as a live query and stores changes to them together with their queue entries. The
 * public writes only pass a function and its arguments to _sources, which supplies the transaction
 * and the queue; the functions above do the work inside that transaction. All three writes share
 * kBrand, so they queue under one entity name.
 */
#include "features/brands/data/brand_repository.h"

#include "core/db/named_rows_search.h"
#include "core/db/queued_entity.h"
#include "core/sync/fields/described_payload.h"
#include "core/db/record_payload.h"
#include "core/platform/json.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

// The endpoints stand in the order create, update, delete; only the delete is marked kQueuedGet.
const QueuedEntity kBrand{QStringLiteral("brand"),
                         {QStringLiteral("/brand/store")},
                         {QStringLiteral("/brand/update")},
                         {QStringLiteral("/brand/delete"), kQueuedGet}};

// The parameters are taken by value because a coroutine can outlive the call that started it;
// references to the caller's strings could dangle after a suspension.
QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, QDateTime now)
{
    const BrandsCompanion row = BrandsCompanion::insert(id, name, {.nameAr = nameAr, .createdAt = now});
    auto stored = insertDescribed<BrandsTable>(tx, std::move(queue), kBrand, id, row, {{"local_id", id.toStdString()}});
    co_await stored;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr)
{
    BrandsCompanion change{.name = name, .synced = false};
    // Left unset, the column is not part of the change. A string that is present but empty is
    // still set, so nullopt and an empty name are not the same here.
    if (nameAr)
        change.nameAr = nameAr;
    // The names as the device now holds them: an Arabic name left out keeps the stored one, and
    // goes so.
    auto written = updateDescribed<BrandsTable>(tx, std::move(queue), kBrand, id, change, {{"id", id.toStdString()}});
    co_await written;
}

} // namespace

BrandRepository::BrandRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("BrandRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

WatchSubscription BrandRepository::watchAll(std::optional<QString> search, std::function<void(std::vector<Brand>)> onRows,
                                            WatchErrorHandler onError) const
{
    auto db = _sources.db();
    // `b` refers into the database object, so `db` is kept in a local while the query is built.
    const auto &b = db->brands();
    auto query = db->select(b);
    query.where(activeNamedLike(b, search)).orderBy({b.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<QString> BrandRepository::create(QString name, std::optional<QString> nameAr)
{
    // writeNew supplies the transaction, the queue and the new id; the arguments here are the rest
    // of createIn's parameters, in order. The creation time is taken at this call, not when the
    // row is written.
    return _sources.writeNew("BrandRepository.create", &createIn, std::move(name), std::move(nameAr), _clock->now());
}

QCoro::Task<void> BrandRepository::update(QString id, QString name, std::optional<QString> nameAr)
{
    return _sources.write("BrandRepository.update", &updateIn, std::move(id), std::move(name), std::move(nameAr));
}

QCoro::Task<void> BrandRepository::remove(QString id)
{
    // The row is hidden and not deleted, through the shared helper, which needs the entity to
    // queue the delete.
    return _sources.write("BrandRepository.remove", &hideQueued<BrandsTable, BrandsCompanion>, kBrand, std::move(id));
}

std::shared_ptr<BrandRepository> makeBrandRepository(Ref &ref)
{
    // Database and queue are handed over as readers, which the repository calls when it needs
    // them, while the clock is read once here.
    return std::make_shared<BrandRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                             ref.read(clockProvider));
}

} // namespace velmora
