/*
 * Keeps stock takes in the local database and queues what the server has to hear about them. Each
 * change is a free coroutine that takes a Transaction, so its rows and its queue entry are written
 * together; the repository's methods gather the arguments and start it. Creating writes a line per
 * product or variant with the quantity held then, counting records numbers without touching stock,
 * and completing is what moves stock to the counts. Payloads name a record by its server id, else
 * by its local id. A line's counted_at, not its quantity, tells whether it was counted.
 */
#include "features/stock_take/data/stock_take_repository.h"

#include "core/db/database_error.h"
#include "core/db/document_placeholders.h"
#include "core/db/document_with_lines.h"
#include "core/db/equals_chosen.h"
#include "core/db/queued_entity.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/serial_lock.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"
#include "core/utils/quantity_millionths.h"
#include "features/warehouses/data/stock_movement.h"

#include <cmath>
#include <map>
#include <utility>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("StockTakeRepo");
// A stock take is created, completed (an update) and cancelled (its delete); a counted line is an
// update of its own kind.
const QueuedEntity kStockTake{QStringLiteral("stock_take"), {QStringLiteral("/stock-take/store")},
                              {QStringLiteral("/stock-take/complete")}, {QStringLiteral("/stock-take/cancel")}};
// Its queue entries carry the id of the line, not of the stock take, so deleteIn() has to find
// them through stock_take_items.
const QueuedEntity kStockTakeCount{QStringLiteral("stock_take_count"), {}, {QStringLiteral("/stock-take/count")}, {}};
// These references bind to members of the constants above, so they have to stay below them.
const QString &kEntity = kStockTake.type;
const QString &kCountEntity = kStockTakeCount.type;

// A version-4 UUID per row, made by SQLite: the lines of a full count are written by one
// statement, not one round trip each.
const QString kNewLineId = QStringLiteral(
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2) "
    "|| '-' || substr('89ab', 1 + (abs(random()) % 4), 1) || substr(lower(hex(randomblob(2))), 2) || '-' "
    "|| lower(hex(randomblob(6)))");

// A blank server id is none: the server never gave one.
std::optional<QString> knownServerId(const std::optional<QString> &serverId)
{
    // Blank and missing are treated alike, so callers need one test only; a padded id such as " 42
    // " comes back as "42".
    if (!serverId || serverId->trimmed().isEmpty())
        return std::nullopt;
    return serverId->trimmed();
}

// "42" becomes the number 42, while a local UUID does not parse and stays text.
Json integerWhenParses(const QString &id)
{
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    return ok ? Json(qint64(number)) : toJson(id);
}

// A record as a payload names it: its server id, else its local id (which the push swaps for the
// server id once the record has one). A line of a pulled stock take may hold the server's id of a
// product the device lacks in place of a local one.
Json referenceOf(const std::optional<QString> &serverId, const QString &localId, bool integer)
{
    // With server id "42" and integer set, the result is the number 42; with a blank server id it
    // is the local id, as text.
    const QString chosen = knownServerId(serverId).value_or(localId);
    return integer ? integerWhenParses(chosen) : toJson(chosen);
}

// The text is in local time, to the millisecond and without an offset, for example
// "2024-03-07T09:05:00.000".
QString wireDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// A missing text becomes a JSON null, so the key still appears in the payload.
Json optionalText(const std::optional<QString> &text)
{
    return text ? toJson(*text) : Json();
}

QCoro::Task<std::optional<StockTake>> takeOn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<StockTakesTable>(), std::move(id));
}

QCoro::Task<std::vector<StockTakeItem>> itemsOn(QueryExecutor ex, QString stockTakeId)
{
    const auto &i = tableOf<StockTakeItemsTable>();
    auto query = ex.select(i);
    query.where(i.stockTakeId.equals(stockTakeId)).orderBy({i.productName.asc()});
    auto rows = query.get();
    co_return co_await rows;
}

// A column of the lines' read in text form, whatever SQLite stored: an id may be a number.
std::optional<QString> textAt(const QueryRow &row, int column)
{
    const SqlValue &v = row.at(column);
    if (v.isNull())
        return std::nullopt;
    // Seventeen significant digits keep an ordinary whole number in plain notation: a stored 42
    // reads "42", not "4.2e+01".
    return v.isText() ? v.text() : QString::number(v.isInteger() ? double(v.integer()) : v.real(), 'g', 17);
}

// Reads a number whatever type SQLite stored. Null gives 0, and so does text that is no number.
double numberAt(const QueryRow &row, int column)
{
    const SqlValue &v = row.at(column);
    return v.isNull() ? 0.0 : v.isInteger() ? double(v.integer()) : v.isReal() ? v.real() : v.text().toDouble();
}

// A line as the payloads send it, with the server ids of its product and variant.
struct WireLine {
    QString productId;
    std::optional<QString> variantId;
    QString productName;
    double systemQuantity = 0.0;
    double countedQuantity = 0.0;
    double variance = 0.0;
    // True when counted_at is set. This is what separates a real count of 0 from a line that
    // nobody has counted and that also stores 0.
    bool counted = false;
    std::optional<QString> productServerId;
    std::optional<QString> variantServerId;

