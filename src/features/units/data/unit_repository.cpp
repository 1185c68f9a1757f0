/*
 * Reads units from the local database and hands each change to _sources as a function to run,
 * followed by its arguments. That function receives the transaction and the sync queue ahead of
 * those arguments, and writes the row and its queue entry through them. The queue entries of
 * creates, updates and deletes are all described by kUnit.
 */
#include "features/units/data/unit_repository.h"

#include "core/db/named_rows_search.h"
#include "core/db/queued_entity.h"
#include "core/sync/fields/described_payload.h"
#include "core/db/record_payload.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

// The entity name, then the server paths for create, update and delete in that order. The create
// path names no method and so takes the default of its type.
const QueuedEntity kUnit{QStringLiteral("unit"),
                        {QStringLiteral("/unit/store")},
                        {QStringLiteral("/unit/update"), kQueuedPut},
                        {QStringLiteral("/unit/delete"), kQueuedGet}};

// Parameters are taken by value so that the coroutine frame owns them while it is suspended. The
// id is both the row's key and the payload's local_id, which ties the queued create to this row.
QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, std::optional<QString> shortName, QDateTime now)
{
    const UnitsCompanion row = UnitsCompanion::insert(id, name, {.nameAr = nameAr, .shortName = shortName, .createdAt = now});
    auto stored = insertDescribed<UnitsTable>(tx, std::move(queue), kUnit, id, row, {{"local_id", id.toStdString()}});
    co_await stored;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, std::optional<QString> shortName)
{
    // Clearing synced goes into the same change as the name, so the row is never renamed while
    // still marked as synced.
    UnitsCompanion change{.name = name, .synced = false};
    // A null argument is skipped, so it cannot clear a stored name; an empty string counts as a
    // value and is written. The short name follows the same rule.
    if (nameAr)
        change.nameAr = nameAr;
    if (shortName)
        change.shortName = shortName;
    // The names as the device now holds them: a name left out keeps the stored one, and goes so.
    auto written = updateDescribed<UnitsTable>(tx, std::move(queue), kUnit, id, change, {{"id", id.toStdString()}});
    co_await written;
}

} // namespace

UnitRepository::UnitRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("UnitRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

QCoro::Task<std::optional<Unit>> UnitRepository::getById(QString id)
{
    // Held in the coroutine frame, so the database handle lasts until the row has been read.
    auto db = _sources.db();
    auto found = rowWithId(*db, db->units(), std::move(id));
    co_return co_await found;
}

WatchSubscription UnitRepository::watchAll(std::optional<QString> search, std::function<void(std::vector<Unit>)> onRows,
                                           WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &u = db->units();
    auto query = db->select(u);
    query.where(activeNamedLike(u, search)).orderBy({u.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<QString> UnitRepository::create(QString name, std::optional<QString> nameAr, std::optional<QString> shortName)
{
    // The new id comes from writeNew, which is why createIn has an id parameter that is not passed
    // here. The creation time is read at the call, not inside the transaction.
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
    // Hiding needs no step of its own for units, so the shared function is used directly with
    // kUnit.
    return _sources.write("UnitRepository.remove", &hideQueued<UnitsTable, UnitsCompanion>, kUnit, std::move(id));
}

std::shared_ptr<UnitRepository> makeUnitRepository(Ref &ref)
{
    // The database and queue go in as readers, asked when an operation needs them, whereas the
    // clock is read once here.
    return std::make_shared<UnitRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                            ref.read(clockProvider));
}

} // namespace velmora
