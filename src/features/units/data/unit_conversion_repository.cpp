/*
 * Stores unit conversions locally and queues the matching server calls, each write running in the
 * transaction it is handed. Creating inserts the row together with a queued create, which is keyed
 * by the pair of units. Removing depends on whether the server knows the row: a known one is
 * hidden and a delete is queued, an unknown one is deleted outright and its queued create is
 * corrected or taken back. That is why createIn() and removeIn() must build the pair key the same
 * way, through pairEntityId().
 */
#include "features/units/data/unit_conversion_repository.h"

#include "core/db/queued_entity.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"
#include "core/utils/mapped_rows.h"

namespace velmora {

namespace {

const QString kEntityType = QStringLiteral("unit_conversion");

// The delete's route names the server's id, so it is made per row, not described here.
const QueuedEntity kConversion{kEntityType, {QStringLiteral("/unit/conversions/store")}, {}, {}};

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString fromUnitId, QString toUnitId,
                           double factor, QDateTime now)
{
    const UnitConversionsCompanion row = UnitConversionsCompanion::insert(fromUnitId, toUnitId, factor, {.createdAt = now});
    // The payload is described from a UnitConversion, not from the companion that is inserted, so
    // the same values are set twice. A field added to one has to be added to the other, or the
    // server gets something different from the stored row.
    UnitConversion made;
    made.fromUnitId = fromUnitId;
    made.toUnitId = toUnitId;
    made.conversionFactor = factor;
    made.createdAt = now;
    auto building = describedPayload(tx, made, std::optional<UnitConversion>(), RecordUse::Create);
    Json payload = co_await building;
    auto stored = insertQueued<UnitConversionsTable>(tx, std::move(queue), kConversion,
                                                     UnitConversionRepository::pairEntityId(fromUnitId, toUnitId), row,
                                                     std::move(payload));
    co_await stored;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, qint64 id, qint64 nowMs)
{
    const auto &c = tableOf<UnitConversionsTable>();
    auto read = tx.select(c);
    read.where(c.id.equals(id)).limit(1);
    auto found = read.getSingleOrNull();
    const std::optional<UnitConversion> row = co_await found;
    // The row is already gone, so there is nothing to delete or to tell the server.
    if (!row)
        co_return;

    // A null and an empty server id are treated alike: the server has no such row yet.
    const QString serverId = row->serverId.value_or(QString());
    if (!serverId.isEmpty()) {
        // The row is kept and marked, which takes it out of watchAll(). Passing the table lets
        // running watches know that it changed.
        auto hide = tx.customUpdate(
            QStringLiteral("UPDATE unit_conversions SET pending_deletion = 1, deletion_enqueued_at = ? WHERE id = ?"),
            {nowMs, id}, TableSet{c});
        co_await hide;
        const Json payload = {{"id", serverId.toStdString()}};
        // The delete is queued under the local row id, not the pair key, while the route and
        // payload carry the server's id. For row 12 with server id 40 the key is "12" and the
        // route ends in "/40".
        auto enqueue = enqueueRecord(tx, std::move(queue), kEntityType, QString::number(id),
                                     QString(SyncOperation::remove),
                                     {QStringLiteral("/unit/conversions/delete/") + serverId, QStringLiteral("DELETE")},
                                     payload);
        co_await enqueue;
        co_return;
    }

    auto remove = tx.deleteFrom(c);
    remove.where(c.id.equals(id));
    auto removed = remove.go();
    co_await removed;

    // The pair's queued create speaks for every unsynced conversion of the pair (a second one is
    // folded into it). Another still stored keeps the create, carrying its own factor; with none
    // left the create is taken back, so the server never makes what was deleted here and no server
    // id comes back for a row of the pair that was never sent.
    const QString entityId = UnitConversionRepository::pairEntityId(row->fromUnitId, row->toUnitId);
    // Runs after the row itself is deleted, so it can only find other rows. The direction counts:
    // a conversion from A to B does not match one from B to A. The highest id, the newest row,
    // wins.
    auto others = tx.select(c);
    others.where(c.fromUnitId.equals(row->fromUnitId) && c.toUnitId.equals(row->toUnitId) && c.serverId.isNull())
        .orderBy({c.id.desc()})
        .limit(1);
    auto otherTask = others.getSingleOrNull();
    const std::optional<UnitConversion> remaining = co_await otherTask;
    if (remaining) {
        // Say a pair has two unsynced rows with factors 1000 and 100. Deleting the second leaves
        // the first, and the queued create is rewritten to carry 1000.
        auto building = describedPayload(tx, *remaining, std::optional<UnitConversion>(), RecordUse::Create);
        const Json payload = co_await building;
        auto repoint = queue->updatePendingPayload(tx, entityId, kEntityType, toJsonText(payload), QString(SyncOperation::create));
        co_await repoint;
        co_return;
    }
    auto withdraw = withdrawUnsentEntries(tx, kEntityType, entityId);
    const SyncWithdrawal taken = co_await withdraw;
    // An entry already being sent is only logged here; the local row stays deleted.
    if (taken.inFlight > 0)
        debugLog(QStringLiteral("UnitConversionRepo"),
                 QStringLiteral("conversion ") + QString::number(id) + QStringLiteral(" deleted while its create is being sent"));
}

} // namespace