    // A row of the read below, by position.
    static WireLine fromRow(const QueryRow &row)
    {
        // The positions follow the column list in wireLinesOn(); a column added or moved there
        // must be moved here as well.
        WireLine line;
        line.productId = textAt(row, 0).value_or(QString());
        line.variantId = textAt(row, 1);
        // An empty variant id means no variant, just as null does; without this the payload would
        // name a variant with an empty id.
        if (line.variantId && line.variantId->isEmpty())
            line.variantId.reset();
        line.productName = textAt(row, 2).value_or(QString());
        line.systemQuantity = numberAt(row, 3);
        line.countedQuantity = numberAt(row, 4);
        line.variance = numberAt(row, 5);
        line.counted = !row.at(6).isNull();
        line.productServerId = textAt(row, 7);
        line.variantServerId = textAt(row, 8);
        return line;
    }
};

// Every product's and variant's server id in the one read of the lines.
QCoro::Task<std::vector<WireLine>> wireLinesOn(QueryExecutor ex, QString stockTakeId)
{
    // The left joins keep a line whose product or variant is not on the device; its server id is
    // then null and the line's own id is sent. The rowid settles equal names, so the order stays
    // the same from read to read.
    return selectRecords<WireLine>(
        ex,
        QStringLiteral("SELECT i.product_id, i.variant_id, i.product_name, i.system_quantity, i.counted_quantity, "
                       "i.variance, i.counted_at, p.server_id, v.server_id FROM stock_take_items i "
                       "LEFT JOIN products p ON p.id = i.product_id "
                       "LEFT JOIN product_variants v ON v.id = i.variant_id "
                       "WHERE i.stock_take_id = ? ORDER BY i.product_name, i.rowid"),
        {std::move(stockTakeId)});
}

// The lines as a payload sends them. A create names products and variants by text and sends each
// stored count with the line's name; a completion names them by number and sends the variances. A
// line nobody counted keeps its quantity: a completion sends it as counted at its system quantity,
// not at 0, which would zero the server's stock of it.
enum class LinesFor { create, completion };

// Take a system quantity of 10. A line counted at 7 goes into a completion as 10, 7 and variance
// -3, and an uncounted one as 10, 10 and 0. In a create the uncounted line keeps its stored count
// of 0 and no variance is sent.
Json payloadItems(const std::vector<WireLine> &lines, LinesFor purpose)
{
    const bool completion = purpose == LinesFor::completion;
    Json items = Json::array();
    for (const WireLine &line : lines) {
        Json item = Json::object();
        item["product_id"] = referenceOf(line.productServerId, line.productId, completion);
        if (!completion)
            item["product_name"] = toJson(line.productName);
        item["system_quantity"] = line.systemQuantity;
        item["counted_quantity"] = completion && !line.counted ? line.systemQuantity : line.countedQuantity;
        if (completion)
            item["variance"] = line.counted ? line.variance : 0.0;
        // A line without a variant leaves the key out instead of sending null.
        if (line.variantId)
            item["variant_id"] = referenceOf(line.variantServerId, *line.variantId, completion);
        items.push_back(std::move(item));
    }
    return items;
}

// Builds the create from the stored row and its lines. A null warehouse leaves warehouse_id out,
// whereas missing notes or a missing scope value are sent as null.
Json createPayload(const StockTake &take, const Json &warehouse, std::vector<WireLine> lines)
{
    Json payload = Json::object();
    payload["local_id"] = toJson(take.id);
    payload["reference"] = toJson(take.reference);
    payload["date"] = toJson(wireDate(take.date));
    payload["notes"] = optionalText(take.notes);
    payload["status"] = toJson(take.status);
    payload["scope_type"] = toJson(take.scopeType);
    payload["scope_value"] = optionalText(take.scopeValue);
    if (!warehouse.is_null())
        payload["warehouse_id"] = warehouse;
    payload["items"] = payloadItems(lines, LinesFor::create);
    return payload;
}

// Holds what every status change sends. The new status is a parameter because the callers pass the
// row as it was read before the change.
Json statusPayload(const StockTake &take, const QString &status)
{
    Json payload = Json::object();
    payload["id"] = referenceOf(take.serverId, take.id, true);
    payload["status"] = toJson(status);
    return payload;
}

// Also clears the synced flag, since the server does not know the new status yet; resync() reads
// that flag to tell whether anything is owed.
QCoro::Task<void> setStatusIn(Transaction tx, QString id, QString status)
{
    auto written = writeById(tx, tableOf<StockTakesTable>(), id, StockTakesCompanion{.status = status, .synced = false});
    co_await written;
}

// ---- create ----

struct NewStockTake {
    // The scope and the warehouse travel beside the header because createIn() still needs them
    // after the header row is written, to choose the lines and the quantities they start from.
    StockTakesCompanion header;
    QString id;
    QString scopeType;
    std::optional<QString> scopeValue;
    std::optional<QString> warehouseId;
};

// The products of the scope as a condition on "p" and its bound values; none when the scope
// names nothing (a category scope without a category, a product scope of blanks and commas).
std::optional<std::pair<QString, SqlArgs>> scopeCondition(const QString &scopeType, const std::optional<QString> &value)
{
    if (scopeType == StockTakeScope::category) {
        // None is not the same as an empty condition: an empty one restricts nothing, so a
        // category scope without a category would count every product.
        if (!value || value->isEmpty())
            return std::nullopt;
        return std::pair<QString, SqlArgs>{QStringLiteral(" AND p.category_id = ?"), {*value}};
    }
    if (scopeType == StockTakeScope::product) {
        // The chosen ids arrive as one comma-separated text. "a, ,b" becomes the array ["a","b"]:
        // parts are trimmed and blank ones dropped.
        Json ids = Json::array();
        for (const QString &part : value.value_or(QString()).split(QLatin1Char(','))) {
            const QString id = part.trimmed();
            if (!id.isEmpty())
                ids.push_back(toJson(id));
        }
        if (ids.empty())
            return std::nullopt;
        // One bound value however many products were chosen.
        return std::pair<QString, SqlArgs>{QStringLiteral(" AND p.id IN (SELECT value FROM json_each(?))"),
                                           {toJsonText(ids)}};
    }
    // Any other scope type adds no restriction, so all active products are counted.
    return std::pair<QString, SqlArgs>{QString(), {}};
}

