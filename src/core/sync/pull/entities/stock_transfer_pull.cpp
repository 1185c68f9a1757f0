// The transfers between warehouses and their lines. A transfer needs both its warehouses on the
// device: one whose source or destination has not been pulled yet is skipped, and the cursor
// stays below it. A transfer made on
// the device is found again by its idempotency key, by its own id when the server echoes it, or by
// its number. The pull never moves stock: a transfer's confirm and receive steps do.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/stock_transfers_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

constexpr int kPageSize = 200;

QCoro::Task<void> prepareTransfers(std::shared_ptr<DocumentPullRun> run)
{
    EntityPullService &service = run->service();
    auto warehouses = service._ensureWarehouseMap();
    co_await warehouses;
    auto products = service._ensureIdCache(IdCacheKind::Product);
    co_await products;
}

// A line's product the device lacks is still stored, under the server's id.
// A line naming a product not on the device yet holds the transfer back for a later read.
QCoro::Task<void> writeTransferLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString transferId, Json items,
                                     std::optional<QString> timestamp)
{
    // What the server's lines do not carry of a line (its name, its cost) is the device's.
    auto holding = run->holdLines(tx, transferId, QStringLiteral("stock_transfer_line"));
    HeldLines held = co_await holding;
    auto clear = run->deleteLines(tx, transferId);
    co_await clear;
    std::shared_ptr<AppDatabase> db = run->service().db();
    for (const Json &line : items) {
        if (!line.is_object())
            continue;
        auto resolve = run->lineReferences(tx, line);
        const DocumentPullRun::LineReferences refs = co_await resolve;
        if (refs.awaited)
            run->holdBack(timestamp);
        const QString lineId = newUuidV4();
        const StockTransferItemsCompanion item = StockTransferItemsCompanion::insert(
            lineId, transferId, refs.productId, EntityPullService::_double(line, "quantity").value_or(0.0),
            {.serverId = EntityPullService::_textForm(line.value("id", Json())),
             .variantId = refs.variantId,
             .productName = DocumentPullRun::lineDisplayName(line, {"product_name"}),
             .unitCost = EntityPullService::_double(line, "unit_cost").value_or(0.0),
             .synced = true});
        auto insert = tx.into(db->stockTransferItems()).insert(item);
        co_await insert;
        auto keep = run->keepHeldFields(tx, &held, lineId, refs.productId, refs.variantId, line);
        co_await keep;
    }
}

QCoro::Task<std::optional<QString>> matchTransfer(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString serverId,
                                                  QString number, Json row)
{
    auto match = run->match(tx, serverId, EntityPullService::_str(row, "idempotency_key"));
    std::optional<QString> localId = co_await match;
    if (localId)
        co_return localId;
    // The device's own id, echoed by the server: the transfer even when its number changed there.
    const QString uuid = EntityPullService::_str(row, "uuid").value_or(QString());
    if (!uuid.isEmpty()) {
        auto byId = run->orphanBy(tx, QStringLiteral("id"), uuid);
        localId = co_await byId;
    }
    if (!localId) {
        auto byNumber = run->orphanBy(tx, QStringLiteral("transfer_number"), number);
        localId = co_await byNumber;
        if (localId)
            debugLog(QStringLiteral("syncStockTransfers"),
                     QStringLiteral("reclaimed orphan transfer_number=") + number + QStringLiteral(" → ") + serverId);
    }
    if (localId)
        run->link(serverId, *localId);
    co_return localId;
}

