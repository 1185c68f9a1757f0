// The product catalogue. Duplicates are merged first; then the list comes page by page, each page in
// one transaction and each product on a savepoint of its own, so one bad product costs only itself. A server product finds its
// local row through the id cache, else adopts a product made here with its code or name, else the
// row that already carries its server id; only then is a row inserted.
//
// The stock of a product that a sale not yet on the server holds is the device's: the pull
// refreshes every other column of it. The cursor stops at the oldest product that could not be
// stored, so the next pull brings it again, and the unlisted products go only when the whole list
// has come.
#include "core/sync/data_sync_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "core/sync/product_merge.h"

#include <stdexcept>

namespace velmora {

namespace {

constexpr int kPageSize = 200;

void log(const QString &message)
{
    debugLog(QStringLiteral("DataSync"), message);
}

struct ProductRun {
    QSet<QString> held; // local ids whose quantity stays
    // Products made here that the server has not given an id yet, counted before the list comes:
    // only those can be adopted, and without any the lookups by code and name are skipped (a
    // first pull of a large catalogue would otherwise scan the table for every product).
    qint64 orphans = 0;
    int stored = 0;
    std::vector<Json> unstored; // rows that failed or found no row to go to
};

const Json *member(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &*it;
}

std::optional<QString> cachedFor(const IdCache &cache, const Json &serverId)
{
    const std::optional<QString> key = DataSyncService::_textForm(serverId);
    if (!key)
        return std::nullopt;
    const auto local = cache.constFind(*key);
    return local == cache.constEnd() ? std::nullopt : std::optional<QString>(*local);
}

bool positionIs(const Json &entry, int position)
{
    const Json *p = member(entry, "position");
    if (!p)
        return false;
    if (p->is_number())
        return p->get<double>() == double(position);
    return p->is_string() && jsonString(*p) == QString::number(position);
}

// "category" as an object, else the primary entry of "category_ids", else its fallback entry,
// else its first element.
std::optional<QString> categoryOf(const IdCache &categories, const Json &row)
{
    if (const Json *category = member(row, "category"); category && category->is_object()) {
        const Json *id = member(*category, "id");
        if (id && !id->is_null())
            return cachedFor(categories, *id);
    }
    const Json *idsField = member(row, "category_ids");
    if (!idsField)
        return std::nullopt;
    Json ids = *idsField;
    if (ids.is_string()) {
        const QString text = jsonString(ids);
        if (text.isEmpty())
            return std::nullopt;
        ids = parseJson(text).value_or(Json());
    }
    if (!ids.is_array() || ids.empty())
        return std::nullopt;
    std::optional<Json> primary;
    std::optional<Json> fallback;
    for (const Json &entry : ids) {
        if (!entry.is_object())
            continue;
        const Json *id = member(entry, "id");
        if (!id || id->is_null() || (id->is_number_integer() && id->get<qint64>() < 1))
            continue;
        if (positionIs(entry, 1))
            primary = entry;
        else if (positionIs(entry, 0))
            fallback = entry;
    }
    Json chosen;
    if (primary)
        chosen = *primary;
    else if (fallback)
        chosen = *fallback;
    else if (ids.front().is_object() || ids.front().is_null())
        chosen = ids.front();
    else
        throw std::runtime_error("category_ids: the first element is not an object");
    const Json *chosenId = chosen.is_object() ? member(chosen, "id") : nullptr;
    std::optional<QString> local = chosenId ? cachedFor(categories, *chosenId) : std::nullopt;
    if (!local && primary && fallback)
        local = cachedFor(categories, (*fallback)["id"]);
    return local;
}

// An object's "id", else the value itself when it is a text or an integer.
std::optional<QString> referenceOf(const IdCache &cache, const Json &row, const char *objectKey, const char *plainKey,
                                   bool plainAnyValue)
{
    if (const Json *object = member(row, objectKey); object && object->is_object() && object->contains("id"))
        return cachedFor(cache, (*object)["id"]);
    const Json *plain = member(row, plainKey);
    if (!plain || plain->is_null())
        return std::nullopt;
    if (!plainAnyValue && !plain->is_string() && !plain->is_number_integer() && !plain->is_number_unsigned())
        return std::nullopt;
    return cachedFor(cache, *plain);
}

// The columns of a server product, as the full update writes them (no id, server id or created_at).
ProductsCompanion mappedColumns(const DataSyncService &s, const Json &row, const std::optional<QString> &unitId,
                                const QDateTime &now)
{
    const LocalizedNames title = DataSyncService::_localizedNames(row, "title");
    const LocalizedNames name = DataSyncService::_localizedNames(row, "name");
    ProductsCompanion c;
    c.name = title.en ? *title.en : name.en ? *name.en : title.ar ? *title.ar : name.ar ? *name.ar : QString();
    c.nameAr = title.ar ? title.ar : name.ar;
    std::optional<QString> code = DataSyncService::_str(row, "product_code");
    c.code = code ? code : DataSyncService::_str(row, "code");
    DataSyncService::_mapItemColumns(c, row);
    c.categoryId = categoryOf(s.idCache(IdCacheKind::Category), row);
    c.brandId = referenceOf(s.idCache(IdCacheKind::Brand), row, "brand", "brand", false);
    c.supplierId = referenceOf(s.idCache(IdCacheKind::Contact), row, "supplier", "supplier_id", true);
    if (unitId)
        c.unitId = unitId;
    const Json *itemType = member(row, "item_type");
    if (itemType && !itemType->is_null() && !itemType->is_string())
        throw std::runtime_error("item_type is not a text");
    c.productType = itemType && itemType->is_string() ? jsonString(*itemType) : QStringLiteral("product");
    c.active = true;
    c.reorderLevel = DataSyncService::_intText(row, "reorder_level").value_or(0);
    const Json *expiry = member(row, "expiry_date");
    c.expiryDate = expiry ? DataSyncService::_parseDate(*expiry) : std::nullopt;
    c.expiryAlertDays = DataSyncService::_intText(row, "expiry_alert_days");
    c.hasVariants = DataSyncService::_flag(row, "has_variants");
    c.multiUnitEnabled = DataSyncService::_flag(row, "multi_unit_enabled");
    c.pricingCurrencyId = s._currencyFkValue(row, "pricing_currency_id");
    if (row.contains("price_in_pricing_currency"))
        c.priceInPricingCurrency = DataSyncService::_double(row, "price_in_pricing_currency");
    c.version = DataSyncService::_version(row);
    c.synced = true;
    c.lastSynced = std::optional<QDateTime>(now);
    c.updatedAt = now;
    return c;
}

// A row matched by server id without the cache knows less of the product's settings.
ProductsCompanion reducedC(ProductsCompanion c)
{
    c.reorderLevel = {};
    c.expiryDate = {};
    c.expiryAlertDays = {};
    c.hasVariants = {};
    c.multiUnitEnabled = {};
    c.version = {};
    return c;
}

ProductsCompanion reducedE(ProductsCompanion c)
{
    c = reducedC(std::move(c));
    c.unitId = {};
    c.productType = {};
    c.active = {};
    return c;
}

QCoro::Task<int> updateById(QueryExecutor ex, std::shared_ptr<AppDatabase> db, QString id, ProductsCompanion columns,
                            QSet<QString> held)
{
    if (held.contains(id))
        columns.quantity = {};
    ProductsTable &products = db->products();
    auto update = ex.update(products);
    update.where(products.id.equals(id));
    auto write = update.write(columns);
    co_return co_await write;
}

// Stores one product; false when no row took it (the insert was refused and no row holds its
// server id). A failed query or update throws.
QCoro::Task<bool> upsertProduct(Transaction tx, std::shared_ptr<DataSyncService> s, std::shared_ptr<AppDatabase> db,
                                Json row, std::shared_ptr<ProductRun> run)
{
    const QString serverId = DataSyncService::_serverIdOf(row);
    IdCache &cache = s->idCache(IdCacheKind::Product);
    const QDateTime now = s->clock()->now().toLocalTime();

    std::optional<QString> unitId;
    const std::optional<QString> unitName = DataSyncService::_str(row, "unit_type");
    if (unitName && !unitName->isEmpty()) {
        auto unit = DataSyncService::_firstId(tx, QStringLiteral("SELECT id FROM units WHERE name = ? LIMIT 1"), {*unitName});
        unitId = co_await unit;
    }
    const ProductsCompanion full = mappedColumns(*s, row, unitId, now);

    // A: the cache knows the row. An entry whose row has gone since (purged, deleted by the
    // server) falls through to the lookups below instead of losing the product.
    if (const auto known = cache.constFind(serverId); known != cache.constEnd()) {
        auto update = updateById(tx, db, *known, full, run->held);
        if (co_await update > 0)
            co_return true;
        cache.remove(serverId);
    }

    // B: a product made here that the server now holds, by code, else by name.
    const QString code = full.code.value().value_or(QString());
    const QString name = full.name.value();
    std::optional<QString> orphan;
    if (run->orphans > 0 && !code.isEmpty()) {
        auto byCode = DataSyncService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id IS NULL AND code = ? LIMIT 1"), {code});
        orphan = co_await byCode;
    }
    if (run->orphans > 0 && !orphan && !name.isEmpty()) {
        auto byName = DataSyncService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id IS NULL AND name = ? LIMIT 1"), {name});
        orphan = co_await byName;
    }
    if (orphan) {
        cache.insert(serverId, *orphan);
        ProductsCompanion claimed = full;
        claimed.serverId = std::optional<QString>(serverId);
        auto update = updateById(tx, db, *orphan, claimed, run->held);
        co_await update;
        --run->orphans;
        log(QStringLiteral("claimed orphan product ") + *orphan + QStringLiteral(" → serverId=") + serverId + QStringLiteral(" (code=")
            + full.code.value().value_or(QStringLiteral("null")) + QLatin1Char(')'));
        co_return true;
    }

    // C: a row with this server id the cache did not know.
    auto byServerId = DataSyncService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id = ? LIMIT 1"), {serverId});
    if (const std::optional<QString> linked = co_await byServerId) {
        cache.insert(serverId, *linked);
        auto update = updateById(tx, db, *linked, reducedC(full), run->held);
        co_await update;
        co_return true;
    }

    // D: a new product, with the server's quantity.
    const QString id = s->_newLocalId(IdCacheKind::Product, serverId);
    ProductsCompanion inserted = full;
    inserted.id = id;
    inserted.serverId = std::optional<QString>(serverId);
    inserted.createdAt = now;
    std::exception_ptr refused;
    try {
        auto insert = tx.into(db->products()).insert(inserted);
        co_await insert;
    } catch (...) {
        refused = std::current_exception();
    }
    if (!refused)
        co_return true;

    // E: the insert was refused (another pull stored the server id meanwhile, say).
    log(QStringLiteral("INSERT rejected (likely uq_products_server_id); falling back to UPDATE for serverId=") + serverId
        + QStringLiteral(": ") + exceptionText(refused));
    cache.remove(serverId);
    auto again = DataSyncService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id = ? LIMIT 1"), {serverId});
    const std::optional<QString> existing = co_await again;
    if (!existing)
        co_return false;
    cache.insert(serverId, *existing);
    auto update = updateById(tx, db, *existing, reducedE(full), run->held);
    co_await update;
    co_return true;
}

// What one page's transaction stored; counted into the run only once it has committed.
struct PageOutcome {
    int stored = 0;
    std::vector<Json> unstored;
};

QCoro::Task<PageOutcome> storePageIn(Transaction tx, std::shared_ptr<DataSyncService> s, std::shared_ptr<AppDatabase> db,
                                     std::vector<Json> rows, std::shared_ptr<ProductRun> run)
{
    PageOutcome outcome;
    for (const Json &row : rows) {
        bool stored = false;
        try {
            // Its own savepoint: a product that fails leaves nothing of itself and costs the page
            // nothing.
            auto upsert = tx.transaction("DataSync.product", &upsertProduct, s, db, row, run);
            stored = co_await upsert;
        } catch (...) {
            log(QStringLiteral("_upsertProduct error for id=") + DataSyncService::_serverIdOf(row) + QStringLiteral(": ")
                + exceptionText(std::current_exception()));
        }
        if (stored)
            ++outcome.stored;
        else
            outcome.unstored.push_back(row);
    }
    co_return outcome;
}

// A page is one transaction: one commit per page rather than per product, which is most of what a
// large pull would otherwise spend.
QCoro::Task<void> storePage(std::shared_ptr<DataSyncService> s, std::shared_ptr<AppDatabase> db, std::vector<Json> rows,
                            std::shared_ptr<ProductRun> run)
{
    auto ensure = s->_ensureCurrencyMap();
    co_await ensure;
    PageOutcome outcome;
    try {
        auto write = db->transaction("DataSync.products.page", &storePageIn, s, db, rows, run);
        outcome = co_await write;
    } catch (...) {
        // The page did not commit (a full disk, say): none of it is stored, and the cursor stops
        // before its oldest product.
        log(QStringLiteral("products page not stored: ") + exceptionText(std::current_exception()));
        outcome.stored = 0;
        outcome.unstored = std::move(rows);
    }
    run->stored += outcome.stored;
    for (Json &row : outcome.unstored)
        run->unstored.push_back(std::move(row));
}

} // namespace

QCoro::Task<void> DataSyncService::syncProducts()
{
    auto self = shared_from_this();
    std::shared_ptr<AppDatabase> database = db();
    try {
        auto merge = ProductMerge::reconcileProductDuplicates(*database);
        co_await merge;
    } catch (...) {
        log(QStringLiteral("reconcileProductDuplicates failed: ") + exceptionText(std::current_exception()));
    }

    for (IdCacheKind kind : {IdCacheKind::Category, IdCacheKind::Brand, IdCacheKind::Contact}) {
        auto ensure = _ensureIdCache(kind);
        co_await ensure;
    }
    auto products = _loadIdCache(*database, IdCacheKind::Product);
    co_await products;

    auto run = std::make_shared<ProductRun>();
    try {
        auto count = database->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM products WHERE server_id IS NULL")).getSingle();
        const QueryRow counted = co_await count;
        run->orphans = counted.read<qint64>(u"n");
    } catch (...) {
        // Unknown: look for them row by row, as if there were some.
        run->orphans = 1;
        log(QStringLiteral("counting local products without a server id failed: ") + exceptionText(std::current_exception()));
    }
    try {
        auto held = _heldByUnsyncedOrders(*database, QStringLiteral("product_id"));
        run->held = co_await held;
        if (!run->held.isEmpty())
            debugLog(QStringLiteral("DataSyncService"), QStringLiteral("protecting stock for ") + QString::number(run->held.size())
                                                            + QStringLiteral(" products with pending offline orders"));
    } catch (...) {
        debugLog(QStringLiteral("DataSyncService"),
                 QStringLiteral("error building pendingStockProductIds: ") + exceptionText(std::current_exception()));
    }

    auto read = cursors()->get(QStringLiteral("products"));
    const std::optional<QString> cursor = co_await read;

    PageRequest request;
    request.path = QStringLiteral("/product/list");
    request.listKey = QStringLiteral("products");
    request.pageSize = kPageSize;
    request.pageCap = std::nullopt;
    // Without a cap, a server that ignored the page number would be asked for pages without end.
    request.repeatTest = true;
    request.updatedSince = cursor;
    auto loop = _pageLoop(request, [self, database, run](std::vector<Json> rows) {
        return storePage(self, database, std::move(rows), run);
    });
    const PageLoopResult result = co_await loop;

    if (!cursor && result.complete) {
        auto purge = _purgeUnlisted(*database, QStringLiteral("products"), result.seenIds);
        co_await purge;
    }

    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = result.maxUpdatedAt;
    advance.pinned = true;
    advance.skipped = int(run->unstored.size());
    advance.pinnedAt = _minUpdatedAt(run->unstored);
    advance.rows = run->stored;
    auto touch = _advanceCursor(QStringLiteral("products"), advance);
    co_await touch;
    log(QStringLiteral("products sync complete (") + QString::number(run->stored) + QStringLiteral(" upserted)"));
}

} // namespace velmora
