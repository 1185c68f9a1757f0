/*
 * Keeps the local warehouse rows and the server's queue of changes in step. A write method bundles
 * its arguments and hands a file-local coroutine to the shared sources, which run it with a
 * transaction and the queue; the coroutine loads what it needs, makes its refusals before its
 * first write, changes the tables and, where the server must hear of it, queues an entry. The
 * watch methods build a query on the current database and pass its results to the caller's
 * callback. Reading a stored name is shared: localizedWarehouseName serves display and also
 * supplies the old names an edit merges with.
 */
#include "features/warehouses/data/warehouse_repository.h"

#include "core/api/endpoints.h"
#include "core/db/queued_entity.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"
#include "core/utils/mapped_rows.h"
#include "features/warehouses/data/stock_wire.h"

namespace velmora {

namespace {

// Making one the default is an update too, on a route of its own that names the warehouse.
const QueuedEntity kWarehouse{QStringLiteral("warehouse"), {QStringLiteral("/warehouses/store")},
                              {QStringLiteral("/warehouses/update")}, {QStringLiteral("/warehouses/delete")}};

const QString kNameRequired = QStringLiteral("اسم المستودع مطلوب");
const QString kCodeRequired = QStringLiteral("رمز المستودع مطلوب");
const QString kCodeTaken = QStringLiteral("رمز المستودع مستخدم مسبقاً");
const QString kNotFound = QStringLiteral("المستودع غير موجود");
const QString kInactiveDefault = QStringLiteral("لا يمكن تعيين مستودع معطّل كافتراضي");
const QString kDefaultDelete = QStringLiteral("لا يمكن حذف المستودع الافتراضي");
const QString kHoldsStock = QStringLiteral("لا يمكن حذف مستودع فيه كميات — حوّلها لمستودع آخر أولاً");
const QString kOpenTransfers = QStringLiteral("لا يمكن حذف مستودع عليه تحويلات غير مكتملة");

// The stored and sent form of a name: "ar" first, then "en".
Json nameObject(const QString &ar, const QString &en)
{
    Json name = Json::object();
    name["ar"] = ar.toStdString();
    name["en"] = en.toStdString();
    return name;
}

// The parameters are taken by value so that the coroutine frame owns them while it is suspended.
// Every write to an existing warehouse starts with this lookup, and an empty result becomes
// kNotFound there.
QCoro::Task<std::optional<Warehouse>> warehouseOn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<WarehousesTable>(), std::move(id));
}

// Deleted and inactive rows count: the server keeps a deleted warehouse's code until it purges it.
QCoro::Task<bool> codeTaken(QueryExecutor ex, QString code, std::optional<QString> exceptId)
{
    // An edit leaves its own row out of the search; otherwise saving warehouse "W1" again with the
    // code "W1" would find itself and be refused. A create has no row yet and searches them all.
    auto read = exceptId ? ex.customSelect(QStringLiteral("SELECT 1 FROM warehouses WHERE code = ? AND id <> ? LIMIT 1"),
                                           {code, *exceptId})
                         : ex.customSelect(QStringLiteral("SELECT 1 FROM warehouses WHERE code = ? LIMIT 1"), {code});
    auto rows = read.get();
    co_return !(co_await rows).empty();
}

// Tells whether the query yields at least one row. The args bind to the question marks by
// position, so a value used twice in the SQL must be passed twice.
QCoro::Task<bool> anyRow(QueryExecutor ex, QString sql, SqlArgs args)
{
    auto read = ex.customSelect(std::move(sql), std::move(args));
    auto rows = read.get();
    co_return !(co_await rows).empty();
}

