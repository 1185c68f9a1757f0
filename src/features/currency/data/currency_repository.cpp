/*
 * Keeps the app's list of currencies and carries its changes to the local table, the sync queue
 * and, for rates, the server. The list comes from the table, or from a cached server answer when
 * the table yields none. Adding, editing and removing change the list first and then store row and
 * queued push in one transaction; a rate goes to the server first and is stored only once
 * accepted. The free coroutines do the transaction work and know nothing of the list. Methods that
 * resume after a wait check a shared flag before touching the list.
 */
#include "features/currency/data/currency_repository.h"

#include "core/utils/formatters.h"
#include "features/currency/data/base_currency_scale.h"

#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/api/http_client.h"
#include "core/db/ledger_values.h"
#include "core/db/queued_entity.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/currencies_table.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("CurrencyRepo");
const QueuedEntity kCurrency{CurrencyRepository::entityType,
                             {QStringLiteral("/currency/store")},
                             {QStringLiteral("/currency/update"), kQueuedPut},
                             {QStringLiteral("/currency/delete")}};

// Treats a JSON null like a missing key, so callers test one pointer for both. The pointer leads
// into `object` and must not outlive it.
const Json *member(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// 3, 3.7 and " 3 " all give 3. A missing value, a non-finite number, a text that is no whole
// number ("two", "3.0") or any other type gives 2.
int decimalPlacesOf(const Json *value)
{
    if (!value)
        return 2;
    if (value->is_number_integer())
        return int(value->get<qint64>());
    if (value->is_number_float()) {
        const double d = value->get<double>();
        return std::isfinite(d) ? int(std::trunc(d)) : 2;
    }
    if (value->is_string()) {
        bool ok = false;
        const int parsed = QString::fromStdString(value->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return parsed;
    }
    return 2;
}

// The number 1 or true.
bool isSet(const Json *value)
{
    // Texts do not count: "1" and "true" are both read as not set.
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && value->get<double>() == 1.0;
}

// False for a missing value, so a record that says nothing about its status is not taken for
// inactive.
bool isNumberZero(const Json *value)
{
    return value && value->is_number() && value->get<double>() == 0.0;
}

// The pointer leads into the list and is void once the list is replaced; callers take what they
// need from it before a setState() or a co_await.
const CurrencyItem *findById(const std::vector<CurrencyItem> &list, const QString &id)
{
    for (const auto &item : list) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// Whether the server knows the record is decided by this alone, for edits, deletes and rates. An
// id of nothing but spaces counts as none, and the one handed on is trimmed.
std::optional<QString> serverIdOf(const Currency &row)
{
    if (!row.serverId || row.serverId->trimmed().isEmpty())
        return std::nullopt;
    return row.serverId->trimmed();
}

// The table row of a currency: the row with that id, else (when a code is given: the code of the
// in-memory item, for a list built from the cache, whose ids are its own) the first row of that code.
QCoro::Task<std::optional<Currency>> rowFor(QueryExecutor ex, QString id, std::optional<QString> code)
{
    const auto &c = tableOf<CurrenciesTable>();
    auto byId = ex.select(c);
    byId.where(c.id.equals(id)).limit(1);
    auto found = byId.getSingleOrNull();
    std::optional<Currency> row = co_await found;
    // Without a code the search ends here: those callers want the row of that very id or none.
    if (row || !code)
        co_return row;
    auto byCode = ex.select(c);
    byCode.where(c.currencyCode.equals(*code)).limit(1);
    auto coded = byCode.getSingleOrNull();
    co_return co_await coded;
}

// Queues the row's full present values: a create while the server does not have it (the queue
// folds it into a create still queued), else an update that names the version it was made on and
// the fields changed since `before` (the row as read before the change): a server that holds a
// newer copy (a rate set on another device) merges it rather than takes it whole.
QCoro::Task<void> enqueueUpsert(Transaction tx, std::shared_ptr<SyncQueueDao> queue, Currency row, Json before)
{
    // Without a queue nothing is sent, and the stored row keeps the synced = false its writer gave
    // it.
    if (!queue)
        co_return;
    const std::optional<QString> serverId = serverIdOf(row);
    if (!serverId) {
        auto create = kCurrency.queueCreate(tx, std::move(queue), row.id, CurrencyRepository::createPayload(row));
        co_await create;
        co_return;
    }
    Json payload = Json::object();
    payload["id"] = wire::id(*serverId);
    addFields(payload, describedFields(row, RecordUse::Update));
    // Runs in the transaction that changed the row and hands the payload back extended, so the
    // result has to be assigned before it is queued.
    auto naming = EditedFields::namingTheEdit(tx, CurrencyRepository::entityType, QStringLiteral("currencies"), row.id,
                                              std::move(before), std::move(payload));
    payload = co_await naming;
    auto update = kCurrency.queueUpdate(tx, std::move(queue), row.id, std::move(payload));
    co_await update;
}

// The values of a currency being added, held together so that the list item, the stored row and
// the queued create all come from one source, with one id and one time.
struct NewCurrency {
    QString id;
    QString code;
    QString name;
    std::optional<QString> nameAr;
    QString symbol;
    double rate = 1.0;
    int decimalPlaces = 2;
    QDateTime now;

    // Has to agree with the insert in addIn(), which names the same values again: a value changed
    // in only one of them would make the queued create differ from the stored row. No server id is
    // set, since the server has not seen the currency yet.
    Currency row() const
    {
        Currency r;
        r.id = id;
        r.currencyCode = code;
        r.currencySymbol = symbol;
        r.name = name;
        r.nameAr = nameAr;
        r.exchangeRate = rate;
        r.decimalPlaces = decimalPlaces;
        r.country = QString();
        r.active = true;
        r.createdAt = now;
        return r;
    }
};

// Takes any executor and not just a transaction, because add() also calls it directly on the
// queue's database when the repository has none.
QCoro::Task<void> enqueueCreate(QueryExecutor ex, std::shared_ptr<SyncQueueDao> queue, Currency row)
{
    auto enqueue = kCurrency.queueCreate(ex, std::move(queue), row.id, CurrencyRepository::createPayload(row));
    co_await enqueue;
}

// Row and queued create share the transaction, so a failure of either leaves neither behind.
// Without a queue the row is stored alone.
QCoro::Task<void> addIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewCurrency n)
{
    const auto &c = tableOf<CurrenciesTable>();
    auto insert = tx.into(c).insert(CurrenciesCompanion::insert(
        n.id, n.code, n.symbol,
        {.serverId = std::optional<QString>(), .name = n.name, .nameAr = n.nameAr, .exchangeRate = n.rate,
         .isBase = false, .decimalPlaces = qint64(n.decimalPlaces), .country = QString(), .active = true,
         .synced = false, .createdAt = n.now}));
    co_await insert;
    if (!queue)
        co_return;
    auto enqueue = enqueueCreate(tx, queue, n.row());
    co_await enqueue;
}

// An edit as copies of its values, because the write runs in the background after the list has
// moved on. It carries no exchange rate: that changes only through updateRateOnline(). An absent
// nameAr means "leave it".
struct CurrencyEdit {
    QString id;
    std::optional<QString> code; // of the in-memory item, for a list built from the cache
    QString name;
    std::optional<QString> nameAr;
    QString symbol;
    int decimalPlaces = 2;
};

// Finds the row, keeps a copy of it, writes, reads it again and queues the push, in that order.
// The copy must be taken before the write, or no field would differ from it; the second read
// supplies the full values as they are now stored. If the row is gone, nothing is written or
// queued.
QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, CurrencyEdit e)
{
    auto find = rowFor(tx, e.id, e.code);
    const std::optional<Currency> row = co_await find;
    if (!row)
        co_return;
    auto beforeRead = EditedFields::storedRow(tx, QStringLiteral("currencies"), row->id);
    Json before = co_await beforeRead;
    const auto &c = tableOf<CurrenciesTable>();
    CurrenciesCompanion change{.currencySymbol = e.symbol, .name = e.name, .decimalPlaces = qint64(e.decimalPlaces),
                               .synced = false};
    // An absent Arabic name leaves the stored one alone, while an empty text is written and clears
    // it.
    if (e.nameAr)
        change.nameAr = std::optional<QString>(*e.nameAr);
    auto write = tx.update(c);
    // By the row's id and not the edit's: a row found by its code has another id than the item
    // from the cache.
    write.where(c.id.equals(row->id));
    auto written = write.write(change);
    co_await written;

    auto again = rowFor(tx, row->id, std::nullopt);
    const std::optional<Currency> stored = co_await again;
    if (!stored)
        co_return;
    auto enqueue = enqueueUpsert(tx, queue, *stored, std::move(before));
    co_await enqueue;
}

QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, qint64 nowMs)
{
    const auto &c = tableOf<CurrenciesTable>();
    // The item has left the list already: only a row of that very id is looked for.
    auto find = rowFor(tx, id, std::nullopt);
    const std::optional<Currency> row = co_await find;
    if (!row)
        co_return;

    const std::optional<QString> serverId = serverIdOf(*row);
    // A row the server knows skips this and goes straight to deleteQueued(), as does any row when
    // there is no queue.
    if (!serverId && queue) {
        // No pull brings back what was deleted here either.
        auto withdraw = withdrawUnsent(tx, queue, kCurrency, id);
        if (co_await withdraw) {
            // The row stays, hidden, to learn the server id its delete is sent with.
            auto hide = tx.update(c);
            // pending_deletion is what the list's load and the base currency subquery filter on,
            // so the row disappears from both while it still exists.
            hide.where(c.id.equals(id));
            auto hidden = hide.write(CurrenciesCompanion{.synced = false},
                                     {c.pendingDeletion.set(true), c.deletionEnqueuedAt.set(nowMs)});
            co_await hidden;
            co_return;
        }
    }
    auto removing = deleteQueued<CurrenciesTable>(tx, std::move(queue), kCurrency, id, serverId);
    co_await removing;
}

