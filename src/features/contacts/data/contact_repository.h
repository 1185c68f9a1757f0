#pragma once

// Customers, suppliers and employees: one table told apart by three flags, any mix of them on one
// row. This store is where the screens create, change and delete contacts, and where the pickers of
// other features read them (vouchers, purchasing, supplier payments, HR, returns).
//
// Every change is written with the outbound queue entry that brings it to the server in one
// transaction. A new contact is first sent to the server directly when the device is online, and
// queued (under the same idempotency key) when that does not succeed; changes and deletions always
// go through the queue. Refusals and database failures reach the caller as exceptions.
//
//     auto contacts = ProviderScope::of(this)->read(contactRepositoryProvider);
//     auto creating = contacts->create({.name = name, .phone = phone, .isCustomer = true});
//     const QString id = co_await creating;
//     WatchSubscription live = contacts->watchSuppliers([this](std::vector<Contact> rows) { ... });

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/contacts_table.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/sync/push/direct_send_sources.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ConnectivityMonitor;
class HttpClient;
class SyncQueueDao;
class VoucherRepository;

// What the contact form (and the CSV import) hands over, as the user left it.
struct ContactFields {
    QString name;
    // Absent (or empty) means the contact has none: an update clears what was stored.
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> taxNumber;
    bool isCustomer = false;
    bool isSupplier = false;
    bool isEmployee = false;
    // The opening balance on create, which the ledger books (bookOpeningBalance): the contact's
    // create carries none. On update it replaces the stored figure; the pull brings the server's
    // balance.
    double balance = 0.0;
};

// The type keys watchAll filters by; any other text filters nothing.
namespace ContactType {
inline const QString customer = QStringLiteral("customer");
inline const QString supplier = QStringLiteral("supplier");
inline const QString employee = QStringLiteral("employee");
} // namespace ContactType

using ContactsHandler = std::function<void(std::vector<Contact>)>;

class ContactRepository {
public:
    struct Sources : DirectSendSources {
        std::shared_ptr<Clock> clock; // the real one when null
        // The vouchers an opening balance is booked by; none: it stays this device's own.
        std::function<std::shared_ptr<VoucherRepository>()> vouchers;
    };

    explicit ContactRepository(Sources sources);
    virtual ~ContactRepository() = default;

    // Stores a new contact (not synced, with a new idempotency key) and yields its local id. Online,
    // it is then POSTed to "/contacts" with that key; an accepted answer stores the server's id and
    // marks the row synced. Offline, or after any failure of that request, the create is queued
    // under the same key, so the server never books it twice. The id comes back either way once
    // the row is stored.
    QCoro::Task<QString> create(ContactFields fields);

    // Writes every field as given (an absent text clears the column), marks the row unsynced and
    // tells the server: while its create is still queued the change is folded into that create;
    // otherwise a PUT is queued, to the server id when the row has one, else to the local
    // placeholder the push resolves once it has. A contact that does not exist is left alone.
    QCoro::Task<void> update(QString id, ContactFields fields);

    // Removes the row. One the server has gets a DELETE queued; one it never had takes every queued
    // entry of it along, so nothing brings it to the server later.
    QCoro::Task<void> deleteContact(QString id);

    // The contact with that local id, or none; none too while its delete waits for the server, as
    // the lists and forms that offer contacts to choose or change must no longer show it.
    QCoro::Task<std::optional<Contact>> getById(QString id) const;
    // The contact with that local id as a document made with it reads it (an invoice's supplier, a
    // payslip's employee): found also while its delete waits for the server, so the document keeps
    // showing the party it names until the row is really gone.
    QCoro::Task<std::optional<Contact>> getNamedById(QString id) const;

    // Every contact (the server's system contacts too) by name. A non-empty search keeps those whose
    // name, phone or e-mail contains it as SQL LIKE compares (ASCII letters in any case; "%" and
    // "_" act as wildcards; the text is not trimmed). A type of ContactType keeps the contacts with
    // that flag. Delivered now and after every change of the table.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::optional<QString> type,
                                             ContactsHandler onRows, WatchErrorHandler onError = {}) const;
    // The contacts flagged as suppliers, by name; delivered now and after every change of contacts.
    [[nodiscard]] WatchSubscription watchSuppliers(ContactsHandler onRows, WatchErrorHandler onError = {}) const;
    // The contacts flagged as employees, by name; delivered now and after every change of contacts.
    [[nodiscard]] WatchSubscription watchEmployees(ContactsHandler onRows, WatchErrorHandler onError = {}) const;

private:
    QDateTime _now() const;
    QCoro::Task<bool> _sendCreate(QString id, QString key, Json payload);

    Sources _sources;
    RepositorySources _store; // after _sources, which it reads
};

std::shared_ptr<ContactRepository> makeContactRepository(Ref &ref);

// A contact's create as the store sends and queues it, made from its stored row: its described
// fields, its kind and `key`, by which the server knows a repeat of the create (left out when
// there is none). Whatever sends a contact's create again sends this, under the same key.
QCoro::Task<Json> contactCreatePayload(QueryExecutor executor, Contact stored, std::optional<QString> key);

// One store per scope; it reads the scope's current database, queue and tenant client at each call.
inline const Provider<std::shared_ptr<ContactRepository>> contactRepositoryProvider{"contactRepositoryProvider",
                                                                                   &makeContactRepository};

} // namespace velmora
