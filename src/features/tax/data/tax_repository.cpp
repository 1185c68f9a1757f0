/*
 * Keeps the list of taxes in step with the database and records each local change for the server.
 * Data goes round in one direction: a public method runs one of the free coroutines below as a
 * named transaction, which changes the table and queues an entry, and the new list comes back
 * through the watch set up in the constructor. The write methods therefore never touch the state
 * themselves. Changes to an existing tax share one path: read the row as it was, write the change,
 * then queue the stored result.
 */
#include "features/tax/data/tax_repository.h"

#include "core/db/database_error.h"
#include "core/db/queued_entity.h"
#include "core/db/repository_sources.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

QString taxTypeText(TaxType type)
{
    return type == TaxType::inclusive ? QStringLiteral("TaxType.inclusive") : QStringLiteral("TaxType.exclusive");
}

TaxConfig TaxConfig::_fromDb(const TaxConfiguration &row)
{
    TaxConfig config;
    config.id = row.id;
    config.name = row.name;
    config.nameAr = row.nameAr;
    config.rate = row.rate;
    config.type = row.isInclusive ? TaxType::inclusive : TaxType::exclusive;
    config.isDefault = row.isDefault;
    config.isActive = row.isActive;
    return config;
}

namespace {

const QString kComponent = QStringLiteral("TaxRepo");
const QString kEntityType = QStringLiteral("tax_configuration");
const QString kEndpoint = QStringLiteral("/tax-configurations");
const QString kTable = QStringLiteral("tax_configurations");
// Describes the create request alone; the route of an update depends on the row's server id and is
// put together in _enqueueUpsert.
const QueuedEntity kTax{kEntityType, {kEndpoint}, {}, {}};

QCoro::Task<std::optional<TaxConfiguration>> readTax(QueryExecutor executor, QString id)
{
    return rowWithId(executor, tableOf<TaxConfigurationsTable>(), std::move(id));
}

// The former default only becomes unsynced; nothing is queued for it.
QCoro::Task<void> _clearDefaultFlag(Transaction tx)
{
    const auto &t = tableOf<TaxConfigurationsTable>();
    auto clear = tx.update(t);
    // Limiting the update to flagged rows leaves the synced flag of the other taxes untouched.
    clear.where(t.isDefault.equals(true));
    auto cleared = clear.write(TaxConfigurationsCompanion{.isDefault = false, .synced = false});
    co_await cleared;
}

// Queues the stored row as a create while the server has no id for it, else as an update that
// names the version it was made on and the fields changed since `before` (the row as it was read
// before the change), so that a server holding a newer copy merges it rather than takes it whole.
QCoro::Task<void> _enqueueUpsert(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, Json before)
{
    // Reads the row again after the change, in the same transaction, so the payload carries what
    // is now stored and not just the fields that were set.
    auto read = readTax(tx, id);
    const std::optional<TaxConfiguration> row = co_await read;
    // An id without a row queues nothing and raises no error.
    if (!row)
        co_return;
    // A null and an empty server id both mean that the server has not named this row yet. With
    // server id "42" the change goes as an update to /tax-configurations/42; without one it goes
    // as a create that carries the local id.
    const bool known = row->serverId && !row->serverId->isEmpty();
    Json payload = Json::object();
    if (!known)
        payload["local_id"] = id.toStdString();
    addFields(payload, describedFields(*row, known ? RecordUse::Update : RecordUse::Create));
    if (known) {
        // Only an update uses `before`; for a create there is no server copy to compare with, and
        // the value is dropped.
        auto naming = EditedFields::namingTheEdit(tx, kEntityType, kTable, id, std::move(before), std::move(payload));
        payload = co_await naming;
    }
    // The update's route names the server's id.
    auto enqueue = known ? enqueueRecord(tx, std::move(queue), kEntityType, id, QString(SyncOperation::update),
                                         {kEndpoint + QLatin1Char('/') + *row->serverId, kQueuedPut}, std::move(payload))
                         : kTax.queueCreate(tx, std::move(queue), id, std::move(payload));
    co_await enqueue;
}

// The tax as stored before a change (read before the former default is cleared, which the
// change of a default may put back).
QCoro::Task<Json> _heldBefore(Transaction tx, QString id)
{
    return EditedFields::storedRow(tx, kTable, std::move(id));
}

// Writes `change` to the tax `id` and queues what the server is then owed for it.
QCoro::Task<void> _writeAndQueue(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, TaxConfigurationsCompanion change,
                                 Json before)
{
    // The write has to finish before the queueing starts, because _enqueueUpsert builds its
    // payload from the stored row.
    auto written = writeById(tx, tableOf<TaxConfigurationsTable>(), id, std::move(change));
    co_await written;
    auto enqueue = _enqueueUpsert(tx, std::move(queue), id, std::move(before));
    co_await enqueue;
}

// Inserts the tax, reads it back and queues its create. The caller makes both the id and the key,
// so the id is known outside the transaction as well.
QCoro::Task<void> addIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString key, bool isDefault,
                        QString name, std::optional<QString> nameAr, double rate, TaxType type)
{
    // Clearing comes before the insert; the other way round it would take the flag from the new
    // row too.
    if (isDefault) {
        auto clear = _clearDefaultFlag(tx);
        co_await clear;
    }
    const bool inclusive = type == TaxType::inclusive;
    const TaxConfigurationsCompanion row = TaxConfigurationsCompanion::insert(
        id, name,
        {.nameAr = nameAr, .type = QStringLiteral("vat"), .rate = rate, .isDefault = isDefault, .isActive = true,
         .isInclusive = inclusive});
    auto insert = tx.into(tableOf<TaxConfigurationsTable>()).insert(row);
    co_await insert;
    // The payload is built from the stored row, so it also has values the insert left to the
    // table. A row that can't be read back makes the write fail instead of queueing a create for
    // nothing.
    auto read = readTax(tx, id);
    const std::optional<TaxConfiguration> stored = co_await read;
    if (!stored)
        throw DatabaseException(QStringLiteral("TaxRepository: INSERT reported success but row ") + id
                                + QStringLiteral(" not found"));

    Json payload = Json::object();
    payload["local_id"] = id.toStdString();
    addFields(payload, describedFields(*stored, RecordUse::Create));
    // The same key goes into the payload and into the queue entry's options, so the two must stay
    // equal.
    payload["idempotency_key"] = key.toStdString();
    SyncEnqueueOptions options;
    options.idempotencyKey = key;
    auto enqueue = enqueueRecord(tx, std::move(queue), kEntityType, id, QString(SyncOperation::create), kTax.create,
                                 std::move(payload), options);
    co_await enqueue;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, bool isDefault, QString name,
                           std::optional<QString> nameAr, double rate, TaxType type)
{
    // Must run before the flag is cleared. When the current default is saved as default again, the
    // clear sets its flag to false and the write sets it back to true; a row read in between would
    // make that look like an edit of the flag.
    auto reading = _heldBefore(tx, id);
    Json before = co_await reading;
    if (isDefault) {
        auto clear = _clearDefaultFlag(tx);
        co_await clear;
    }
    TaxConfigurationsCompanion change{.name = name,
                                      .rate = rate,
                                      .isDefault = isDefault,
                                      .isInclusive = type == TaxType::inclusive,
                                      .synced = false};
    // Without a value the field stays unset in the change, and the stored Arabic name is kept.
    if (nameAr)
        change.nameAr = nameAr;
    auto writing = _writeAndQueue(tx, std::move(queue), id, change, std::move(before));
    co_await writing;
}