// Fills the stock take with two INSERT ... SELECT statements, one for products without variants
// and one for the variants of the others. They share the scope condition and the argument list, so
// their placeholders must come in the same order.
QCoro::Task<void> insertLinesIn(Transaction tx, QString stockTakeId, QString scopeType, std::optional<QString> scopeValue,
                                std::optional<QString> warehouseId)
{
    const std::optional<std::pair<QString, SqlArgs>> scope = scopeCondition(scopeType, scopeValue);
    // The stock take is then created without lines, and completeIn() will refuse to complete it.
    if (!scope)
        co_return;
    // A count of one warehouse is weighed against what that warehouse holds, not the product's
    // total over every warehouse.
    const QString plainHeld = warehouseId ? QStringLiteral("coalesce((SELECT SUM(ws.quantity) FROM warehouse_stocks ws "
                                                           "WHERE ws.warehouse_id = ? AND ws.product_id = p.id "
                                                           "AND (ws.variant_id IS NULL OR ws.variant_id = '')), 0.0)")
                                          : QStringLiteral("coalesce(p.quantity, 0.0)");
    const QString variantHeld = warehouseId ? QStringLiteral("coalesce((SELECT SUM(ws.quantity) FROM warehouse_stocks ws "
                                                             "WHERE ws.warehouse_id = ? AND ws.product_id = p.id "
                                                             "AND ws.variant_id = v.id), 0.0)")
                                            : QStringLiteral("coalesce(v.quantity, 0.0)");
    // The values follow the placeholders through the text: the stock take, the warehouse if there
    // is one, then the scope. Warehouse w and category c give {take, w, w, c}.
    SqlArgs args{stockTakeId};
    // Twice, because the held quantity appears twice in each statement: once as the system
    // quantity and once inside the variance.
    if (warehouseId)
        args.insert(args.end(), {*warehouseId, *warehouseId});
    args.insert(args.end(), scope->second.begin(), scope->second.end());
    const QString columns = QStringLiteral(
        "INSERT INTO stock_take_items (id, stock_take_id, product_id, variant_id, product_name, system_quantity, "
        "counted_quantity, variance, synced, counted_at) ");
    // A new line stores count 0, variance 0 minus the held quantity and no counted_at. With 10
    // held the stored variance is -10, but the reporting functions show 0 until somebody counts.
    // The unary plus before p.active keeps SQLite from using an index for that test.
    auto plain = tx.customUpdate(columns + QStringLiteral("SELECT ") + kNewLineId + QStringLiteral(", ?, p.id, NULL, p.name, ") + plainHeld
                                     + QStringLiteral(", 0.0, 0.0 - ") + plainHeld
                                     + QStringLiteral(", 0, NULL FROM products p WHERE +p.active = 1 AND coalesce(p.has_variants, 0) = 0")
                                     + scope->first,
                                 args, TableSet{QStringLiteral("stock_take_items")});
    co_await plain;
    // A product with variants is counted by variant; one whose variants are all inactive is not
    // counted at all.
    auto variants = tx.customUpdate(columns + QStringLiteral("SELECT ") + kNewLineId
                                        + QStringLiteral(", ?, p.id, v.id, p.name || ' - ' || v.name, ") + variantHeld
                                        + QStringLiteral(", 0.0, 0.0 - ") + variantHeld
                                        + QStringLiteral(", 0, NULL FROM products p JOIN product_variants v ON v.product_id = p.id "
                                                         "WHERE +p.active = 1 AND p.has_variants = 1 AND v.active = 1")
                                        + scope->first,
                                    args, TableSet{QStringLiteral("stock_take_items")});
    co_await variants;
}

// The warehouse a stock take counts, when the device holds it.
QCoro::Task<std::optional<QString>> countedWarehouseOn(QueryExecutor ex, std::optional<QString> warehouseId)
{
    if (!warehouseId || warehouseId->isEmpty())
        co_return std::nullopt;
    // A warehouse marked deleted counts as not held. The caller then gets nothing and falls back
    // to the quantities over the whole device.
    auto select = ex.customSelect(QStringLiteral("SELECT id FROM warehouses WHERE id = ? AND deleted_at IS NULL"), {*warehouseId});
    auto read = select.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    co_return row ? warehouseId : std::nullopt;
}

