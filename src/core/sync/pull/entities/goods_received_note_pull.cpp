// The goods received notes and their lines, each note linked to its local purchase order. The
// quantities are whole units. A note whose pulled lines name products the device does not hold yet
// keeps the lines it has (or gets the ones it can), and the cursor waits at it. An HTTP failure
// ends the pull quietly; the pull moves no stock.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/goods_received_notes_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace velmora {

namespace {

// Sets up a paged document pull and supplies its two callbacks, which share one NoteRunState per
// call. prepareNotes fills the id caches, the purchase order map and the run's time; writeNote
// then turns a server row into a note header, new or matched to a local one, and passes its line
// list to writeNoteLines. That method replaces the stored lines, or keeps them when no product of
// the new list is known. The preparation has to come first, since the row code looks products and
// orders up only in what it loaded.
constexpr int kPageSize = 200;
constexpr int kPageCap = 50;
const QString kPullName = QStringLiteral("syncGoodsReceivedNotes");

struct NoteRunState {
    IdCache orders;   // purchase orders: server id → local id, read once
    QDateTime runTime; // creation time of inserted notes, update time of updated ones
};

// A quantity: a JSON number cut to whole units; anything else present is a broken answer.
qint64 wholeUnits(const Json &line, const char *key)
{
    const auto it = line.find(key);
    if (it == line.end() || it->is_null())
        return 0;
    // Text such as "3" is refused as well: the throw stops the write instead of storing a guessed
    // quantity.
    if (!it->is_number())
        throw std::runtime_error(std::string("goods received line ") + key + " is not a number: " + it->dump());
    // Cuts toward zero and does not round: 12.9 becomes 12.
    return qint64(std::trunc(it->get<double>()));
}

QCoro::Task<void> prepareNotes(std::shared_ptr<DocumentPullRun> run, std::shared_ptr<NoteRunState> state)
{
    EntityPullService &service = run->service();
    auto caches = run->fillCaches({IdCacheKind::Contact, IdCacheKind::Product, IdCacheKind::Variant});
    co_await caches;
    std::shared_ptr<AppDatabase> db = service.db();
    auto query = db->customSelect(QStringLiteral("SELECT id, server_id FROM purchase_orders WHERE server_id IS NOT NULL"));
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    // Orders without a server id are left out by the query, as a note can only name one by that
    // id.
    for (const QueryRow &row : rows)
        state->orders.insert(row.read<QString>(u"server_id"), row.read<QString>(u"id"));
    state->runTime = service.clock()->now().toLocalTime();
}

// Goes over the list twice: first only to count, because whether the old lines may be deleted
// depends on the whole list, then to write. With one known product, one unknown and one line
// without product_id, objects is 3, resolved is 1 and broken is true: the known line replaces the
// stored ones and the cursor is held back.
QCoro::Task<void> writeNoteLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString noteId, Json list, Json row)
{
    const IdCache &products = run->service().idCache(IdCacheKind::Product);
    int resolved = 0;
    int objects = 0;
    bool broken = false;
    for (const Json &line : list) {
        if (!line.is_object())
            continue;
        ++objects;
        const QString product = EntityPullService::_str(line, "product_id").value_or(QString());
        if (products.contains(product))
            ++resolved;
        else if (!product.isEmpty())
            broken = true;
    }

    bool kept = false;
    // Stored lines are kept only if the server sent lines and none of them can be written. An
    // empty list does not count as that: it goes on to the delete and clears the note's lines. The
    // co_await binds tighter than the comparison, so it is the awaited count that is tested.
    if (resolved == 0 && !list.empty()) {
        auto count = run->countLines(tx, noteId);
        kept = co_await count > 0;
    }
    if (!kept) {
        // What the server's lines do not carry of a line (what was refused, its batch and expiry)
        // is the device's.
        auto holding = run->holdLines(tx, noteId, QStringLiteral("grn_line"));
        HeldLines held = co_await holding;
        // Must follow holdLines, which needs the old lines still there. The new lines get fresh
        // ids, so keepHeldFields is given the product and variant along with the new id.
        auto clear = run->deleteLines(tx, noteId);
        co_await clear;
        std::shared_ptr<AppDatabase> db = run->service().db();
        const GoodsReceivedNoteItemsTable &items = db->goodsReceivedNoteItems();
        for (const Json &line : list) {
            if (!line.is_object())
                continue;
            const auto product = products.constFind(EntityPullService::_str(line, "product_id").value_or(QString()));
            if (product == products.constEnd())
                continue;
            // A variant that does not resolve leaves the field empty and the line is still
            // written, whereas an unknown product drops the line.
            auto variant = run->resolve(tx, IdCacheKind::Variant, EntityPullService::_str(line, "variant_id").value_or(QString()), true);
            const std::optional<QString> variantId = co_await variant;
            const std::optional<QString> expiry = EntityPullService::_str(line, "expiry_date");
            const QString lineId = newUuidV4();
            const GoodsReceivedNoteItemsCompanion item = GoodsReceivedNoteItemsCompanion::insert(
                lineId, noteId, *product, wholeUnits(line, "quantity_received"),
                {.variantId = variantId,
                 .quantityRejected = wholeUnits(line, "quantity_rejected"),
                 .batchNumber = EntityPullService::_str(line, "batch_number"),
                 .expiryDate = expiry ? EntityPullService::_parseDate(toJson(*expiry)) : std::nullopt,
                 .version = lineVersionOf(line, "goods received line")});
            auto insert = tx.into(items).insert(item);
            co_await insert;
            auto keep = run->keepHeldFields(tx, &held, lineId, *product, variantId, line);
            co_await keep;
        }
    }
    // Only a named but unknown product makes the cursor wait. A line with no product_id is dropped
    // without setting broken, since a later pull of products could not complete it.
    if ((kept || resolved < objects) && broken)
        run->holdBack(run->timestampOf(row));
}

