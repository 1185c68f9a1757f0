/*
 * Moves stock by writing a product's or variant's own quantity and the matching warehouse row
 * through one executor, and picks the warehouse such a move belongs to. A batch is first cleaned
 * and checked against the ids on the device, then summed in memory per product, variant and
 * warehouse row, and written in chunks at the end. Variant quantities have to be written before
 * their products are recounted from them. No transaction is opened here, so the caller's own must
 * enclose the reads and writes for the figures to stay in step.
 */
#include "features/warehouses/data/stock_movement.h"

#include "core/db/sql_marks.h"
#include "core/db/tables/warehouses_table.h"
#include "core/platform/preference_store.h"
#include "core/platform/uuid.h"
#include "core/utils/quantity_millionths.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace velmora {

namespace {

// Ids per read, and rows per write (three bound values each): within the 999 bound values that
// older SQLite builds allow a statement.
constexpr size_t kIdsPerRead = 400;
constexpr size_t kRowsPerWrite = 150;

// Makes a blank id the same as none, so the code below needs one test. The trimming serves the
// test alone: an id with spaces around it is returned with them.
std::optional<QString> present(const std::optional<QString> &id)
{
    return id && !id->trimmed().isEmpty() ? id : std::nullopt;
}

// The SQL and arguments are taken by value because a coroutine keeps its parameters across a
// suspension, while a reference could outlive what it points to.
QCoro::Task<std::optional<QString>> firstId(QueryExecutor executor, QString sql, SqlArgs args)
{
    auto query = executor.customSelect(std::move(sql), std::move(args));
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    co_return row->readNullable<QString>(u"id");
}

// The product's own row (an empty variant text, as older files may hold, is one too), or the
// variant's.
QString variantCondition(const std::optional<QString> &variantId)
{
    return variantId ? QStringLiteral("variant_id = ?") : QStringLiteral("(variant_id IS NULL OR variant_id = '')");
}

// Tells which of the given ids have a row in the table. Duplicates are removed first so that no id
// takes up two bound values; an empty list runs no statement and gives an empty set.
QCoro::Task<std::set<QString>> existingIds(QueryExecutor executor, QString table, std::vector<QString> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::set<QString> out;
    // Reads in slices: 900 distinct ids go as 400, 400 and 100, with the last slice cut at the end
    // of the list.
    for (size_t from = 0; from < ids.size(); from += kIdsPerRead) {
        const size_t to = std::min(ids.size(), from + kIdsPerRead);
        // The table name is products or product_variants, from the callers below.
        auto query = executor.customSelect(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id IN (") + sqlMarks(qsizetype(to - from))
                                               + QLatin1Char(')'),
                                           SqlArgs(ids.begin() + qsizetype(from), ids.begin() + qsizetype(to)));
        auto read = query.get();
        for (const QueryRow &row : co_await read)
            out.insert(row.read<QString>(u"id"));
    }
    co_return out;
}

// The " WHEN ? THEN ?" arms of a CASE on id that sets each row's value, for the rows from `from`
// to `to`: the values the arms bind, and the ids again for the statement's IN list.
struct CaseById {
    // The ids are held apart from the other arguments because the marks are filled by position,
    // and the IN list comes after the arms and after the time some statements bind between them.
    QString arms;
    SqlArgs args;
    SqlArgs ids;
};

// Works on a vector of pairs with the id first and the value second. The value may be a change or
// a final quantity; the statement around the arms decides which.
template <typename Rows>
CaseById caseById(const Rows &rows, size_t from, size_t to)
{
    CaseById out;
    for (size_t i = from; i < to; ++i) {
        out.arms += QStringLiteral(" WHEN ? THEN ?");
        // For rows (a, 2) and (b, -3) the arguments become a, 2, b, -3 and the ids a, b, in the
        // order of the marks.
        out.args.insert(out.args.end(), {rows[i].first, rows[i].second});
        out.ids.push_back(rows[i].first);
    }
    return out;
}

// Adds each id's change to the quantity column of the table, a few rows a statement.
QCoro::Task<void> addQuantities(QueryExecutor executor, QString table, std::map<QString, double> changes, QDateTime now)
{
    const bool products = table == QLatin1String("products");
    // The map holds an id once, so a CASE never has two arms for one row. The copy into a vector
    // is what allows slicing by index.
    std::vector<std::pair<QString, double>> rows(changes.begin(), changes.end());
    for (size_t from = 0; from < rows.size(); from += kRowsPerWrite) {
        const size_t to = std::min(rows.size(), from + kRowsPerWrite);
        CaseById arms = caseById(rows, from, to);
        SqlArgs &args = arms.args;
        // Adds to the value in the column, so the old quantity need not be read first. The CASE
        // has no ELSE and would give NULL for an id without an arm; the WHERE below limits the
        // update to ids that have one.
        QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET quantity = quantity + CASE id") + arms.arms
                      + QStringLiteral(" END, synced = 0");
        if (products) {
            sql += QStringLiteral(", updated_at = ?");
            // The time has to be pushed before the ids, since its mark stands between the arms and
            // the IN list.
            args.push_back(now.toSecsSinceEpoch());
        }
        sql += QStringLiteral(" WHERE id IN (") + sqlMarks(qsizetype(to - from)) + QLatin1Char(')');
        args.insert(args.end(), arms.ids.begin(), arms.ids.end());
        auto update = executor.customUpdate(sql, std::move(args), TableSet{table});
        co_await update;
    }
}

using RowKey = std::tuple<QString, QString, QString>; // warehouse, product, variant ("" for the product's own)

} // namespace

// Tries the candidates in falling order of precedence, going on to the next read only when the one
// before gave no warehouse.
QCoro::Task<std::optional<QString>> stockWarehouseFor(QueryExecutor executor, std::optional<QString> named,
                                                      std::optional<QString> deviceWarehouse)
{
    // A warehouse named by the document is accepted even when inactive, unlike the two candidates
    // after it. A deleted or unknown one falls through to the device's.
    if (const std::optional<QString> id = present(named)) {
        auto found = firstId(executor, QStringLiteral("SELECT id FROM warehouses WHERE id = ? AND deleted_at IS NULL LIMIT 1"), {*id});
        if (std::optional<QString> warehouse = co_await found)
            co_return warehouse;
    }
    if (const std::optional<QString> id = present(deviceWarehouse)) {
        auto found = firstId(executor,
                             QStringLiteral("SELECT id FROM warehouses WHERE id = ? AND deleted_at IS NULL AND is_active = 1 LIMIT 1"),
                             {*id});
        if (std::optional<QString> warehouse = co_await found)
            co_return warehouse;
    }
    // One sorted query covers both the default and the first in order: is_default DESC puts a
    // marked warehouse in front, and the other columns decide among the rest.
    auto fallback = firstId(executor, QStringLiteral("SELECT id FROM warehouses WHERE deleted_at IS NULL AND is_active = 1 "
                                                     "ORDER BY is_default DESC, sort_order ASC, code ASC LIMIT 1"),
                            {});
    co_return co_await fallback;
}

// Runs the batch version with a single move and reads its count as yes or no. A move of quantity
// zero on a known product also yields true, since it counts as applied.
QCoro::Task<bool> applyStockMove(QueryExecutor executor, StockMove move, QDateTime now)
{
    auto apply = applyStockMoves(executor, {std::move(move)}, now);
    co_return co_await apply == 1;
}

// Works in stages: tidy the ids, look up which exist, sum the changes, write products and
// variants, recount products from their variants, then write the warehouse rows. Moves for unknown
// ids are dropped without an exception, so a caller that must have them all compares the returned
// count with the number of moves it passed.
QCoro::Task<int> applyStockMoves(QueryExecutor executor, std::vector<StockMove> moves, QDateTime now, StockFigures figures)
{
    std::vector<QString> productIds;
    std::vector<QString> variantIds;
    for (StockMove &move : moves) {
        // Blank ids are cleared before anything else, because the variant decides which table is
        // checked and the warehouse decides whether a stock row is written.
        move.variantId = present(move.variantId);
        move.warehouseId = present(move.warehouseId);
        (move.variantId ? variantIds : productIds).push_back(move.variantId ? *move.variantId : move.productId);
    }
    // Holds the products moved directly. The product of a variant move is not looked up here; such
    // a move stands or falls with its variant.
    auto productsRead = existingIds(executor, QStringLiteral("products"), productIds);
    const std::set<QString> products = co_await productsRead;
    auto variantsRead = existingIds(executor, QStringLiteral("product_variants"), variantIds);
    const std::set<QString> variants = co_await variantsRead;

    // The parents of the variants that move: one with variants holds what its active variants
    // hold; one without (a variant line on it all the same) takes the change itself, so its
    // warehouses still add up to it.
    std::set<QString> withVariants;
    {
        std::vector<QString> parents;
        for (const StockMove &move : moves) {
            if (move.variantId && variants.count(*move.variantId))
                parents.push_back(move.productId);
        }
        std::sort(parents.begin(), parents.end());
        parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        for (size_t from = 0; from < parents.size(); from += kIdsPerRead) {
            const size_t to = std::min(parents.size(), from + kIdsPerRead);
            auto query = executor.customSelect(QStringLiteral("SELECT id FROM products WHERE has_variants = 1 AND id IN (") + sqlMarks(qsizetype(to - from))
                                                   + QLatin1Char(')'),
                                               SqlArgs(parents.begin() + qsizetype(from), parents.begin() + qsizetype(to)));
            auto read = query.get();
            for (const QueryRow &row : co_await read)
                withVariants.insert(row.read<QString>(u"id"));
        }
    }

    // Changes are summed per id before writing. Two lines of 5 and -2 on one product become a
    // single change of 3; as two arms of one CASE, the first would win and the second be lost.
    std::map<QString, double> productChanges;
    std::map<QString, double> variantChanges;
    std::set<QString> recount; // products that hold what their variants hold
    std::map<RowKey, double> rowChanges;
    int applied = 0;
    for (const StockMove &move : moves) {
        if (move.variantId ? !variants.count(*move.variantId) : !products.count(move.productId))
            continue;
        ++applied;
        // Counted as applied above, yet it writes nothing: no row is marked unsynced and no empty
        // warehouse row is made.
        if (move.quantity == 0.0)
            continue;
        if (move.variantId) {
            if (figures == StockFigures::all)
                variantChanges[*move.variantId] += move.quantity;
            // Stands outside the test of figures, so a caller that wrote the variant's quantity
            // itself still gets its product recounted, or changed by the same amount when it is
            // not marked as having variants.
            if (withVariants.count(move.productId))
                recount.insert(move.productId);
            else
                productChanges[move.productId] += move.quantity;
        } else if (figures == StockFigures::all) {
            productChanges[move.productId] += move.quantity;
        }
        if (move.warehouseId)
            rowChanges[{*move.warehouseId, move.productId, move.variantId.value_or(QString())}] += move.quantity;
    }

    // Products go first and variants second, both before the recount below, which sums the
    // variants' stored quantities and would otherwise read the old ones.
    auto writingProducts = addQuantities(executor, QStringLiteral("products"), productChanges, now);
    co_await writingProducts;
    auto writingVariants = addQuantities(executor, QStringLiteral("product_variants"), variantChanges, now);
    co_await writingVariants;
    const std::vector<QString> parents(recount.begin(), recount.end());
    for (size_t from = 0; from < parents.size(); from += kIdsPerRead) {
        const size_t to = std::min(parents.size(), from + kIdsPerRead);
        // The time comes first because its mark, in the SET part, precedes those of the IN list.
        SqlArgs args{now.toSecsSinceEpoch()};
        args.insert(args.end(), parents.begin() + qsizetype(from), parents.begin() + qsizetype(to));
        // A product with variants holds what its active variants hold, as a sale leaves it.
        auto total = executor.customUpdate(
            QStringLiteral("UPDATE products SET quantity = (SELECT COALESCE(SUM(v.quantity), 0) FROM product_variants v "
                           "WHERE v.product_id = products.id AND v.active = 1), synced = 0, updated_at = ? WHERE id IN (")
                + sqlMarks(qsizetype(to - from)) + QLatin1Char(')'),
            std::move(args), TableSet{QStringLiteral("products")});
        co_await total;
    }

    if (rowChanges.empty())
        co_return applied;
    // The first row of each warehouse, product and variant takes the change; one is made where
    // there is none.
    std::map<RowKey, std::pair<QString, double>> rows;
    // Grouped by warehouse so that a statement binds one warehouse id and up to 400 product ids,
    // rather than a pair for every row.
    std::map<QString, std::set<QString>> productsByWarehouse;
    for (const auto &[key, change] : rowChanges)
        productsByWarehouse[std::get<0>(key)].insert(std::get<1>(key));
    for (const auto &[warehouse, ids] : productsByWarehouse) {
        const std::vector<QString> list(ids.begin(), ids.end());
        for (size_t from = 0; from < list.size(); from += kIdsPerRead) {
            const size_t to = std::min(list.size(), from + kIdsPerRead);
            SqlArgs args{warehouse};
            args.insert(args.end(), list.begin() + qsizetype(from), list.begin() + qsizetype(to));
            auto query = executor.customSelect(QStringLiteral("SELECT id, product_id, variant_id, quantity FROM warehouse_stocks "
                                                              "WHERE warehouse_id = ? AND product_id IN (")
                                                   + sqlMarks(qsizetype(to - from)) + QStringLiteral(") ORDER BY rowid"),
                                               std::move(args));
            auto read = query.get();
            for (const QueryRow &row : co_await read) {
                // A NULL variant and an empty one fold into the same key, matching how the changes
                // were keyed. Rows of variants that do not move are read too, but stay unused.
                const RowKey key{warehouse, row.read<QString>(u"product_id"), row.readNullable<QString>(u"variant_id").value_or(QString())};
                // try_emplace keeps the first row by rowid when several share a key; the later
                // ones are left as they are. A NULL quantity counts as 0.
                rows.try_emplace(key, row.read<QString>(u"id"), row.readNullable<double>(u"quantity").value_or(0.0));
            }
        }
    }
    std::vector<std::pair<QString, double>> updates;
    std::vector<WarehouseStocksCompanion> inserts;
    for (const auto &[key, change] : rowChanges) {
        const auto found = rows.find(key);
        if (found != rows.end()) {
            // Unlike addQuantities, this stores the final figure: a row holding 10 with a change
            // of -4 is written as 6. Rounding to the millionth keeps binary residue from building
            // up over many moves.
            updates.emplace_back(found->second.first, toMillionth(found->second.second + change));
            continue;
        }
        const QString &variant = std::get<2>(key);
        // A new row starts from nothing, so its quantity is the change itself, below zero when
        // goods leave. The empty variant of the key is stored as NULL again.
        inserts.push_back(WarehouseStocksCompanion::insert(
            newUuidV4(), std::get<0>(key), std::get<1>(key),
            {.variantId = variant.isEmpty() ? std::nullopt : std::optional<QString>(variant),
             .quantity = toMillionth(change),
             .synced = false,
             .updatedAt = now}));
    }
    for (size_t from = 0; from < updates.size(); from += kRowsPerWrite) {
        const size_t to = std::min(updates.size(), from + kRowsPerWrite);
        CaseById arms = caseById(updates, from, to);
        SqlArgs &args = arms.args;
        // Same order as the marks in the SQL: arms, then the time, then the ids.
        args.push_back(now.toSecsSinceEpoch());
        args.insert(args.end(), arms.ids.begin(), arms.ids.end());
        auto update = executor.customUpdate(QStringLiteral("UPDATE warehouse_stocks SET quantity = CASE id") + arms.arms
                                                + QStringLiteral(" END, synced = 0, updated_at = ? WHERE id IN (") + sqlMarks(qsizetype(to - from))
                                                + QLatin1Char(')'),
                                            std::move(args), TableSet{QStringLiteral("warehouse_stocks")});
        co_await update;
    }
    if (!inserts.empty()) {
        auto insert = executor.into(tableOf<WarehouseStocksTable>()).insertAll(inserts);
        co_await insert;
    }
    co_return applied;
}

// Sums instead of reading one row, so duplicate rows of a product in a warehouse all count,
// although a move changes just the first. With no row the result is 0.
QCoro::Task<double> warehouseQuantity(QueryExecutor executor, QString warehouseId, QString productId, std::optional<QString> variantId)
{
    variantId = present(variantId);
    SqlArgs args{warehouseId, productId};
    // Has to agree with variantCondition, which contains a mark only when there is a variant.
    if (variantId)
        args.push_back(*variantId);
    auto query = executor.customSelect(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS qty FROM warehouse_stocks "
                                                      "WHERE warehouse_id = ? AND product_id = ? AND ")
                                           + variantCondition(variantId),
                                       args);
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    co_return row.readNullable<double>(u"qty").value_or(0.0);
}

// A blank preference comes back as none, which makes stockWarehouseFor skip the device's warehouse
// and go to its fallback.
std::optional<QString> storedDeviceWarehouseId()
{
    return present(PreferenceStore::instance().string(QStringLiteral("device_warehouse_id")));
}

} // namespace velmora
