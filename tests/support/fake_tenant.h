#pragma once

// A stateful tenant on 127.0.0.1: the scripted FakeTenantServer (recording, scripted routes, held
// answers, injected failures, waiting for a request) with an entity store behind the tenant
// interface and the live-update channel beside it.
//
// A tenant answers the whole interface the program speaks from the moment it is made (the route
// table of fake_tenant_routes.cpp, one store per entity named as the server names it: "products",
// "vouchers", "goods_received_notes"…): sign-in and profile, every list the pulls and the
// divergence scan read, and every create, update, approval, reversal, cancellation, receipt,
// count, payment and deletion the program sends, each changing the stored records as the server
// would (numbers, statuses, stock and balances). A test adds records to a store, scripts answers
// over any route (a script comes before the tenant's own answer), injects failures, and at the end
// compares the stores with the local tables (compareWithLocal). What a test can script beyond a
// whole answer (a refused approval, a statement, a report) is in script().
//
// The generic machinery, for entities and routes of a test's own:
// - the endpoints of each entity added with addEntity(): GET <path> (and GET <listPath>, the list a
//   pull reads when it lives elsewhere, "/brand/list") a paged list ("limit" the page size,
//   "offset" or "page" the page number from 1, "per_page" too, "updated_since" a cursor: only
//   records changed after it, oldest change first), answered with the rows under the list key and
//   "total", "total_size", "current_page", "last_page", "per_page" and "server_time"; unless the
//   entity is list-only, POST <path> a create, GET/PUT/PATCH/DELETE <path>/{id};
// - GET "/profile": the signed-in user's profile (setProfile());
// - POST "/sync/batch", GET "/sync/deletions" ("since"), GET "/sync/last-change" (ETag and
//   If-None-Match), POST "/sync/unified-pull", POST "/broadcasting/auth", GET "/tenant/features",
//   GET "/sync/events-since/{sequence}".
// Every mutating request with an Idempotency-Key is handled once: a repeated key gets the first
// answer again and stores nothing.
//
// Adding an endpoint a pull reads (or another shape of one the tenant has):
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
#include <variant>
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
    // Only the lists (GET <path> and <listPath>): the writes of the entity are routes of their own.
    bool listOnly = false;
    // The records a list holds (roots only, those of one parent…); every record when unset.
    std::function<bool(const Json &record, const RecordedRequest &request)> filter;
    // The fields a create or an update keeps, made from its body (the server's own naming of what
    // the device sends); the body as it is when unset.
    std::function<Json(Json body)> prepare;
    // How the server makes the record of a create (at POST <path> and in a batch): the record it
    // stored, with its numbers, status and effects on other records, or the message of a refusal
    // (answered 422); the prepared body stored as it is when unset.
    std::function<std::variant<Json, QString>(const Json &body)> create;
};

// What a test scripts on top of the tenant's own answers.
struct TenantScript {
    struct Refusal {
        int status;
        QString message;
    };
    // While set, every voucher approval is refused with this status and {"message": message}, and
    // changes nothing.
    std::optional<Refusal> voucherApprovalRefusal;
    // An account's or a contact's statement (the "data" of the answer) by server id, in place of
    // the one the tenant works out of its approved vouchers; and the whole answer to an account's
    // statement, for answers of the wrong shape.
    std::map<QString, Json> accountStatements;
    std::map<QString, ScriptedResponse> accountStatementAnswers;
    std::map<QString, Json> contactStatements;
    // The lines of the voucher a return's approval books, from the kind ("sales_return" or
    // "purchase_return") and the return's record; when unset the tenant books the return against
    // its default accounts (none when the tenant has no such accounts).
    std::function<Json(const QString &kind, const Json &record)> returnVoucherItems;
    int returnApprovals = 0;
    int returnReversals = 0;
    // A report's answer by name ("trial-balance"), or its answers page by page (the "page" query,
    // from 1; a page past the end answers the last one), in place of the report the tenant works
    // out of its records.
    std::map<QString, ScriptedResponse> reportAnswers;
    std::map<QString, std::vector<ScriptedResponse>> reportPages;
    // The goods reports' line edits (PATCH "/report/<report>/<id>/line") as they arrived, and what
    // they answer.
    struct ReportLineEdit {
        QString report; // "sold-goods" or "purchased-goods"
        QString id;     // the decoded path segment
        Json body;
    };
    std::vector<ReportLineEdit> reportLineEdits;
    ScriptedResponse reportLineEditAnswer = ScriptedResponse::json(200, Json::object());
};

// One column compared by compareWithLocal: the record's field and the local column, with an
// optional mapping of the server's value to the local one (a foreign key's local id, say).
struct FieldMapping {
    QString field;
    QString column;
    std::function<SqlValue(const Json &)> toLocal;
};

