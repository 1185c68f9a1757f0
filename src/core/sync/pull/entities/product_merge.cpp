/*
 * Folds one local product or variant row into another, and finds the product pairs that need it.
 * Each merge runs mergeIn or mergeVariantIn inside one transaction: referring rows are re-pointed
 * first, stock and queue entries follow, and the removed row is deleted last. The queue step uses
 * the text and JSON rewriting methods, which touch no database and can be used by themselves.
 * reconcileProductDuplicates drives the product merges in two passes, first by shared server id,
 * then by code or name, with a transaction for each pair, so one failed pair leaves the merges
 * before it standing.
 */
#include "core/sync/pull/entities/product_merge.h"

#include "core/api/endpoints.h"
#include "core/db/expression.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"

#include <vector>

namespace velmora {

namespace {

QString placeholder(const QString &id)
{
    return Endpoints::localPlaceholder(id);
}

// The tables mergeIn writes, handed over with its closing delete. A new step in mergeIn that
// writes another table needs that table named here as well.
TableSet touchedTables()
{
    TableSet tables;
    for (const QString &t : ProductMerge::lineTables())
        tables.add(t);
    for (const char *t : {"product_batches", "warehouse_stocks", "stock_takes", "sync_queue", "sync_archive", "products"})
        tables.add(QString::fromLatin1(t));
    return tables;
}

// The stock-take scope "id1,id2,…" with the removed id named by the kept one (once).
QString repointedScope(const QString &scope, const QString &removedId, const QString &keptId)
{
    // Ids are compared and stored trimmed, and an id already in the result is skipped, so the kept
    // id appears once even when the scope named both products. With b removed and c kept, "a,b,c"
    // becomes "a,c": b turns into c, and the c after it is dropped. The first occurrence decides
    // the position.
    QStringList ids = scope.split(QLatin1Char(','));
    QStringList out;
    for (QString id : ids) {
        if (id.trimmed() == removedId)
            id = keptId;
        if (!out.contains(id.trimmed()))
            out << id.trimmed();
    }
    return out.join(QLatin1Char(','));
}

// The queue or archive rows that name the removed row, rewritten; `activeOnly` leaves the entries
// already sent alone. `entityType` is the queue's name of the merged table ("product").
QCoro::Task<void> repointEntries(Transaction tx, QString table, bool activeOnly, QString entityType, QString removedId,
                                 QString keptId)
{
    // The table name is one of the two fixed ones above.
    QString sql = QStringLiteral("SELECT id, entity_type, entity_id, endpoint, payload FROM ") + table
                + QStringLiteral(" WHERE (entity_id = ? OR instr(endpoint, ?) > 0 OR instr(payload, ?) > 0)");
    // instr is only a coarse filter: it also finds the id inside a longer text. What really
    // changes is decided row by row below, so a row matched by chance is written back with the
    // same values.
    if (activeOnly)
        sql += QStringLiteral(" AND status IN ") + activeSyncStatusesSql();
    auto read = tx.customSelect(sql, {removedId, removedId, removedId}).get();
    const std::vector<QueryRow> rows = co_await read;
    for (const QueryRow &row : rows) {
        const qint64 id = row.read<qint64>(u"id");
        const QString type = row.read<QString>(u"entity_type");
        QString entityId = row.read<QString>(u"entity_id");
        // The entity id is replaced only for entries of the merged kind, as an entry of another
        // type may carry the same id text for a row of its own. Its endpoint and payload are still
        // rewritten, since they can refer to the removed row.
        if (type == entityType && entityId == removedId)
            entityId = keptId;
        const QString endpoint = ProductMerge::repointedText(row.read<QString>(u"endpoint"), removedId, keptId);
        QString payload = row.read<QString>(u"payload");
        // A payload that does not parse as JSON is written back as it was, and so is one in which
        // nothing was replaced: serialising it again could alter its text for no gain.
        if (const std::optional<Json> parsed = parseJson(payload)) {
            bool changed = false;
            const Json next = ProductMerge::repointed(*parsed, removedId, keptId, changed);
            if (changed)
                payload = toJsonText(next);
        }
        auto write = tx.customUpdate(QStringLiteral("UPDATE ") + table
                                         + QStringLiteral(" SET entity_id = ?, endpoint = ?, payload = ? WHERE id = ?"),
                                     {entityId, endpoint, payload, id}, TableSet{table});
        co_await write;
    }
}

// The removed row's create that still waits in the queue is settled: the row it would create is
// the kept one, which the server holds already, so sending it would make a second copy there (and
// re-pointed to the kept id it would also collide with the kept row's own create).
QCoro::Task<void> settleQueuedCreate(Transaction tx, QString entityType, QString removedId)
{
    // Only the create is settled. Updates and other operations waiting for the removed row stay
    // active, and repointEntries then directs them to the kept row.
    auto settle = tx.customUpdate(QStringLiteral("UPDATE sync_queue SET status = 'completed', error_message = NULL "
                                                 "WHERE entity_type = ? AND entity_id = ? AND operation = 'create' AND status IN ")
                                      + activeSyncStatusesSql(),
                                  {entityType, removedId}, TableSet{"sync_queue"});
    co_await settle;
}

// Both queue tables made to name the kept row instead of the removed one.
QCoro::Task<void> repointQueue(Transaction tx, QString entityType, QString removedId, QString keptId)
{
    // Settling has to come first: it finds the create by the removed id, which the rewriting
    // replaces. Once completed, the create is no longer active, so the sync_queue pass below
    // leaves it alone.
    auto settle = settleQueuedCreate(tx, entityType, removedId);
    co_await settle;
    auto queue = repointEntries(tx, QStringLiteral("sync_queue"), true, entityType, removedId, keptId);
    co_await queue;
    // No status filter for the archive: its rows are rewritten whatever state they are in.
    auto archive = repointEntries(tx, QStringLiteral("sync_archive"), false, entityType, removedId, keptId);
    co_await archive;
}

// Stock rows of the removed row in warehouses where the kept row has none move over and add to
// the kept row's total; where it has one, that row stands (both describe the same server stock).
// `column` is "product_id" (the product's own stock, variant_id NULL) or "variant_id"; `owner`
// the table whose quantity is the total.
QCoro::Task<void> moveStock(Transaction tx, QString column, QString owner, QString removedId, QString keptId)
{
    // Column and table names come from the two fixed callers below.
    const bool product = column == QLatin1String("product_id");
    // The product form compares variants with IS because "=" is never true between two NULLs: the
    // product's own stock rows, whose variant_id is NULL, would never count as doubles. The
    // variant form needs the warehouse alone, as the variant is already fixed by the id.
    const QString keptHasRow = product ? QStringLiteral("EXISTS (SELECT 1 FROM warehouse_stocks k WHERE k.product_id = ? "
                                                        "AND k.warehouse_id = warehouse_stocks.warehouse_id "
                                                        "AND k.variant_id IS warehouse_stocks.variant_id)")
                                       : QStringLiteral("EXISTS (SELECT 1 FROM warehouse_stocks k WHERE k.variant_id = ? "
                                                        "AND k.warehouse_id = warehouse_stocks.warehouse_id)");
    // A product's total grows only by its own stock rows. Rows that name a variant still change
    // product_id below, but their quantity is left out of the sum.
    const QString own = product ? QStringLiteral(" AND variant_id IS NULL") : QString();
    // The sum must be read before the delete and the update, because it rests on which warehouses
    // the kept row lacks. Say the removed row has 5 in W1 and 3 in W2, and the kept row has 4 in
    // W1: moved is 3, the 5 in W1 is deleted, the W2 row changes owner, and the kept total rises
    // by 3.
    auto movedRead = tx.customSelect(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS moved FROM warehouse_stocks WHERE ")
                                         + column + QStringLiteral(" = ?") + own + QStringLiteral(" AND NOT ") + keptHasRow,
                                     {removedId, keptId})
                         .getSingle();
    const QueryRow movedRow = co_await movedRead;
    const SqlValue &sum = movedRow.at(0);
    // SQLite's SUM gives an integer when all its inputs are integers and a real otherwise, and the
    // COALESCE for no rows gives the integer 0, so both kinds must be read.
    const double moved = sum.isNull() ? 0.0 : (sum.isInteger() ? double(sum.integer()) : sum.real());
    // Doubles go before the move; otherwise the update would leave the kept row with two stock
    // rows for one warehouse.
    auto dropDoubles = tx.customUpdate(QStringLiteral("DELETE FROM warehouse_stocks WHERE ") + column + QStringLiteral(" = ? AND ")
                                           + keptHasRow,
                                       {removedId, keptId}, TableSet{"warehouse_stocks"});
    co_await dropDoubles;
    auto stock = tx.customUpdate(QStringLiteral("UPDATE warehouse_stocks SET ") + column + QStringLiteral(" = ? WHERE ") + column
                                     + QStringLiteral(" = ?"),
                                 {keptId, removedId}, TableSet{"warehouse_stocks"});
    co_await stock;
    if (moved != 0.0) {
        auto total = tx.customUpdate(QStringLiteral("UPDATE ") + owner + QStringLiteral(" SET quantity = quantity + ? WHERE id = ?"),
                                     {moved, keptId}, TableSet{owner});
        co_await total;
    }
}

// Runs inside the transaction opened by mergeProductInto, so a throw from a step undoes the ones
// before it. The two ids must differ and keptId must name an existing product, as neither is
// checked here: given the same id twice, the closing delete would take the very row meant to stay.
QCoro::Task<void> mergeIn(Transaction tx, QString removedId, QString keptId)
{
    const TableSet tables = touchedTables();
    for (const QString &table : ProductMerge::lineTables()) {
        // Table names come from the fixed list.
        auto update = tx.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET product_id = ? WHERE product_id = ?"),
                                      {keptId, removedId}, TableSet{table});
        co_await update;
    }
    auto batches = tx.customUpdate(QStringLiteral("UPDATE product_batches SET product_id = ? WHERE product_id = ?"),
                                   {keptId, removedId}, TableSet{"product_batches"});
    co_await batches;

