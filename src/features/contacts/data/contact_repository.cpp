#include "features/contacts/data/contact_repository.h"

#include "features/contacts/data/contact_opening_balance.h"
#include "core/platform/scope_reader.h"
#include "features/vouchers/data/voucher_repository.h"

#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/api/http_client.h"
#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/online_now.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/push/direct_create.h"
#include "core/sync/push/keyed_send.h"
#include "core/sync/push/queued_direct_create.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"
#include "features/contacts/data/shown_contacts.h"

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("ContactRepo");
const QString kEntity = QStringLiteral("contact");
const QString kCollection = QStringLiteral("/contacts");

// An empty text is no value: the form and the server both know only "has one" or "has none".
std::optional<QString> valueOf(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

ContactFields normalized(ContactFields fields)
{
    fields.phone = valueOf(fields.phone);
    fields.email = valueOf(fields.email);
    fields.address = valueOf(fields.address);
    fields.taxNumber = valueOf(fields.taxNumber);
    return fields;
}

// The contact's payload as its field description makes it from the stored row: a create with the
// fields it holds, an update with every field as the device holds it (the user's change among
// them), then `tail`.
QCoro::Task<Json> contactPayload(QueryExecutor on, Contact row, std::optional<Contact> before, RecordUse use, Json tail)
{
    auto described = describedPayload(on, std::move(row), std::move(before), use);
    Json payload = co_await described;
    addFields(payload, tail);
    co_return payload;
}

// The server's id in an accepted create: under "contact", else "data", else at the top. An id is
// kept as the text the server wrote, so a large integer never passes through a double.
std::optional<QString> createdServerId(const Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const Json *source = &body;
    for (const char *key : {"contact", "data"}) {
        const auto it = body.find(key);
        if (it != body.end() && !it->is_null()) {
            source = &*it;
            break;
        }
    }
    if (!source->is_object())
        return std::nullopt;
    const auto id = source->find("id");
    if (id == source->end())
        return std::nullopt;
    QString text;
    if (id->is_string())
        text = jsonString(*id);
    else if (id->is_number())
        text = QString::fromStdString(id->dump());
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<Contact>> contactOn(QueryExecutor on, QString id)
{
    return rowWithId(on, tableOf<ContactsTable>(), std::move(id));
}

QCoro::Task<std::optional<Contact>> shownContactOn(QueryExecutor on, QString id)
{
    const auto &c = tableOf<ContactsTable>();
    auto query = on.select(c);
    query.where(c.id.equals(id) && shownContact()).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

// What a save stores of the form beside the name, on a create and on a change alike: every field as
// the form gives it, so a text the user emptied is cleared here and sent as null, and the device
// and the server keep the same contact.
ContactsCompanion savedFields(const ContactFields &f, const QDateTime &now)
{
    return {.phone = f.phone,
            .email = f.email,
            .address = f.address,
            .isCustomer = f.isCustomer,
            .isSupplier = f.isSupplier,
            .isEmployee = f.isEmployee,
            .balance = f.balance,
            .taxNumber = f.taxNumber,
            .synced = false,
            .updatedAt = now};
}

struct NewContact {
    QString id;
    QString key;
    QDateTime now;
    ContactFields fields;
    std::shared_ptr<SyncQueueDao> queue;
    bool sendDirectly = false; // the create's entry is claimed for a send right after the commit
};

struct CreatedContact {
    std::optional<SyncQueueData> claimed;
    Json payload;
};

QCoro::Task<CreatedContact> createIn(Transaction tx, NewContact n)
{
    const auto &c = tableOf<ContactsTable>();
    ContactsCompanion fields = savedFields(n.fields, n.now);
    fields.createdAt = n.now;
    const ContactsCompanion row = ContactsCompanion::insert(n.id, n.fields.name, fields);
    // The key commits with the row: a pull that brings the server's copy back before the device
    // learnt its id finds the row by it, and a row without one would be stored twice.
    auto insert = tx.into(c).insert(row, {c.idempotencyKey.set(n.key)});
    co_await insert;
    auto readBack = contactOn(tx, n.id);
    const std::optional<Contact> stored = co_await readBack;
    CreatedContact out;
    if (stored) {
        auto building = contactCreatePayload(tx, *stored, n.key);
        out.payload = co_await building;
    }
    auto queuing = queueDirectCreate(tx, n.queue, {.entityType = kEntity, .id = n.id, .endpoint = kCollection, .payload = out.payload,
                                                   .key = n.key, .now = n.now, .sendDirectly = n.sendDirectly});
    out.claimed = co_await queuing;
    co_return out;
}

// The key a contact was created with; none when the row has none or it cannot be read.
QCoro::Task<std::optional<QString>> storedKey(QueryExecutor on, QString id)
{
    try {
        auto select = on.customSelect(QStringLiteral("SELECT idempotency_key FROM contacts WHERE id = ? LIMIT 1"), {id});
        auto read = select.get();
        const std::vector<QueryRow> rows = co_await read;
        if (rows.empty())
            co_return std::nullopt;
        co_return valueOf(rows.front().readNullable<QString>(u"idempotency_key"));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, ContactFields f, QDateTime now)
{
    // What the contact held before the edit: the update names the fields the user changed, so a
    // copy the server changed meanwhile is merged rather than overwritten.
    auto beforeRead = EditedFields::storedRow(tx, QStringLiteral("contacts"), id);
    const Json before = co_await beforeRead;
    auto heldRead = contactOn(tx, id);
    const std::optional<Contact> held = co_await heldRead;
    ContactsCompanion change = savedFields(f, now);
    change.name = f.name;
    auto write = writeById(tx, tableOf<ContactsTable>(), id, change);
    co_await write;

    auto reading = contactOn(tx, id);
    const std::optional<Contact> row = co_await reading;
    if (!row)
        co_return;
    Json version = Json::object();
    version["version"] = row->version;

    if (const std::optional<QString> serverId = wire::presentServerId(row->serverId)) {
        auto building = contactPayload(tx, *row, held, RecordUse::Update, version);
        Json payload = co_await building;
        auto afterRead = EditedFields::storedRow(tx, QStringLiteral("contacts"), id);
        const Json after = co_await afterRead;
        const Json changed = EditedFields::changedMembers(before, after, payload, EditedFields::columnsOf(kEntity));
        payload = EditedFields::withChanged(std::move(payload), changed);
        auto enqueue = queue->enqueue(tx, kEntity, id, QString(SyncOperation::update), toJsonText(payload),
                                      Endpoints::contact(*serverId), QStringLiteral("PUT"));
        co_await enqueue;
        co_return;
    }

    // The server has not got the contact yet: its queued create carries the change.
    auto keyReading = storedKey(tx, id);
    const std::optional<QString> key = co_await keyReading;
    auto rebuilding = contactCreatePayload(tx, *row, key);
    const Json rebuilt = co_await rebuilding;
    auto fold = queue->updatePendingPayload(tx, id, kEntity, toJsonText(rebuilt), QString(SyncOperation::create));
    if (co_await fold > 0)
        co_return;

    // No create to fold into (being pushed right now, or accepted without an id): the change waits
    // for the server id behind the local placeholder.
    auto building = contactPayload(tx, *row, held, RecordUse::Update, version);
    const Json payload = co_await building;
    auto enqueue = queue->enqueue(tx, kEntity, id, QString(SyncOperation::update), toJsonText(payload),
                                  Endpoints::contact(Endpoints::localPlaceholder(id)), QStringLiteral("PUT"));
    co_await enqueue;
}

QCoro::Task<void> deleteIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now)
{
    const auto &c = tableOf<ContactsTable>();
    auto reading = contactOn(tx, id);
    const std::optional<Contact> row = co_await reading;
    const std::optional<QString> serverId = row ? wire::presentServerId(row->serverId) : std::nullopt;
    if (!serverId) {
        // Never on the server: what is queued for it and not yet sent would only bring it there.
        auto withdraw = withdrawUnsentEntries(tx, kEntity, id);
        const SyncWithdrawal taken = co_await withdraw;
        if (row && taken.inFlight > 0) {
            // Its create is on the wire and the server will have the contact all the same: dropping
            // the row now would let the next pull bring it back. It stays hidden to learn the server
            // id its delete is sent to, and goes once the server accepts the delete.
            auto hide = tx.update(c);
            hide.where(c.id.equals(id));
            auto hidden = hide.write(ContactsCompanion{.synced = false},
                                     {c.pendingDeletion.set(true), c.deletionEnqueuedAt.set(now.toMSecsSinceEpoch())});
            co_await hidden;
            auto enqueue = queue->enqueue(tx, kEntity, id, QString(SyncOperation::remove), toJsonText(Json::object()),
                                          Endpoints::contact(Endpoints::localPlaceholder(id)), QStringLiteral("DELETE"));
            co_await enqueue;
            co_return;
        }
    }
    auto remove = tx.customUpdate(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {id}, TableSet{QStringLiteral("contacts")});
    co_await remove;
    if (!serverId)
        co_return;
    Json payload = Json::object();
    payload["server_id"] = serverId->toStdString();
    auto enqueue = queue->enqueue(tx, kEntity, id, QString(SyncOperation::remove), toJsonText(payload),
                                  Endpoints::contact(*serverId), QStringLiteral("DELETE"));
    co_await enqueue;
}

// The contacts matching `where`, in the order of their names, as they change.
WatchSubscription watchByName(QueryExecutor executor, SqlExpression where, ContactsHandler onRows,
                             WatchErrorHandler onError)
{
    const auto &c = tableOf<ContactsTable>();
    auto query = executor.select(c);
    query.where(where && shownContact()).orderBy({c.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

} // namespace

ContactRepository::ContactRepository(Sources sources)
    : _sources(std::move(sources))
    , _store(QStringLiteral("ContactRepository"), _sources.database, _sources.queue)
{
}

QDateTime ContactRepository::_now() const
{
    return (_sources.clock ? _sources.clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime();
}

QCoro::Task<QString> ContactRepository::create(ContactFields fields)
{
    auto db = _store.db();
    auto queue = _store.queue();
    NewContact n;
    n.id = newUuidV4();
    n.now = _now();
    n.key = newUuidV4();
    n.fields = normalized(std::move(fields));
    n.queue = queue;
    n.sendDirectly = isOnlineNow(_sources.connectivity);
    auto write = db->transaction("ContactRepository.create", &createIn, n);
    const CreatedContact created = co_await write;
    if (created.claimed) {
        auto send = _sendCreate(n.id, n.key, created.payload);
        const bool sent = co_await send;
        auto settling = settleDirectSend(queue, *created.claimed, sent);
        co_await settling;
    }
    if (n.fields.balance != 0.0 && _sources.vouchers) {
        auto booking = bookOpeningBalance(db, _sources.vouchers(), n.id, n.fields, n.now);
        co_await booking;
    }
    co_return n.id;
}

QCoro::Task<bool> ContactRepository::_sendCreate(QString id, QString key, Json payload)
{
    try {
        auto posting = sendKeyed(_sources.client, HttpRequest::post(kCollection, std::move(payload)), key);
        const HttpResponse answer = co_await posting;
        const std::optional<QString> serverId = createdServerId(answer.data);
        debugLog(kComponent, QStringLiteral("SUCCESS serverId=") + serverId.value_or(QStringLiteral("null")));
        // An answer without an id leaves the row synced without one: the pull finds it by its key.
        // The entry is settled by the caller.
        auto db = _store.db();
        auto mark = serverId ? db->customUpdate(QStringLiteral("UPDATE contacts SET server_id = ?, synced = 1 WHERE id = ?"),
                                                {*serverId, id}, TableSet{QStringLiteral("contacts")})
                             : db->customUpdate(QStringLiteral("UPDATE contacts SET synced = 1 WHERE id = ?"), {id},
                                                TableSet{QStringLiteral("contacts")});
        co_await mark;
        co_return true;
    } catch (const HttpException &e) {
        const QString detail = e.hasResponse() ? QString::fromUtf8(e.response()->rawBody) : e.message();
        debugLog(kComponent, QStringLiteral("API error ") + QString::number(e.statusCode()) + QStringLiteral(": ") + detail);
    } catch (...) {
        debugLog(kComponent, QStringLiteral("UNEXPECTED error on direct POST — will enqueue fallback. Error: ")
                                 + exceptionText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> ContactRepository::update(QString id, ContactFields fields)
{
    return _store.write("ContactRepository.update", &updateIn, id, normalized(std::move(fields)), _now());
}

QCoro::Task<void> ContactRepository::deleteContact(QString id)
{
    return _store.write("ContactRepository.deleteContact", &deleteIn, id, _now());
}

QCoro::Task<std::optional<Contact>> ContactRepository::getById(QString id) const
{
    auto db = _store.db();
    auto reading = shownContactOn(*db, id);
    co_return co_await reading;
}

QCoro::Task<std::optional<Contact>> ContactRepository::getNamedById(QString id) const
{
    auto db = _store.db();
    auto reading = contactOn(*db, id);
    co_return co_await reading;
}

WatchSubscription ContactRepository::watchAll(std::optional<QString> search, std::optional<QString> type,
                                              ContactsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _store.db();
    const auto &c = tableOf<ContactsTable>();
    SqlExpression where;
    if (search && !search->isEmpty()) {
        // The user's text is a bound value; its "%" and "_" stay wildcards, as the list has always
        // treated them.
        const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
        where = c.name.like(pattern) || c.phone.like(pattern) || c.email.like(pattern);
    }
    if (type == ContactType::customer)
        where = where && c.isCustomer.equals(true);
    else if (type == ContactType::supplier)
        where = where && c.isSupplier.equals(true);
    else if (type == ContactType::employee)
        where = where && c.isEmployee.equals(true);
    return watchByName(*db, where, std::move(onRows), std::move(onError));
}

WatchSubscription ContactRepository::watchSuppliers(ContactsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _store.db();
    return watchByName(*db, tableOf<ContactsTable>().isSupplier.equals(true), std::move(onRows), std::move(onError));
}

WatchSubscription ContactRepository::watchEmployees(ContactsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _store.db();
    return watchByName(*db, tableOf<ContactsTable>().isEmployee.equals(true), std::move(onRows), std::move(onError));
}

QCoro::Task<Json> contactCreatePayload(QueryExecutor executor, Contact stored, std::optional<QString> key)
{
    // Beside the described fields: the kind of contact and the key of the create.
    Json tail = Json::object();
    tail["contact_type"] = "individual";
    if (key && !key->isEmpty())
        tail["idempotency_key"] = key->toStdString();
    auto building = contactPayload(executor, std::move(stored), std::nullopt, RecordUse::Create, std::move(tail));
    co_return co_await building;
}

std::shared_ptr<ContactRepository> makeContactRepository(Ref &ref)
{
    ContactRepository::Sources sources{directSendSources(ref)};
    sources.clock = ref.read(clockProvider);
    sources.vouchers = scopeReader(ref, voucherRepositoryProvider);
    return std::make_shared<ContactRepository>(std::move(sources));
}

} // namespace velmora