QCoro::Task<void> setDefaultIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto reading = _heldBefore(tx, id);
    Json before = co_await reading;
    // Clears the flag on the target as well if it is already the default; the write that follows
    // sets it again, so the order of these two can't be swapped.
    auto clear = _clearDefaultFlag(tx);
    co_await clear;
    auto writing =
        _writeAndQueue(tx, std::move(queue), id, TaxConfigurationsCompanion{.isDefault = true, .synced = false}, std::move(before));
    co_await writing;
}

// The new value depends on the stored one, so the flag is read inside the transaction and not
// taken from the list in memory, which may lag behind until the watch delivers.
QCoro::Task<void> toggleActiveIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto read = readTax(tx, id);
    const std::optional<TaxConfiguration> row = co_await read;
    // An unknown id ends here without a write, a queue entry or an error.
    if (!row)
        co_return;
    auto reading = _heldBefore(tx, id);
    Json before = co_await reading;
    auto writing = _writeAndQueue(tx, std::move(queue), id, TaxConfigurationsCompanion{.isActive = !row->isActive, .synced = false},
                                  std::move(before));
    co_await writing;
}

} // namespace

TaxRepository::TaxRepository(std::shared_ptr<AppDatabase> db, QueueReader queue)
    : StateNotifier<std::vector<TaxConfig>>(std::vector<TaxConfig>{})
    , _sources(QStringLiteral("TaxRepository"), [db] { return db; }, std::move(queue))
{
    // The watch delivers on the UI thread; the subscription ends with dispose(), so no delivery
    // reaches a repository that has gone.
    auto query = db->select(db->taxConfigurations());
    _watch = query.watch(
        [this](std::vector<TaxConfiguration> rows) {
            std::vector<TaxConfig> configs;
            configs.reserve(rows.size());
            for (const auto &row : rows)
                configs.push_back(TaxConfig::_fromDb(row));
            // The list is built completely first and replaces the old one in a single step, so
            // listeners don't see a half-filled list.
            setState(std::move(configs));
        },
        [](std::exception_ptr error) {
            // The list stays as it was: prices keep following the last taxes read.
            debugLogFailure(QStringLiteral("TaxRepo"), QStringLiteral("tax list query failed"), error);
        });
}

