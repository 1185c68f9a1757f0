/*
 * Keeps the fixed-asset register in the local database and pairs its changes with entries in the
 * sync queue. The public write methods take the time where they need it, then hand one of the free
 * functions createIn, updateIn, disposeIn or deleteIn to _sources.write, which runs it with a
 * transaction and the queue. Reads go the other way: watchAll builds one SQL query, maps its rows
 * to FixedAssetModel and delivers them, and watchSummary folds that same list into totals.
 * Depreciation to date is computed in create and stored; the model's methods derive the displayed
 * figures from those stored values.
 */
#include "features/fixed_assets/data/fixed_asset_repository.h"

#include "core/db/queued_entity.h"
#include "core/sync/fields/described_payload.h"
#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/fixed_assets_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/mapped_rows.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("FixedAssetRepo");
// The queue is watched beside the assets because the list's filter reads it: when a queued delete
// changes status, an asset can appear or vanish although its own row was not touched.
const TableSet kWatched{QStringLiteral("fixed_assets"), QStringLiteral("sync_queue")};

// An asset deleted while its create was on the wire waits, hidden, for its delete to be accepted.
const QString kNotBeingDeleted = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM sync_queue q WHERE q.entity_type = 'fixed_asset' AND q.entity_id = fixed_assets.id "
    "AND q.operation = 'delete' AND q.status IN ('pending', 'in_progress', 'failed'))");

// Between lo and hi, lo winning should hi be below it.
double bounded(double value, double lo, double hi)
{
    // The order of the two calls settles the odd cases: bounded(5, 0, -1) first becomes -1 and
    // then 0, and a NaN value ends as lo.
    return std::max(lo, std::min(value, hi));
}

// The id comes by value because a coroutine can suspend and resume after the caller's own argument
// is gone; the coroutines below follow the same rule.
QCoro::Task<std::optional<FixedAsset>> assetIn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<FixedAssetsTable>(), std::move(id));
}

// "update" and "dispose" name the asset by its server id, else by its local id, as text; the push
// turns a local id into the server's once the create has been accepted.
QString addressOf(const std::optional<FixedAsset> &row, const QString &id)
{
    // An empty server id counts as none, and so does a missing row; both fall back to the local
    // id.
    if (row && row->serverId && !row->serverId->isEmpty())
        return *row->serverId;
    return id;
}

// The start of an "update" or "dispose" payload: the asset as the server knows it, and its local id.
QCoro::Task<Json> addressedPayload(QueryExecutor ex, QString id)
{
    // Read through the caller's executor, so inside a transaction it sees that transaction's own
    // writes. For an asset the server has not numbered yet, "id" and "local_id" carry the same
    // text.
    auto read = assetIn(ex, id);
    const std::optional<FixedAsset> row = co_await read;
    Json payload = Json::object();
    payload["id"] = toJson(addressOf(row, id));
    payload["local_id"] = toJson(id);
    co_return payload;
}

// The paths are those for creating, updating and deleting. Disposal has its own path, which
// disposeIn passes itself.
const QueuedEntity kAsset{FixedAssetRepository::entityType,
                         {QStringLiteral("/asset/store")},
                         {QStringLiteral("/asset/update")},
                         {QStringLiteral("/asset/delete")}};

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, FixedAssetsCompanion row, Json payload)
{
    // Copied out first, since the row is moved away in the very call that also needs the id.
    const QString id = row.id.value();
    auto stored = insertDescribed<FixedAssetsTable>(tx, std::move(queue), kAsset, id, std::move(row), std::move(payload));
    co_await stored;
}

// Writes the edit as unsynced and queues the update in the same transaction. The price, purchase
// date and accumulated figures are left out of the companion, so a new life or salvage value does
// not alter the depreciation already stored.
QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, FixedAssetChanges c, QDateTime now)
{
    const auto &t = tableOf<FixedAssetsTable>();
    FixedAssetsCompanion change{.name = c.name,
                                .salvageValue = c.salvageValue,
                                .usefulLifeMonths = qint64(c.usefulLifeMonths),
                                .depreciationMethod = depreciationMethodText(c.depreciationMethod),
                                .synced = false,
                                .updatedAt = now};
    // Two levels of optional are at work: an outer one left unset keeps the column out of the
    // write, while a set one replaces it. An empty string is therefore stored as an empty string,
    // and an absent value leaves the old text.
    if (c.nameAr)
        change.nameAr = std::optional<QString>(*c.nameAr);
    if (c.location)
        change.location = std::optional<QString>(*c.location);
    if (c.notes)
        change.notes = std::optional<QString>(*c.notes);
    // Every field goes as the device now holds it: the code and category the server gave the
    // asset, which the form does not show, go back as they are, never as nulls.
    auto addressing = addressedPayload(tx, id);
    Json head = co_await addressing;
    (void)t;
    auto written = updateDescribed<FixedAssetsTable>(tx, std::move(queue), kAsset, id, change, std::move(head));
    co_await written;
}

