// The warehouses, and the stock each of them holds per product and variant. Nothing is removed
// here, and the stock in products is left alone: the quantities per warehouse live in
// warehouse_stocks only.
//
// A warehouse made here and pushed is found again by the local id the server sends back as "uuid",
// by its idempotency key, or by its code; only a warehouse without a server id is adopted. The
// stock lists are read whole for every synced warehouse that is not deleted; a stock row whose
// product or variant is not here is passed over without a word (the next pull reads the list
// whole again). Both pulls end quietly on 403 and log any other failed request, so neither stops
// the full pull.
#include "core/sync/pull/frames/master_data_pull_frame.h"

#include "core/api/endpoints.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/pull/frames/entity_pull_support.h"

namespace velmora {

namespace {

constexpr int kPageSize = 200;
constexpr int kPageCap = 50;

const QString kWarehouses = QStringLiteral("warehouses");
const QString kWarehouseStocks = QStringLiteral("warehouse_stocks");

PageRequest pagedList(QString path, QString listKey)
{
    PageRequest request;
    request.path = std::move(path);
    request.listKey = std::move(listKey);
    request.pageSize = kPageSize;
    request.pageCap = kPageCap;
    request.repeatTest = true;
    request.expected = {403}; // a user who may not see the warehouses: nothing to pull, nothing printed
    return request;
}

// A flag as a warehouse row sends it: true, 1, "1" or "true".
bool truthy(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() == 1.0;
    return it->is_string() && (jsonString(*it) == QLatin1String("1") || jsonString(*it) == QLatin1String("true"));
}

void log(const QString &component, const QString &message)
{
    debugLog(component, message);
}

// ---- warehouses (core/sync/entities/warehouses.sync gives the rest) ----

QString warehouseName(const Json &row, const QString &code)
{
    const auto name = row.find("name");
    if (name == row.end() || name->is_null())
        return code;
    if (name->is_object())
        return toJsonText(*name); // both languages, as the warehouse screens read them
    return EntityPullService::_textForm(*name).value_or(code);
}

QCoro::Task<std::optional<QString>> matchWarehouse(Transaction tx, MasterDataRow *r)
{
    const QString serverId = r->serverId;
    const QString code = EntityPullService::_str(r->row, "code").value_or(serverId);
    const std::optional<QString> uuid = EntityPullService::_str(r->row, "uuid");
    if (uuid && !uuid->isEmpty()) {
        auto byUuid = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM warehouses WHERE id = ? AND server_id IS NULL LIMIT 1"),
                                                {*uuid});
        if (std::optional<QString> hit = co_await byUuid) {
            log(QStringLiteral("syncWarehouses"), QStringLiteral("reclaimed orphan by uuid → server_id=") + serverId);
            co_return hit;
        }
    }
    auto byKey = r->service._reclaimOrphanByIdempotencyKey(tx, kWarehouses, EntityPullService::_str(r->row, "idempotency_key"));
    if (std::optional<QString> hit = co_await byKey)
        co_return hit;
    auto byCode = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM warehouses WHERE server_id IS NULL AND code = ? LIMIT 1"),
                                            {code});
    if (std::optional<QString> hit = co_await byCode) {
        log(QStringLiteral("syncWarehouses"), QStringLiteral("reclaimed orphan code=") + code + QStringLiteral(" → server_id=") + serverId);
        co_return hit;
    }
    co_return std::nullopt;
}

void warehouseColumns(const MasterDataRow &r, WarehousesCompanion &c)
{
    c.name = warehouseName(r.row, c.code.value());
    c.isDefault = truthy(r.row, "is_default");
    c.isActive = !r.row.contains("is_active") || truthy(r.row, "is_active");
    if (!r.localId)
        c.createdAt = EntityPullService::_localDateAt(r.row, "created_at").value_or(r.now);
}

const MasterDataHookRegistration<WarehousesTable> kWarehouseHooks{"syncWarehouses", {.match = &matchWarehouse, .columns = &warehouseColumns}};

// ---- stock ----

struct StockRun {
    IdCache byServerId;
    QHash<QString, QString> byKey; // warehouse|product|variant → local id
    WrittenRows written;
    // The newest change time of every row received so far, written or not: the server had made
    // each of them before it answered, so the lists asked for after them were read no earlier.
    std::optional<QString> received;
};

void noteReceived(StockRun &run, const Json &row)
{
    const std::optional<QString> time = EntityPullService::_rowTime(row);
    if (time && (!run.received || *run.received < *time))
        run.received = time;
}