// {"data": report, "computed_at": the time in ISO 8601 UTC}: a report as the server computes it.
ScriptedResponse reportAnswer(Json report, QDateTime computedAt = QDateTime::currentDateTimeUtc());
// {"data": rows} plus "meta" and "summary" when given: one page of a report read page by page.
ScriptedResponse reportPage(Json rows, std::optional<Json> meta = std::nullopt, std::optional<Json> summary = std::nullopt);

class FakeTenant : public FakeTenantServer {
public:
    static constexpr const char *kApiPrefix = "/api/v1";

    explicit FakeTenant(QObject *parent = nullptr);

    // Listens on 127.0.0.1: the HTTP side (on the port, a free one for 0) and the live channel.
    bool start(quint16 port = 0);

    // A store by its name; the names older tests used for some ("grns", "invoices",
    // "employee_salaries") lead to the store of the same records.
    EntityStore &store(const QString &name);
    void addEntity(EntityEndpoint endpoint);
    // What a test scripts on top of the tenant's answers.
    TenantScript &script() { return _script; }
    // The number pool reserves this device nothing (404): every document takes its offline
    // placeholder number. A route a test sets for "/number-pool/reserve" afterwards takes its place.
    void reserveNoNumbers();
    // The server's bookkeeping beside its records (the number pools' next numbers…), kept in
    // state() with them.
    Json &bookkeeping() { return _bookkeeping; }
    // The endpoint of an entity type ("voucher") or store ("vouchers"), or none.
    const EntityEndpoint *endpointFor(const QString &entityTypeOrStore) const { return _endpointForType(entityTypeOrStore); }
    // The answer of an entity's list to the request (paged, from the cursor, filtered), as GET
    // <path> gives it: for routes of a test's own that list a store.
    ScriptedResponse listAnswer(const EntityEndpoint &e, const RecordedRequest &r) { return _list(e, r); }
    // An entity's record in its wire form (as its lists present it).
    Json present(const QString &store, const Json &record) const { return _present(_endpointForType(store), record); }
    // A route relative to the tenant base (it takes the place of a script for the same path).
    void route(const QByteArray &method, const QString &path, Handler handler);

    // The body of GET "/profile" (and the user a sign-in answers with); {"id": 1, "name": "Owner",
    // "role_id": 1} until set.
    void setProfile(Json profile) { _profile = std::move(profile); }
    const Json &profile() const { return _profile; }
    // The profile of the user who sent a request, whose role the tenant checks it against
    // (fake_tenant_roles.h): a route the role may not use is answered 403, a batch operation is
    // refused with 403 in its result, and the unified pull leaves out what the role may not read.
    // The profile above when unset (the owner's until a test sets another).
    std::function<Json(const RecordedRequest &)> signedInProfile;
    Json profileOf(const RecordedRequest &r) const { return signedInProfile ? signedInProfile(r) : _profile; }
    // The answer a server gives an update that was made on an older version of the record than
    // it holds: 409 with the version it holds and the record as it stands ({"message",
    // "server_version", "data"}). None when the body carries no whole-number "version", or one
    // that is not older, or the record is not there.
    std::optional<ScriptedResponse> staleUpdate(const QString &store, qint64 id, const Json &body) const;
    // A create as POST <path> of the entity (of that type or store) makes it: the stored record, or
    // the message of its refusal.
    std::variant<Json, QString> createRecord(const QString &entityTypeOrStore, Json body);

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
    // The same for the lines of one record: the array under `key` of the record as its list
    // serves it, against the rows of the line table whose `parentColumn` holds the local id of
    // the record's row (the table named as the store), in the order they were written. As many
    // lines on both sides, each mapped field equal.
    QCoro::Task<QStringList> compareLinesWithLocal(std::shared_ptr<Database> db, QString store, qint64 serverId, QString key,
                                                   QString lineTable, QString parentColumn, std::vector<FieldMapping> fields);

private:
    friend class EntityStore;
    ScriptedResponse _list(const EntityEndpoint &e, const RecordedRequest &r);
    ScriptedResponse _batch(const RecordedRequest &r);
    ScriptedResponse _deletions(const RecordedRequest &r);
    ScriptedResponse _lastChange(const RecordedRequest &r);
    ScriptedResponse _unifiedPull(const RecordedRequest &r);
    // Answers a mutating request once per Idempotency-Key.
    Handler _once(Handler handler);
    // Refuses with 403 what the sender's role may not do on the route, before the handler runs.
    Handler _guarded(const QByteArray &method, const QString &path, Handler handler);
    // Whether the sender's role may do the batch operation on the entity type.
    bool _mayBatch(const RecordedRequest &r, const QString &entityType, const Json &data) const;
    std::variant<Json, QString> _create(const EntityEndpoint &e, Json body);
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
    TenantScript _script;
    Json _bookkeeping = Json::object();
};

} // namespace velmora::test