QCoro::Task<void> disposeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now)
{
    const auto &t = tableOf<FixedAssetsTable>();
    // Only the status, sync mark and update time change, so the book value at disposal can still
    // be worked out from the row.
    auto written = writeById(
        tx, t, id,
        FixedAssetsCompanion{.status = assetStatusText(AssetStatus::disposed), .synced = false, .updatedAt = now});
    co_await written;
    auto addressing = addressedPayload(tx, id);
    Json payload = co_await addressing;
    // The row change and this queue entry share one transaction, so a failure here does not leave
    // an asset disposed locally with nothing queued to report it.
    auto enqueue = enqueueRecord(tx, std::move(queue), kAsset.type, id, QString(SyncOperation::dispose),
                                 {QStringLiteral("/asset/dispose")}, std::move(payload));
    co_await enqueue;
}

QCoro::Task<void> deleteIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto read = assetIn(tx, id);
    const std::optional<FixedAsset> row = co_await read;
    // With no row there is nothing to remove and nothing is queued, so deleting the same asset
    // twice is harmless.
    if (!row)
        co_return;
    const std::optional<QString> serverId = wire::presentServerId(row->serverId);
    if (!serverId) {
        // Reached only for an asset without a server id. A true result ends the deletion with the
        // row still in place; otherwise the row is removed below, with no server id to pass on.
        auto withdraw = withdrawUnsent(tx, queue, kAsset, id);
        if (co_await withdraw) {
            // The row stays, hidden, to learn the server id the delete is sent with.
            auto hidden = writeById(tx, tableOf<FixedAssetsTable>(), id, FixedAssetsCompanion{.synced = false});
            co_await hidden;
            co_return;
        }
    }
    auto removing = deleteQueued<FixedAssetsTable>(tx, std::move(queue), kAsset, id, serverId);
    co_await removing;
}

qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    // Truncated toward zero, as whole days of a duration are.
    return from.secsTo(to) / 86400;
}

} // namespace

QString depreciationMethodText(DepreciationMethod method)
{
    return method == DepreciationMethod::decliningBalance ? QStringLiteral("declining_balance") : QStringLiteral("straight_line");
}

DepreciationMethod depreciationMethodFrom(const QString &text)
{
    return text == QLatin1String("declining_balance") ? DepreciationMethod::decliningBalance : DepreciationMethod::straightLine;
}

QString assetStatusText(AssetStatus status)
{
    switch (status) {
    case AssetStatus::fullyDepreciated:
        return QStringLiteral("fully_depreciated");
    case AssetStatus::disposed:
        return QStringLiteral("disposed");
    case AssetStatus::active:
        break;
    }
    // Placed after the switch so that a value outside the enum also yields a text the reader below
    // understands.
    return QStringLiteral("active");
}

AssetStatus assetStatusFrom(const QString &text)
{
    if (text == QLatin1String("fully_depreciated"))
        return AssetStatus::fullyDepreciated;
    if (text == QLatin1String("disposed"))
        return AssetStatus::disposed;
    return AssetStatus::active;
}

// The model carries neither the server id nor the asset code and category, so code that needs
// those must read the row itself.
FixedAssetModel FixedAssetModel::fromDbRow(const FixedAsset &row)
{
    FixedAssetModel m;
    m.id = row.id;
    m.name = row.name;
    m.nameAr = row.nameAr;
    m.purchaseDate = row.purchaseDate;
    m.purchasePrice = row.purchasePrice;
    m.salvageValue = row.salvageValue;
    m.usefulLifeMonths = int(row.usefulLifeMonths);
    m.depreciationMethod = depreciationMethodFrom(row.depreciationMethod);
    m.currentValue = row.currentValue;
    m.accumulatedDepreciation = row.accumulatedDepreciation;
    m.status = assetStatusFrom(row.status);
    m.location = row.location;
    m.notes = row.notes;
    return m;
}

Money FixedAssetModel::bookValue() const
{
    const Money price = Money::fromDoubleKeepingPlaces(purchasePrice);
    const Money left = price - Money::fromDoubleKeepingPlaces(accumulatedDepreciation);
    // Accumulated depreciation above the price gives 0, and a negative one gives the price: 1000
    // less 1200 shows as 0, not -200.
    return std::max(Money::zero(), std::min(left, price));
}