// The version an answer gives the record, in its "data" or at its top.
std::optional<qint64> answeredVersion(const Json &answer)
{
    // {"data": {"version": 7}} and {"version": 7} both give 7. When "data" is an object only its
    // own version counts, even if another stands beside it. A version sent as text or as a
    // fraction is taken as not given.
    if (!answer.is_object())
        return std::nullopt;
    const auto data = answer.find("data");
    const Json &record = data != answer.end() && data->is_object() ? *data : answer;
    const auto version = record.find("version");
    if (version == record.end() || !version->is_number_integer())
        return std::nullopt;
    return version->get<qint64>();
}

// `answered`: the version the server gave the currency with the new rate, when it said.
QCoro::Task<void> storeRateIn(Transaction tx, QString id, double rate, std::optional<qint64> answered)
{
    const auto &c = tableOf<CurrenciesTable>();
    auto held = rowFor(tx, id, std::nullopt);
    // Read before the write, because the comparison below needs the version held until now.
    const std::optional<Currency> before = co_await held;
    // The rate was the server's only change since the copy this device holds: the copy, and a
    // change queued on it (which takes the new rate below), are then of the version the answer
    // names, and the change is not refused as made on an older one. Any other version leaves them
    // as they are; a change sent on the older one is merged with the server's copy.
    const bool adopted = before && answered && *answered == before->version + 1;
    // With version 4 held, an answer of 5 is adopted and stored. An answer of 6 means another
    // change came in between, so the row stays at 4 and can still be recognised as older. The rate
    // is stored in either case.
    CurrenciesCompanion change{.exchangeRate = rate, .synced = true};
    if (adopted)
        change.version = *answered;
    auto write = tx.update(c);
    write.where(c.id.equals(id));
    auto written = write.write(change);
    co_await written;

    // A queued change carries the currency's full values, the rate among them: sent after this, it
    // would put the old rate back on the server.
    auto read = tx.customSelect(QStringLiteral("SELECT id, payload FROM sync_queue WHERE entity_type = ? AND entity_id = ? "
                                               "AND operation = ? AND status IN ('pending', 'failed')"),
                                {CurrencyRepository::entityType, id, QString(SyncOperation::update)});
    // Only updates that are pending or failed are picked; a queued create or an entry in another
    // state is left alone.
    auto rows = read.get();
    // All entries are read out before the loop starts, since the loop updates the same table.
    const std::vector<QueryRow> queued = co_await rows;
    for (const QueryRow &entry : queued) {
        // An entry that cannot be parsed, or names no rate, is passed over and keeps its payload
        // as it is.
        std::optional<Json> payload = parseJson(entry.read<QString>(u"payload"));
        if (!payload || !payload->is_object() || !payload->contains("exchange_rate"))
            continue;
        (*payload)["exchange_rate"] = rate;
        // With 4 held and 5 adopted, an entry made on version 4 now names 5. One that names 3, or
        // no version at all, keeps what it has, though its rate is replaced all the same.
        const auto version = payload->find("version");
        if (adopted && version != payload->end() && version->is_number_integer() && version->get<qint64>() == before->version)
            *version = *answered;
        auto rewrite = tx.customUpdate(QStringLiteral("UPDATE sync_queue SET payload = ? WHERE id = ?"),
                                       {toJsonText(*payload), entry.read<qint64>(u"id")},
                                       TableSet{QStringLiteral("sync_queue")});
        co_await rewrite;
    }
}