// The warehouse as the create names it: its server id, else its local id; nothing for one the
// device does not have.
QCoro::Task<Json> stampWarehouseIn(Transaction tx, QString stockTakeId, QString warehouseId)
{
    // A failed stamp is logged and goes no further, so it does not stop the create; the payload
    // built afterwards can still name the warehouse.
    try {
        auto stamp = tx.customUpdate(QStringLiteral("UPDATE stock_takes SET warehouse_id = ? WHERE id = ?"),
                                     {warehouseId, stockTakeId}, TableSet{QStringLiteral("stock_takes")});
        co_await stamp;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("warehouse_id stamp failed: ") + exceptionText(std::current_exception()));
    }
    // Unlike countedWarehouseOn(), this read does not test deleted_at, so a warehouse marked
    // deleted is still named in the payload.
    auto select = tx.customSelect(QStringLiteral("SELECT server_id FROM warehouses WHERE id = ?"), {warehouseId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    // The null makes createPayload() leave the warehouse out.
    if (rows.empty())
        co_return Json();
    const std::optional<QString> serverId = knownServerId(rows.front().readNullable<QString>(u"server_id"));
    co_return serverId ? integerWhenParses(*serverId) : toJson(warehouseId);
}

// The steps depend on each other: the header comes before its lines, the lines before they are
// read back for the payload, and the queue entry last. All run in one transaction, so no entry is
// queued for a stock take that was not stored.
QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewStockTake n)
{
    const auto &t = tableOf<StockTakesTable>();
    auto header = tx.into(t).insert(n.header);
    co_await header;
    // Checked before the lines are written, because it decides which quantities they start from:
    // those of the warehouse, or the device's totals when the warehouse is not held here.
    auto counted = countedWarehouseOn(tx, n.warehouseId);
    const std::optional<QString> countedWarehouse = co_await counted;
    auto lines = insertLinesIn(tx, n.id, n.scopeType, n.scopeValue, countedWarehouse);
    co_await lines;
    Json warehouse;
    if (n.warehouseId && !n.warehouseId->isEmpty()) {
        auto stamp = stampWarehouseIn(tx, n.id, *n.warehouseId);
        warehouse = co_await stamp;
    }
    // The payload is built from the row as stored, not from the arguments, so it carries what the
    // database really holds.
    auto loadTake = takeOn(tx, n.id);
    const std::optional<StockTake> take = co_await loadTake;
    if (!take)
        throw DatabaseException(QStringLiteral("StockTakeRepository: the new stock take could not be read back"));
    auto loadLines = wireLinesOn(tx, n.id);
    std::vector<WireLine> wire = co_await loadLines;
    auto enqueue = kStockTake.queueCreate(tx, queue, n.id, createPayload(*take, warehouse, std::move(wire)));
    co_await enqueue;
}

// ---- count ----