double FixedAssetModel::depreciationPercentage() const
{
    // Written as a negation so that a NaN price is caught along with zero and negative ones,
    // before the division.
    if (!(purchasePrice > 0))
        return 0.0;
    return bounded(accumulatedDepreciation / purchasePrice * 100.0, 0.0, 100.0);
}

double FixedAssetModel::annualDepreciation() const
{
    if (depreciationMethod == DepreciationMethod::decliningBalance)
        return annualDepreciationDecliningBalance();
    if (usefulLifeMonths <= 0)
        return 0.0;
    // Dividing by 12.0 keeps part years: 18 months are 1.5 years. A price of 12000 with a salvage
    // value of 2000 over 60 months gives 10000 / 5 = 2000 a year.
    return (purchasePrice - salvageValue) / (usefulLifeMonths / 12.0);
}

double FixedAssetModel::annualDepreciationDecliningBalance() const
{
    // A life of 60 months gives 20 percent, so a current value of 10000 yields 2000. A life of
    // zero or less gives a rate of 0 and avoids the division.
    const double rate = usefulLifeMonths > 0 ? 12.0 / usefulLifeMonths * 100.0 : 0.0;
    return rate > 0 ? currentValue * rate / 100.0 : 0.0;
}

int FixedAssetModel::remainingUsefulLifeYears(const QDateTime &now) const
{
    // Both divisions drop the remainder, so a started month does not count as used: 400 days are
    // 13 months. From a life of 60 that leaves 47 months, shown as 4 years.
    const qint64 monthsUsed = wholeDaysBetween(purchaseDate, now) / 30;
    // The inner bound covers a purchase date in the future, whose negative months used would
    // otherwise lengthen the life; the outer one stops an asset past its life at 0.
    const qint64 remaining = std::max<qint64>(0, std::min<qint64>(usefulLifeMonths - monthsUsed, usefulLifeMonths));
    return int(std::ceil(double(remaining) / 12.0));
}

