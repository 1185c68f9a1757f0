// The opening inventories (opening-stock documents) with their lines, one answer per run; what
// lies beyond it comes with the next run, from the newest document received. The two tables are
// made by SQL text, so they are written with statements of their own.
//
// A document that carries its lines has them replaced with the server's (new local ids every
// time); one sent without lines keeps its own. A line is stored even when its product, variant or
// warehouse is not here: the product keeps the server's id, the others stay empty. What a line
// comes without is not lost: its name is the device's line's, else its product's, and its cost is
// quantity × unit cost as the form counts it. Nor is a document's total: without one from the
// server it is the exact sum of the lines stored, or, with no lines sent, the total it had. Nothing
// here touches stock, whatever the document's status, and nothing is removed. A failed request is
// only logged, so the full pull goes on.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/frames/entity_pull_support.h"
#include "core/sync/pull/frames/unsent_local_work.h"
#include "features/opening_invoice/data/opening_invoice_repository.h"

#include <cmath>

namespace velmora {

namespace {

constexpr int kLimit = 200;
const QString kEntity = QStringLiteral("opening_inventories");

const QString kInsertDocument = QStringLiteral(
    "INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date, description, total_value, status, "
    "currency_id, exchange_rate, synced, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
const QString kUpdateDocument = QStringLiteral(
    "UPDATE opening_inventories SET server_id=?, inventory_number=?, inventory_date=?, description=?, total_value=COALESCE(?, total_value), "
    "status=?, "
    "currency_id=?, exchange_rate=?, synced=1, updated_at=? WHERE id=?");
const QString kInsertLine = QStringLiteral(
    "INSERT INTO opening_inventory_items (id, opening_inventory_id, server_id, product_id, product_name, variant_id, quantity, "
    "unit_cost, total_cost, notes, warehouse_id, batch_number, expiry_date, manufacture_date) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kSetTotal = QStringLiteral("UPDATE opening_inventories SET total_value = ? WHERE id = ?");

const TableSet kTables{QStringLiteral("opening_inventories"), QStringLiteral("opening_inventory_items")};

struct InventoryRun {
    IdCache map; // server id → local id
    qint64 now = 0; // Unix seconds
    int written = 0;
    WrittenRows rows; // for the cursor, when a document is held back
};

// A line as the device holds it: a quantity entered with a fraction goes out rounded (half away
// from zero), and the server's whole number must not replace it; nor does the server send the
// product's name back.
struct LocalLine {
    QString productId;
    QString variantId;
    double quantity = 0.0;
    QString name;
    bool used = false;
};

QCoro::Task<std::vector<LocalLine>> localLines(Transaction tx, QString documentId)
{
    auto read = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, quantity, product_name FROM opening_inventory_items "
                                               "WHERE opening_inventory_id = ? ORDER BY rowid"),
                                {documentId})
                    .get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<LocalLine> lines;
    lines.reserve(rows.size());
    for (const QueryRow &row : rows)
        lines.push_back({row.readNullable<QString>(u"product_id").value_or(QString()),
                         row.readNullable<QString>(u"variant_id").value_or(QString()), row.readNullable<double>(u"quantity").value_or(0.0),
                         row.readNullable<QString>(u"product_name").value_or(QString())});
    co_return lines;
}

QString productName(const Json &line)
{
    const auto product = line.find("product");
    if (product != line.end() && product->is_object()) {
        const std::optional<QString> name = EntityPullService::_str(*product, "name");
        if (name && !name->isEmpty())
            return *name;
    }
    return EntityPullService::_str(line, "product_name").value_or(QString());
}

// The name the device gave a line of this product (and variant); empty when it gave none.
QString keptName(const std::vector<LocalLine> &kept, const QString &productId, const SqlValue &variantId)
{
    const QString variant = variantId.isText() ? variantId.text() : QString();
    for (const LocalLine &local : kept) {
        if (local.productId == productId && local.variantId == variant && !local.name.isEmpty())
            return local.name;
    }
    return QString();
}

// The server's name for the line, else the device's, else the product's as stored here.
QCoro::Task<QString> lineName(Transaction tx, QString name, std::shared_ptr<std::vector<LocalLine>> kept, QString productId,
                              SqlValue variantId)
{
    if (name.isEmpty())
        name = keptName(*kept, productId, variantId);
    if (name.isEmpty()) {
        auto read = tx.customSelect(QStringLiteral("SELECT name FROM products WHERE id = ? LIMIT 1"), {productId}).getSingleOrNull();
        const std::optional<QueryRow> product = co_await read;
        if (product)
            name = product->readNullable<QString>(u"name").value_or(QString());
    }
    co_return name;
}

// quantity × unit cost as the form counts it; the plain product for a figure no money holds.
double lineCost(double quantity, double unitCost)
{
    try {
        return openingLineCost(quantity, unitCost).toDouble();
    } catch (const MoneyRangeError &) {
        return quantity * unitCost;
    }
}

// The lines' costs added as exact money, as the form adds them (0.1 + 0.2 is 0.3); the plain sum
// for figures no money holds.
double documentTotal(const std::vector<double> &costs)
{
    try {
        Money total = Money::zero(0);
        for (double cost : costs)
            total += Money::fromDoubleKeepingPlaces(cost);
        return total.toDouble();
    } catch (const MoneyRangeError &) {
        double total = 0.0;
        for (double cost : costs)
            total += cost;
        return total;
    }
}

// The device's own quantity of the line when the server's is only its rounding; the server's else.
double keptQuantity(std::vector<LocalLine> &kept, const QString &productId, const SqlValue &variantId, double serverQuantity)
{
    const QString variant = variantId.isText() ? variantId.text() : QString();
    for (LocalLine &local : kept) {
        if (local.used || local.productId != productId || local.variantId != variant)
            continue;
        if (local.quantity == serverQuantity || double(std::llround(local.quantity)) != serverQuantity)
            continue;
        local.used = true;
        return local.quantity;
    }
    return serverQuantity;
}

// A reference through a cache: none for an absent, null, "null" or empty id, or one not here.
SqlValue cachedReference(const IdCache &cache, const Json &row, const char *key)
{
    const std::optional<QString> id = jsonTextAt(row, key);
    if (!id || id->isEmpty() || *id == QLatin1String("null"))
        return SqlValue();
    const auto local = cache.constFind(*id);
    return local == cache.constEnd() ? SqlValue() : SqlValue(*local);
}

qint64 inventoryDate(const Json &row, qint64 now)
{
    std::optional<QString> text = EntityPullService::_str(row, "inventory_date");
    if (!text)
        text = EntityPullService::_str(row, "created_at");
    if (!text)
        return now;
    const std::optional<QDateTime> at = EntityPullService::_parseDate(toJson(*text));
    return at ? at->toSecsSinceEpoch() : 0;
}


// Yields the cost stored.
QCoro::Task<double> storeLine(Transaction tx, std::shared_ptr<EntityPullService> s, QString documentId, Json line,
                              std::shared_ptr<std::vector<LocalLine>> kept, std::shared_ptr<HeldLines> held)
{
    const QString productServerId = jsonTextAt(line, "product_id").value_or(QString());
    const IdCache &products = s->idCache(IdCacheKind::Product);
    const QString productId = products.value(productServerId, productServerId);
    const auto real = [&line](const char *key) { return EntityPullService::_double(line, key).value_or(0.0); };
    const SqlValue variantId = cachedReference(s->idCache(IdCacheKind::Variant), line, "variant_id");
    const double serverQuantity = real("quantity");
    const double quantity = keptQuantity(*kept, productId, variantId, serverQuantity);
    const std::optional<double> serverCost = EntityPullService::_double(line, "total_cost");
    const double totalCost = quantity == serverQuantity && serverCost ? *serverCost : lineCost(quantity, real("unit_cost"));
    auto naming = lineName(tx, productName(line), kept, productId, variantId);
    const QString name = co_await naming;
    // A line the server sends without an id has none here either: stored under "null" it would
    // name a record no server holds.
    const QString lineServerId = EntityPullService::_serverIdOf(line);
    const SqlValue lineId = lineServerId == QLatin1String("null") || lineServerId.isEmpty() ? SqlValue() : SqlValue(lineServerId);
    const QString id = newUuidV4();
    auto insert = tx.customUpdate(kInsertLine,
                                  {id, documentId, lineId, productId, name, variantId, quantity,
                                   real("unit_cost"), totalCost, SqlValue(EntityPullService::_str(line, "notes")),
                                   cachedReference(s->idCache(IdCacheKind::Warehouse), line, "warehouse_id"),
                                   SqlValue(EntityPullService::_str(line, "batch_number")),
                                   SqlValue(EntityPullService::_str(line, "expiry_date")),
                                   SqlValue(EntityPullService::_str(line, "manufacture_date"))},
                                  kTables);
    co_await insert;
    auto keep = keepHeldLineFields(tx, held.get(), id, productId,
                                   variantId.isText() ? std::optional<QString>(variantId.text()) : std::nullopt, line);
    co_await keep;
    if (serverCost)
        co_return totalCost;
    // A line whose cost the server left out may hold the device's: the document's total adds what
    // the line holds.
    auto stored = tx.customSelect(QStringLiteral("SELECT total_cost FROM opening_inventory_items WHERE id = ?"), {id}).getSingleOrNull();
    const std::optional<QueryRow> row = co_await stored;
    co_return row ? row->readNullable<double>(u"total_cost").value_or(totalCost) : totalCost;
}

QCoro::Task<void> storeInventories(Transaction tx, std::shared_ptr<EntityPullService> s, std::vector<Json> rows,
                                   std::shared_ptr<InventoryRun> run)
{
    auto unsentRead = UnsentLocalWork::ofTable(tx, kEntity);
    const QSet<QString> unsent = co_await unsentRead;
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        std::optional<QString> localId;
        if (const auto known = run->map.constFind(serverId); known != run->map.constEnd())
            localId = *known;
        const std::optional<QString> key = EntityPullService::_str(row, "idempotency_key");
        if (!localId && key && !key->isEmpty()) {
            auto byKey = EntityPullService::_firstId(
                tx, QStringLiteral("SELECT id FROM opening_inventories WHERE server_id IS NULL AND idempotency_key = ? LIMIT 1"), {*key});
            localId = co_await byKey;
        }
        const QString number = EntityPullService::_str(row, "inventory_number").value_or(serverId);
        if (!localId) {
            auto byNumber = EntityPullService::_firstId(
                tx, QStringLiteral("SELECT id FROM opening_inventories WHERE server_id IS NULL AND inventory_number = ? LIMIT 1"), {number});
            localId = co_await byNumber;
        }
        if (localId && unsent.contains(*localId)) {
            // The document's change (its approval, say) is not on the server yet.
            UnsentLocalWork::noteHeldBack(QStringLiteral("syncOpeningInventories"), serverId, *localId);
            run->rows.holdBackForLocalWork(row);
            continue;
        }
        const SqlValue date = inventoryDate(row, run->now);
        const SqlValue description = EntityPullService::_str(row, "description");
        const std::optional<double> serverTotal = EntityPullService::_double(row, "total_value");
        const SqlValue status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft"));
        const SqlValue currency = cachedReference(s->idCache(IdCacheKind::Currency), row, "currency_id");
        const SqlValue rate = EntityPullService::_double(row, "exchange_rate");
        if (!localId) {
            localId = newUuidV4();
            run->map.insert(serverId, *localId);
            auto insert = tx.customUpdate(kInsertDocument, {*localId, serverId, number, date, description, serverTotal.value_or(0.0),
                                                            status, currency, rate, run->now, run->now},
                                          kTables);
            co_await insert;
        } else {
            auto update = tx.customUpdate(kUpdateDocument,
                                          {serverId, number, date, description, SqlValue(serverTotal), status, currency, rate, run->now,
                                           *localId},
                                          kTables);
            co_await update;
        }
        ++run->written;
        run->rows.add(row);

        const auto items = row.find("items");
        if (items == row.end() || !items->is_array())
            continue;
        auto reading = localLines(tx, *localId);
        auto kept = std::make_shared<std::vector<LocalLine>>(co_await reading);
        // What the server's lines do not carry of a line (its unit cost, notes, warehouse, batch and
        // dates; the fields its description holds) is the device's.
        auto holding = readHeldLines(tx, QStringLiteral("opening_invoice_line"), QStringLiteral("opening_inventory_id"), *localId);
        auto held = std::make_shared<HeldLines>(co_await holding);
        auto clear = tx.customUpdate(QStringLiteral("DELETE FROM opening_inventory_items WHERE opening_inventory_id = ?"), {*localId},
                                     kTables);
        co_await clear;
        std::vector<double> costs;
        for (const Json &line : *items) {
            if (!line.is_object())
                continue;
            auto store = storeLine(tx, s, *localId, line, kept, held);
            costs.push_back(co_await store);
        }
        if (!serverTotal) {
            auto setTotal = tx.customUpdate(kSetTotal, {documentTotal(costs), *localId}, kTables);
            co_await setTotal;
        }
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncOpeningInventoriesIn(PullRun call)
{
    auto self = shared_from_this();
    auto read = cursors()->get(kEntity);
    const std::optional<QString> cursor = co_await read;
    auto caches = ensureStockCaches(self);
    co_await caches;
    auto currencyMap = _ensureCurrencyMap();
    co_await currencyMap;

    auto send = getListOrLog(self, QStringLiteral("/opening-inventory/list"), {{QStringLiteral("limit"), QString::number(kLimit)}}, cursor,
                             QStringLiteral("opening inventories sync failed: "), call);
    const std::optional<HttpResponse> answer = co_await send;
    if (!answer)
        co_return;
    std::optional<std::vector<Json>> rows = _extractList(answer->data, "data");
    if (!rows)
        rows = _extractList(answer->data, "opening_inventories");
    if (!rows || rows->empty())
        co_return;
    const qsizetype withoutId = std::erase_if(*rows, [](const Json &row) {
        const QString id = _serverIdOf(row);
        return id.isEmpty() || id == QLatin1String("null");
    });
    // Stored under "null", every such document would land on one and the same local row.
    if (withoutId > 0)
        debugLog(QStringLiteral("DataSync"), QStringLiteral("/opening-inventory/list: ") + QString::number(withoutId)
                                                 + QStringLiteral(" row(s) without an \"id\" skipped"));
    if (rows->empty())
        co_return;

    std::shared_ptr<AppDatabase> database = db();
    auto run = std::make_shared<InventoryRun>();
    auto mapRead = _serverIdMap(*database, kEntity);
    run->map = co_await mapRead;
    run->now = clock()->now().toSecsSinceEpoch();
    auto store = database->transaction("DataSyncService.syncOpeningInventories", &storeInventories, self, *rows, run);
    co_await store;

    if (run->rows.heldBack()) {
        // A document left for a later pull: the cursor stays below it, never going back.
        const std::optional<QString> next = run->rows.advances() ? run->rows.cursor() : std::nullopt;
        if (next && (!cursor || *cursor < *next)) {
            auto touch = cursors()->touch(kEntity, next);
            co_await touch;
        }
    } else if (run->written > 0) {
        // Every document of the answer was written (or none was): the newest of them all.
        auto touch = cursors()->touch(kEntity, _maxUpdatedAt(*rows));
        co_await touch;
    }
    debugLog(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(run->written) + QStringLiteral(" opening invoices"));
}

} // namespace velmora