// Takes the database pointer by value: the coroutine's own copy keeps the database open while the
// read is suspended.
QCoro::Task<std::optional<Currency>> findRow(std::shared_ptr<AppDatabase> db, QString id, std::optional<QString> code)
{
    const QueryExecutor ex = *db;
    auto find = rowFor(ex, std::move(id), std::move(code));
    co_return co_await find;
}

} // namespace

// what() hands out a bare pointer, so the text has to outlive the call; a local string would be
// gone on return.
const char *RateUpdateForbiddenException::what() const noexcept
{
    static const std::string kText = text().toStdString();
    return kText.c_str();
}

const char *RateUpdateOfflineException::what() const noexcept
{
    static const std::string kText = text().toStdString();
    return kText.c_str();
}

// For use with just a database and a clock. With no queue, edits are stored but not queued, and
// with no client updateRateOnline() cannot get past its offline check.
CurrencyRepository::CurrencyRepository(DatabaseReader database, std::shared_ptr<Clock> clock)
    : CurrencyRepository(Services{.database = std::move(database), .clock = std::move(clock)})
{
}

CurrencyRepository::CurrencyRepository(Services services)
    : StateNotifier<std::vector<CurrencyItem>>(std::vector<CurrencyItem>{})
    , _services(std::move(services))
{
    // Settled before the load starts, because loading from the cache asks the clock for the time.
    if (!_services.clock)
        _services.clock = std::make_shared<SystemClock>();
    // Started without being waited for: the list is empty until the load ends, and listeners learn
    // of the result through setState().
    _loadFromDb();
}

