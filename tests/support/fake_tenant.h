#pragma once

// A stateful tenant on 127.0.0.1: the scripted FakeTenantServer (recording, scripted routes, held
// answers, injected failures, waiting for a request) with an entity store behind the tenant
// interface and the live-update channel beside it.
//
// What it answers (every path under the tenant base "/api/v1", which apiSettings() points at):
// - the endpoints of each entity added with addEntity(): GET <path> (and GET <listPath>, the list a
//   pull reads when it lives elsewhere, "/brand/list") a paged list ("limit" the page size,
//   "offset" or "page" the page number from 1, "per_page" too, "updated_since" a cursor: only
//   records changed after it, oldest change first), answered with the rows under the list key and
//   "total", "total_size", "current_page", "last_page", "per_page" and "server_time"; POST <path> a
//   create, GET/PUT/PATCH/DELETE <path>/{id};
// - GET "/profile": the signed-in user's profile (setProfile());
// - POST "/sync/batch", GET "/sync/deletions" ("since"), GET "/sync/last-change" (ETag and
//   If-None-Match), POST "/sync/unified-pull", POST "/broadcasting/auth", GET "/tenant/features",
//   GET "/sync/events-since/{sequence}".
// Every mutating request with an Idempotency-Key is handled once: a repeated key gets the first
// answer again and stores nothing.
//
// Adding an endpoint a pull reads:
//
//     tenant.addEntity({.store = "brands", .path = "/brands", .listKey = "brands", .entityTypes = {"brand"}});
//     tenant.store("brands").create({{"name", "Acme"}});
//
// and for one that is not an entity list, a route relative to the tenant base, whose handler sees
// the {name} segments in request.params:
//
//     tenant.route("GET", "/products/{id}/stock", [&tenant](const RecordedRequest &r) {
//         const auto product = tenant.store("products").find(r.params.value("id").toLongLong());
//         return ScriptedResponse::json(product ? 200 : 404, Json{{"quantity", product ? (*product)["quantity"] : Json()}});
//     });
//
// Server time starts at 2026-01-01T00:00:00.000000Z and moves one second on at every write, so
// every change has a time of its own and "updated_since" cursors (compared as text) never miss one.

#include "core/db/database.h"
#include "support/fake_live_channel.h"
#include "support/fake_tenant_server.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::test {

class FakeTenant;

// The server's records of one entity ("products"), with ids from 1000 up.
class EntityStore {
public:
    struct Deletion {
        qint64 id;
        QString at; // server time
    };

    EntityStore(QString name, FakeTenant *tenant) : _name(std::move(name)), _tenant(tenant) {}

    const QString &name() const { return _name; }
    // Stores a new record: the fields with "id", "version" 1 and "created_at" = "updated_at" = now.
    Json create(Json fields);
    // Merges the fields into the record ("id" and the times are the server's); "version" goes up.
    std::optional<Json> update(qint64 id, const Json &fields);
    // Removes the record and notes the deletion for the deletions feed.
    bool remove(qint64 id);

    std::optional<Json> find(qint64 id) const;
    // Every record, by id.
    std::vector<Json> records() const;
    qsizetype size() const { return qsizetype(_records.size()); }
    Json state() const;
    void restoreState(const Json &state);
    // The records whose "updated_at" sorts after the cursor (every one without), oldest change first.
    std::vector<Json> changedSince(const std::optional<QString> &cursor) const;
    // One page of those: how many there are, and `count` of them from `offset` on.
    struct Page {
        qsizetype total = 0;
        std::vector<Json> records;
    };
    Page changedPage(const std::optional<QString> &cursor, qsizetype offset, qsizetype count) const;
    const std::vector<Deletion> &deletions() const { return _deletions; }
    std::vector<Deletion> deletionsSince(const std::optional<QString> &cursor) const;
    // The time of the latest write or deletion; empty when there was none.
    QString lastChange() const { return _lastChange; }

private:
    QString _name;
    FakeTenant *_tenant;
    // The records by change time, made again after a write: a list of a large store is asked for
    // page by page, and sorting it for every page would cost more than the client being measured.
    const std::vector<const Json *> &_byChange() const;