    // Variants were given their new product_id by the loop above but keep their own ids, so rows
    // that name them by variant_id need no change in a product merge.
    auto stock = moveStock(tx, QStringLiteral("product_id"), QStringLiteral("products"), removedId, keptId);
    co_await stock;

    // Commas are put around both the list and the id so that only whole ids match: "12" is found
    // in "5,12" but not in "112,5".
    auto scopesRead = tx.customSelect(QStringLiteral("SELECT id, scope_value FROM stock_takes WHERE scope_type = 'product' "
                                                     "AND instr(',' || scope_value || ',', ',' || ? || ',') > 0"),
                                      {removedId})
                          .get();
    const std::vector<QueryRow> scopes = co_await scopesRead;
    for (const QueryRow &row : scopes) {
        auto scope = tx.customUpdate(QStringLiteral("UPDATE stock_takes SET scope_value = ? WHERE id = ?"),
                                     {repointedScope(row.read<QString>(u"scope_value"), removedId, keptId), row.read<QString>(u"id")},
                                     TableSet{"stock_takes"});
        co_await scope;
    }

    auto queue = repointQueue(tx, QStringLiteral("product"), removedId, keptId);
    co_await queue;

    // The delete comes last, when the rows handled above have stopped naming the product.
    auto remove = tx.customUpdate(QStringLiteral("DELETE FROM products WHERE id = ?"), {removedId}, tables);
    co_await remove;
}

// The variant counterpart of mergeIn, with the same demands on the two ids. Batches need no step
// of their own because variantLineTables ends with product_batches, and the product that owned the
// removed variant is not written.
QCoro::Task<void> mergeVariantIn(Transaction tx, QString removedId, QString keptId)
{
    for (const QString &table : ProductMerge::variantLineTables()) {
        // Table names come from the fixed list.
        auto update = tx.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET variant_id = ? WHERE variant_id = ?"),
                                      {keptId, removedId}, TableSet{table});
        co_await update;
    }
    auto stock = moveStock(tx, QStringLiteral("variant_id"), QStringLiteral("product_variants"), removedId, keptId);
    co_await stock;
    auto queue = repointQueue(tx, QStringLiteral("product_variant"), removedId, keptId);
    co_await queue;
    auto remove = tx.customUpdate(QStringLiteral("DELETE FROM product_variants WHERE id = ?"), {removedId},
                                  TableSet{"product_variants"});
    co_await remove;
}

} // namespace