// The flag is shared: each waiting coroutine holds its own pointer to it and can read it after the
// repository itself is gone.
CurrencyRepository::~CurrencyRepository()
{
    *_alive = false;
}

// The flag falls before the base class is disposed, so a load or write that ends later no longer
// sets a state on it.
void CurrencyRepository::dispose()
{
    *_alive = false;
    StateNotifier::dispose();
}

// Asked for anew with each operation and null when there is no database at the moment. Callers
// keep the pointer for the whole operation, so the database cannot close under them.
std::shared_ptr<AppDatabase> CurrencyRepository::_db() const
{
    return _services.database ? _services.database() : nullptr;
}

std::shared_ptr<SyncQueueDao> CurrencyRepository::_syncQueue() const
{
    return _services.queue ? _services.queue() : nullptr;
}

// The row holds just the current rate, so the history starts again with a single point, dated when
// the currency was created.
CurrencyItem CurrencyRepository::fromRow(const Currency &row)
{
    CurrencyItem item;
    item.id = row.id;
    item.serverId = row.serverId.value_or(QString());
    item.code = row.currencyCode;
    item.name = row.name;
    item.nameAr = row.nameAr;
    item.symbol = row.currencySymbol;
    item.exchangeRate = row.exchangeRate;
    item.isBase = row.isBase;
    item.decimalPlaces = int(row.decimalPlaces);
    item.isActive = row.active;
    item.createdAt = row.createdAt;
    item.rateHistory = {{newUuidV4(), row.exchangeRate, row.createdAt}};
    return item;
}