    std::map<qint64, Json> _records;
    mutable std::vector<const Json *> _changeIndex;
    mutable bool _changeIndexStale = true;
    std::vector<Deletion> _deletions;
    qint64 _nextId = 1000;
    QString _lastChange;
};

struct EntityEndpoint {
    QString store;           // "products": the name in deletions, the unified pull and the last change
    QString path;            // "/products", relative to the tenant base
    QString listKey;         // where a list answer carries the rows: "products", or "data" when empty
    QStringList entityTypes; // what a batch operation calls it: "product"
    // The wire form of a record (a server may localise names, nest relations…); as stored when unset.
    std::function<Json(const Json &record)> present;
    // A create this returns a message for is refused with 422 and that message, and nothing is
    // stored (a server's validation); every create is taken when unset.
    std::function<std::optional<QString>(const Json &body)> refuse;
    // Where a pull reads the list when it is not `path` ("/brand/list"); GET only.
    QString listPath;
    // A server that ignores the page number: every page is the first.
    bool ignoresPaging = false;
};

// One column compared by compareWithLocal: the record's field and the local column, with an
// optional mapping of the server's value to the local one (a foreign key's local id, say).
struct FieldMapping {
    QString field;
    QString column;
    std::function<SqlValue(const Json &)> toLocal;
};

class FakeTenant : public FakeTenantServer {
public:
    static constexpr const char *kApiPrefix = "/api/v1";

    explicit FakeTenant(QObject *parent = nullptr);

    // Listens on 127.0.0.1: the HTTP side (on the port, a free one for 0) and the live channel.
    bool start(quint16 port = 0);

    EntityStore &store(const QString &name);
    void addEntity(EntityEndpoint endpoint);
    // A route relative to the tenant base (it takes the place of a script for the same path).
    void route(const QByteArray &method, const QString &path, Handler handler);

    // The body of GET "/profile"; {"id": 1, "name": "Owner", "role_id": 1} until set.
    void setProfile(Json profile) { _profile = std::move(profile); }

    QString serverTime() const;
    // Moves the server's time on, as time passing between requests would.
    void advanceTime(int seconds) { _now = _now.addSecs(seconds); }
    // The time of the next write (and moves the clock one second on).
    QString stampWrite();

    // Told of every record a store creates, updates ("updated") or removes, as it is written.
    std::function<void(const QString &store, const QString &change, const Json &record)> onWrite;

    // Everything the tenant holds (records, deletions, ids, the server's time and the answers kept
    // per idempotency key) as JSON, and the same put back: a tenant that lives on between runs.
    // Routes and endpoints are not part of it; restoreState() is called once they are added.
    Json state() const;
    void restoreState(const Json &state);

    FakeLiveChannel &live() { return _live; }
    // The channel the live side serves a tenant on: "private-tenant." + slug.
    static QString tenantChannel(const QString &slug) { return QStringLiteral("private-tenant.") + slug; }

    // The differences between a local table and a store, one line each; none when they agree:
    // every record has one local row whose server_id is its id, with each mapped column equal
    // (reals within 0.01), and every local row with a server_id has its record. Never throws: a
    // failing query is one line.
    QCoro::Task<QStringList> compareWithLocal(std::shared_ptr<Database> db, QString store, QString table,
                                              std::vector<FieldMapping> fields);

private:
    friend class EntityStore;
    ScriptedResponse _list(const EntityEndpoint &e, const RecordedRequest &r);
    ScriptedResponse _batch(const RecordedRequest &r);
    ScriptedResponse _deletions(const RecordedRequest &r);
    ScriptedResponse _lastChange(const RecordedRequest &r);
    ScriptedResponse _unifiedPull(const RecordedRequest &r);
    // Answers a mutating request once per Idempotency-Key.
    Handler _once(Handler handler);
    const EntityEndpoint *_endpointForType(const QString &entityType) const;
    Json _present(const EntityEndpoint *e, const Json &record) const;

    QDateTime _now;
    std::map<QString, std::unique_ptr<EntityStore>> _stores;
    std::vector<EntityEndpoint> _endpoints;
    std::map<QString, ScriptedResponse> _answeredKeys;
    std::map<QString, Json> _batchKeys; // idempotency key of a batch create → its first result
    FakeLiveChannel _live;
    Json _profile;
    int _syncs = 0;
};

} // namespace velmora::test