UnitConversionRepository::UnitConversionRepository(DatabaseReader database, QueueReader queue,
                                                   std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("UnitConversionRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

QString UnitConversionRepository::pairEntityId(const QString &fromUnitId, const QString &toUnitId)
{
    // The order matters: units 3 and 7 give "3-7", the reverse conversion "7-3".
    return fromUnitId + QLatin1Char('-') + toUnitId;
}

QCoro::Task<std::vector<UnitConversion>> UnitConversionRepository::getForUnit(QString unitId)
{
    auto db = _sources.db();
    auto &conversions = db->unitConversions();
    auto query = db->select(conversions);
    // Matches the unit on either side, so conversions to it are returned along with those from it.
    query.where(conversions.fromUnitId.equals(unitId) || conversions.toUnitId.equals(unitId))
        .orderBy({conversions.id.asc()});
    auto rows = query.get();
    co_return co_await rows;
}

WatchSubscription UnitConversionRepository::watchAll(std::function<void(std::vector<UnitConversion>)> onRows,
                                                     WatchErrorHandler onError) const
{
    auto db = _sources.db();
    // A null mark counts as not deleted; a plain comparison with 0 would drop such rows, since SQL
    // does not treat null as equal to anything.
    auto query = db->customSelect(
        QStringLiteral("SELECT * FROM unit_conversions WHERE pending_deletion = 0 OR pending_deletion IS NULL "
                       "ORDER BY from_unit_id ASC"),
        {}, {db->unitConversions()});
    return query.watch(mappedRows(std::move(onRows), [](const QueryRow &r) { return UnitConversionsTable::mapRow(r); }),
                       std::move(onError));
}

QCoro::Task<void> UnitConversionRepository::create(QString fromUnitId, QString toUnitId, double factor)
{
    // The time is taken when create() is called, so the row and its payload share one timestamp
    // even if the write has to wait.
    return _sources.write("UnitConversionRepository.create", &createIn, std::move(fromUnitId), std::move(toUnitId),
                          factor, _clock->now());
}

QCoro::Task<void> UnitConversionRepository::remove(qint64 id)
{
    return _sources.write("UnitConversionRepository.remove", &removeIn, id, _clock->nowMs());
}

std::shared_ptr<UnitConversionRepository> makeUnitConversionRepository(Ref &ref)
{
    return std::make_shared<UnitConversionRepository>(scopeReader(ref, appDatabaseProvider),
                                                      scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider));
}

} // namespace velmora