// Everything createIn needs, made before the transaction starts, so that createWarehouse knows the
// id it will return. The key goes unchanged into the row, the payload and the queue entry, and the
// three must stay equal.
struct NewWarehouse {
    QString id;
    QString key;
    QString name; // the stored JSON text
    QString code;
    std::optional<QString> address;
    std::optional<QString> phone;
};

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewWarehouse n)
{
    // Checked inside the write's transaction, so two quick creates of one code cannot both pass.
    auto taken = codeTaken(tx, n.code, std::nullopt);
    if (co_await taken)
        throw WarehouseException(kCodeTaken);
    const auto &w = tableOf<WarehousesTable>();
    auto insert = tx.into(w).insert(WarehousesCompanion::insert(
        n.id, n.name, n.code,
        {.address = n.address, .phone = n.phone, .isDefault = false, .isActive = true, .sortOrder = qint64(0),
         .notes = std::optional<QString>(), .synced = false, .idempotencyKey = std::optional<QString>(n.key)}));
    co_await insert;

    // The payload describes the row as it was stored, not the arguments, so it also reflects
    // values the insert set itself, such as the active flag and the sort order.
    auto readBack = warehouseOn(tx, n.id);
    const std::optional<Warehouse> stored = co_await readBack;
    Json payload = Json::object();
    payload["uuid"] = n.id.toStdString();
    if (stored)
        addFields(payload, describedFields(*stored, RecordUse::Create));
    payload["idempotency_key"] = n.key.toStdString();
    auto enqueue = kWarehouse.queueCreate(tx, queue, n.id, payload, {.idempotencyKey = n.key});
    co_await enqueue;
}

// An empty optional means "leave the column alone", which is different from an optional holding an
// empty text. The field order matters: updateWarehouse fills this by position.
struct WarehouseEdit {
    QString id;
    std::optional<QString> name;
    std::optional<QString> nameEn;
    std::optional<QString> code;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<bool> isActive;
    QDateTime now;
};

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, WarehouseEdit e)
{
    auto load = warehouseOn(tx, e.id);
    const std::optional<Warehouse> row = co_await load;
    if (!row)
        throw WarehouseException(kNotFound);

    // The new name is merged into the old one because both languages share one column. With a
    // stored plain name "Main", both lookups return "Main"; renaming it to "Store" without an
    // English name then gives ar "Store" and en "Main". A stored object whose English name is
    // empty takes the Arabic one as its old English name.
    std::optional<Json> name;
    if (e.name) {
        QString ar = localizedWarehouseName(row->name, QStringLiteral("ar"));
        QString en = localizedWarehouseName(row->name, QStringLiteral("en"));
        const QString newAr = e.name->trimmed();
        if (!newAr.isEmpty())
            ar = newAr;
        const QString newEn = e.nameEn ? e.nameEn->trimmed() : QString();
        if (!newEn.isEmpty())
            en = newEn;
        name = nameObject(ar, en);
    }
    // Stays empty when the given code is blank after trimming, so the column is not touched and no
    // search for duplicates runs.
    std::optional<QString> code;
    if (e.code && !e.code->trimmed().isEmpty()) {
        code = e.code->trimmed();
        auto taken = codeTaken(tx, *code, e.id);
        if (co_await taken)
            throw WarehouseException(kCodeTaken);
    }

    // Starts with the two columns that every edit sets, and the lines below add just the ones that
    // were given. Even an edit that gives nothing therefore marks the row as not synced.
    WarehousesCompanion change{.synced = false, .updatedAt = e.now};
    if (name)
        change.name = toJsonText(*name);
    if (code)
        change.code = *code;
    // Unlike the name and the code, an empty address or phone is stored as given, which is how a
    // caller blanks it. The inner optional is the column's own nullable value.
    if (e.address)
        change.address = std::optional<QString>(*e.address);
    if (e.phone)
        change.phone = std::optional<QString>(*e.phone);
    if (e.isActive)
        change.isActive = *e.isActive;
    // The head names the warehouse to the server: the number 42 for a server id "42", or the local
    // id while there is no server id.
    Json head = Json::object();
    head["id"] = wireReference(row->serverId, e.id);
    auto written = updateDescribed<WarehousesTable>(tx, queue, kWarehouse, e.id, change, std::move(head));
    co_await written;
}

QCoro::Task<void> setDefaultIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto load = warehouseOn(tx, id);
    const std::optional<Warehouse> row = co_await load;
    if (!row)
        throw WarehouseException(kNotFound);
    // Sales and lists may skip inactive warehouses, as watchWarehouses does by default, so the
    // default has to be an active one.
    if (!row->isActive)
        throw WarehouseException(kInactiveDefault);
    // Checked before anything is written: a refusal leaves every row as it was.
    const QString endpoint = Endpoints::warehouseSetDefault(pathId(row->serverId, id));

    // The previous default's change is the server's part of the call: its row stays as synced as it was.
    auto clear = tx.customUpdate(QStringLiteral("UPDATE warehouses SET is_default = 0 WHERE is_default = 1"), {},
                                 TableSet{QStringLiteral("warehouses")});
    co_await clear;
    // Must follow the clearing above, which takes the flag from every row. In this order, choosing
    // the warehouse that is already the default still ends with exactly that one marked.
    auto mark = tx.customUpdate(QStringLiteral("UPDATE warehouses SET is_default = 1, synced = 0 WHERE id = ?"), {id},
                                TableSet{QStringLiteral("warehouses")});
    co_await mark;
    // The body is empty because the endpoint already carries the id. The entry is filed under the
    // warehouse type and its local id, like the other warehouse entries.
    auto enqueue = enqueueRecord(tx, queue, kWarehouse.type, id, QString(SyncOperation::update), {endpoint}, Json::object());
    co_await enqueue;
}