// Gives the item a fresh id on each call: the same server currency has another id after the next
// load. That is why update() and updateRateOnline() pass the code along, by which rowFor() can
// still find the table row.
CurrencyItem CurrencyRepository::fromServerObject(const Json &object, const QDateTime &loadedAt)
{
    CurrencyItem item;
    item.id = newUuidV4();
    item.serverId = jsonTextAt(object, "id").value_or(QString());
    // "currency_code" comes before "code", and the code in turn stands in for a missing symbol or
    // name.
    item.code = jsonTextAt(object, "currency_code").value_or(jsonTextAt(object, "code").value_or(QString()));
    item.symbol = jsonTextAt(object, "currency_symbol").value_or(jsonTextAt(object, "symbol").value_or(item.code));

    const Json *name = member(object, "name");
    // The name comes either as {"en": ..., "ar": ...} or as a plain text with the Arabic one
    // beside it in "name_ar".
    if (name && name->is_object()) {
        item.name = jsonTextAt(*name, "en").value_or(item.code);
        item.nameAr = jsonTextAt(*name, "ar");
    } else {
        item.name = jsonTextAt(object, "name").value_or(item.code);
        item.nameAr = jsonTextAt(object, "name_ar");
    }

    // A rate that is missing or unreadable counts as 1, and with it the currency as the base.
    item.exchangeRate = jsonNumberAt(object, "exchange_rate").value_or(1.0);
    item.isBase = item.exchangeRate == 1.0 || isSet(member(object, "is_base")) || isSet(member(object, "is_default"));
    item.decimalPlaces = decimalPlacesOf(member(object, "decimal_places"));

    const Json *status = member(object, "status");
    const Json *active = member(object, "is_active");
    // A 0 in either field, or is_active false, makes it inactive, so status 0 wins over is_active
    // true. With both missing the currency is active.
    if (isNumberZero(status) || isNumberZero(active))
        item.isActive = false;
    else
        item.isActive = !(active && active->is_boolean() && !active->get<bool>());

    item.createdAt = loadedAt;
    item.rateHistory = {{newUuidV4(), item.exchangeRate, loadedAt}};
    return item;
}

Json CurrencyRepository::createPayload(const Currency &row)
{
    return describedFields(row, RecordUse::Create);
}

QCoro::Task<void> CurrencyRepository::_loadFromDb()
{
    // Copied before the first wait. After it `this` may be gone, and reading the member _alive
    // would then already be invalid.
    auto alive = _alive;
    std::shared_ptr<AppDatabase> db = _db();
    std::vector<CurrencyItem> items;
    if (db) {
        try {
            auto &c = db->currencies();
            auto query = db->select(c);
            query.where(c.pendingDeletion.equals(false));
            auto read = query.get();
            const std::vector<Currency> rows = co_await read;
            items.reserve(rows.size());
            for (const auto &row : rows)
                items.push_back(fromRow(row));
        } catch (...) {
            debugLog(kComponent, QStringLiteral("loading from the table failed: ") + exceptionText(std::current_exception()));
            // Drops the rows converted before the failure, so a partial list is never shown and
            // the cache gets its turn.
            items.clear();
        }
    }
    if (!*alive)
        co_return;
    // One row in the table is enough for the cache not to be read at all.
    if (!items.empty()) {
        setState(std::move(items));
        co_return;
    }
    auto fallback = _loadFromCache();
    co_await fallback;
}