QCoro::Task<void> countIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString itemId, double counted, QDateTime now)
{
    // One read gives all that the write and the queue entry need: the system quantity for the
    // variance and the server ids of product, variant and stock take. The left joins still return
    // the line when one of those records is missing.
    auto select = tx.customSelect(
        QStringLiteral("SELECT i.system_quantity, i.product_id, i.variant_id, p.server_id AS product_server_id, "
                       "v.server_id AS variant_server_id, t.server_id AS take_server_id "
                       "FROM stock_take_items i LEFT JOIN products p ON p.id = i.product_id "
                       "LEFT JOIN product_variants v ON v.id = i.variant_id "
                       "LEFT JOIN stock_takes t ON t.id = i.stock_take_id WHERE i.id = ?"),
        {itemId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    // The line may have been deleted while this write waited for its turn; then nothing is written
    // and nothing queued.
    if (rows.empty())
        co_return;
    const QueryRow &line = rows.front();
    const double system = line.readNullable<double>(u"system_quantity").value_or(0.0);
    // The variance is worked out against the system quantity stored with the line, not today's
    // stock: 7.5 counted against 10 gives -2.5. Setting countedAt is what turns even a 0 into a
    // real count.
    auto written = writeById(tx, tableOf<StockTakeItemsTable>(), itemId,
                             StockTakeItemsCompanion{.countedQuantity = counted,
                                                     .variance = countVariance(counted, system),
                                                     .synced = false,
                                                     .countedAt = std::optional<QDateTime>(now)});
    co_await written;

    // Counts of a stock take the server does not know yet travel with its completion.
    const std::optional<QString> takeServerId = knownServerId(line.readNullable<QString>(u"take_server_id"));
    if (!takeServerId)
        co_return;
    // From here the server knows the stock take, so the count is sent on its own and does not wait
    // for the completion.
    Json payload = Json::object();
    payload["stock_take_id"] = integerWhenParses(*takeServerId);
    payload["product_id"] = referenceOf(line.readNullable<QString>(u"product_server_id"),
                                        line.readNullable<QString>(u"product_id").value_or(QString()), true);
    // The line's variant, by its local id while the server does not know it, for the push to
    // exchange: left out, the count would land on the product.
    const std::optional<QString> variantId = line.readNullable<QString>(u"variant_id");
    if (variantId && !variantId->isEmpty())
        payload["variant_id"] = referenceOf(line.readNullable<QString>(u"variant_server_id"), *variantId, true);
    // The count itself is sent, not its difference from the system quantity.
    payload["physical_quantity"] = counted;
    auto enqueue = kStockTakeCount.queueUpdate(tx, queue, itemId, payload);
    co_await enqueue;
}

// Takes the lock, the database and the queue by shared pointer and not the repository, so a write
// that nobody awaits can outlive it. The time is passed in as well: it is when the count was
// entered, not when the lock came free.
QCoro::Task<void> writeCount(std::shared_ptr<SerialLock> lock, std::shared_ptr<AppDatabase> db,
                             std::shared_ptr<SyncQueueDao> queue, QString itemId, double counted, QDateTime now)
{
    // Count writes are started without being awaited, one per keystroke: each waits for the one
    // before it, so a slower earlier write can never land after a later one.
    auto locking = lock->lock();
    // The guard lives until the coroutine ends, which is after the transaction has been awaited,
    // so the next count cannot start in between.
    SerialLock::Guard guard = co_await locking;
    auto write = db->transaction("StockTakeRepository.updateItemCount", &countIn, queue, std::move(itemId), counted, now);
    co_await write;
}

// ---- complete, cancel, delete ----

// What the stock take's products and variants hold now, where it counts them: in its warehouse,
// or over the device (the product's or the variant's own quantity), keyed product + "/" + variant.
QCoro::Task<std::map<QString, double>> heldNowOn(QueryExecutor ex, std::optional<QString> warehouse, QString stockTakeId)
{
    std::map<QString, double> held;
    // A missing variant becomes an empty one, so a plain product p1 is kept under "p1/" and its
    // variant v2 under "p1/v2". Rows that share a key are added up.
    const auto keep = [&held](const std::vector<QueryRow> &rows) {
        for (const QueryRow &row : rows)
            held[row.readNullable<QString>(u"product_id").value_or(QString()) + QLatin1Char('/')
                 + row.readNullable<QString>(u"variant_id").value_or(QString())] += row.readNullable<double>(u"q").value_or(0.0);
    };
    if (warehouse) {
        // Null and empty variant ids fall into one group, because both stand for the product
        // itself. A product without a row in this warehouse is missing from the result, which the
        // caller reads as 0.
        auto select = ex.customSelect(QStringLiteral("SELECT product_id, COALESCE(variant_id, '') AS variant_id, SUM(quantity) AS q "
                                                     "FROM warehouse_stocks WHERE warehouse_id = ? AND product_id IN "
                                                     "(SELECT product_id FROM stock_take_items WHERE stock_take_id = ?) "
                                                     "GROUP BY product_id, COALESCE(variant_id, '')"),
                                      {*warehouse, stockTakeId});
        auto read = select.get();
        keep(co_await read);
        co_return held;
    }
    // Without a warehouse two reads are needed, since a product and its variants keep their
    // quantities in different tables. The empty variant id gives the product's row the same key as
    // a line without a variant.
    auto products = ex.customSelect(QStringLiteral("SELECT p.id AS product_id, '' AS variant_id, p.quantity AS q FROM products p "
                                                   "WHERE p.id IN (SELECT product_id FROM stock_take_items WHERE stock_take_id = ?)"),
                                    {stockTakeId});
    auto productsRead = products.get();
    keep(co_await productsRead);
    auto variants = ex.customSelect(QStringLiteral("SELECT v.product_id AS product_id, v.id AS variant_id, v.quantity AS q "
                                                   "FROM product_variants v WHERE v.id IN "
                                                   "(SELECT variant_id FROM stock_take_items WHERE stock_take_id = ?)"),
                                    {stockTakeId});
    auto variantsRead = variants.get();
    keep(co_await variantsRead);
    co_return held;
}

// Each counted line's stock becomes its count: the warehouse's row and the product's (or the
// variant's) quantity move by the same difference, so the warehouses still add up to the product.
QCoro::Task<void> applyCountsIn(Transaction tx, StockTake take, std::vector<WireLine> lines, std::optional<QString> deviceWarehouse,
                                QDateTime now)
{
    // The warehouse is checked again at completion. If it has been deleted since the create, the
    // counts are compared with the quantities over the device.
    auto stampedRead = tx.customSelect(QStringLiteral("SELECT warehouse_id FROM stock_takes WHERE id = ?"), {take.id});
    auto stampedRow = stampedRead.getSingleOrNull();
    const std::optional<QueryRow> stamped = co_await stampedRow;
    auto counted = countedWarehouseOn(tx, stamped ? stamped->readNullable<QString>(u"warehouse_id") : std::nullopt);
    const std::optional<QString> countedWarehouse = co_await counted;
    // Today's stock is used, not the system quantity noted at the create, because sales may have
    // gone on meanwhile. With 10 at the create, 8 now and 7 counted, the stock moves by -1,
    // although the line's variance is -3.
    auto holding = heldNowOn(tx, countedWarehouse, take.id);
    const std::map<QString, double> held = co_await holding;
    std::optional<QString> target = countedWarehouse;
    // A count over the whole device still needs a warehouse for its moves, so one is looked up
    // with the device's own warehouse as the hint.
    if (!target) {
        auto where = stockWarehouseFor(tx, std::nullopt, deviceWarehouse);
        target = co_await where;
    }
    std::vector<StockMove> moves;
    for (const WireLine &line : lines) {
        // A line nobody counted says nothing about the stock and must not pull it down to its
        // stored 0.
        if (!line.counted)
            continue;
        // The key has to be built as in heldNowOn(). No entry means nothing is held, so the whole
        // count becomes the difference.
        const auto found = held.find(line.productId + QLatin1Char('/') + line.variantId.value_or(QString()));
        const double difference = line.countedQuantity - (found == held.end() ? 0.0 : found->second);
        // Leaves out differences that come from binary fractions only: 0.1 + 0.2 is not exactly
        // 0.3, but it is no movement of stock.
        if (std::abs(difference) < 1e-9)
            continue;
        moves.push_back({.productId = line.productId, .variantId = line.variantId, .warehouseId = target, .quantity = difference});
    }
    auto apply = applyStockMoves(tx, std::move(moves), now);
    co_await apply;
}

// The stock take a change acts on; refused when the device has none of that id.
QCoro::Task<StockTake> existingTakeOn(Transaction tx, QString id)
{
    auto load = takeOn(tx, std::move(id));
    std::optional<StockTake> take = co_await load;
    if (!take)
        throw StockTakeValidationException(QStringLiteral("Stock take not found"));
    co_return std::move(*take);
}

// All checks come before the first write. Then the status, the stock and the queue entry change in
// the one transaction, so stock is not moved without the completion being queued.
QCoro::Task<void> completeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, std::optional<QString> deviceWarehouse,
                             QDateTime now)
{
    auto load = existingTakeOn(tx, id);
    const StockTake take = co_await load;
    // A second completion would pull the stock back to the old counts and undo what was sold or
    // received since the first.
    if (take.status != StockTakeStatus::inProgress)
        throw StockTakeValidationException(QStringLiteral("Only in-progress stock takes can be completed"));
    auto loadLines = wireLinesOn(tx, id);
    const std::vector<WireLine> lines = co_await loadLines;
    // This happens when the scope matched no active product, or named nothing at all.
    if (lines.empty())
        throw StockTakeValidationException(QStringLiteral("Cannot complete: stock take has no items."));
    auto status = setStatusIn(tx, id, QString(StockTakeStatus::completed));
    co_await status;
    auto counts = applyCountsIn(tx, take, lines, deviceWarehouse, now);
    co_await counts;
    // The completion carries all lines, counted or not, because counts made before the server knew
    // the stock take were never queued on their own.
    Json payload = statusPayload(take, QString(StockTakeStatus::completed));
    payload["items"] = payloadItems(lines, LinesFor::completion);
    auto enqueue = kStockTake.queueUpdate(tx, queue, id, std::move(payload));
    co_await enqueue;
}

// Counting does not touch the stock, so a cancellation changes the status only and has no movement
// to take back. The lines stay as they are.
QCoro::Task<void> cancelIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto load = existingTakeOn(tx, id);
    const StockTake take = co_await load;
    if (take.status == StockTakeStatus::completed)
        throw StockTakeValidationException(QStringLiteral("Completed stock takes cannot be cancelled"));
    if (take.status == StockTakeStatus::cancelled)
        throw StockTakeValidationException(QStringLiteral("Stock take is already cancelled"));
    auto status = setStatusIn(tx, id, QString(StockTakeStatus::cancelled));
    co_await status;
    auto enqueue = kStockTake.queueUpdate(tx, queue, id, statusPayload(take, QString(StockTakeStatus::cancelled)));
    co_await enqueue;
}

