// The fixed assets with the server's depreciation figures, stored as they come (nothing is
// computed here). One request of up to 500, matched by server id alone; what the server leaves out
// is completed with the defaults of a new asset. On a pull from scratch the assets the server no
// longer lists go, but only when the answer was not cut at a full page.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/uuid.h"

namespace velmora {

namespace {

// Fetches the asset list in one request, writes the rows in one transaction and may then, in a
// second one, delete the assets the answer did not name. syncFixedAssets drives it: it reads the
// stored cursor and the map of server ids to local ids, sends the request, hands rows and map to
// storeAssets, and decides whether purgeAssets runs. Having no cursor is what makes a pull one
// from scratch. The cursor moves last, so a store or purge that throws leaves it in place and the
// next pull asks for the same rows again.
constexpr int kAssetPageSize = 500;
constexpr qint64 kDefaultUsefulLifeMonths = 60;

// A row without the key, or with a value that _int gives no number for, counts as 60 months; a
// sent 36 stays 36.
qint64 usefulLifeMonths(const Json &row)
{
    const auto it = row.find("useful_life_months");
    if (it == row.end())
        return kDefaultUsefulLifeMonths;
    return EntityPullService::_int(*it).value_or(kDefaultUsefulLifeMonths);
}

QCoro::Task<void> storeAssets(Transaction tx, std::shared_ptr<AppDatabase> db, std::vector<Json> rows,
                              QHash<QString, QString> map, QDateTime now)
{
    FixedAssetsTable &assets = db->fixedAssets();
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
        const double price = EntityPullService::_double(row, "purchase_price").value_or(0.0);
        FixedAssetsCompanion c;
        c.name = EntityPullService::_englishName(row, names);
        c.nameAr = EntityPullService::_arabicName(row, names);
        c.assetCode = EntityPullService::_str(row, "asset_code");
        c.category = EntityPullService::_str(row, "category");
        const auto bought = row.find("purchase_date");
        c.purchaseDate = (bought == row.end() ? std::nullopt : EntityPullService::_parseDate(*bought)).value_or(now);
        c.purchasePrice = price;
        c.salvageValue = EntityPullService::_double(row, "salvage_value").value_or(0.0);
        c.usefulLifeMonths = usefulLifeMonths(row);
        c.depreciationMethod = EntityPullService::_str(row, "depreciation_method").value_or(QStringLiteral("straight_line"));
        // Falls back to the purchase price, not to 0: an asset bought for 1200 whose row has no
        // current_value is stored as still worth 1200.
        c.currentValue = EntityPullService::_double(row, "current_value").value_or(price);
        c.accumulatedDepreciation = EntityPullService::_double(row, "accumulated_depreciation").value_or(0.0);
        c.status = EntityPullService::_str(row, "status").value_or(QStringLiteral("active"));
        c.location = EntityPullService::_str(row, "location");
        c.notes = EntityPullService::_str(row, "notes");
        c.synced = true;
        c.updatedAt = now;
        const auto known = map.constFind(serverId);
        auto write = EntityPullService::_writeMirror(tx, &assets, known == map.constEnd() ? std::nullopt : std::optional<QString>(*known),
                                                   newUuidV4(), serverId, c, now);
        const QString localId = co_await write;
        // Noted at once, so that a second row with the same server id later in the answer is
        // written to this asset and not handed over as a new one.
        map.insert(serverId, localId);
    }
}

QCoro::Task<void> purgeAssets(Transaction tx, std::shared_ptr<EntityPullService> s, QSet<QString> seen)
{
    auto purge = s->_purgeUnlisted(tx, QStringLiteral("fixed_assets"), seen);
    co_await purge;
}

} // namespace

QCoro::Task<void> EntityPullService::syncFixedAssets()
{
    // Holds the service alive while this coroutine is suspended; the purge is given the same
    // pointer.
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("fixed_assets"));
    const std::optional<QString> cursor = co_await read;
    std::shared_ptr<AppDatabase> database = db();
    auto mapRead = _serverIdMap(*database, QStringLiteral("fixed_assets"));
    const IdCache map = co_await mapRead;

    HttpQuery query{{QStringLiteral("limit"), QString::number(kAssetPageSize)}, {QStringLiteral("offset"), QStringLiteral("1")}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    auto send = _get(QStringLiteral("/asset/list"), query);
    const HttpResponse answer = co_await send;
    if (!_answerIsObject(answer, QStringLiteral("/asset/list")))
        co_return;
    std::optional<std::vector<Json>> rows = _extractList(answer.data, "assets");
    if (!rows)
        rows = _extractList(answer.data, "data");
    // An empty list ends the pull before the purge, so it deletes nothing and leaves the cursor
    // alone.
    if (!rows || rows->empty())
        co_return;

    const QDateTime now = clock()->now().toLocalTime();
    auto store = database->transaction("DataSyncService.syncFixedAssets", &storeAssets, database, *rows, map, now);
    co_await store;

    // On a pull from scratch 499 rows are the whole list, but 500 may be a cut one, and purging by
    // it would delete the assets beyond the cut.
    if (!cursor && int(rows->size()) < kAssetPageSize) {
        QSet<QString> seen;
        for (const Json &row : *rows)
            seen.insert(_serverIdOf(row));
        auto purge = database->transaction("DataSyncService.syncFixedAssets purge", &purgeAssets, self, seen);
        co_await purge;
    }
    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = _maxUpdatedAt(*rows);
    advance.rows = int(rows->size());
    auto touch = _advanceCursor(QStringLiteral("fixed_assets"), advance);
    co_await touch;
}

} // namespace velmora