const QStringList &ProductMerge::lineTables()
{
    // product_variants stands among the lines because its rows point at the product through
    // product_id: in a merge they change parent like an order line does.
    static const QStringList kTables{
        QStringLiteral("order_items"),           QStringLiteral("product_variants"),
        QStringLiteral("stock_take_items"),      QStringLiteral("purchase_order_items"),
        QStringLiteral("purchase_invoice_items"), QStringLiteral("sales_return_items"),
        QStringLiteral("purchase_return_items"), QStringLiteral("goods_received_note_items"),
        QStringLiteral("stock_transfer_items"),  QStringLiteral("opening_inventory_items"),
    };
    return kTables;
}

const QStringList &ProductMerge::variantLineTables()
{
    // The product's line tables in their order, but the variants' own, then the batches, which
    // name their variant.
    static const QStringList kTables = [] {
        // Derived from lineTables, so a table added there is also updated by variant_id here and
        // must have that column, or be removed as product_variants is.
        QStringList tables = lineTables();
        tables.removeOne(QStringLiteral("product_variants"));
        tables << QStringLiteral("product_batches");
        return tables;
    }();
    return kTables;
}

// Two cases: a text that is exactly the removed id becomes the kept id, and in any other text only
// the placeholder form is replaced, wherever it occurs. A bare id inside a longer text stays, so
// removing "12" does not damage "112" or a note that mentions 12.
QString ProductMerge::repointedText(const QString &text, const QString &removedId, const QString &keptId)
{
    if (text == removedId)
        return keptId;
    QString out = text;
    out.replace(placeholder(removedId), placeholder(keptId));
    return out;
}