QCoro::Task<void> deleteIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now)
{
    auto load = warehouseOn(tx, id);
    const std::optional<Warehouse> row = co_await load;
    if (!row)
        throw WarehouseException(kNotFound);
    if (row->isDefault)
        throw WarehouseException(kDefaultDelete);
    // Looks at single rows, not at their sum: a product at 5 and another at -5 add up to 0 but
    // still block the delete. Rows at exactly 0 do not.
    auto stocked = anyRow(tx, QStringLiteral("SELECT 1 FROM warehouse_stocks WHERE warehouse_id = ? AND quantity <> 0 LIMIT 1"),
                          {id});
    if (co_await stocked)
        throw WarehouseException(kHoldsStock);
    // A transfer counts whichever side the warehouse is on, hence the id bound twice. Received and
    // cancelled transfers do not block, since no later step moves their stock.
    auto open = anyRow(tx,
                       QStringLiteral("SELECT 1 FROM stock_transfers WHERE deleted_at IS NULL "
                                      "AND status IN ('draft', 'in_transit') "
                                      "AND (from_warehouse_id = ? OR to_warehouse_id = ?) LIMIT 1"),
                       {id, id});
    if (co_await open)
        throw WarehouseException(kOpenTransfers);

    // An empty server id counts as none. The flag is not const because a create found in flight
    // below turns it on.
    bool serverHasIt = row->serverId && !row->serverId->isEmpty();
    if (!serverHasIt) {
        // The server never had it: what it queued and has not sent goes with the rows, so no later
        // push can create on the server a warehouse the device no longer holds.
        auto withdraw = withdrawUnsentEntries(tx, kWarehouse.type, id);
        const SyncWithdrawal taken = co_await withdraw;
        // A create being sent right now will reach the server all the same; dropping the row then
        // would let the next pull bring the warehouse back. It is hidden instead, and its delete
        // follows the create, naming it by the local id the push swaps for the server's.
        serverHasIt = taken.inFlight > 0;
    }
    // Here the row and its stock rows stay in the tables, and the time is stored as whole seconds
    // since the epoch. Queries that test deleted_at, such as watchWarehouses, then leave the
    // warehouse out.
    if (serverHasIt) {
        auto hide = tx.customUpdate(QStringLiteral("UPDATE warehouses SET deleted_at = ?, synced = 0 WHERE id = ?"),
                                    {SqlValue(now.toSecsSinceEpoch()), id}, TableSet{QStringLiteral("warehouses")});
        co_await hide;
        Json payload = Json::object();
        payload["id"] = wireReference(row->serverId, id);
        auto enqueue = kWarehouse.queueRemove(tx, queue, id, payload);
        co_await enqueue;
        co_return;
    }

    // The stock check above ran in this same transaction, so the rows removed here hold a quantity
    // of 0. Nothing is queued on this path, as the server has no such warehouse to delete.
    auto stocks = tx.customUpdate(QStringLiteral("DELETE FROM warehouse_stocks WHERE warehouse_id = ?"), {id},
                                  TableSet{QStringLiteral("warehouse_stocks")});
    co_await stocks;
    auto gone = tx.customUpdate(QStringLiteral("DELETE FROM warehouses WHERE id = ?"), {id},
                                TableSet{QStringLiteral("warehouses")});
    co_await gone;
}

// The text form of a JSON value as a name: a number or a flag reads as its literal, null as empty.
QString nameText(const Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The column names must match the aliases in watchProductStockByWarehouse. A null falls back to a
// neutral value: no name, not the default, active, quantity 0. A null variant is kept as none,
// since it marks the product's own stock.
WarehouseStockRow stockRowFrom(const QueryRow &row)
{
    WarehouseStockRow out;
    out.warehouseId = row.read<QString>(u"warehouse_id");
    out.rawName = row.readNullable<QString>(u"name").value_or(QString());
    out.isDefault = row.readNullable<bool>(u"is_default").value_or(false);
    out.isActive = row.readNullable<bool>(u"is_active").value_or(true);
    out.variantId = row.readNullable<QString>(u"variant_id");
    out.quantity = row.readNullable<double>(u"quantity").value_or(0.0);
    return out;
}

} // namespace