// Removes the unsent entries and the lines first, then ends in one of three ways. A stock take the
// server knows is deleted here and its removal queued; one it has not heard of simply goes; one
// whose entry is being sent right now is hidden and its removal queued.
QCoro::Task<void> deleteIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now)
{
    auto load = existingTakeOn(tx, id);
    const StockTake take = co_await load;
    // A completion has already moved stock, and nothing here would move it back, so its record has
    // to stay.
    if (take.status == StockTakeStatus::completed)
        throw StockTakeValidationException(QStringLiteral("Completed stock takes cannot be deleted"));

    // What was queued and not sent goes: a create left behind would bring the stock take back to
    // the server and, with the next pull, to the device; a count or completion left behind would
    // reach a stock take that is being cancelled.
    auto withdraw = withdrawUnsentEntries(tx, kEntity, id);
    const SyncWithdrawal withdrawn = co_await withdraw;
    // Must run before the lines are deleted, because the subquery finds the entries through them.
    // Only pending and failed ones go; an entry in any other state is left alone.
    auto counts = tx.customUpdate(
        QStringLiteral("DELETE FROM sync_queue WHERE entity_type = ? AND status IN (?, ?) AND entity_id IN "
                       "(SELECT id FROM stock_take_items WHERE stock_take_id = ?)"),
        {kCountEntity, syncQueueStatusText(SyncQueueStatus::Pending), syncQueueStatusText(SyncQueueStatus::Failed), id},
        TableSet{QStringLiteral("sync_queue")});
    co_await counts;

    auto lines = tx.customUpdate(QStringLiteral("DELETE FROM stock_take_items WHERE stock_take_id = ?"), {id},
                                 TableSet{QStringLiteral("stock_take_items")});
    co_await lines;

    const std::optional<QString> serverId = knownServerId(take.serverId);
    Json payload = Json::object();
    // With a server id the server can be told by that id, and with nothing in flight it has
    // nothing to be told. Either way the local row is no longer needed.
    if (serverId || withdrawn.inFlight == 0) {
        auto row = tx.customUpdate(QStringLiteral("DELETE FROM stock_takes WHERE id = ?"), {id},
                                   TableSet{QStringLiteral("stock_takes")});
        co_await row;
        // The server never heard of this stock take, so there is no removal to queue.
        if (!serverId)
            co_return;
        payload["id"] = integerWhenParses(*serverId);
    } else {
        // A create being sent right now reaches the server all the same: dropping the row would
        // let the next pull bring the stock take back. It stays hidden, and its cancellation
        // follows the create, naming it by the local id the push swaps for the server's.
        auto hide = tx.customUpdate(QStringLiteral("UPDATE stock_takes SET deleted_at = ?, synced = 0 WHERE id = ?"),
                                    {SqlValue(now.toSecsSinceEpoch()), id}, TableSet{QStringLiteral("stock_takes")});
        // watchAll() passes over rows with deleted_at set, so the stock take leaves the list
        // although its row remains.
        co_await hide;
        payload["id"] = toJson(id);
    }
    auto enqueue = kStockTake.queueRemove(tx, queue, id, payload);
    co_await enqueue;
}

// ---- resync ----

// The stock take's own entries that still owe the server a call; a completed one is done and is
// never sent again.
const QString kWaitingEntries = QStringLiteral("entity_type = ? AND entity_id = ? AND status <> ?");