// The earlier of two cursor times; none (no lower bound known) is the earliest.
std::optional<QString> earlier(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return std::nullopt;
    return *a < *b ? a : b;
}

QString stockKey(const QString &warehouseId, const QString &productId, const std::optional<QString> &variantId)
{
    return warehouseId + QLatin1Char('|') + productId + QLatin1Char('|') + variantId.value_or(QString());
}

QCoro::Task<void> storeStock(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                             std::vector<Json> rows, QString warehouseId, std::shared_ptr<StockRun> run)
{
    WarehouseStocksTable &stocks = db->warehouseStocks();
    const IdCache &products = s->idCache(IdCacheKind::Product);
    const IdCache &variants = s->idCache(IdCacheKind::Variant);
    const QDateTime now = s->clock()->now().toLocalTime();
    auto unsentRead = UnsentLocalWork::ofTable(tx, QStringLiteral("warehouse_stocks"));
    const QSet<QString> unsent = co_await unsentRead;
    // A stock row the device made since the run read the table (a sale, a count or a receipt into
    // this warehouse while the list was on its way) is the server's row too: read here, in the
    // page's transaction, it is taken over instead of getting a second row beside it. Only rows
    // without server id can be new to the run, and they are few.
    auto madeHereRead = tx.customSelect(QStringLiteral("SELECT id, product_id, variant_id FROM warehouse_stocks "
                                                       "WHERE warehouse_id = ? AND server_id IS NULL"),
                                        {warehouseId})
                            .get();
    for (const QueryRow &made : co_await madeHereRead) {
        const std::optional<QString> variant = made.at(2).isNull() ? std::nullopt : std::optional<QString>(made.at(2).text());
        const QString key = stockKey(warehouseId, made.at(1).isNull() ? QString() : made.at(1).text(), variant);
        if (!run->byKey.contains(key))
            run->byKey.insert(key, made.at(0).text());
    }
    // A sale on its way to the server: the server's figure already holds it, the device's does not
    // yet (see StockInFlight); the row is written at a later pull. A sale the server does not hold
    // yet (nor a refund or return of it) has moved the device's rows and not the server's: its
    // products keep the device's stock here as the product pull keeps their quantity, so that the
    // warehouses still add up to the product until the server's figures come.
    auto unsentSalesRead = s->_heldByUnsyncedOrders(tx, QStringLiteral("product_id"));
    QSet<QString> inFlight = co_await unsentSalesRead;
    inFlight.unite(db->stockInFlight().products());
    for (const Json &row : rows)
        noteReceived(*run, row);
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        // A row of goods not on the device yet (their pull failed, or brought them after this
        // list was asked for) is held back: the cursor stays below it and the next pull lists it
        // again, where passed over it would be left out of this device's stock for good.
        const auto product = products.constFind(jsonTextAt(row, "product_id").value_or(QString()));
        if (product == products.constEnd()) {
            run->written.holdBack(row);
            continue;
        }
        if (inFlight.contains(*product)) {
            run->written.holdBackForLocalWork(row);
            continue;
        }
        std::optional<QString> variantId;
        const std::optional<QString> variantServerId = jsonTextAt(row, "variant_id");
        if (variantServerId && !variantServerId->isEmpty() && *variantServerId != QLatin1String("null")) {
            const auto variant = variants.constFind(*variantServerId);
            if (variant == variants.constEnd()) {
                run->written.holdBack(row);
                continue;
            }
            variantId = *variant;
        }
        const QString key = stockKey(warehouseId, *product, variantId);
        std::optional<QString> localId;
        if (const auto known = run->byServerId.constFind(serverId); known != run->byServerId.constEnd())
            localId = *known;
        else if (const auto same = run->byKey.constFind(key); same != run->byKey.constEnd())
            localId = *same;
        // Read whole at every pull: a stock row whose change is not sent yet is written at a later one.
        if (localId && unsent.contains(*localId)) {
            UnsentLocalWork::noteHeldBack(QStringLiteral("syncWarehouseStocks"), serverId, *localId);
            run->written.holdBackForLocalWork(row);
            continue;
        }

        WarehouseStocksCompanion c;
        c.serverId = std::optional<QString>(serverId);
        c.warehouseId = warehouseId;
        c.productId = *product;
        c.variantId = variantId;
        c.quantity = EntityPullService::_double(row, "quantity").value_or(0.0);
        c.synced = true;
        // A row found by its warehouse, product and variant becomes the server's row.
        if (localId)
            c.updatedAt = now;
        try {
            auto write = updateOrInsert(tx, &stocks, c, localId);
            const QString id = co_await write;
            run->byServerId.insert(serverId, id);
            run->byKey.insert(key, id);
        } catch (...) {
            if (localId)
                throw;
            log(QStringLiteral("syncWarehouseStocks"), QStringLiteral("insert failed sid=") + serverId + QStringLiteral(": ")
                                                           + exceptionText(std::current_exception()));
            continue;
        }
        run->written.add(row);
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncWarehouseStocksIn(PullRun call)
{
    auto self = shared_from_this();
    auto caches = ensureStockCaches(self);
    co_await caches;

    std::shared_ptr<AppDatabase> database = db();
    auto warehousesRead = database->customSelect(
        QStringLiteral("SELECT id, server_id FROM warehouses WHERE server_id IS NOT NULL AND deleted_at IS NULL ORDER BY rowid")).get();
    const std::vector<QueryRow> warehouses = co_await warehousesRead;
    if (warehouses.empty())
        co_return;

    auto run = std::make_shared<StockRun>();
    auto stocksRead = database->customSelect(QStringLiteral("SELECT id, server_id, warehouse_id, product_id, variant_id FROM warehouse_stocks")).get();
    const std::vector<QueryRow> stored = co_await stocksRead;
    for (const QueryRow &row : stored) {
        const QString id = idText(row.at(0));
        if (!row.at(1).isNull())
            run->byServerId.insert(idText(row.at(1)), id);
        const std::optional<QString> variant = row.at(4).isNull() ? std::nullopt : std::optional<QString>(idText(row.at(4)));
        run->byKey.insert(stockKey(idText(row.at(2)), idText(row.at(3)), variant), id);
    }

    // Each warehouse's list is read at its own moment. A document the server books between two
    // of them (a return whose lines go back to both warehouses, a transfer) changes a row of one
    // already read and one still to come: the newest row written is then later than that change,
    // and a cursor there would never list it again. So every warehouse has a lower bound of the
    // server time its list was read at (the newest change among the rows received before and
    // with it, or the cursor the run started from); a warehouse whose bound is older than the
    // cursor the rows give is read once more, after the others, and the cursor never passes the
    // oldest bound.
    auto cursorRead = cursors()->get(kWarehouseStocks);
    run->received = co_await cursorRead;
    std::vector<std::optional<QString>> readNoEarlierThan(warehouses.size());
    std::vector<size_t> toRead(warehouses.size());
    for (size_t i = 0; i < warehouses.size(); ++i)
        toRead[i] = i;
    try {
        for (int pass = 0; pass < 2 && !toRead.empty(); ++pass) {
            for (const size_t i : toRead) {
                const QueryRow &warehouse = warehouses[i];
                const QString localId = idText(warehouse.at(0));
                // The server id goes into the path: kept to one segment whatever it holds.
                PageRequest request = pagedList(QStringLiteral("/warehouses/") + Endpoints::segment(idText(warehouse.at(1)))
                                                    + QStringLiteral("/stock"),
                                                QStringLiteral("stocks"));
                auto loop = _pageLoop(request, [self, database, localId, run](std::vector<Json> rows) {
                    return database->transaction("DataSyncService.syncWarehouseStocks", &storeStock, self, database, std::move(rows),
                                                 localId, run);
                }, call);
                const PageLoopResult result = co_await loop;
                if (result.expectedStatus)
                    co_return;
                readNoEarlierThan[i] = run->received;
            }
            const std::optional<QString> candidate = run->written.cursor();
            std::vector<size_t> again;
            for (size_t i = 0; i < warehouses.size(); ++i) {
                if (candidate && (!readNoEarlierThan[i] || *readNoEarlierThan[i] < *candidate))
                    again.push_back(i);
            }
            toRead = std::move(again);
        }
    } catch (const HttpException &) {
        log(QStringLiteral("DataSync"), QStringLiteral("warehouse stocks sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    // A row held back keeps the cursor below it: the server then reports the stock as changed
    // again, and the next pull writes it.
    if (run->written.advances()) {
        std::optional<QString> next = run->written.cursor();
        if (next) {
            for (const std::optional<QString> &bound : readNoEarlierThan)
                next = earlier(next, bound);
        }
        auto touch = cursors()->touch(kWarehouseStocks, next);
        co_await touch;
    }
    log(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(run->written.count) + QStringLiteral(" warehouse stock rows"));
}

} // namespace velmora