QCoro::Task<void> writeTransfer(Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row)
{
    EntityPullService &service = run->service();
    const QString serverId = run->serverIdOf(row);
    const std::optional<QString> fromText = EntityPullService::_str(row, "from_warehouse_id");
    const std::optional<QString> toText = EntityPullService::_str(row, "to_warehouse_id");
    const std::optional<QString> from = run->cached(IdCacheKind::Warehouse, fromText);
    const std::optional<QString> to = run->cached(IdCacheKind::Warehouse, toText);
    if (!from || !to) {
        run->skipUntilPulled(row, serverId, QStringLiteral("syncStockTransfers"), QStringLiteral("warehouse FK"),
                             {{QStringLiteral("from"), fromText}, {QStringLiteral("to"), toText}});
        co_return;
    }
    const QString number = EntityPullService::_str(row, "transfer_number").value_or(serverId);
    auto match = matchTransfer(tx, run, serverId, number, row);
    const std::optional<QString> localId = co_await match;

    std::optional<QDateTime> transferDate = DocumentPullRun::firstDate(row, {"transfer_date"});
    if (localId) {
        auto held = run->heldDate(tx, *localId, QStringLiteral("transfer_date"));
        transferDate = DocumentPullRun::dateKeepingHeld(transferDate, co_await held);
    }
    if (!transferDate)
        transferDate = DocumentPullRun::firstDate(row, {"created_at"});
    const QDateTime now = service.clock()->now().toLocalTime();
    const std::optional<QString> key = EntityPullService::_str(row, "idempotency_key");
    StockTransfersCompanion transfer{
        .serverId = std::optional<QString>(serverId),
        .transferNumber = number,
        .fromWarehouseId = *from,
        .toWarehouseId = *to,
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft")),
        .transferDate = transferDate.value_or(now),
        .notes = EntityPullService::_str(row, "notes"),
        .receivedAt = DocumentPullRun::firstDate(row, {"received_at"}),
        .version = EntityPullService::_int(row.value("version", Json())).value_or(1),
        .synced = true,
        .deletedAt = DocumentPullRun::firstDate(row, {"deleted_at"}),
    };
    std::shared_ptr<AppDatabase> db = service.db();
    const StockTransfersTable &transfers = db->stockTransfers();
    QString id;
    if (localId) {
        id = *localId;
        // The key the device sent the transfer under stays unless the server names one.
        if (key)
            transfer.idempotencyKey = key;
        auto write = tx.update(transfers);
        write.where(transfers.id.equals(id));
        auto written = write.write(transfer);
        co_await written;
    } else {
        id = newUuidV4();
        transfer.id = id;
        transfer.idempotencyKey = key;
        transfer.createdAt = DocumentPullRun::firstDate(row, {"created_at"}).value_or(now);
        auto insert = run->insertedAndLinked(tx.into(transfers).insert(transfer), row, serverId, id,
                                             QStringLiteral("syncStockTransfers"), QStringLiteral("insert failed sid=") + serverId);
        if (!co_await insert)
            co_return;
    }

    if (row.contains("items") && row["items"].is_array()) {
        auto lines = writeTransferLines(tx, run, id, row["items"], run->timestampOf(row));
        co_await lines;
    }
    run->wrote(row);
}

} // namespace

QCoro::Task<void> EntityPullService::syncStockTransfersIn(PullRun call)
{
    DocumentPullSpec spec = DocumentPullSpec::of(
        QStringLiteral("syncStockTransfers"), QStringLiteral("stock_transfers"), QStringLiteral("stock_transfer_items"),
        QStringLiteral("stock_transfer_id"));
    spec.pageBy(kPageSize, 50, DocumentCursor::WrittenRows, QStringLiteral("stock transfers sync failed: "));
    // A device whose user may not see transfers is refused the list: nothing to say.
    spec.request.expected = {403};
    spec.prepare = &prepareTransfers;
    spec.writeRow = &writeTransfer;
    spec.summary = [](const DocumentPullRun &run) {
        const QString seen = QString::number(run.seenIds().size());
        if (run.rowsWritten() == 0 && !run.seenIds().isEmpty())
            debugLog(QStringLiteral("DataSync"), QStringLiteral("stock transfers — all ") + seen
                                                     + QStringLiteral(" rows FK-skipped, keeping cursor at ")
                                                     + run.storedCursor().value_or(QStringLiteral("null")) + QStringLiteral(" for retry"));
        DocumentPullRun::printSummary(run, QString::number(run.rowsWritten()) + QLatin1Char('/') + seen, QStringLiteral("stock transfers"));
    };
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