// The base class is initialised first, so the message is still whole when its text is built and is
// moved into the member only afterwards.
FixedAssetValidationException::FixedAssetValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("FixedAssetValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

FixedAssetRepository::FixedAssetRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("FixedAssetRepository"), std::move(database), std::move(queue),
                        clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

QCoro::Task<QString> FixedAssetRepository::create(NewFixedAsset a)
{
    // A salvage value above the price leaves no range for the depreciation to lie in, and a life of
    // no months none to spread it over.
    if (a.salvageValue > a.purchasePrice)
        throw FixedAssetValidationException(FixedAssetValidationException::salvageAbovePriceText());
    if (a.usefulLifeMonths < 1)
        throw FixedAssetValidationException(FixedAssetValidationException::usefulLifeText());

    const QString id = newUuidV4();
    const QDateTime now = _clock->now().toLocalTime();
    // Fractional months, unlike the whole ones in remainingUsefulLifeYears: 45 days count as 1.5.
    const double monthsElapsed = double(wholeDaysBetween(a.purchaseDate, now)) / 30.0;
    const double depreciable = a.purchasePrice - a.salvageValue;
    // For a price of 12000, salvage 2000, 60 months of life and 300 days of age, ten months have
    // passed: straight line gives 10000 / 60 * 10, about 1666.67, and declining balance 12000 / 60
    // * 10 = 2000. The latter is linear in the months here, taken from the full price.
    const double raw = a.depreciationMethod == DepreciationMethod::decliningBalance
                         ? (1.0 / a.usefulLifeMonths) * a.purchasePrice * monthsElapsed
                         : depreciable / a.usefulLifeMonths * monthsElapsed;
    // The upper limit keeps an old asset from falling below its salvage value; the lower one gives
    // a purchase dated in the future no depreciation yet.
    const double accumulated = bounded(raw, 0.0, depreciable);
    const double current = bounded(a.purchasePrice - accumulated, 0.0, a.purchasePrice);
    // Weighed as the amounts they are: the price less its whole depreciable part leaves the salvage
    // value and a binary residue (12000 - 11999.9 is 0.1000000000003638), which is nothing left to
    // depreciate.
    const AssetStatus status = Money::fromDoubleKeepingPlaces(current) > Money::fromDoubleKeepingPlaces(a.salvageValue)
                                 ? AssetStatus::active
                                 : AssetStatus::fullyDepreciated;

    FixedAssetsCompanion row = FixedAssetsCompanion::insert(
        id, a.name, a.purchaseDate, a.purchasePrice, current,
        {.nameAr = a.nameAr,
         .assetCode = std::optional<QString>(),
         .category = std::optional<QString>(),
         .salvageValue = a.salvageValue,
         .usefulLifeMonths = qint64(a.usefulLifeMonths),
         .depreciationMethod = depreciationMethodText(a.depreciationMethod),
         .accumulatedDepreciation = accumulated,
         .status = assetStatusText(status),
         .location = a.location,
         .notes = a.notes,
         .createdAt = now,
         .updatedAt = now});

    Json payload = Json::object();
    // Only the local id is put in by hand; the row with the other fields is handed over beside
    // this payload.
    payload["local_id"] = toJson(id);

    auto write = _sources.write("FixedAssetRepository.create", &createIn, std::move(row), std::move(payload));
    co_await write;
    // Yielded only after the write has finished, so a caller holding the id knows the row was
    // stored.
    co_return id;
}

QCoro::Task<void> FixedAssetRepository::update(QString id, FixedAssetChanges changes)
{
    // The time is taken when update is called, not when the write gets its turn.
    return _sources.write("FixedAssetRepository.update", &updateIn, std::move(id), std::move(changes),
                          _clock->now().toLocalTime());
}

QCoro::Task<void> FixedAssetRepository::disposeAsset(QString id)
{
    auto write =
        _sources.write("FixedAssetRepository.disposeAsset", &disposeIn, std::move(id), _clock->now().toLocalTime());
    co_await write;
}

QCoro::Task<void> FixedAssetRepository::deleteAsset(QString id)
{
    return _sources.write("FixedAssetRepository.deleteAsset", &deleteIn, std::move(id));
}

WatchSubscription FixedAssetRepository::watchAll(std::optional<QString> search, std::optional<AssetStatus> status,
                                                 std::function<void(std::vector<FixedAssetModel>)> onRows,
                                                 WatchErrorHandler onError) const
{
    QString sql = QStringLiteral("SELECT * FROM fixed_assets WHERE ") + kNotBeingDeleted;
    SqlArgs args;
    // Arguments are bound by position, so each condition must add its placeholders and its values
    // in the same order: the status first, then the pattern four times.
    if (status) {
        sql += QStringLiteral(" AND status = ?");
        args.push_back(assetStatusText(*status));
    }
    if (search && !search->isEmpty()) {
        // Bound as it is typed: "%" and "_" in it match as LIKE does.
        const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
        sql += QStringLiteral(" AND (name LIKE ? OR name_ar LIKE ? OR asset_code LIKE ? OR location LIKE ?)");
        for (int i = 0; i < 4; ++i)
            args.push_back(pattern);
    }
    sql += QStringLiteral(" ORDER BY name ASC");
    std::shared_ptr<AppDatabase> db = _sources.db();
    return db->customSelect(sql, std::move(args), kWatched)
        .watch(mappedRows(std::move(onRows),
                          [](const QueryRow &row) { return FixedAssetModel::fromDbRow(FixedAssetsTable::mapRow(row)); }),
               std::move(onError));
}

FixedAssetSummary FixedAssetRepository::summarize(const std::vector<FixedAssetModel> &assets)
{
    FixedAssetSummary s;
    s.totalAssets = int(assets.size());
    // Fully depreciated assets count in the sums but not as active. With an active asset worth 700
    // after 300 of depreciation, a fully depreciated one worth 100 after 900, and a disposed one,
    // the result is 3 assets, 1 active, 800 book value and 1200 depreciation.
    for (const FixedAssetModel &a : assets) {
        if (a.status == AssetStatus::active)
            ++s.activeAssets;
        if (a.status == AssetStatus::disposed)
            continue;
        s.totalBookValue += a.bookValue();
        s.totalDepreciation += Money::fromDoubleKeepingPlaces(a.accumulatedDepreciation);
    }
    return s;
}

WatchSubscription FixedAssetRepository::watchSummary(std::function<void(FixedAssetSummary)> onSummary,
                                                     WatchErrorHandler onError) const
{
    // No search and no status, so the totals cover the whole register whatever the screen is
    // filtered to. As summarize is static, the callback holds no pointer to the repository.
    return watchAll(std::nullopt, std::nullopt,
                    [onSummary = std::move(onSummary)](std::vector<FixedAssetModel> assets) { onSummary(summarize(assets)); },
                    std::move(onError));
}

std::shared_ptr<FixedAssetRepository> makeFixedAssetRepository(Ref &ref)
{
    // Held weakly so that the repository does not keep the database open; each use locks it
    // afresh, and gets null once its last owner has let go.
    std::weak_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
    return std::make_shared<FixedAssetRepository>([db] { return db.lock(); }, scopeReader(ref, syncQueueDaoProvider),
                                                  ref.read(clockProvider));
}

} // namespace velmora