Json ProductMerge::repointed(const Json &value, const QString &removedId, const QString &keptId, bool &changed)
{
    if (value.is_string()) {
        const QString text = jsonString(value);
        const QString next = repointedText(text, removedId, keptId);
        if (next == text)
            return value;
        // The flag is only ever raised, never cleared, so one variable serves the whole recursion;
        // the caller must start it at false.
        changed = true;
        return toJson(next);
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &element : value)
            out.push_back(repointed(element, removedId, keptId, changed));
        return out;
    }
    if (value.is_object()) {
        // Only the values of an object are rewritten; its keys are kept even if one equals the
        // removed id. Numbers, booleans and null fall through to the end unchanged.
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = repointed(it.value(), removedId, keptId, changed);
        return out;
    }
    return value;
}

QCoro::Task<void> ProductMerge::mergeProductInto(QueryExecutor on, QString removedId, QString keptId)
{
    auto merge = on.transaction("ProductMerge.mergeProductInto", &mergeIn, removedId, keptId);
    co_await merge;
}

QCoro::Task<void> ProductMerge::mergeVariantInto(QueryExecutor on, QString removedId, QString keptId)
{
    auto merge = on.transaction("ProductMerge.mergeVariantInto", &mergeVariantIn, removedId, keptId);
    co_await merge;
}

