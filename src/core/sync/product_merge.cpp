/*
 * Folds one product row into another with a series of SQL statements inside a single transaction.
 * Columns holding a product id are updated directly, while ids buried in text (stock-take scopes,
 * endpoints, JSON payloads) are read out, rewritten in C++ and written back row by row. The two
 * public text helpers do that rewriting for the queue and the archive alike. Warehouse stock needs
 * its steps in a fixed order, because the amount to add is read from rows that the next statements
 * delete or move. The removed product's row goes last.
 */
#include "core/sync/product_merge.h"

#include "core/db/expression.h"
#include "core/db/sync_queue_status.h"

#include <vector>

namespace velmora {

namespace {

// The closing percent sign bounds the id: "%LOCAL_p1%" does not occur inside "%LOCAL_p12%", so
// replacing one placeholder leaves longer ids alone.
QString placeholder(const QString &id)
{
    return QStringLiteral("%LOCAL_") + id + QLatin1Char('%');
}

// Handed to the closing delete of the merge, whereas the updates before it each name just their
// own table. The line tables come from the shared list, so a table added there is covered here
// too.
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
    QStringList ids = scope.split(QLatin1Char(','));
    QStringList out;
    for (QString id : ids) {
        if (id.trimmed() == removedId)
            id = keptId;
        // Comparing after the swap drops the double: with r removed and k kept, "r,k,x" becomes
        // "k,x". The first occurrence sets the position.
        if (!out.contains(id.trimmed()))
            out << id.trimmed();
    }
    return out.join(QLatin1Char(','));
}

// The queue or archive rows that name the removed product, rewritten; `activeOnly` leaves the
// entries already sent alone.
QCoro::Task<void> repointEntries(Transaction tx, QString table, bool activeOnly, QString removedId, QString keptId)
{
    // The table name is one of the two fixed ones above.
    QString sql = QStringLiteral("SELECT id, entity_type, entity_id, endpoint, payload FROM ") + table
                + QStringLiteral(" WHERE (entity_id = ? OR instr(endpoint, ?) > 0 OR instr(payload, ?) > 0)");
    if (activeOnly)
        sql += QStringLiteral(" AND status IN ") + activeSyncStatusesSql();
    // A wide first selection: instr also finds "p1" inside "p12", and an entity id can match under
    // another entity type. The exact tests in the loop decide what changes, so a row found by
    // accident is written back with the values it had.
    auto read = tx.customSelect(sql, {removedId, removedId, removedId}).get();
    const std::vector<QueryRow> rows = co_await read;
    for (const QueryRow &row : rows) {
        const qint64 id = row.read<qint64>(u"id");
        const QString type = row.read<QString>(u"entity_type");
        QString entityId = row.read<QString>(u"entity_id");
        if (type == QLatin1String("product") && entityId == removedId)
            entityId = keptId;
        const QString endpoint = ProductMerge::repointedText(row.read<QString>(u"endpoint"), removedId, keptId);
        QString payload = row.read<QString>(u"payload");
        // A payload that does not parse, or in which nothing was renamed, keeps its stored text
        // exactly; it is not serialized again.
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

// The two ids must differ, since the last statement deletes the row with the removed id. Nothing
// is caught here, so a failing statement ends the merge and the transaction around it. The ids are
// taken by value because the coroutine uses them after its waits.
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

    // Stock rows of warehouses the kept product has none in move over and add to its total.
    const QString keptHasRow = QStringLiteral("EXISTS (SELECT 1 FROM warehouse_stocks k WHERE k.product_id = ? "
                                              "AND k.warehouse_id = warehouse_stocks.warehouse_id "
                                              "AND k.variant_id IS warehouse_stocks.variant_id)");
    // Must run before the delete and the update below, which change the rows it counts. If the
    // removed product has 5 in W1 and 3 in W2 and the kept one has 4 in W1, moved is 3. Rows of a
    // variant move too but are left out of this sum. In the condition, IS lets two null variants
    // match, which = would not.
    auto movedRead = tx.customSelect(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS moved FROM warehouse_stocks "
                                                    "WHERE product_id = ? AND variant_id IS NULL AND NOT ")
                                         + keptHasRow,
                                     {removedId, keptId})
                         .getSingle();
    const QueryRow movedRow = co_await movedRead;
    // SQLite gives the sum as an integer or a real depending on the stored values, so both are
    // read.
    const double moved = movedRow.at(0).isNull() ? 0.0 : (movedRow.at(0).isInteger() ? double(movedRow.at(0).integer()) : movedRow.at(0).real());
    // Goes before the update, which would otherwise give the kept product a second row for the
    // same warehouse and variant.
    auto dropDoubles = tx.customUpdate(QStringLiteral("DELETE FROM warehouse_stocks WHERE product_id = ? AND ") + keptHasRow,
                                       {removedId, keptId}, TableSet{"warehouse_stocks"});
    co_await dropDoubles;
    auto stock = tx.customUpdate(QStringLiteral("UPDATE warehouse_stocks SET product_id = ? WHERE product_id = ?"),
                                 {keptId, removedId}, TableSet{"warehouse_stocks"});
    co_await stock;
    // A negative sum is applied as well and lowers the total.
    if (moved != 0.0) {
        auto total = tx.customUpdate(QStringLiteral("UPDATE products SET quantity = quantity + ? WHERE id = ?"), {moved, keptId},
                                     TableSet{"products"});
        co_await total;
    }

    // The commas added on both sides make the match whole: ",p1," is not found in ",p12,".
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

    auto queue = repointEntries(tx, QStringLiteral("sync_queue"), true, removedId, keptId);
    co_await queue;
    auto archive = repointEntries(tx, QStringLiteral("sync_archive"), false, removedId, keptId);
    co_await archive;

    auto remove = tx.customUpdate(QStringLiteral("DELETE FROM products WHERE id = ?"), {removedId}, tables);
    co_await remove;
}

} // namespace