// The base is built first and copies the text, so the message is still whole there; only
// afterwards is it moved into the member.
WarehouseException::WarehouseException(QString message)
    : std::runtime_error(QString(QStringLiteral("WarehouseException: ") + message).toStdString())
    , _message(std::move(message))
{
}

// Without a clock the system clock is used, so _clock is never null in the methods that read the
// time.
WarehouseRepository::WarehouseRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("WarehouseRepository"), std::move(database), std::move(queue))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

QCoro::Task<QString> WarehouseRepository::createWarehouse(QString name, QString code, std::optional<QString> nameEn,
                                                          std::optional<QString> address, std::optional<QString> phone)
{
    const QString ar = name.trimmed();
    const QString trimmedCode = code.trimmed();
    if (ar.isEmpty())
        throw WarehouseException(kNameRequired);
    if (trimmedCode.isEmpty())
        throw WarehouseException(kCodeRequired);
    NewWarehouse n;
    n.id = newUuidV4();
    n.key = newUuidV4();
    // A missing English name repeats the Arabic one. One that is given but blank is stored as an
    // empty text, and localizedWarehouseName then falls back to the Arabic name.
    n.name = toJsonText(nameObject(ar, nameEn ? nameEn->trimmed() : ar));
    n.code = trimmedCode;
    n.address = std::move(address);
    n.phone = std::move(phone);
    // Copied before n is moved into the write, because n.id can no longer be relied on after that.
    const QString id = n.id;
    auto write = _sources.write("WarehouseRepository.create", &createIn, std::move(n));
    co_await write;
    co_return id;
}

QCoro::Task<void> WarehouseRepository::updateWarehouse(QString id, std::optional<QString> name,
                                                       std::optional<QString> nameEn, std::optional<QString> code,
                                                       std::optional<QString> address, std::optional<QString> phone,
                                                       std::optional<bool> isActive)
{
    // Filled by position: most of these fields have the same type, so two swapped arguments would
    // still compile and store one value in the other's column. The time is read once, when the
    // method is called.
    WarehouseEdit edit{std::move(id), std::move(name), std::move(nameEn), std::move(code), std::move(address),
                       std::move(phone), isActive, _clock->now()};
    auto write = _sources.write("WarehouseRepository.update", &updateIn, std::move(edit));
    co_await write;
}

QCoro::Task<void> WarehouseRepository::setDefault(QString id)
{
    return _sources.write("WarehouseRepository.setDefault", &setDefaultIn, std::move(id));
}

QCoro::Task<void> WarehouseRepository::deleteWarehouse(QString id)
{
    return _sources.write("WarehouseRepository.delete", &deleteIn, std::move(id), _clock->now());
}

