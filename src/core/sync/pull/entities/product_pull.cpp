// The product catalogue. Duplicates are merged first; then the list comes page by page, each page in
// one transaction. A server product finds its local row through the id cache, else adopts a
// product made here with its code or name, else the row that already carries its server id; only
// then is a row inserted. Whatever path it takes, a product is written by one statement, which
// SQLite undoes by itself when it fails: one bad product costs only itself without a savepoint of
// its own. The products of a page that are new for certain go in together in one job on the
// database thread; on a first pull that is nearly every product, and a round trip to the database
// thread per product would be most of the pull's time.
//
// The stock of a product that a sale not yet on the server holds is the device's: the pull
// refreshes every other column of it. The cursor stops at the oldest product that could not be
// stored, so the next pull brings it again, and the unlisted products go only when the whole list
// has come.
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/sql_marks.h"
#include "core/sync/entities/record_fields.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "core/sync/pull/entities/product_merge.h"
#include "core/sync/pull/frames/entity_pull_support.h"
#include "core/sync/pull/frames/unsent_local_work.h"

#include <stdexcept>

namespace velmora {

namespace {

constexpr int kPageSize = 200;

const DebugChannel log{QStringLiteral("DataSync")};

// The local rows of a page's server ids that the id cache did not know, read in one query inside
// the page's transaction rather than one per product: on a first pull that is every product.
struct PageLinks {
    QSet<QString> asked;
    QHash<QString, QString> linked; // server id → local id
};

struct ProductRun {
    QSet<QString> held; // local ids whose quantity stays
    // Local ids of products holding work not sent yet, as the current page's transaction read them:
    // such a product is neither written nor adopted, and the cursor stays below it.
    QSet<QString> unsent;
    // Products made here that the server has not given an id yet, read once before the list
    // comes: only those can be adopted, and a server product is looked up here by code and name
    // rather than by a query per product (the names carry no index, and a catalogue of a hundred
    // thousand products would scan the table as often). Each list keeps the table's order.
    QHash<QString, std::vector<QString>> orphansByCode;
    QHash<QString, std::vector<QString>> orphansByName;
    QSet<QString> adopted;
    // The local products without server id could not be read: they are looked up row by row.
    bool orphansUnknown = false;
    int stored = 0;
    std::vector<Json> unstored; // rows that failed or found no row to go to
    // Rows written without their stock (an order not sent yet holds it): the cursor stays below
    // them too, so that the server's figure comes again once the order has gone; past them, no
    // later pull would bring it until the product changed on the server.
    std::vector<Json> stockHeld;
    std::vector<QString> times; // of every row received, for the cursor below an unstored one