// These names are joined into SQL text, so they must be fixed identifiers of tables with a
// product_id column.
const QStringList &ProductMerge::lineTables()
{
    static const QStringList kTables{
        QStringLiteral("order_items"),           QStringLiteral("product_variants"),
        QStringLiteral("stock_take_items"),      QStringLiteral("purchase_order_items"),
        QStringLiteral("purchase_invoice_items"), QStringLiteral("sales_return_items"),
        QStringLiteral("purchase_return_items"), QStringLiteral("goods_received_note_items"),
        QStringLiteral("stock_transfer_items"),  QStringLiteral("opening_inventory_items"),
    };
    return kTables;
}

// With p1 removed and p9 kept, "p1" becomes "p9" and "/x/%LOCAL_p1%" becomes "/x/%LOCAL_p9%", but
// "/x/p1" stays: a bare id inside a longer text is not touched.
QString ProductMerge::repointedText(const QString &text, const QString &removedId, const QString &keptId)
{
    if (text == removedId)
        return keptId;
    QString out = text;
    out.replace(placeholder(removedId), placeholder(keptId));
    return out;
}

// Walks arrays and objects recursively and builds a new value. `changed` is set but not cleared
// here, so the caller starts it at false. Object keys are copied as they are, even one equal to
// the removed id.
Json ProductMerge::repointed(const Json &value, const QString &removedId, const QString &keptId, bool &changed)
{
    if (value.is_string()) {
        const QString text = jsonString(value);
        const QString next = repointedText(text, removedId, keptId);
        if (next == text)
            return value;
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
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = repointed(it.value(), removedId, keptId, changed);
        return out;
    }
    // Numbers, booleans and null pass through, so an id written as a number is not matched.
    return value;
}

QCoro::Task<void> ProductMerge::mergeProductInto(QueryExecutor on, QString removedId, QString keptId)
{
    auto merge = on.transaction("ProductMerge.mergeProductInto", &mergeIn, removedId, keptId);
    co_await merge;
}

} // namespace velmora