// Each way this can fail, from unreadable preferences to a text that is no JSON array, ends
// quietly with the list as it stands. A usable copy takes the same path as a live answer.
QCoro::Task<void> CurrencyRepository::_loadFromCache()
{
    auto alive = _alive;
    std::optional<QString> cached;
    try {
        auto read = PreferenceStore::instance().getString(cachePreferenceKey);
        cached = co_await read;
    } catch (...) {
        co_return;
    }
    if (!*alive || !cached || cached->isEmpty())
        co_return;
    const std::optional<Json> decoded = parseJson(*cached);
    if (!decoded || !decoded->is_array())
        co_return;
    loadFromServer(*decoded);
}

// Replaces the whole list and the cached copy but writes nothing to the table. Anything other than
// an array changes nothing, while an empty array empties the list. Elements that are not objects
// are left out of the list.
void CurrencyRepository::loadFromServer(const Json &currencies)
{
    if (!currencies.is_array())
        return;
    const QDateTime now = _services.clock->now();
    std::vector<CurrencyItem> items;
    items.reserve(currencies.size());
    for (const auto &element : currencies) {
        if (element.is_object())
            items.push_back(fromServerObject(element, now));
    }
    setState(std::move(items));
    _saveToCache(currencies);
}

void CurrencyRepository::_saveToCache(const Json &currencies)
{
    // Not waited for: a failed write leaves the previous copy, which the next load replaces.
    PreferenceStore::instance().setString(cachePreferenceKey, toJsonText(currencies));
}

// Lists the currency at once, then stores it, and returns its new local id. If storing fails, the
// item is taken out again and the exception goes on to the caller. The code is stored in upper
// case: "usd" becomes "USD".
QCoro::Task<QString> CurrencyRepository::add(QString code, QString name, std::optional<QString> nameAr, QString symbol,
                                             double exchangeRate, int decimalPlaces)
{
    NewCurrency n;
    n.id = newUuidV4();
    n.now = _services.clock->now().toLocalTime();
    n.code = code.toUpper();
    n.name = std::move(name);
    n.nameAr = std::move(nameAr);
    n.symbol = std::move(symbol);
    n.rate = exchangeRate;
    n.decimalPlaces = decimalPlaces;

    // The list shows the new currency as the row it stores.
    std::vector<CurrencyItem> next = state();
    next.push_back(fromRow(n.row()));
    setState(std::move(next));

    // Copied out because `n` is moved into the transaction, and both the clean-up and the return
    // value still need the id.
    const QString id = n.id;
    auto alive = _alive;
    std::shared_ptr<AppDatabase> db = _db();
    std::shared_ptr<SyncQueueDao> queue = _syncQueue();
    try {
        if (db) {
            auto write = db->transaction("CurrencyRepository.add", &addIn, queue, std::move(n));
            co_await write;
        } else if (queue) {
            // Without a database of its own the repository still queues the create, on the queue's
            // database; no row is stored then.
            if (std::shared_ptr<AppDatabase> queueDb = queue->database()) {
                auto enqueue = enqueueCreate(*queueDb, queue, n.row());
                co_await enqueue;
            }
        }
    } catch (...) {
        // Nothing was stored: listed still, a second try would show the currency twice.
        if (*alive) {
            // Starts from the list as it is now, not from the copy made above, which would undo
            // changes made during the wait.
            std::vector<CurrencyItem> kept = state();
            std::erase_if(kept, [&id](const CurrencyItem &c) { return c.id == id; });
            setState(std::move(kept));
        }
        throw;
    }
    co_return id;
}