    std::optional<QString> orphanFrom(const QHash<QString, std::vector<QString>> &map, const QString &key) const
    {
        if (key.isEmpty())
            return std::nullopt;
        const auto list = map.constFind(key);
        if (list == map.constEnd())
            return std::nullopt;
        for (const QString &id : *list) {
            if (!adopted.contains(id))
                return id;
        }
        return std::nullopt;
    }
    bool mayAdopt(const QString &code, const QString &name) const
    {
        return orphansUnknown || orphanFrom(orphansByCode, code) || orphanFrom(orphansByName, name);
    }
};

const Json *member(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &*it;
}

std::optional<QString> cachedFor(const IdCache &cache, const Json &serverId)
{
    const std::optional<QString> key = EntityPullService::_textForm(serverId);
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

// The columns of a server product, as the full update writes them (no id, server id or created_at).
ProductsCompanion mappedColumns(const EntityPullService &s, const Json &row, const std::optional<QString> &unitId,
                                const QDateTime &now)
{
    const LocalizedNames title = EntityPullService::_localizedNames(row, "title");
    const LocalizedNames name = EntityPullService::_localizedNames(row, "name");
    ProductsCompanion c;
    c.name = title.en ? *title.en : name.en ? *name.en : title.ar ? *title.ar : name.ar ? *name.ar : QString();
    c.nameAr = title.ar ? title.ar : name.ar;
    // The fields as described; one the answer lacks keeps the device's value.
    recordFields::read(WireRow(row, s.cachedLinks()), c);
    // A server that files a product under several categories lists them instead.
    if (!c.categoryId.present() && row.contains("category_ids"))
        c.categoryId = categoryOf(s.idCache(IdCacheKind::Category), row);
    if (unitId)
        c.unitId = unitId;
    const Json *itemType = member(row, "item_type");
    if (itemType && !itemType->is_null() && !itemType->is_string())
        throw std::runtime_error("item_type is not a text");
    c.productType = itemType && itemType->is_string() ? jsonString(*itemType) : QStringLiteral("product");
    c.active = true;
    EntityPullService::_markSynced(c, row, now);
    return c;
}

// A new row takes a price of 0 when the answer gives none: the column has no default.
ProductsCompanion withInsertDefaults(ProductsCompanion c)
{
    if (!c.sellingPrice.present())
        c.sellingPrice = 0.0;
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
    auto update = updateRowById(ex, &db->products(), id, std::move(columns));
    co_return co_await update;
}

QCoro::Task<std::vector<QueryRow>> selectRows(Transaction tx, QString sql, SqlArgs args)
{
    auto query = tx.customSelect(std::move(sql), std::move(args));
    auto read = query.get();
    co_return co_await read;
}

// The local rows of the page's server ids that the id cache does not know, in one query.
QCoro::Task<std::shared_ptr<PageLinks>> linksOf(Transaction tx, const IdCache &cache, const std::vector<Json> &rows)
{
    auto links = std::make_shared<PageLinks>();
    SqlArgs ids;
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        if (cache.contains(serverId) || links->asked.contains(serverId))
            continue;
        links->asked.insert(serverId);
        ids.emplace_back(serverId);
    }
    if (ids.empty())
        co_return links;
    const QString sql = QStringLiteral("SELECT id, server_id FROM products WHERE server_id IN (") + sqlMarks(qsizetype(ids.size())) + QLatin1Char(')');
    auto read = selectRows(tx, sql, std::move(ids));
    for (const QueryRow &row : co_await read)
        links->linked.insert(idText(row.at(1)), idText(row.at(0)));
    co_return links;
}

// The page's unit names ("unit_type") with the first local unit of each name, in one query.
QCoro::Task<QHash<QString, QString>> unitsOf(Transaction tx, const std::vector<Json> &rows)
{
    QSet<QString> names;
    SqlArgs args;
    for (const Json &row : rows) {
        const std::optional<QString> name = EntityPullService::_str(row, "unit_type");
        if (!name || name->isEmpty() || names.contains(*name))
            continue;
        names.insert(*name);
        args.emplace_back(*name);
    }
    QHash<QString, QString> units;
    if (args.empty())
        co_return units;
    const QString sql = QStringLiteral("SELECT id, name FROM units WHERE name IN (") + sqlMarks(qsizetype(args.size())) + QLatin1Char(')');
    auto read = selectRows(tx, sql, std::move(args));
    for (const QueryRow &row : co_await read) {
        const QString name = idText(row.at(1));
        if (!units.contains(name))
            units.insert(name, idText(row.at(0)));
    }
    co_return units;
}

// The columns of a server product, with its unit from the page's units.
ProductsCompanion columnsOf(const EntityPullService &s, const Json &row, const QHash<QString, QString> &units, const QDateTime &now)
{
    std::optional<QString> unitId;
    const std::optional<QString> unitName = EntityPullService::_str(row, "unit_type");
    if (unitName && !unitName->isEmpty()) {
        if (const auto unit = units.constFind(*unitName); unit != units.constEnd())
            unitId = *unit;
    }
    return mappedColumns(s, row, unitId, now);
}

// A product whose change is not sent yet: left out (and so held back) rather than overwritten.
bool heldForLocalWork(const ProductRun &run, const QString &serverId, const QString &localId)
{
    if (!run.unsent.contains(localId))
        return false;
    UnsentLocalWork::noteHeldBack(QStringLiteral("syncProducts"), serverId, localId);
    return true;
}

// A row holding the server id that the cache did not know: the cache learns it, and the row takes
// the columns given. False when its unsent work holds it back.
QCoro::Task<bool> updateLinked(Transaction tx, std::shared_ptr<AppDatabase> db, IdCache &cache, std::shared_ptr<ProductRun> run,
                               QString serverId, QString localId, ProductsCompanion columns)
{
    cache.insert(serverId, localId);
    if (heldForLocalWork(*run, serverId, localId))
        co_return false;
    auto update = updateById(tx, db, localId, std::move(columns), run->held);
    co_await update;
    co_return true;
}

// E: the insert was refused (another pull stored the server id meanwhile, say); false when no
// row holds the server id either.
QCoro::Task<bool> storeRefused(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db, QString serverId,
                               ProductsCompanion full, std::exception_ptr refused, std::shared_ptr<ProductRun> run)
{
    log(QStringLiteral("INSERT rejected (likely uq_products_server_id); falling back to UPDATE for serverId=") + serverId
        + QStringLiteral(": ") + exceptionText(refused));
    IdCache &cache = s->idCache(IdCacheKind::Product);
    cache.remove(serverId);
    auto again = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id = ? LIMIT 1"), {serverId});
    const std::optional<QString> existing = co_await again;
    if (!existing)
        co_return false;
    auto update = updateLinked(tx, db, cache, run, serverId, *existing, reducedE(std::move(full)));
    co_return co_await update;
}

// Stores one product by itself; false when no row took it (the insert was refused and no row
// holds its server id). A failed query or update throws.
QCoro::Task<bool> upsertProduct(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                QString serverId, ProductsCompanion full, std::shared_ptr<ProductRun> run,
                                std::shared_ptr<PageLinks> links)
{
    IdCache &cache = s->idCache(IdCacheKind::Product);

    // A: the cache knows the row. An entry whose row has gone since (purged, deleted by the
    // server) falls through to the lookups below instead of losing the product.
    if (const auto known = cache.constFind(serverId); known != cache.constEnd()) {
        if (heldForLocalWork(*run, serverId, *known))
            co_return false;
        auto update = updateById(tx, db, *known, full, run->held);
        if (co_await update > 0)
            co_return true;
        cache.remove(serverId);
    }

    // B: a product made here that the server now holds, by code, else by name.
    const QString code = full.code.valueOr(std::nullopt).value_or(QString());
    const QString name = full.name.value();
    std::optional<QString> orphan;
    if (run->orphansUnknown) {
        if (!code.isEmpty()) {
            auto byCode = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id IS NULL AND code = ? LIMIT 1"), {code});
            orphan = co_await byCode;
        }
        if (!orphan && !name.isEmpty()) {
            auto byName = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id IS NULL AND name = ? LIMIT 1"), {name});
            orphan = co_await byName;
        }
    } else {
        orphan = run->orphanFrom(run->orphansByCode, code);
        if (!orphan)
            orphan = run->orphanFrom(run->orphansByName, name);
    }
    if (orphan && heldForLocalWork(*run, serverId, *orphan))
        co_return false;
    if (orphan) {
        run->adopted.insert(*orphan);
        ProductsCompanion claimed = full;
        claimed.serverId = std::optional<QString>(serverId);
        auto update = updateById(tx, db, *orphan, claimed, run->held);
        // A product made here that went since (merged, deleted) is no longer there to adopt.
        if (co_await update > 0) {
            cache.insert(serverId, *orphan);
            log(QStringLiteral("claimed orphan product ") + *orphan + QStringLiteral(" → serverId=") + serverId + QStringLiteral(" (code=")
                + full.code.valueOr(std::nullopt).value_or(QStringLiteral("null")) + QLatin1Char(')'));
            co_return true;
        }
    }

    // C: a row with this server id the cache did not know. The page's lookup answers for the ids
    // it asked about: every write of the page since went through the cache, so a row with such an
    // id that the lookup did not see would be in the cache and taken by A.
    std::optional<QString> linked;
    if (links->asked.contains(serverId)) {
        if (const auto found = links->linked.constFind(serverId); found != links->linked.constEnd())
            linked = *found;
    } else {
        auto byServerId = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM products WHERE server_id = ? LIMIT 1"), {serverId});
        linked = co_await byServerId;
    }
    if (linked) {
        auto update = updateLinked(tx, db, cache, run, serverId, *linked, reducedC(full));
        co_return co_await update;
    }

    // D: a new product, with the server's quantity.
    const QString id = s->_newLocalId(IdCacheKind::Product, serverId);
    ProductsCompanion inserted = withInsertDefaults(full);
    inserted.id = id;
    inserted.serverId = std::optional<QString>(serverId);
    inserted.createdAt = full.updatedAt.value();
    std::exception_ptr refused;
    try {
        auto insert = tx.into(db->products()).insert(inserted);
        co_await insert;
    } catch (...) {
        refused = std::current_exception();
    }
    if (!refused)
        co_return true;
    auto fallback = storeRefused(tx, s, db, serverId, full, refused, run);
    co_return co_await fallback;
}

// What one page's transaction stored; counted into the run only once it has committed.
struct PageOutcome {
    int stored = 0;
    std::vector<Json> unstored;
    std::vector<Json> stockHeld;
};

void failed(PageOutcome &outcome, const Json &row, const std::exception_ptr &error)
{
    log(QStringLiteral("_upsertProduct error for id=") + EntityPullService::_serverIdOf(row) + QStringLiteral(": ") + exceptionText(error));
    outcome.unstored.push_back(row);
}

// Products that are new for certain (no cached row, none with their server id, none made here
// to adopt): D for each, inserted together in one job rather than one round trip each.
struct NewProducts {
    std::vector<const Json *> rows; // the page's, which outlive the insert
    std::vector<ProductsCompanion> columns; // as mapped, for E
    std::vector<ProductsCompanion> inserts;
};

QCoro::Task<PageOutcome> insertNew(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                   NewProducts fresh, std::shared_ptr<ProductRun> run)
{
    PageOutcome outcome;
    if (fresh.rows.empty())
        co_return outcome;
    auto insert = tx.into(db->products()).insertEach(fresh.inserts);
    const std::vector<std::exception_ptr> errors = co_await insert;
    for (size_t i = 0; i < fresh.rows.size(); ++i) {
        if (!errors[i]) {
            ++outcome.stored;
            continue;
        }
        if (!isConstraintRefusal(errors[i])) {
            failed(outcome, *fresh.rows[i], errors[i]);
            continue;
        }
        try {
            const QString serverId = fresh.inserts[i].serverId.value().value_or(QString());
            auto fallback = storeRefused(tx, s, db, serverId, fresh.columns[i], errors[i], run);
            if (co_await fallback)
                ++outcome.stored;
            else
                outcome.unstored.push_back(*fresh.rows[i]);
        } catch (...) {
            failed(outcome, *fresh.rows[i], std::current_exception());
        }
    }
    co_return outcome;
}

QCoro::Task<PageOutcome> storePageIn(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                     std::shared_ptr<const std::vector<Json>> page, std::shared_ptr<ProductRun> run)
{
    const std::vector<Json> &rows = *page;
    // A failure of these lookups would fail every product of the page alike: the page is not stored.
    auto readLinks = linksOf(tx, s->idCache(IdCacheKind::Product), rows);
    const std::shared_ptr<PageLinks> links = co_await readLinks;
    auto readUnits = unitsOf(tx, rows);
    const QHash<QString, QString> units = co_await readUnits;
    auto readUnsent = UnsentLocalWork::ofTable(tx, QStringLiteral("products"));
    run->unsent = co_await readUnsent;
    // Read in the page's transaction, which the sale's own write cannot overlap; a product held
    // once stays held for the run, and its figure comes with the next pull.
    run->held.unite(db->stockInFlight().products());

    IdCache &cache = s->idCache(IdCacheKind::Product);
    PageOutcome outcome;
    NewProducts fresh;
    auto insertFresh = [&]() -> QCoro::Task<void> {
        auto insert = insertNew(tx, s, db, std::move(fresh), run);
        PageOutcome done = co_await insert;
        fresh = NewProducts();
        outcome.stored += done.stored;
        for (Json &row : done.unstored)
            outcome.unstored.push_back(std::move(row));
    };
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        if (std::optional<QString> time = EntityPullService::_rowTime(row))
            run->times.push_back(std::move(*time));
        std::optional<ProductsCompanion> full;
        try {
            full = columnsOf(*s, row, units, s->clock()->now().toLocalTime());
        } catch (...) {
            failed(outcome, row, std::current_exception());
            continue;
        }
        const bool adoptable = run->mayAdopt(full->code.valueOr(std::nullopt).value_or(QString()), full->name.value());
        if (!cache.contains(serverId) && links->asked.contains(serverId) && !links->linked.contains(serverId) && !adoptable) {
            ProductsCompanion inserted = withInsertDefaults(*full);
            inserted.id = s->_newLocalId(IdCacheKind::Product, serverId);
            inserted.serverId = std::optional<QString>(serverId);
            inserted.createdAt = full->updatedAt.value();
            fresh.rows.push_back(&row);
            fresh.columns.push_back(std::move(*full));
            fresh.inserts.push_back(std::move(inserted));
            continue;
        }
        // Every other product reads and writes by itself, after the new ones before it.
        co_await insertFresh();
        try {
            auto upsert = upsertProduct(tx, s, db, serverId, std::move(*full), run, links);
            if (co_await upsert) {
                ++outcome.stored;
                if (const auto local = cache.constFind(serverId); local != cache.constEnd() && run->held.contains(*local))
                    outcome.stockHeld.push_back(row);
            } else {
                outcome.unstored.push_back(row);
            }
        } catch (...) {
            failed(outcome, row, std::current_exception());
        }
    }
    co_await insertFresh();
    co_return outcome;
}

// A page is one transaction: one commit per page rather than per product, which is most of what a
// large pull would otherwise spend.
QCoro::Task<void> storePage(std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db, std::vector<Json> rows,
                            std::shared_ptr<ProductRun> run)
{
    auto ensure = s->_ensureCurrencyMap();
    co_await ensure;
    PageOutcome outcome;
    // Shared with the transaction rather than copied: its rows are needed again only when it fails.
    auto page = std::make_shared<std::vector<Json>>(std::move(rows));
    bool failedPage = false;
    try {
        auto write = db->transaction("DataSync.products.page", &storePageIn, s, db,
                                     std::shared_ptr<const std::vector<Json>>(page), run);
        outcome = co_await write;
    } catch (...) {
        // The page did not commit (a full disk, say): none of it is stored, and the cursor stops
        // before its oldest product.
        log(QStringLiteral("products page not stored: ") + exceptionText(std::current_exception()));
        failedPage = true;
    }
    if (failedPage) {
        outcome.stored = 0;
        outcome.unstored = std::move(*page);
    }
    run->stored += outcome.stored;
    for (Json &row : outcome.unstored)
        run->unstored.push_back(std::move(row));
    for (Json &row : outcome.stockHeld)
        run->stockHeld.push_back(std::move(row));
}

} // namespace