// Makes the waiting entries ready to send again and returns how many there were; resyncIn() takes
// 0 as the sign that an entry has to be built anew.
QCoro::Task<int> rearmIn(Transaction tx, QString id)
{
    const QString completed = syncQueueStatusText(SyncQueueStatus::Completed);
    auto count = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE ") + kWaitingEntries,
                                 {kEntity, id, completed});
    auto read = count.getSingle();
    const QueryRow row = co_await read;
    const qint64 waiting = row.read<qint64>(u"n");
    if (waiting == 0)
        co_return 0;
    // The retry count and the error go together with the status, so an entry that had failed
    // starts afresh. Its payload is not touched.
    auto reset = tx.customUpdate(QStringLiteral("UPDATE sync_queue SET status = ?, retry_count = 0, error_message = NULL WHERE ")
                                     + kWaitingEntries,
                                 {syncQueueStatusText(SyncQueueStatus::Pending), kEntity, id, completed},
                                 TableSet{QStringLiteral("sync_queue")});
    co_await reset;
    co_return int(waiting);
}

// Used when no entry is left although the stock take is not synced. Without a server id the whole
// stock take is sent as a create, built from the rows as they are now; with one, its status is
// enough, and a completed one adds its lines.
QCoro::Task<void> rebuildIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, StockTake take)
{
    auto loadLines = wireLinesOn(tx, take.id);
    std::vector<WireLine> lines = co_await loadLines;
    if (!knownServerId(take.serverId)) {
        auto enqueue = kStockTake.queueCreate(tx, queue, take.id, createPayload(take, Json(), std::move(lines)));
        co_await enqueue;
        co_return;
    }
    Json payload = statusPayload(take, take.status);
    if (take.status == StockTakeStatus::completed)
        payload["items"] = payloadItems(lines, LinesFor::completion);
    auto enqueue = kStockTake.queueUpdate(tx, queue, take.id, std::move(payload));
    co_await enqueue;
}

QCoro::Task<void> resyncIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, StockTake take)
{
    auto rearm = rearmIn(tx, take.id);
    // Entries that still wait already hold the change. Building another beside them would send the
    // same change twice.
    if (co_await rearm > 0)
        co_return;
    auto rebuild = rebuildIn(tx, queue, std::move(take));
    co_await rebuild;
}

} // namespace

