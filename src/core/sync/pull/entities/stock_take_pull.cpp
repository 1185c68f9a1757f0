// The stock takes and their counted lines. A count started on the device and pushed later is found
// again by its idempotency key or its reference while it has no server id. The pull never touches
// stock quantities: a count moves stock only when it is applied on the device or the server.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/stock_takes_table.h"
#include "core/platform/uuid.h"
#include "features/stock_take/data/stock_take_repository.h"

#include <QHash>
#include <QSet>

namespace velmora {

namespace {

constexpr int kPageSize = 200;

struct StockTakeRunState {
    QDateTime startedAt; // one time for the whole run: rows without a date of their own take it
};

QCoro::Task<void> prepareStockTakes(std::shared_ptr<DocumentPullRun> run, std::shared_ptr<StockTakeRunState> state)
{
    state->startedAt = run->service().clock()->now().toLocalTime();
    auto fill = run->service()._ensureIdCache(IdCacheKind::Product);
    co_await fill;
    auto warehouses = run->service()._ensureWarehouseMap();
    co_await warehouses;
}

struct UnsentCount {
    double counted = 0.0;
    QDateTime countedAt;
};

QString lineKey(const QString &productId, const std::optional<QString> &variantId)
{
    return productId + QLatin1Char('|') + variantId.value_or(QString());
}

struct LocalCounts {
    // The lines counted here that the server has not acknowledged: a count made before the server
    // knew the stock take is sent only with its completion, so the server's copy cannot hold it yet.
    QHash<QString, UnsentCount> unsent;
    // The lines nobody has counted here yet. The stock take's create sends every line with the
    // counted quantity it holds, 0 for these, and a server may answer that 0 as a count; taken as
    // one, the completion would book every line not counted as found empty.
    QSet<QString> notCounted;
};

QCoro::Task<LocalCounts> localCountsOn(Transaction tx, QString stockTakeId)
{
    auto select = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, counted_quantity, counted_at, synced FROM stock_take_items "
                                                 "WHERE stock_take_id = ? AND (counted_at IS NULL OR synced = 0)"),
                                  {stockTakeId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    LocalCounts counts;
    for (const QueryRow &row : rows) {
        const QString key = lineKey(row.read<QString>(u"product_id"), row.readNullable<QString>(u"variant_id"));
        const std::optional<QDateTime> countedAt = row.readNullable<QDateTime>(u"counted_at");
        if (!countedAt)
            counts.notCounted.insert(key);
        else
            counts.unsent.insert(key, {row.read<double>(u"counted_quantity"), *countedAt});
    }
    co_return counts;
}

// A line's product the device lacks is still stored, under the server's id: the count is the
// server's record of what was counted, whatever the device holds, except where a count made here
// has not reached it yet.
QCoro::Task<void> writeStockTakeLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString stockTakeId, Json items)
{
    auto readLocal = localCountsOn(tx, stockTakeId);
    const LocalCounts local = co_await readLocal;
    const QHash<QString, UnsentCount> &unsent = local.unsent;
    // What the server's lines do not carry of a line (its name, its notes) is the device's.
    auto holding = run->holdLines(tx, stockTakeId, QStringLiteral("stock_take_line"));
    HeldLines held = co_await holding;
    auto clear = run->deleteLines(tx, stockTakeId);
    co_await clear;
    std::shared_ptr<AppDatabase> db = run->service().db();
    const QDateTime now = run->service().clock()->now().toLocalTime();
    for (const Json &line : items) {
        if (!line.is_object())
            continue;
        auto resolve = run->lineReferences(tx, line);
        const DocumentPullRun::LineReferences refs = co_await resolve;
        const double system = EntityPullService::_double(line, "system_quantity").value_or(0.0);
        const std::optional<double> counted = DocumentPullRun::firstNumber(line, {"physical_quantity", "counted_quantity"});
        const QString lineId = newUuidV4();
        StockTakeItemsCompanion item = StockTakeItemsCompanion::insert(
            lineId, stockTakeId, refs.productId,
            DocumentPullRun::lineDisplayName(line, {"product_name", "name"}), system,
            {.variantId = refs.variantId,
             .countedQuantity = counted.value_or(0.0),
             .variance = EntityPullService::_double(line, "variance").value_or(countVariance(counted.value_or(0.0), system)),
             .synced = true});
        // A 0 on a line not counted here is the create's own 0 coming back, not a count.
        const QString key = lineKey(refs.productId, refs.variantId);
        if (counted && !(*counted == 0.0 && local.notCounted.contains(key)))
            item.countedAt = std::optional<QDateTime>(now);
        if (const auto mine = unsent.constFind(key); mine != unsent.constEnd()) {
            item.countedQuantity = mine->counted;
            item.variance = countVariance(mine->counted, system);
            item.countedAt = std::optional<QDateTime>(mine->countedAt);
            item.synced = false;
        }
        auto insert = tx.into(db->stockTakeItems()).insert(item);
        co_await insert;
        auto keep = run->keepHeldFields(tx, &held, lineId, refs.productId, refs.variantId, line);
        co_await keep;
    }
}

QCoro::Task<void> writeStockTake(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<StockTakeRunState> state, Json row)
{
    const QString serverId = run->serverIdOf(row);
    const QString reference = DocumentPullRun::firstText(row, {"reference_number", "reference"}).value_or(serverId);

    auto match = matchDocument(tx, run, serverId, EntityPullService::_str(row, "idempotency_key"),
                               {.column = QStringLiteral("reference"), .number = reference, .emptyIsNone = false});
    const std::optional<QString> localId = co_await match;
    const bool update = localId.has_value();
    const QString id = update ? *localId : run->newLocalId(serverId);

    // The count's own date ("started_at", or the "date" it was sent with); an existing count keeps
    // its time of day, and one the server keeps no date of keeps its own.
    std::optional<QDateTime> date = DocumentPullRun::firstDate(row, {"started_at", "date"});
    if (update) {
        auto held = run->heldDate(tx, id, QStringLiteral("date"));
        date = DocumentPullRun::dateKeepingHeld(date, co_await held);
    }
    if (!date)
        date = DocumentPullRun::firstDate(row, {"created_at"});
    StockTakesCompanion take{
        .serverId = std::optional<QString>(serverId),
        .reference = reference,
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("in_progress")),
        .notes = EntityPullService::_str(row, "notes"),
        .date = date.value_or(state->startedAt).toLocalTime(),
        .scopeType = EntityPullService::_str(row, "scope_type").value_or(QStringLiteral("full")),
        .scopeValue = EntityPullService::_str(row, "scope_value"),
        .synced = true,
    };
    auto stored = storeDocumentHeader<StockTakesTable>(tx, id, update, take, state->startedAt);
    co_await stored;
    // The warehouse counted, which a device that never held the count learns only here; one the
    // device does not hold leaves it as it is.
    if (const std::optional<QString> warehouse = run->cached(IdCacheKind::Warehouse, referenceTextOf(row, "warehouse_id"))) {
        auto write = tx.customUpdate(QStringLiteral("UPDATE stock_takes SET warehouse_id = ? WHERE id = ?"), {*warehouse, id},
                                     TableSet{QStringLiteral("stock_takes")});
        co_await write;
    }
    run->wrote(row);

    if (row.contains("items") && row["items"].is_array()) {
        auto lines = writeStockTakeLines(tx, run, id, row["items"]);
        co_await lines;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncStockTakesIn(PullRun call)
{
    auto state = std::make_shared<StockTakeRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        QStringLiteral("syncStockTakes"), QStringLiteral("stock_takes"), QStringLiteral("stock_take_items"),
        QStringLiteral("stock_take_id"));
    spec.pageBy(kPageSize, 50, DocumentCursor::WrittenRows, QStringLiteral("stock takes sync failed: "));
    spec.prepareWith(&prepareStockTakes, state);
    spec.writeRowsWith(&writeStockTake, state);
    spec.summary = [](const DocumentPullRun &run) {
        DocumentPullRun::printSummary(run, QString::number(run.rowsWritten()) + QLatin1Char('/') + QString::number(run.seenIds().size()),
                                      QStringLiteral("stock takes"));
    };
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