QCoro::Task<void> EntityPullService::syncProductsIn(PullRun call)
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
        auto read = database->customSelect(QStringLiteral("SELECT id, code, name FROM products WHERE server_id IS NULL ORDER BY rowid")).get();
        const std::vector<QueryRow> orphans = co_await read;
        for (const QueryRow &row : orphans) {
            const QString id = idText(row.at(0));
            const QString code = row.at(1).isNull() ? QString() : idText(row.at(1));
            const QString name = row.at(2).isNull() ? QString() : idText(row.at(2));
            if (!code.isEmpty())
                run->orphansByCode[code].push_back(id);
            if (!name.isEmpty())
                run->orphansByName[name].push_back(id);
        }
    } catch (...) {
        // Unknown: look for them row by row, as if there were some.
        run->orphansUnknown = true;
        log(QStringLiteral("reading local products without a server id failed: ") + exceptionText(std::current_exception()));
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
    std::shared_ptr<const IdCache> linkedBefore;
    if (!cursor) {
        auto linked = _linkedRows(*database, QStringLiteral("products"));
        linkedBefore = co_await linked;
    }

    PageRequest request;
    request.setList(PullLists::named(QStringLiteral("products")));
    request.pageSize = kPageSize;
    request.pageCap = std::nullopt;
    // Without a cap, a server that ignored the page number would be asked for pages without end.
    request.repeatTest = true;
    request.updatedSince = cursor;
    auto loop = _pageLoop(request, [self, database, run](std::vector<Json> rows) {
        return storePage(self, database, std::move(rows), run);
    }, call);
    const PageLoopResult result = co_await loop;

    if (!cursor && result.complete) {
        auto purge = _purgeUnlisted(*database, QStringLiteral("products"), result.seenIds, {}, linkedBefore);
        co_await purge;
    }

    // A list cut short (a page that held no list or no records) says nothing of the rows after
    // it: the cursor stays where it was and the next pull asks for them again.
    if (result.complete || result.capped || result.repeated) {
        CursorAdvance advance;
        advance.previous = cursor;
        advance.candidate = result.maxUpdatedAt;
        advance.pinned = true;
        std::vector<Json> behind = run->unstored;
        behind.insert(behind.end(), run->stockHeld.begin(), run->stockHeld.end());
        advance.skipped = int(behind.size());
        advance.pinnedAt = _minUpdatedAt(behind);
        if (advance.pinnedAt)
            advance.beforePinned = _newestBefore(run->times, *advance.pinnedAt);
        advance.rows = run->stored;
        auto touch = _advanceCursor(QStringLiteral("products"), advance);
        co_await touch;
    }
    log(QStringLiteral("products sync complete (") + QString::number(run->stored) + QStringLiteral(" upserted)"));
}

} // namespace velmora