// The text for what() carries the type's name, while _message keeps the bare sentence. The base
// class is initialised first, so the message is moved only after it has been copied into that
// text.
StockTakeValidationException::StockTakeValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("StockTakeValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

// Brought to millionths because a plain subtraction leaves binary remainders: 0.3 - 0.1 gives
// 0.19999999999999998. A remainder next to zero would make a matching line count as a variance,
// since varianceItems() compares with exactly 0.
double countVariance(double counted, double system)
{
    return toMillionth(counted - system);
}

// An uncounted line reports its system quantity: with 10 in the system and a stored count of 0 it
// shows 10, and reportedVariance() shows 0 to match. A completion sends the same two values for
// it.
double reportedCount(const StockTakeItem &item)
{
    return item.countedAt ? item.countedQuantity : item.systemQuantity;
}

double reportedVariance(const StockTakeItem &item)
{
    return item.countedAt ? item.variance : 0.0;
}

// Uncounted lines do not appear here, as their reported variance is 0. Together with
// matchedItems() this adds up to the number of lines, because each line passes just one of the two
// tests.
int StockTakeWithItems::varianceItems() const
{
    int n = 0;
    for (const StockTakeItem &item : items)
        n += reportedVariance(item) != 0.0 ? 1 : 0; // NaN compares unequal
    return n;
}

int StockTakeWithItems::matchedItems() const
{
    int n = 0;
    for (const StockTakeItem &item : items)
        n += reportedVariance(item) == 0.0 ? 1 : 0;
    return n;
}

// Without a clock the system's is used. The lock is held by shared pointer because a count write
// that is still running keeps it beyond the life of the repository.
StockTakeRepository::StockTakeRepository(DatabaseReader database, QueueReader queue, PoolReader numberPool,
                                         std::shared_ptr<Clock> clock, WarehouseReader deviceWarehouse)
    : _sources(QStringLiteral("StockTakeRepository"), std::move(database), std::move(queue))
    , _pool(std::move(numberPool))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , _deviceWarehouse(std::move(deviceWarehouse))
    , _countLock(std::make_shared<SerialLock>())
{
}

StockTakeRepository::~StockTakeRepository() = default;

// The id is made here and not by the database, so it can serve the header, the lines and the queue
// entry alike and be returned to the caller.
QCoro::Task<QString> StockTakeRepository::create(QDateTime date, std::optional<QString> notes, QString reference,
                                                 QString scopeType, std::optional<QString> scopeValue,
                                                 std::optional<QString> warehouseId)
{
    NewStockTake n;
    n.id = newUuidV4();
    n.scopeType = scopeType;
    n.scopeValue = scopeValue;
    n.warehouseId = std::move(warehouseId);
    // Moves the scope into the header; the copies for choosing the lines were taken above and have
    // to be taken before this.
    n.header = StockTakesCompanion::insert(n.id, std::move(reference), std::move(date),
                                           {.status = QString(StockTakeStatus::inProgress),
                                            .notes = std::move(notes),
                                            .scopeType = std::move(scopeType),
                                            .scopeValue = std::move(scopeValue),
                                            .synced = false,
                                            .createdAt = _clock->now().toLocalTime()});
    // Copied out because n is moved into the write on the next line.
    const QString id = n.id;
    auto write = _sources.write("StockTakeRepository.create", &createIn, std::move(n));
    co_await write;
    co_return id;
}

QCoro::Task<void> StockTakeRepository::updateItemCount(QString itemId, double countedQuantity)
{
    // The column takes no NaN, and no count is infinite.
    if (!std::isfinite(countedQuantity))
        return []() -> QCoro::Task<void> { co_return; }();
    // Not a coroutine itself: the clock is read and the shared pointers are taken during the call,
    // so the time belongs to the keystroke even if the write has to wait.
    return writeCount(_countLock, _sources.db(), _sources.queue(), std::move(itemId), countedQuantity, _clock->now().toLocalTime());
}

// The device's warehouse is asked for at each completion, so a change of that setting takes effect
// without a new repository. Without a reader there is none, and applyCountsIn() looks for a
// warehouse without that hint.
QCoro::Task<void> StockTakeRepository::complete(QString id)
{
    auto write = _sources.write("StockTakeRepository.complete", &completeIn, std::move(id),
                                _deviceWarehouse ? _deviceWarehouse() : std::nullopt, _clock->now());
    co_await write;
}

QCoro::Task<void> StockTakeRepository::cancel(QString id)
{
    auto write = _sources.write("StockTakeRepository.cancel", &cancelIn, std::move(id));
    co_await write;
}

QCoro::Task<void> StockTakeRepository::deleteStockTake(QString id)
{
    auto write = _sources.write("StockTakeRepository.delete", &deleteIn, std::move(id), _clock->now());
    co_await write;
}

// Does not throw to its caller: an exception from the read or the write becomes the outcome
// "failed" with its text.
QCoro::Task<StockTakeResyncResult> StockTakeRepository::resync(QString id)
{
    try {
        auto db = _sources.db();
        auto load = takeOn(*db, id);
        const std::optional<StockTake> take = co_await load;
        if (!take)
            co_return StockTakeResyncResult{StockTakeResyncOutcome::notFound, std::nullopt};
        // Both are required: a row marked synced but without a server id still has to be sent.
        if (take->synced && knownServerId(take->serverId))
            co_return StockTakeResyncResult{StockTakeResyncOutcome::alreadySynced, std::nullopt};
        auto write = db->transaction("StockTakeRepository.resync", &resyncIn, _sources.queue(), *take);
        co_await write;
        co_return StockTakeResyncResult{StockTakeResyncOutcome::requeued, std::nullopt};
    } catch (...) {
        co_return StockTakeResyncResult{StockTakeResyncOutcome::failed, exceptionText(std::current_exception())};
    }
}

QCoro::Task<std::optional<StockTake>> StockTakeRepository::getById(QString id) const
{
    return _sources.read(&takeOn, std::move(id));
}

QCoro::Task<std::vector<StockTakeItem>> StockTakeRepository::getItems(QString stockTakeId) const
{
    return _sources.read(&itemsOn, std::move(stockTakeId));
}

QCoro::Task<std::optional<StockTakeWithItems>> StockTakeRepository::getWithItems(QString id) const
{
    return readWithLines<StockTakeWithItems>([this, id] { return getById(id); }, [this, id] { return getItems(id); });
}

// Calls onRows with the stock takes of the chosen status, latest date first; those of the same
// date are ordered by creation, newest first.
WatchSubscription StockTakeRepository::watchAll(std::optional<QString> status,
                                                std::function<void(std::vector<StockTake>)> onRows,
                                                WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &t = db->stockTakes();
    auto query = db->select(t);
    // The test on deletedAt keeps out a stock take that deleteIn() has hidden while its create was
    // being sent.
    const SqlExpression shown = t.deletedAt.isNull() && equalsChosen(t.status, status);
    query.where(shown);
    query.orderBy({t.date.desc(), t.createdAt.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription StockTakeRepository::watchItems(QString stockTakeId,
                                                  std::function<void(std::vector<StockTakeItem>)> onRows,
                                                  WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &i = db->stockTakeItems();
    auto query = db->select(i);
    query.where(i.stockTakeId.equals(stockTakeId)).orderBy({i.productName.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription StockTakeRepository::watchCountableProducts(std::function<void(std::vector<Product>)> onRows,
                                                              WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &p = db->products();
    auto query = db->select(p);
    // The same test for active products as in insertLinesIn(), unary plus included, so an inactive
    // product is neither offered here nor given a line there.
    query.where(SqlExpression(QStringLiteral("+") + p.active.sql() + QStringLiteral(" = 1"))).orderBy({p.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

// Takes the reference from the number pool; when the pool fails, a draft number made on the device
// takes its place and the failure is logged, so a stock take can still be started.
QCoro::Task<QString> StockTakeRepository::getNextReference()
{
    return pooledNumber(_pool, kEntity, QStringLiteral("st"), [] { return draftDocumentNumber(DocumentPrefix::stockTake); },
                        kComponent, QStringLiteral("number pool failed, placeholder: "));
}

// The database, the queue and the number pool are passed as readers, and the device's warehouse as
// a function, instead of as fixed values; only the clock is read here once.
std::shared_ptr<StockTakeRepository> makeStockTakeRepository(Ref &ref)
{
    return std::make_shared<StockTakeRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                                 scopeReader(ref, numberPoolServiceProvider), ref.read(clockProvider),
                                                 [] { return storedDeviceWarehouseId(); });
}

} // namespace velmora
