/*
 * Plays a whole tenant in memory: named stores of JSON records, the routes that read and write
 * them, and the sync endpoints that report their changes. A request passes the role check, then
 * the idempotency check, then its handler, which works on an EntityStore. Each store write moves
 * one shared clock forward, and those stamps order the lists, cursors and deletions. The state can
 * be saved and restored as JSON, and two coroutines compare the stores with a local database.
 */
#include "support/fake_tenant.h"

#include "support/fake_tenant_roles.h"
#include "support/fake_tenant_routes.h"

#include "core/db/table_schema.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <set>

namespace velmora::test {

namespace {

QString api(const QString &path)
{
    return QString::fromLatin1(FakeTenant::kApiPrefix) + path;
}

// Gives strings bare, null as empty text and other values as their JSON, so the number 42 and the
// text "42" read alike.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

std::optional<QString> queryValue(const RecordedRequest &r, const QString &key)
{
    if (!r.query.hasQueryItem(key))
        return std::nullopt;
    // An empty value counts as absent, so a bare "limit=" falls back to the default.
    const QString value = r.query.queryItemValue(key, QUrl::FullyDecoded);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

int positiveInt(const std::optional<QString> &value, int fallback)
{
    bool ok = false;
    const int n = value ? value->toInt(&ok) : 0;
    // Zero, negative, unreadable and missing values all give the fallback, so callers can nest
    // calls to try one parameter after another.
    return ok && n > 0 ? n : fallback;
}

ScriptedResponse notFound()
{
    return ScriptedResponse::json(404, Json{{"message", "Not found"}});
}

ScriptedResponse invalid(const QString &why)
{
    return ScriptedResponse::json(422, Json{{"message", why.toStdString()}});
}

// Decides which routes remember their answers by Idempotency-Key; see route().
bool isMutating(const QByteArray &method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// Gives nothing when the path segment is not a number, which the item routes answer like an
// unknown id.
std::optional<qint64> idParam(const RecordedRequest &r)
{
    bool ok = false;
    const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

// ---- EntityStore ----

Json EntityStore::create(Json fields)
{
    // Anything but an object is replaced by an empty one, so the create still gives a record.
    if (!fields.is_object())
        fields = Json::object();
    const qint64 id = _nextId++;
    const QString now = _tenant->stampWrite();
    // Set after the caller's fields, so a body cannot choose its own id, version or times.
    fields["id"] = id;
    fields["version"] = 1;
    fields["created_at"] = now.toStdString();
    fields["updated_at"] = now.toStdString();
    _records[id] = fields;
    // The index holds pointers into the records and is rebuilt at the next read. It is marked
    // stale before onWrite runs, so a callback that reads the store sees the new record.
    _changeIndexStale = true;
    _lastChange = now;
    if (_tenant->onWrite)
        _tenant->onWrite(_name, QStringLiteral("created"), fields);
    return fields;
}

std::optional<Json> EntityStore::update(qint64 id, const Json &fields)
{
    auto it = _records.find(id);
    if (it == _records.end())
        return std::nullopt;
    Json &record = it->second;
    if (fields.is_object()) {
        for (auto f = fields.begin(); f != fields.end(); ++f) {
            // The store owns these four members. A body may carry them, as one that sends a
            // "version" to be checked does, without changing them.
            if (f.key() != "id" && f.key() != "created_at" && f.key() != "updated_at" && f.key() != "version")
                record[f.key()] = f.value();
        }
    }
    const QString now = _tenant->stampWrite();
    // Counted up on each update, even one without fields, so version 1 becomes 2. staleUpdate()
    // compares this number with the one a client sends.
    record["version"] = record.value("version", 1) + 1;
    record["updated_at"] = now.toStdString();
    _changeIndexStale = true;
    _lastChange = now;
    if (_tenant->onWrite)
        _tenant->onWrite(_name, QStringLiteral("updated"), record);
    return record;
}

bool EntityStore::remove(qint64 id)
{
    // An unknown id returns before the clock moves, so a failed removal leaves no trace for the
    // pulls.
    if (_records.erase(id) == 0)
        return false;
    _changeIndexStale = true;
    const QString now = _tenant->stampWrite();
    // The deletion outlives the record, so a pull with an older cursor can still be told of it.
    _deletions.push_back({id, now});
    _lastChange = now;
    if (_tenant->onWrite)
        _tenant->onWrite(_name, QStringLiteral("removed"), Json{{"id", id}});
    return true;
}

std::optional<Json> EntityStore::find(qint64 id) const
{
    auto it = _records.find(id);
    if (it == _records.end())
        return std::nullopt;
    return it->second;
}

std::vector<Json> EntityStore::records() const
{
    std::vector<Json> out;
    out.reserve(_records.size());
    for (const auto &[id, record] : _records)
        out.push_back(record);
    return out;
}

// The records sorted by "updated_at", cached between writes. The pointers lead into the map's
// nodes, so the result must not be kept across a removal or a restore.
const std::vector<const Json *> &EntityStore::_byChange() const
{
    if (_changeIndexStale) {
        _changeIndex.clear();
        _changeIndex.reserve(_records.size());
        for (const auto &[id, record] : _records)
            _changeIndex.push_back(&record);
        // Stamps have a fixed width, so comparing them as text orders them by time. The stable
        // sort leaves equal stamps, which a restored state may hold, in id order.
        std::stable_sort(_changeIndex.begin(), _changeIndex.end(), [](const Json *a, const Json *b) {
            return text((*a)["updated_at"]) < text((*b)["updated_at"]);
        });
        _changeIndexStale = false;
    }
    return _changeIndex;
}

EntityStore::Page EntityStore::changedPage(const std::optional<QString> &cursor, qsizetype offset, qsizetype count) const
{
    const auto &index = _byChange();
    auto first = index.begin();
    // Starts after the records stamped exactly at the cursor: with stamps ending in :01, :02 and
    // :03 and a cursor at :02, the page starts at :03. A client can thus send back the last stamp
    // it saw without getting that record again.
    if (cursor)
        first = std::upper_bound(index.begin(), index.end(), *cursor,
                                 [](const QString &c, const Json *r) { return c < text((*r)["updated_at"]); });
    Page page;
    // The total counts what lies after the cursor, not the whole store, so the page count in
    // _list() fits the filtered set.
    page.total = qsizetype(index.end() - first);
    // The offset is capped at the total, so a page past the end is empty and the iterator never
    // runs beyond the index.
    for (auto it = first + std::min(offset, page.total); it != index.end() && qsizetype(page.records.size()) < count; ++it)
        page.records.push_back(**it);
    return page;
}

std::vector<Json> EntityStore::changedSince(const std::optional<QString> &cursor) const
{
    // A count as large as the store gives one page with everything after the cursor.
    return changedPage(cursor, 0, size()).records;
}

std::vector<EntityStore::Deletion> EntityStore::deletionsSince(const std::optional<QString> &cursor) const
{
    std::vector<Deletion> out;
    for (const auto &d : _deletions) {
        // Strictly later than the cursor, the same rule as for changed records.
        if (!cursor || d.at > *cursor)
            out.push_back(d);
    }
    return out;
}

// Holds what restoreState() needs, including the id counter, so ids of removed records are not
// given out again after a restore.
Json EntityStore::state() const
{
    Json records = Json::array();
    for (const auto &[id, record] : _records)
        records.push_back(record);
    Json deletions = Json::array();
    for (const auto &d : _deletions)
        deletions.push_back(Json{{"id", d.id}, {"at", d.at.toStdString()}});
    return Json{{"records", records}, {"deletions", deletions}, {"next_id", _nextId}, {"last_change", _lastChange.toStdString()}};
}

void EntityStore::restoreState(const Json &state)
{
    _records.clear();
    _deletions.clear();
    // Must be set with the clearing above, since the cached pointers would otherwise lead to
    // destroyed records.
    _changeIndexStale = true;
    if (!state.is_object())
        return;
    for (const Json &record : state.value("records", Json::array())) {
        // An entry without an integer id is skipped, because the id is the key of the map.
        if (record.is_object() && record.contains("id") && record["id"].is_number_integer())
            _records[record["id"].get<qint64>()] = record;
    }
    for (const Json &d : state.value("deletions", Json::array())) {
        if (d.is_object() && d.value("id", Json()).is_number_integer())
            _deletions.push_back({d["id"].get<qint64>(), text(d.value("at", Json()))});
    }
    _nextId = state.value("next_id", Json(1000)).is_number_integer() ? state["next_id"].get<qint64>() : 1000;
    // Ids are never given twice, also when the saved counter lags behind the records.
    if (!_records.empty())
        _nextId = std::max(_nextId, _records.rbegin()->first + 1);
    _lastChange = text(state.value("last_change", Json()));
}

// ---- FakeTenant ----

FakeTenant::FakeTenant(QObject *parent)
    : FakeTenantServer(parent), _now(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC))
{
    route("POST", QStringLiteral("/sync/batch"), [this](const RecordedRequest &r) { return _batch(r); });
    route("GET", QStringLiteral("/sync/deletions"), [this](const RecordedRequest &r) { return _deletions(r); });
    route("GET", QStringLiteral("/sync/last-change"), [this](const RecordedRequest &r) { return _lastChange(r); });
    route("POST", QStringLiteral("/sync/unified-pull"), [this](const RecordedRequest &r) { return _unifiedPull(r); });
    _profile = Json{{"id", 1}, {"name", "Owner"}, {"role_id", 1}};
    route("GET", QStringLiteral("/profile"), [this](const RecordedRequest &) { return ScriptedResponse::json(200, _profile); });
    route("POST", QStringLiteral("/broadcasting/auth"), [this](const RecordedRequest &r) {
        const auto body = r.json();
        // A member the body lacks is read as null, never looked up in place.
        if (!body || !body->is_object() || !body->value("socket_id", Json()).is_string()
            || !body->value("channel_name", Json()).is_string())
            return invalid(QStringLiteral("socket_id and channel_name are required"));
        // The signature comes from the live server, so it fits the key that "/tenant/features"
        // hands out.
        const QString auth = _live.authFor(text(body->value("socket_id", Json())), text(body->value("channel_name", Json())));
        return ScriptedResponse::json(200, Json{{"auth", auth.toStdString()}});
    });
    route("GET", QStringLiteral("/tenant/features"), [this](const RecordedRequest &) {
        return ScriptedResponse::json(200, Json{{"websocket_enabled", true},
                                                {"reverb_key", _live.appKey().toStdString()},
                                                {"reverb_host", QStringLiteral("127.0.0.1:%1").arg(_live.port()).toStdString()}});
    });
    route("GET", QStringLiteral("/sync/events-since/{sequence}"), [this](const RecordedRequest &r) {
        // A sequence that is not a number reads as 0.
        return ScriptedResponse::json(200, Json{{"events", _live.eventsSince(r.params.value(QStringLiteral("sequence")).toLongLong())}});
    });
    installTenantRoutes(*this);
}

bool FakeTenant::start(quint16 port)
{
    // The live server starts only when the HTTP server did, and a failure of either is reported as
    // false.
    return FakeTenantServer::start(port) && _live.start();
}

namespace {

Json responseState(const ScriptedResponse &r)
{
    Json headers = Json::array();
    for (const auto &[name, value] : r.headers)
        headers.push_back(Json::array({name.toStdString(), value.toStdString()}));
    return Json{{"status", r.status}, {"body", r.body.toStdString()}, {"headers", headers}};
}

std::optional<ScriptedResponse> responseFromState(const Json &j)
{
    // Status and body are required; without them the saved answer is dropped and its key counts as
    // unused.
    if (!j.is_object() || !j.value("status", Json()).is_number_integer() || !j.value("body", Json()).is_string())
        return std::nullopt;
    ScriptedResponse r;
    r.status = j["status"].get<int>();
    r.body = QByteArray::fromStdString(j["body"].get<std::string>());
    for (const Json &h : j.value("headers", Json::array())) {
        // A malformed header is skipped and the rest of the answer is still restored.
        if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
            r.withHeader(QByteArray::fromStdString(h[0].get<std::string>()), QByteArray::fromStdString(h[1].get<std::string>()));
    }
    return r;
}

} // namespace

// Saves the remembered keys beside the stores. Without them a request repeated after a restore
// would run again and, for a create, make a second record.
Json FakeTenant::state() const
{
    Json stores = Json::object();
    for (const auto &[name, s] : _stores)
        stores[name.toStdString()] = s->state();
    Json answered = Json::object();
    for (const auto &[key, answer] : _answeredKeys)
        answered[key.toStdString()] = responseState(answer);
    Json batch = Json::object();
    for (const auto &[key, result] : _batchKeys)
        batch[key.toStdString()] = result;
    return Json{{"now_ms", _now.toMSecsSinceEpoch()},
                {"stores", stores},
                {"answered_keys", answered},
                {"batch_keys", batch},
                {"bookkeeping", _bookkeeping}};
}

void FakeTenant::restoreState(const Json &state)
{
    // State that is not an object leaves the tenant untouched.
    if (!state.is_object())
        return;
    if (state.value("now_ms", Json()).is_number_integer())
        _now = QDateTime::fromMSecsSinceEpoch(state["now_ms"].get<qint64>(), Qt::UTC);
    const Json stores = state.value("stores", Json::object());
    if (stores.is_object()) {
        // store() creates a store that is not there yet. A store the saved state does not name
        // keeps its present records.
        for (auto it = stores.begin(); it != stores.end(); ++it)
            store(QString::fromStdString(it.key())).restoreState(it.value());
    }
    // Replaced, not merged, so keys answered before the restore do not block requests that the
    // restored state has never seen.
    _answeredKeys.clear();
    const Json answered = state.value("answered_keys", Json::object());
    if (answered.is_object()) {
        for (auto it = answered.begin(); it != answered.end(); ++it) {
            if (auto r = responseFromState(it.value()))
                _answeredKeys.emplace(QString::fromStdString(it.key()), std::move(*r));
        }
    }
    const Json bookkeeping = state.value("bookkeeping", Json::object());
    _bookkeeping = bookkeeping.is_object() ? bookkeeping : Json::object();
    _batchKeys.clear();
    const Json batch = state.value("batch_keys", Json::object());
    if (batch.is_object()) {
        for (auto it = batch.begin(); it != batch.end(); ++it)
            _batchKeys.emplace(QString::fromStdString(it.key()), it.value());
    }
}

// Finds a store by name and creates it at the first call. Some names are aliases: "grns" and
// "goods_received_notes" give the same store.
EntityStore &FakeTenant::store(const QString &name)
{
    static const std::map<QString, QString> kFormerNames{{QStringLiteral("grns"), QStringLiteral("goods_received_notes")},
                                                         {QStringLiteral("invoices"), QStringLiteral("purchase_invoices")},
                                                         {QStringLiteral("employee_salaries"), QStringLiteral("salaries")}};
    const auto former = kFormerNames.find(name);
    const QString &canonical = former == kFormerNames.end() ? name : former->second;
    auto &slot = _stores[canonical];
    // Held by pointer, so a reference to a store stays valid while others are added.
    if (!slot)
        slot = std::make_unique<EntityStore>(canonical, this);
    return *slot;
}

QString FakeTenant::serverTime() const
{
    // Milliseconds padded with three zeros to six decimals. The first write after construction is
    // stamped 2026-01-01T00:00:01.000000Z.
    return _now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

QString FakeTenant::stampWrite()
{
    // A full second per write keeps the stamps of all stores distinct and increasing, which the
    // strict cursor comparison depends on: two writes with one stamp could be split by a cursor
    // and one of them missed.
    _now = _now.addSecs(1);
    return serverTime();
}

void FakeTenant::reserveNoNumbers()
{
    // Being a refusal, the 404 is not remembered under an Idempotency-Key.
    route("POST", QStringLiteral("/number-pool/reserve"), [](const RecordedRequest &) { return notFound(); });
}

void FakeTenant::route(const QByteArray &method, const QString &path, Handler handler)
{
    // The role check wraps the idempotency check, so a role without the right gets 403 even when
    // it repeats a key that was answered before. Reads are not remembered, since their answers
    // must follow the store.
    Handler answered = isMutating(method) ? _once(std::move(handler)) : std::move(handler);
    onHandler(method, api(path), _guarded(method, path, std::move(answered)));
}

FakeTenantServer::Handler FakeTenant::_guarded(const QByteArray &method, const QString &path, Handler handler)
{
    const TenantRoleRule *rule = tenantRoleRuleFor(path);
    // A path without a restriction keeps its plain handler. The rule is looked up once, at
    // registration, and its pointer is kept, so it must outlive the route.
    if (!rule || (rule->anyOf.empty() && !rule->ownerOnly))
        return handler;
    return [this, rule, method, handler = std::move(handler)](const RecordedRequest &r) {
        QString itemType;
        if (rule->openItemType) {
            // A service item is told by its kind: the body's, or the stored product's for an
            // update or a removal that names only its id.
            const std::optional<Json> body = r.json();
            itemType = body && body->is_object() ? text(body->value("item_type", Json())) : QString();
            if (itemType.isEmpty()) {
                // An id of 0 means the body named none; the stored product is then not looked up
                // and the kind stays empty.
                const qint64 id = tenant_routes::bodyId(r);
                if (const std::optional<Json> stored = id ? store(QStringLiteral("products")).find(id) : std::nullopt)
                    itemType = text(stored->value("item_type", Json()));
            }
        }
        if (!roleMayUse(*rule, profileOf(r), method, itemType))
            return ScriptedResponse::json(403, Json{{"success", false}, {"message", kRoleRefusal}});
        return handler(r);
    };
}

// Applies the role rules of the single routes to one operation of a batch. Each operation is
// judged as a POST to the entity's path, whether it creates, updates or deletes.
bool FakeTenant::_mayBatch(const RecordedRequest &r, const QString &entityType, const Json &data) const
{
    std::optional<QString> path = batchCreatePath(entityType);
    if (!path) {
        const EntityEndpoint *e = _endpointForType(entityType);
        if (!e || e->path.isEmpty())
            return true;
        path = e->path;
    }
    const TenantRoleRule *rule = tenantRoleRuleFor(*path);
    return !rule || roleMayUse(*rule, profileOf(r), "POST", data.is_object() ? text(data.value("item_type", Json())) : QString());
}

// Wraps a handler so that a key answered with success gets the same answer again without the
// handler running. Keys are shared by all routes, so one key must not be used for two different
// requests.
FakeTenantServer::Handler FakeTenant::_once(Handler handler)
{
    return [this, handler = std::move(handler)](const RecordedRequest &r) {
        const QByteArray key = r.header("Idempotency-Key");
        if (key.isEmpty())
            return handler(r);
        const auto seen = _answeredKeys.find(QString::fromUtf8(key));
        if (seen != _answeredKeys.end())
            return seen->second;
        ScriptedResponse answer = handler(r);
        // A refused request may be sent again under its key once the cause is mended.
        if (answer.status >= 200 && answer.status < 300)
            _answeredKeys.emplace(QString::fromUtf8(key), answer);
        return answer;
    };
}

Json FakeTenant::_present(const EntityEndpoint *e, const Json &record) const
{
    return e && e->present ? e->present(record) : record;
}

const EntityEndpoint *FakeTenant::_endpointForType(const QString &entityType) const
{
    // The latest one added: a test's own shape of an entity takes the place of the tenant's.
    for (auto e = _endpoints.rbegin(); e != _endpoints.rend(); ++e) {
        // Matches one of the entity's type names or its store's name, so both the batch's
        // "entity_type" and a pull's store name find it.
        if (e->entityTypes.contains(entityType) || e->store == entityType)
            return &*e;
    }
    return nullptr;
}

std::variant<Json, QString> FakeTenant::createRecord(const QString &entityTypeOrStore, Json body)
{
    if (const EntityEndpoint *e = _endpointForType(entityTypeOrStore))
        return _create(*e, std::move(body));
    // Without an endpoint the name is taken as a store and the body is stored as it is, with no
    // refusal or preparation.
    return store(entityTypeOrStore).create(std::move(body));
}

// Gives a 409 when the body's "version" is older than the stored one, else nothing. With version 3
// held, a sent 2 conflicts while 3 passes. A body without an integer version is not checked.
std::optional<ScriptedResponse> FakeTenant::staleUpdate(const QString &storeName, qint64 id, const Json &body) const
{
    // Searched directly, because store() would create a missing store and this method is constant.
    const auto named = _stores.find(storeName);
    if (named == _stores.end() || !body.is_object())
        return std::nullopt;
    const auto sent = body.find("version");
    if (sent == body.end() || !(sent->is_number_integer() || sent->is_number_unsigned()))
        return std::nullopt;
    const std::optional<Json> record = named->second->find(id);
    if (!record)
        return std::nullopt;
    const qint64 held = record->value("version", qint64(1));
    if (sent->get<qint64>() >= held)
        return std::nullopt;
    return ScriptedResponse::json(409, Json{{"success", false},
                                            {"message", "The record was changed since this version"},
                                            {"server_version", held},
                                            {"data", _present(_endpointForType(storeName), *record)}});
}

// The one way to a new record for the entity route, the batch and createRecord(). The result is
// the record, or the text that says why it was refused.
std::variant<Json, QString> FakeTenant::_create(const EntityEndpoint &e, Json body)
{
    if (e.refuse) {
        // Asked before prepare, so the refusal judges the body as the client sent it.
        if (const std::optional<QString> why = e.refuse(body))
            return *why;
    }
    if (e.prepare)
        body = e.prepare(std::move(body));
    // An endpoint's own create takes over the storing and may itself return a refusal.
    if (e.create)
        return e.create(body);
    return store(e.store).create(std::move(body));
}

void FakeTenant::addEntity(EntityEndpoint endpoint)
{
    // Creates the store at once, so that a pull or a change query finds it before its first record
    // exists.
    store(endpoint.store);
    _endpoints.push_back(endpoint);
    const QString name = endpoint.store;
    const QString item = endpoint.path + QStringLiteral("/{id}");
    if (!endpoint.path.isEmpty())
        route("GET", endpoint.path, [this, endpoint](const RecordedRequest &r) { return _list(endpoint, r); });
    if (!endpoint.listPath.isEmpty())
        route("GET", endpoint.listPath, [this, endpoint](const RecordedRequest &r) { return _list(endpoint, r); });
    // The lists are registered above this line, so a list-only entity is readable but gets no item
    // or write routes.
    if (endpoint.listOnly || endpoint.path.isEmpty())
        return;
    route("POST", endpoint.path, [this, endpoint](const RecordedRequest &r) {
        const auto body = r.json();
        if (!body || !body->is_object())
            return invalid(QStringLiteral("The body must be a JSON object"));
        Json fields = *body;
        const QByteArray key = r.header("Idempotency-Key");
        // The header's key goes into the record unless the body already names one, so a test can
        // trace a record to its request.
        if (!key.isEmpty() && !fields.contains("idempotency_key"))
            fields["idempotency_key"] = key.toStdString();
        const std::variant<Json, QString> made = _create(endpoint, std::move(fields));
        if (const QString *why = std::get_if<QString>(&made))
            return invalid(*why);
        return ScriptedResponse::json(201, Json{{"success", true},
                                                {"message", "Created"},
                                                {"data", _present(_endpointForType(endpoint.store), std::get<Json>(made))}});
    });
    route("GET", item, [this, name](const RecordedRequest &r) {
        const auto id = idParam(r);
        const auto record = id ? store(name).find(*id) : std::nullopt;
        if (!record)
            return notFound();
        return ScriptedResponse::json(200, Json{{"data", _present(_endpointForType(name), *record)}});
    });
    const auto update = [this, name, prepare = endpoint.prepare](const RecordedRequest &r) {
        const auto body = r.json();
        const auto id = idParam(r);
        Json fields = body && body->is_object() ? *body : Json::object();
        if (id) {
            // Checked on the body as sent, before prepare can change its version, and before
            // anything is written.
            if (std::optional<ScriptedResponse> stale = staleUpdate(name, *id, fields))
                return *stale;
        }
        if (prepare)
            fields = prepare(std::move(fields));
        // An update of an unknown id ends in 404 and does not create the record.
        const auto record = id ? store(name).update(*id, fields) : std::nullopt;
        if (!record)
            return notFound();
        return ScriptedResponse::json(200, Json{{"success", true}, {"data", _present(_endpointForType(name), *record)}});
    };
    // Both methods share one handler, so PUT merges the sent members like PATCH and keeps the
    // others.
    route("PUT", item, update);
    route("PATCH", item, update);
    route("DELETE", item, [this, name](const RecordedRequest &r) {
        const auto id = idParam(r);
        if (!id || !store(name).remove(*id))
            return notFound();
        return ScriptedResponse::json(200, Json{{"success", true}, {"message", "Deleted"}});
    });
}

ScriptedResponse FakeTenant::_list(const EntityEndpoint &e, const RecordedRequest &r)
{
    // "limit" wins over "per_page", and 100 holds when neither is a positive number.
    const int pageSize = positiveInt(queryValue(r, QStringLiteral("limit")),
                                     positiveInt(queryValue(r, QStringLiteral("per_page")), 100));
    const int page = e.ignoresPaging ? 1
                                     : positiveInt(queryValue(r, QStringLiteral("page")),
                                                   positiveInt(queryValue(r, QStringLiteral("offset")), 1));
    const std::optional<QString> since = queryValue(r, QStringLiteral("updated_since"));
    EntityStore::Page rows;
    // A filter must see each changed record before paging, so that the total and the pages count
    // the matching rows only. Without one the store cuts the page itself and copies just that
    // page.
    if (e.filter) {
        std::vector<Json> kept;
        for (Json &record : store(e.store).changedSince(since)) {
            if (e.filter(record, r))
                kept.push_back(std::move(record));
        }
        rows.total = qsizetype(kept.size());
        // Widened before the multiplication, so a large page number does not overflow int.
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < rows.total && qsizetype(rows.records.size()) < pageSize; ++i)
            rows.records.push_back(std::move(kept[size_t(i)]));
    } else {
        rows = store(e.store).changedPage(since, qsizetype(page - 1) * pageSize, pageSize);
    }
    const qsizetype total = rows.total;
    // Rounds up, with at least one page: 21 rows at 10 a page give 3, and no rows give 1.
    const qsizetype lastPage = std::max<qsizetype>(1, (total + pageSize - 1) / pageSize);
    Json items = Json::array();
    for (const Json &record : rows.records)
        items.push_back(_present(&e, record));
    const std::string key = e.listKey.isEmpty() ? std::string("data") : e.listKey.toStdString();
    Json body{{key, items},
              {"total", total},
              {"total_size", total},
              {"current_page", page},
              {"last_page", lastPage},
              {"per_page", pageSize},
              {"server_time", serverTime().toStdString()}};
    return ScriptedResponse::json(200, body);
}

// Runs the operations in order and answers 200 even when some fail. Each operation adds exactly
// one result, so the results line up with the operations by position and also carry back their
// "local_id".
ScriptedResponse FakeTenant::_batch(const RecordedRequest &r)
{
    const auto body = r.json();
    const Json operations = body && body->is_object() ? body->value("operations", Json()) : Json();
    if (!operations.is_array())
        return invalid(QStringLiteral("operations must be a list"));
    Json results = Json::array();
    for (const Json &op : operations) {
        const QString type = op.is_object() ? text(op.value("entity_type", Json())) : QString();
        const QString operation = op.is_object() ? text(op.value("operation", Json())) : QString();
        const Json data = op.is_object() && op.contains("data") ? op["data"] : Json::object();
        const Json localId = op.is_object() && op.contains("local_id") ? op["local_id"] : Json();
        // Checked before store() is called, since that would create a store under the unknown
        // name.
        const EntityEndpoint *e = _endpointForType(type);
        if (!e) {
            results.push_back(Json{{"success", false},
                                   {"status_code", 422},
                                   {"error", QString(QStringLiteral("Unknown entity type ") + type).toStdString()},
                                   {"local_id", localId}});
            continue;
        }
        EntityStore &s = store(e->store);
        if (!_mayBatch(r, type, data)) {
            results.push_back(Json{{"success", false}, {"status_code", 403}, {"error", kRoleRefusal}, {"local_id", localId}});
            continue;
        }
        if (operation == "create") {
            // This key lies in the operation's data and is kept apart from the header keys of the
            // single routes. The header key of the batch covers the request as a whole.
            const QString key = data.is_object() ? text(data.value("idempotency_key", Json())) : QString();
            if (!key.isEmpty()) {
                const auto seen = _batchKeys.find(key);
                if (seen != _batchKeys.end()) {
                    // The repeat gets the first result as it was, including the "local_id" sent
                    // back then.
                    results.push_back(seen->second);
                    continue;
                }
            }
            const std::variant<Json, QString> made = _create(*e, data.is_object() ? data : Json::object());
            if (const QString *why = std::get_if<QString>(&made)) {
                // A refused create is not remembered, so it can be sent again under its key once
                // it is corrected.
                results.push_back(Json{{"success", false}, {"status_code", 422}, {"error", why->toStdString()}, {"local_id", localId}});
                continue;
            }
            const Json &record = std::get<Json>(made);
            Json result{{"success", true}, {"id", record["id"]}, {"local_id", localId}, {"data", _present(e, record)}};
            if (!key.isEmpty())
                _batchKeys.emplace(key, result);
            results.push_back(std::move(result));
        } else if (operation == "update" || operation == "delete") {
            // The id may come as a number or as text. A missing or unreadable one becomes 0 and
            // ends as "Not found" when no such record exists.
            const qint64 id = data.is_object() && data.contains("id") ? text(data["id"]).toLongLong() : 0;
            const bool done = operation == "update" ? s.update(id, e->prepare ? e->prepare(data) : data).has_value() : s.remove(id);
            if (done)
                results.push_back(Json{{"success", true}, {"id", id}, {"local_id", localId}});
            else
                results.push_back(Json{{"success", false}, {"status_code", 404}, {"error", "Not found"}, {"local_id", localId}});
        } else {
            results.push_back(Json{{"success", false},
                                   {"status_code", 422},
                                   {"error", QString(QStringLiteral("Unknown operation ") + operation).toStdString()},
                                   {"local_id", localId}});
        }
    }
    return ScriptedResponse::json(200, Json{{"success", true}, {"results", results}});
}

// Gathers the deletions of all stores after "since", or all of them when it is absent, oldest
// first. The entity type given is the store's canonical name.
ScriptedResponse FakeTenant::_deletions(const RecordedRequest &r)
{
    const auto since = queryValue(r, QStringLiteral("since"));
    struct Item {
        QString at;
        QString store;
        qint64 id;
    };
    std::vector<Item> items;
    for (const auto &[name, s] : _stores) {
        for (const auto &d : s->deletionsSince(since))
            items.push_back({d.at, name, d.id});
    }
    // The stores are walked by name, so sorting by stamp is needed to bring the deletions into the
    // order in which they happened.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.at < b.at; });
    Json deletions = Json::array();
    for (const auto &i : items)
        deletions.push_back(Json{{"entity_type", i.store.toStdString()}, {"entity_id", i.id}, {"deleted_at", i.at.toStdString()}});
    return ScriptedResponse::json(200, Json{{"deletions", deletions}, {"server_time", serverTime().toStdString()}});
}

ScriptedResponse FakeTenant::_lastChange(const RecordedRequest &r)
{
    QString last;
    Json changes = Json::object();
    for (const auto &[name, s] : _stores) {
        // A store that was never written is left out, so creating an empty one does not change the
        // ETag.
        if (s->lastChange().isEmpty())
            continue;
        changes[name.toStdString()] = s->lastChange().toStdString();
        last = std::max(last, s->lastChange());
    }
    // Made from the stamps of the stores alone. A write moves its store's stamp and so changes the
    // tag, while repeated reads keep it.
    const QByteArray etag =
        '"' + QCryptographicHash::hash(toJsonBytes(changes), QCryptographicHash::Sha1).toHex().left(16) + '"';
    // Compared byte for byte, quotes included, so a client must send the tag back exactly as it
    // got it.
    if (r.header("If-None-Match") == etag) {
        ScriptedResponse unchanged;
        unchanged.status = 304;
        unchanged.withHeader("ETag", etag);
        return unchanged;
    }
    ScriptedResponse answer =
        ScriptedResponse::json(200, Json{{"last_change", last.isEmpty() ? Json() : Json(last.toStdString())},
                                         {"changes", changes}});
    answer.withHeader("ETag", etag);
    return answer;
}

// Answers for the stores named in "timestamps", each with its own cursor, and gathers records and
// deletions into one answer. A store the request does not name is not mentioned.
ScriptedResponse FakeTenant::_unifiedPull(const RecordedRequest &r)
{
    const auto body = r.json();
    if (!body || !body->is_object())
        return invalid(QStringLiteral("The body must be a JSON object"));
    const Json timestamps = (*body).value("timestamps", Json::object());
    const Json asked = body->value("page_size", Json(200));
    // A page size that is missing, not an integer, zero or negative becomes 200.
    const int pageSize = asked.is_number_integer() && asked.get<int>() > 0 ? asked.get<int>() : 200;
    Json data = Json::object();
    Json deletions = Json::array();
    Json meta = Json::object();
    if (timestamps.is_object()) {
        for (auto it = timestamps.begin(); it != timestamps.end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            // Searched without store(), so a pull that asks for an unknown name does not create
            // it.
            const auto found = _stores.find(name);
            if (found == _stores.end())
                continue;
            // A cursor that is not text, such as null, asks for everything from the start.
            const std::optional<QString> cursor =
                it.value().is_string() ? std::optional<QString>(text(it.value())) : std::nullopt;
            const EntityEndpoint *e = _endpointForType(name);
            // What the role may not read through the entity's list, it is not served here either.
            const TenantRoleRule *rule = e && !e->path.isEmpty() ? tenantRoleRuleFor(e->path) : nullptr;
            if (rule && !roleMayUse(*rule, profileOf(r), "GET"))
                continue;
            const auto changed = found->second->changedSince(cursor);
            // A store without changes gets no entry and no new timestamp, so the client has
            // nothing to move its cursor to.
            if (!changed.empty()) {
                Json items = Json::array();
                for (size_t i = 0; i < changed.size() && int(i) < pageSize; ++i)
                    items.push_back(_present(e, changed[i]));
                const std::string max = text(changed.back()["updated_at"]).toStdString();
                data[it.key()] = Json{{"items", items},
                                      {"total", changed.size()},
                                      {"has_more", int(changed.size()) > pageSize},
                                      {"max_updated_at", max}};
                meta[it.key()] = max;
            }
            // Outside the condition above, because a store may have deletions and no changed
            // records. They are not limited by the page size.
            for (const auto &d : found->second->deletionsSince(cursor))
                deletions.push_back(Json{{"entity_type", it.key()}, {"entity_id", d.id}});
        }
    }
    return ScriptedResponse::json(200, Json{{"server_time", serverTime().toStdString()},
                                            {"sync_id", QStringLiteral("sync-%1").arg(++_syncs).toStdString()},
                                            {"data", data},
                                            {"deletions", deletions},
                                            {"meta", Json{{"timestamps", meta}}}});
}

namespace {

QString sqlText(const SqlValue &v)
{
    return v.toSqlLiteral();
}

// Whether the local value holds what the server's value says.
bool sameValue(const Json &server, const SqlValue &local)
{
    if (server.is_null())
        return local.isNull();
    // The local database holds booleans as integers: true matches any nonzero value, false matches
    // 0.
    if (server.is_boolean())
        return local.isInteger() && (local.integer() != 0) == server.get<bool>();
    if (server.is_number()) {
        if (!local.isInteger() && !local.isReal())
            return false;
        const double l = local.isInteger() ? double(local.integer()) : local.real();
        // Numbers may differ by less than 0.01, so an integer 10 matches 10.0 and 10.004 but not
        // 10.02.
        return std::fabs(server.get<double>() - l) < 0.01;
    }
    if (server.is_string())
        return local.isText() && local.text() == QString::fromStdString(server.get<std::string>());
    // Lists and objects must be held as text equal to the compact JSON of the server's value, so
    // different spacing counts as a difference.
    return local.isText() && local.text() == QString::fromStdString(server.dump());
}

} // namespace

// Compares a store with its local table in both directions and returns one sentence per
// difference, so an empty list means they agree. The parameters are taken by value because the
// coroutine may be suspended while the caller's objects go away.
QCoro::Task<QStringList> FakeTenant::compareWithLocal(std::shared_ptr<Database> db, QString storeName, QString table,
                                                      std::vector<FieldMapping> fields)
{
    QStringList differences;
    // The server id is always column 0, so the field at index i is read from column i + 1 below.
    QStringList columns{quoteIdentifier(u"server_id")};
    for (const auto &f : fields)
        columns << quoteIdentifier(f.column);
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                        + quoteIdentifier(table) + QStringLiteral(" WHERE server_id IS NOT NULL");
    std::vector<QueryRow> rows;
    try {
        // The query is held in a variable so that it lives until the await has finished.
        auto query = db->customSelect(sql).get();
        rows = co_await query;
    } catch (const std::exception &e) {
        co_return QStringList{table + QStringLiteral(": the query failed: ") + QString::fromUtf8(e.what())};
    }
    // Points into rows, which must not change from here on. A list per id makes duplicate local
    // rows visible.
    std::map<QString, std::vector<const QueryRow *>> byServerId;
    for (const auto &row : rows)
        byServerId[row.at(0).isText() ? row.at(0).text() : sqlText(row.at(0))].push_back(&row);
    std::set<QString> known;
    for (const Json &record : store(storeName).records()) {
        const QString id = text(record["id"]);
        known.insert(id);
        const auto local = byServerId.find(id);
        if (local == byServerId.end()) {
            differences << storeName + QLatin1Char('/') + id + QStringLiteral(": no local row in ") + table;
            continue;
        }
        // With several rows there is no telling which one to compare, so the duplicate itself is
        // reported and the fields are skipped.
        if (local->second.size() > 1) {
            differences << storeName + QLatin1Char('/') + id + QStringLiteral(": %1 local rows in ").arg(local->second.size())
                               + table;
            continue;
        }
        const QueryRow &row = *local->second.front();
        for (size_t i = 0; i < fields.size(); ++i) {
            // A field the record lacks is compared as null, so the local column must then be null
            // too, unless toLocal maps it to something else.
            const Json value = record.contains(fields[i].field.toStdString()) ? record[fields[i].field.toStdString()] : Json();
            const SqlValue &stored = row.at(int(i) + 1);
            // A field's own conversion asks for exact equality; without one the tolerant
            // comparison applies.
            const bool same = fields[i].toLocal ? fields[i].toLocal(value) == stored : sameValue(value, stored);
            if (!same)
                differences << storeName + QLatin1Char('/') + id + QStringLiteral(": ") + fields[i].field
                                   + QStringLiteral(" is ") + QString::fromStdString(value.dump()) + QStringLiteral(" on the server, ")
                                   + table + QLatin1Char('.') + fields[i].column + QStringLiteral(" holds ") + sqlText(stored);
        }
    }
    for (const auto &[id, locals] : byServerId) {
        // The other direction: a local row that claims a server id the store does not have, for
        // example after a removal that was not pulled.
        if (!known.count(id))
            differences << table + QStringLiteral(" row with server_id ") + id + QStringLiteral(": not on the server");
    }
    co_return differences;
}

// Compares the lines of one server record with the local line table, pair by pair in order. The
// store's name is also the name of the local parent table, whose row is found by its server id.
QCoro::Task<QStringList> FakeTenant::compareLinesWithLocal(std::shared_ptr<Database> db, QString storeName, qint64 serverId, QString key,
                                                           QString lineTable, QString parentColumn, std::vector<FieldMapping> fields)
{
    const QString who = storeName + QLatin1Char('/') + QString::number(serverId);
    const std::optional<Json> record = store(storeName).find(serverId);
    if (!record)
        co_return QStringList{who + QStringLiteral(": not on the server")};
    // The lines are read from the record as the endpoint shows it, since that is the shape a
    // device receives.
    const Json shown = present(storeName, *record);
    const std::string member = key.toStdString();
    // A missing or malformed member counts as no lines, so the local table must then have none for
    // this parent.
    const Json lines = shown.contains(member) && shown[member].is_array() ? shown[member] : Json::array();
    QStringList columns;
    for (const auto &f : fields)
        columns << quoteIdentifier(f.column);
    // Without fields a constant is selected, so the number of lines can still be compared.
    const QString sql = QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(", ")))
                        + QStringLiteral(" FROM ") + quoteIdentifier(lineTable) + QStringLiteral(" WHERE ") + quoteIdentifier(parentColumn)
                        + QStringLiteral(" = (SELECT id FROM ") + quoteIdentifier(storeName)
                        + QStringLiteral(" WHERE server_id = ?) ORDER BY rowid");
    std::vector<QueryRow> rows;
    try {
        auto query = db->customSelect(sql, {QString::number(serverId)}).get();
        rows = co_await query;
    } catch (const std::exception &e) {
        co_return QStringList{lineTable + QStringLiteral(": the query failed: ") + QString::fromUtf8(e.what())};
    }
    // With different counts the pairs would no longer match, so the comparison ends with this one
    // difference. A missing local parent shows up here too, as zero local lines.
    if (rows.size() != lines.size())
        co_return QStringList{who + QStringLiteral(": %1 lines on the server, %2 in ").arg(lines.size()).arg(rows.size()) + lineTable};
    QStringList differences;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const std::string name = fields[c].field.toStdString();
            const Json value = lines[i].is_object() && lines[i].contains(name) ? lines[i][name] : Json();
            // No server id is selected here, so the column index equals the field index, unlike in
            // compareWithLocal().
            const SqlValue &stored = rows[i].at(int(c));
            const bool same = fields[c].toLocal ? fields[c].toLocal(value) == stored : sameValue(value, stored);
            if (!same)
                differences << who + QStringLiteral(" line %1: ").arg(i + 1) + fields[c].field + QStringLiteral(" is ")
                                   + QString::fromStdString(value.dump()) + QStringLiteral(" on the server, ") + lineTable + QLatin1Char('.')
                                   + fields[c].column + QStringLiteral(" holds ") + sqlText(stored);
        }
    }
    co_return differences;
}

} // namespace velmora::test