WatchSubscription WarehouseRepository::watchWarehouses(std::function<void(std::vector<Warehouse>)> onRows,
                                                       WatchErrorHandler onError, bool activeOnly) const
{
    auto db = _sources.db();
    auto &w = db->warehouses();
    auto query = db->select(w);
    query.where(w.deletedAt.isNull());
    if (activeOnly)
        query.where(w.isActive.equals(true));
    // Descending puts true before false, which brings the default warehouse to the top.
    query.orderBy({w.isDefault.desc(), w.sortOrder.asc(), w.code.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<std::optional<Warehouse>> WarehouseRepository::getById(QString id) const
{
    return _sources.read(&warehouseOn, std::move(id));
}

WatchSubscription WarehouseRepository::watchProductStockByWarehouse(
    QString productId, std::function<void(std::vector<WarehouseStockRow>)> onRows, WatchErrorHandler onError) const
{
    auto db = _sources.db();
    // The tables listed at the end are the ones whose changes run the query again; without
    // warehouses there, a rename or a new default would not reach the callback. The row id comes
    // last in the order so that several rows of one warehouse, such as its variants, keep a steady
    // order.
    auto query = db->customSelect(
        QStringLiteral("SELECT ws.warehouse_id AS warehouse_id, w.name AS name, w.is_default AS is_default, "
                       "w.is_active AS is_active, ws.variant_id AS variant_id, ws.quantity AS quantity "
                       "FROM warehouse_stocks ws INNER JOIN warehouses w ON w.id = ws.warehouse_id "
                       "WHERE ws.product_id = ? AND w.deleted_at IS NULL "
                       "ORDER BY w.is_default DESC, w.sort_order ASC, w.code ASC, w.id ASC, ws.rowid ASC"),
        {productId}, {db->warehouseStocks(), db->warehouses()});
    return query.watch(mappedRows(std::move(onRows), [](const QueryRow &r) { return stockRowFrom(r); }), std::move(onError));
}

WatchSubscription WarehouseRepository::watchProductQuantity(QString productId, std::optional<QString> variantId,
                                                            QString warehouseId, std::function<void(double)> onQuantity,
                                                            WatchErrorHandler onError) const
{
    auto db = _sources.db();
    QString sql = QStringLiteral("SELECT COALESCE(SUM(quantity), 0) AS qty FROM warehouse_stocks "
                                 "WHERE warehouse_id = ? AND product_id = ? AND ");
    SqlArgs args{warehouseId, productId};
    // The two cases need different SQL, because in SQL a comparison "= NULL" matches no row. The
    // third argument is added only along with its question mark, so the counts stay equal.
    if (variantId) {
        sql += QStringLiteral("variant_id = ?");
        args.push_back(*variantId);
    } else {
        sql += QStringLiteral("variant_id IS NULL");
    }
    auto query = db->customSelect(sql, std::move(args), {db->warehouseStocks()});
    return query.watch(
        [onQuantity = std::move(onQuantity)](std::vector<QueryRow> rows) {
            // A sum without grouping yields one row even when nothing matches, and COALESCE makes
            // it 0; the fallbacks here give the same 0 if a row or value is absent.
            onQuantity(rows.empty() ? 0.0 : rows.front().readNullable<double>(u"qty").value_or(0.0));
        },
        std::move(onError));
}

WatchSubscription WarehouseRepository::watchTotals(std::function<void(std::map<QString, double>)> onTotals,
                                                   WatchErrorHandler onError) const
{
    auto db = _sources.db();
    auto query = db->customSelect(
        QStringLiteral("SELECT warehouse_id, SUM(quantity) AS total FROM warehouse_stocks GROUP BY warehouse_id"), {},
        {db->warehouseStocks()});
    return query.watch(
        [onTotals = std::move(onTotals)](std::vector<QueryRow> rows) {
            // Grouping gives one row per warehouse, so no assignment overwrites another. Rows of 5
            // and -5 leave an entry of 0, unlike a warehouse with no rows, so readers must handle
            // both.
            std::map<QString, double> totals;
            for (const auto &row : rows)
                totals[row.read<QString>(u"warehouse_id")] = row.readNullable<double>(u"total").value_or(0.0);
            onTotals(std::move(totals));
        },
        std::move(onError));
}

std::shared_ptr<WarehouseRepository> makeWarehouseRepository(Ref &ref)
{
    // Watched, not just read, so that a new database rebuilds the store. The store keeps a weak
    // pointer and so does not hold an old database open; once that is gone, the reader returns
    // null.
    auto db = ref.watch(appDatabaseProvider);
    std::weak_ptr<AppDatabase> weak = db;
    return std::make_shared<WarehouseRepository>([weak] { return weak.lock(); }, scopeReader(ref, syncQueueDaoProvider),
                                                 ref.read(clockProvider));
}

QString localizedWarehouseName(const QString &stored, const QString &languageCode)
{
    // Trimming serves only the test for braces, and a plain name is returned with its own spaces.
    // A name such as "{Main}" passes this test but is not valid JSON, so it too comes back
    // unchanged.
    const QString trimmed = stored.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')) || !trimmed.endsWith(QLatin1Char('}')))
        return stored;
    const std::optional<Json> decoded = parseJson(trimmed);
    if (!decoded || !decoded->is_object())
        return stored;
    const std::string language = languageCode.toStdString();
    // A null or empty member does not end the search: with ar "Main" and en "", asking for "en"
    // falls through to the loop below and gives "Main".
    if (auto it = decoded->find(language); it != decoded->end() && !it->is_null()) {
        const QString text = nameText(*it);
        if (!text.isEmpty())
            return text;
    }
    for (const auto &[key, value] : decoded->items()) {
        const QString text = nameText(value);
        if (!text.isEmpty())
            return text;
    }
    return stored;
}

} // namespace velmora