// The header is stored before the lines because they carry its id, which for a new note is made
// here.
QCoro::Task<void> writeNote(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<NoteRunState> state, Json row)
{
    const QString serverId = run->serverIdOf(row);
    const QString number = EntityPullService::_str(row, "grn_number").value_or(serverId);

    auto match = matchDocument(tx, run, serverId, EntityPullService::_str(row, "idempotency_key"),
                               {.column = QStringLiteral("grn_number"), .number = number});
    const std::optional<QString> localId = co_await match;

    auto supplier = run->resolve(tx, IdCacheKind::Contact, EntityPullService::_str(row, "supplier_id").value_or(QString()), false);
    const std::optional<QString> supplierId = co_await supplier;
    std::optional<QDateTime> received = DocumentPullRun::firstDate(row, {"received_date"});
    if (localId) {
        auto held = run->heldDate(tx, *localId, QStringLiteral("received_date"));
        received = DocumentPullRun::dateKeepingHeld(received, co_await held);
    }
    // created_at is tried only after the received date and, for a matched note, the date held on
    // the device have given nothing; the run's time is the last resort.
    if (!received)
        received = DocumentPullRun::firstDate(row, {"created_at"});
    // A purchase order or supplier that is not found leaves an empty id, and the note is stored
    // all the same.
    GoodsReceivedNotesCompanion note{
        .serverId = std::optional<QString>(serverId),
        .grnNumber = number,
        .purchaseOrderId = state->orders.value(EntityPullService::_str(row, "purchase_order_id").value_or(QString())),
        .supplierId = supplierId.value_or(QString()),
        .receivedDate = received ? *received : state->runTime,
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft")),
        .notes = EntityPullService::_str(row, "notes"),
        .synced = true,
    };
    const QString id = localId ? *localId : run->newLocalId(serverId);
    if (localId)
        note.updatedAt = state->runTime;
    auto stored = storeDocumentHeader<GoodsReceivedNotesTable>(tx, id, localId.has_value(), note, state->runTime);
    co_await stored;

    // The first key present decides, even if its value is no array: with "items" null, "grn_items"
    // is not looked at and the stored lines stay. They also stay when the row has neither key.
    for (const char *key : {"items", "grn_items"}) {
        const auto it = row.find(key);
        if (it == row.end())
            continue;
        if (it->is_array()) {
            auto lines = writeNoteLines(tx, run, id, *it, row);
            co_await lines;
        }
        break;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncGoodsReceivedNotesIn(PullRun call)
{
    // Shared by both callbacks, so what prepareNotes loads is what writeNote reads; a new pull
    // starts with an empty state.
    auto state = std::make_shared<NoteRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        kPullName, QStringLiteral("goods_received_notes"), QStringLiteral("goods_received_note_items"),
        QStringLiteral("goods_received_note_id"));
    spec.pageBy(kPageSize, kPageCap, DocumentCursor::Pinned, QStringLiteral("GRN sync failed: "));
    spec.prepareWith(&prepareNotes, state);
    spec.writeRowsWith(&writeNote, state);
    spec.sumUpAs(QStringLiteral("GRNs"));
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