namespace {

const DebugChannel log{QStringLiteral("DataSync")};

// A NULL comes out as the word "null", which suits log lines but not comparisons, so callers test
// isNull first where a missing code or name matters.
QString textOf(const SqlValue &value)
{
    return value.isNull() ? QStringLiteral("null") : value.isText() ? value.text() : value.toSqlLiteral();
}

// Rows that share a server id: the one changed last stays. A failed query ends this pass only.
QCoro::Task<int> mergeSharedServerIds(QueryExecutor on)
{
    int merged = 0;
    try {
        auto groupsRead = on.customSelect(QStringLiteral(
                                              "SELECT server_id FROM products WHERE server_id IS NOT NULL GROUP BY server_id HAVING COUNT(*) > 1"))
                              .get();
        const std::vector<QueryRow> groups = co_await groupsRead;
        for (const QueryRow &group : groups) {
            // Equal change times keep the row stored first, so a second run decides alike.
            auto rowsRead = on.customSelect(QStringLiteral("SELECT id FROM products WHERE server_id = ? ORDER BY updated_at DESC, rowid ASC"),
                                            {group.at(0)})
                                .get();
            const std::vector<QueryRow> rows = co_await rowsRead;
            // The group came from an earlier query, and its rows may have changed since; with
            // fewer than two left there is nothing to fold.
            if (rows.size() < 2)
                continue;
            const QString kept = textOf(rows.front().at(0));
            // Every later row is merged into the first: for A, B, C by change time, B goes into A,
            // then C into A. A failed merge is logged and the next one is still tried.
            for (size_t i = 1; i < rows.size(); ++i) {
                const QString removed = textOf(rows[i].at(0));
                try {
                    auto merge = ProductMerge::mergeProductInto(on, removed, kept);
                    co_await merge;
                    ++merged;
                    log(QStringLiteral("merged same-serverId duplicate ") + removed + QStringLiteral(" → ") + kept
                        + QStringLiteral(" (serverId=") + textOf(group.at(0)) + QLatin1Char(')'));
                } catch (...) {
                    log(QStringLiteral("merge same-serverId error ") + removed + QStringLiteral(": ")
                        + exceptionText(std::current_exception()));
                }
            }
        }
    } catch (...) {
        log(QStringLiteral("same-serverId dedup failed: ") + exceptionText(std::current_exception()));
    }
    // The count is returned even when a query failed midway, as the merges counted so far have
    // already succeeded.
    co_return merged;
}

} // namespace

QCoro::Task<int> ProductMerge::reconcileProductDuplicates(QueryExecutor on)
{
    // Shared server ids are folded first, so that the search below, which takes any one match, has
    // fewer duplicate partners to choose from.
    auto shared = mergeSharedServerIds(on);
    int merged = co_await shared;

    auto localRead = on.customSelect(QStringLiteral("SELECT id, code, name FROM products WHERE server_id IS NULL")).get();
    const std::vector<QueryRow> local = co_await localRead;
    if (local.empty())
        co_return merged;
    // The list stays usable while rows are being merged: each merge removes only the row at hand,
    // and partners carry a server id, so they were not in the list.
    for (const QueryRow &row : local) {
        const QString id = textOf(row.at(0));
        const std::optional<QString> code = row.at(1).isNull() ? std::nullopt : std::optional<QString>(textOf(row.at(1)));
        const QString name = row.at(2).isNull() ? QString() : textOf(row.at(2));
        std::optional<QueryRow> partner;
        if (code && !code->isEmpty()) {
            // The test on id keeps a row from being its own partner, should it have gained a
            // server id after the list was read; merging it into itself would delete it.
            auto byCode = on.customSelect(QStringLiteral("SELECT id FROM products WHERE server_id IS NOT NULL AND code = ? AND id <> ? LIMIT 1"),
                                          {*code, id})
                              .getSingleOrNull();
            partner = co_await byCode;
        }
        // The name is tried for rows without a code and also for those whose code found no
        // partner. An empty name is never looked up, or unnamed products would be merged with each
        // other.
        if (!partner && !name.isEmpty()) {
            auto byName = on.customSelect(QStringLiteral("SELECT id FROM products WHERE server_id IS NOT NULL AND name = ? AND id <> ? LIMIT 1"),
                                          {name, id})
                              .getSingleOrNull();
            partner = co_await byName;
        }
        if (!partner)
            continue;
        const QString kept = textOf(partner->at(0));
        try {
            auto merge = mergeProductInto(on, id, kept);
            co_await merge;
            ++merged;
            log(QStringLiteral("merged duplicate product ") + id + QStringLiteral(" → ") + kept + QStringLiteral(" (code=")
                + code.value_or(QStringLiteral("null")) + QLatin1Char(')'));
        } catch (...) {
            log(QStringLiteral("reconcileProductDuplicates error for ") + id + QStringLiteral(": ") + exceptionText(std::current_exception()));
        }
    }
    if (merged > 0)
        log(QStringLiteral("reconcileProductDuplicates merged ") + QString::number(merged) + QStringLiteral(" row(s)"));
    co_return merged;
}

} // namespace velmora