// Changes the list at once and hands the write to the background. A caller who waits gets the
// exception of a failed write, after the item has been put back. An unknown id leaves the list's
// items as they are, yet the table is still searched for it.
QCoro::Task<void> CurrencyRepository::update(QString id, QString name, std::optional<QString> nameAr, QString symbol,
                                             int decimalPlaces)
{
    std::vector<CurrencyItem> next = state();
    std::optional<QString> code;
    // The item as it was and as this change makes it, to undo a change that could not be stored.
    std::optional<CurrencyItem> before;
    std::optional<CurrencyItem> after;
    for (CurrencyItem &item : next) {
        if (item.id != id)
            continue;
        if (!code)
            code = item.code;
        if (!before)
            before = item;
        item.name = name;
        item.symbol = symbol;
        item.decimalPlaces = decimalPlaces;
        if (nameAr)
            item.nameAr = nameAr;
        if (!after)
            after = item;
    }
    setState(std::move(next));

    std::shared_ptr<AppDatabase> db = _db();
    // Without a database the edit lives in the list alone and nothing is queued.
    if (!db)
        co_return;
    CurrencyEdit edit{id, code, std::move(name), std::move(nameAr), std::move(symbol), decimalPlaces};
    std::shared_ptr<SyncQueueDao> queue = _syncQueue();
    // The write belongs to the repository's background work, so that it ends even when nobody
    // waits for it; the promise tells a caller who does how it ended.
    auto written = std::make_shared<QPromise<void>>();
    QFuture<void> outcome = written->future();
    written->start();
    // The task works on copies and does not capture `this`. If it is not started, nothing will
    // ever finish the promise, so the method returns without waiting for it.
    if (!_persisting.start(QStringLiteral("update"), [db, queue, edit, written]() -> QCoro::Task<void> {
            try {
                auto write = db->transaction("CurrencyRepository.update", &updateIn, queue, edit);
                co_await write;
            } catch (...) {
                debugLog(kComponent, QStringLiteral("update persist/push failed: ") + exceptionText(std::current_exception()));
                written->setException(std::current_exception());
            }
            // Reached after success and failure alike: a waiting caller resumes only once the
            // promise is finished.
            written->finish();
        }))
        co_return;
    auto alive = _alive;
    try {
        co_await outcome;
    } catch (...) {
        // Back to what the table still holds, unless a later change has replaced this one meanwhile.
        if (*alive && before && after) {
            std::vector<CurrencyItem> restored = state();
            for (CurrencyItem &item : restored) {
                // Renaming A to B fails: an item still equal to B goes back to A, but one renamed
                // to C meanwhile no longer equals `after` and stays C.
                if (item.id == id && item == *after)
                    item = *before;
            }
            setState(std::move(restored));
        }
        throw;
    }
}

// Ignores an unknown id and the base currency. The item leaves the list at once and the method
// returns before the row is dealt with; a failure there is logged and not reported to the caller.
void CurrencyRepository::remove(const QString &id)
{
    const CurrencyItem *item = findById(state(), id);
    if (!item || item->isBase)
        return;
    std::vector<CurrencyItem> next = state();
    std::erase_if(next, [&id](const CurrencyItem &c) { return c.id == id; });
    setState(std::move(next));

    std::shared_ptr<AppDatabase> db = _db();
    if (!db)
        return;
    std::shared_ptr<SyncQueueDao> queue = _syncQueue();
    // Taken here, so that the background task needs nothing from the repository itself.
    const qint64 nowMs = _services.clock->now().toMSecsSinceEpoch();
    _persisting.start(QStringLiteral("remove"), [db, queue, id, nowMs]() -> QCoro::Task<void> {
        try {
            auto write = db->transaction("CurrencyRepository.remove", &removeIn, queue, id, nowMs);
            co_await write;
        } catch (...) {
            debugLog(kComponent, QStringLiteral("remove persist/push failed: ") + exceptionText(std::current_exception()));
        }
    });
}