QCoro::Task<QString> TaxRepository::add(bool isDefault, QString name, std::optional<QString> nameAr, double rate,
                                        TaxType type)
{
    const QString id = newUuidV4();
    try {
        // The name is copied, not moved, because the log lines after the write still need it. The
        // second UUID is the idempotency key, separate from the row's id.
        auto write = _sources.write("TaxRepository.add", &addIn, id, newUuidV4(), isDefault, name, nameAr, rate, type);
        co_await write;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("add FAILED id=") + id + QStringLiteral(" name=") + name
                                 + QStringLiteral(" error=") + exceptionText(std::current_exception()));
        // Logging does not settle the failure: the caller still gets the exception, and no id is
        // returned.
        throw;
    }
    debugLog(kComponent, QStringLiteral("add OK id=") + id + QStringLiteral(" name=") + name + QStringLiteral(" rate=")
                             + QString::number(rate));
    co_return id;
}

namespace {

// Runs a change of the list as the named transaction; a failure is logged under the change's name
// and passed on, a missing queue's too.
template <typename Fn, typename... Args>
QCoro::Task<void> loggedWrite(const RepositorySources &sources, const char *transaction, QString what, Fn body, Args... args)
{
    // The arguments are taken by value so that they live in the coroutine itself. The public
    // methods hand back the task at once, and their own parameters are gone by the time a
    // suspended write resumes.
    try {
        auto write = sources.write(transaction, body, std::move(args)...);
        co_await write;
    } catch (...) {
        debugLog(kComponent, what + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
        throw;
    }
}

} // namespace

QCoro::Task<void> TaxRepository::update(QString id, bool isDefault, QString name, std::optional<QString> nameAr,
                                        double rate, TaxType type)
{
    return loggedWrite(_sources, "TaxRepository.update", QStringLiteral("update"), &updateIn,
                       std::move(id), isDefault, std::move(name), std::move(nameAr), rate, type);
}

QCoro::Task<void> TaxRepository::setDefault(QString id)
{
    return loggedWrite(_sources, "TaxRepository.setDefault", QStringLiteral("setDefault"),
                       &setDefaultIn, std::move(id));
}

QCoro::Task<void> TaxRepository::toggleActive(QString id)
{
    return loggedWrite(_sources, "TaxRepository.toggleActive", QStringLiteral("toggleActive"),
                       &toggleActiveIn, std::move(id));
}

void TaxRepository::dispose()
{
    // The watch closes before the base class is disposed, so that a late delivery can't call
    // setState on a notifier that has already ended.
    _watch.close();
    StateNotifier::dispose();
}

std::shared_ptr<TaxRepository> makeTaxRepository(Ref &ref)
{
    // The database is read right away, while the queue is passed as a reader and looked up through
    // it later.
    return std::make_shared<TaxRepository>(ref.read(appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider));
}

} // namespace velmora