// Asks the server first and changes the table and the list only once it has accepted the rate, so
// a refusal leaves both untouched. Throws a runtime_error when no row is found, and exceptions of
// their own for being offline and for a forbidden change.
QCoro::Task<void> CurrencyRepository::updateRateOnline(QString id, double rate)
{
    auto alive = _alive;
    std::shared_ptr<AppDatabase> db = _db();
    std::optional<Currency> row;
    if (db) {
        const CurrencyItem *item = findById(state(), id);
        // The code is copied before the wait below, during which the list may be replaced and
        // `item` left dangling.
        const std::optional<QString> code = item ? std::optional<QString>(item->code) : std::nullopt;
        auto find = findRow(db, id, code);
        row = co_await find;
    }
    if (!row)
        throw std::runtime_error(notFoundText().toStdString());

    const std::optional<QString> serverId = serverIdOf(*row);
    std::shared_ptr<HttpClient> client = _services.client;
    // Without a monitor the device counts as online, and the request itself shows whether the
    // server can be reached.
    const bool online = !_services.connectivity || _services.connectivity->isOnline();
    if (!serverId || !client || !online)
        throw RateUpdateOfflineException();

    Json body = Json::object();
    body["exchange_rate"] = rate;
    std::optional<HttpException> failure;
    std::optional<qint64> version;
    try {
        // One path segment, whatever the server's id holds.
        auto send = client->post(QStringLiteral("/currency/update-rate/") + Endpoints::segment(*serverId), body);
        const HttpResponse answer = co_await send;
        version = answeredVersion(answer.data);
    } catch (const HttpException &e) {
        failure = e;
    }
    if (failure) {
        // The status is read only when there was a response. A 403 becomes the forbidden
        // exception, no response the offline one, and any other failure goes on as it came.
        if (failure->hasResponse() && failure->statusCode() == 403)
            throw RateUpdateForbiddenException();
        if (!failure->hasResponse())
            throw RateUpdateOfflineException();
        throw *failure;
    }

    if (db) {
        // By the row's id, since `id` may belong to an item from the cache.
        auto store = db->transaction("CurrencyRepository.updateRateOnline", &storeRateIn, row->id, rate, version);
        co_await store;
    }
    // By now the server and the table have the rate; only the list, which went with the
    // repository, is left out.
    if (!*alive)
        co_return;
    const QDateTime now = _services.clock->now().toLocalTime();
    std::vector<CurrencyItem> next = state();
    for (CurrencyItem &item : next) {
        // Either id may stand in the list: `id` when it was built from the cache, the row's when
        // it was built from the table.
        if (item.id != id && item.id != row->id)
            continue;
        item.exchangeRate = rate;
        item.rateHistory.push_back({newUuidV4(), rate, now});
    }
    setState(std::move(next));
}

// Equal ids give the amount back without looking them up, even if the list does not hold them.
// Otherwise both must be listed; an unknown one gives no value rather than a wrong amount.
std::optional<double> CurrencyRepository::convert(const QString &fromId, const QString &toId, double amount) const
{
    if (fromId == toId)
        return amount;
    const CurrencyItem *from = findById(state(), fromId);
    const CurrencyItem *to = findById(state(), toId);
    if (!from || !to)
        return std::nullopt;
    return convertCurrencyAmount(amount, {from->exchangeRate, from->isBase}, {to->exchangeRate, to->isBase});
}

// Hands the repository weak pointers to the database and the queue, so it does not keep them
// alive. Once they are gone, lock() gives null and the methods take their paths without them.
std::shared_ptr<CurrencyRepository> makeCurrencyRepository(Ref &ref)
{
    std::weak_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
    std::weak_ptr<SyncQueueDao> queue = ref.watch(syncQueueDaoProvider);
    CurrencyRepository::Services services;
    services.database = [db] { return db.lock(); };
    services.queue = [queue] { return queue.lock(); };
    services.client = ref.watch(tenantClientProvider);
    services.connectivity = ref.read(connectivityMonitorProvider);
    services.clock = ref.read(clockProvider);
    auto repository = std::make_shared<CurrencyRepository>(std::move(services));
    // Every screen writes base amounts with the base currency's places from the moment it is known;
    // a new list (another sign-in) starts from the default until it has loaded.
    Formatters::setAmountDecimals(baseCurrencyScale(repository->state()));
    // The listener is stored in the repository itself; a strong pointer in it would form a cycle
    // and the repository would never be freed.
    std::weak_ptr<CurrencyRepository> weak = repository;
    repository->addListener([weak] {
        if (auto self = weak.lock())
            Formatters::setAmountDecimals(baseCurrencyScale(self->state()));
    });
    return repository;
}

} // namespace velmora
