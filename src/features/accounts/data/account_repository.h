#pragma once

// The chart of accounts: the lookups that selling, returns and purchases run on (default accounts,
// an account by id, the cash account of a currency), and the creation of an account on the device,
// which is queued for the server. Balances are never changed here: vouchers move them.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/accounts_table.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QSet>
#include <stdexcept>
#include <vector>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SyncQueueDao;

// What AccountRepository::create is given; the account starts active, unsynced and without a
// server id, with its current balance equal to its opening balance.
struct NewAccount {
    QString code;
    QString name; // sent as the English name
    std::optional<QString> nameAr;
    QString nature; // AccountNature
    std::optional<QString> parentId;
    std::optional<QString> subType;
    QString type; // AccountType
    std::optional<QString> currencyId;
    std::optional<QString> defaultFor;
    bool deprecated = false;
    bool isParent = false;
    Money openingBalance; // in the base currency
    bool reconcile = false;
};

// What AccountRepository::update writes. A none clears the stored value: no parent makes the
// account a root. The opening balance is stored as given and never moves the current balance.
struct AccountChanges {
    QString code;
    QString name;
    std::optional<QString> nameAr;
    QString type;
    QString nature;
    std::optional<QString> parentId;
    bool isParent = false;
    std::optional<QString> defaultFor;
    std::optional<QString> subType;
    bool reconcile = false;
    bool deprecated = false;
    Money openingBalance;
};

// A system account (one the server provides) cannot be deleted; what() is the class name.
class AccountIsSystemException : public std::runtime_error {
public:
    AccountIsSystemException() : std::runtime_error("AccountIsSystemException") {}
};

// An account that still heads active accounts cannot be deleted; what() is the class name.
class AccountHasChildrenException : public std::runtime_error {
public:
    AccountHasChildrenException() : std::runtime_error("AccountHasChildrenException") {}
};

// A parent that is the account itself or one below it would cut the branch off from the roots, so
// the tree would lose it; what() is the class name.
class AccountCycleException : public std::runtime_error {
public:
    AccountCycleException() : std::runtime_error("AccountCycleException") {}
};

using AccountsHandler = std::function<void(std::vector<Account>)>;

class AccountRepository {
public:
    // Read at every call, so the store follows a database reopened after a restore; either may
    // give nothing once its scope has gone (the call then fails).
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;

    AccountRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~AccountRepository() = default;

    // The oldest (by created_at) active account whose default_for is the key; none for a key no
    // active account carries.
    QCoro::Task<std::optional<Account>> getDefaultAccount(QString key) const;
    // The account with that local id, active or not.
    QCoro::Task<std::optional<Account>> getById(QString id) const;

    // The oldest (by created_at) active account whose code is exactly the text.
    QCoro::Task<std::optional<Account>> getByCode(QString code) const;

    // A code for a new child of the parent code that no account holds, deleted ones included: for a
    // whole-number parent ending in z zeros the next of parent + 1 … parent + 10^z − 1, then the
    // parent followed by one digit 1 … 9, then by two digits 01 … 99; none when all are taken.
    // The code is not reserved.
    QCoro::Task<std::optional<QString>> nextFreeChildCode(QString parentCode) const;
    static std::optional<QString> freeChildCode(const QString &parentCode, const QSet<QString> &taken);

    // Stores the account and its queued create ("/accounts", POST) in one transaction, so an account
    // never exists on the device without the entry that brings it to the server. Yields the new
    // local id.
    QCoro::Task<QString> create(NewAccount account);

    // Writes the changes (the account becomes unsynced) and, in the same transaction, tells the
    // server: a PUT to "/accounts/" + server id once it has one; else the change is folded into the
    // create still queued (pending or failed), or, while that create is being sent, a PUT to the
    // local placeholder that the push resolves once the create has its server id. An unknown id
    // changes nothing. Throws AccountCycleException, writing nothing, when the parent is the
    // account or one below it.
    QCoro::Task<void> update(QString id, AccountChanges changes);
    // Deletes the account on the device (it stays, inactive and unsynced) and queues its DELETE
    // with the change. One the server never had takes its queued entries with it, so a later push
    // cannot bring it back; only a create already being sent is answered by a DELETE to the local
    // placeholder. Throws AccountIsSystemException or AccountHasChildrenException (active children
    // only) and changes nothing then; an unknown id changes nothing.
    QCoro::Task<void> remove(QString id);
    // How many active accounts name the account as their parent.
    QCoro::Task<int> countChildren(QString id) const;
    // Every account below the account, at any depth, active or not.
    QCoro::Task<std::vector<QString>> descendantIds(QString id) const;

    // Watched lists of active accounts, delivered now and after every change of the table. The
    // search keeps the accounts whose name, Arabic name or code contains the text (LIKE, so Latin
    // letters in any case and the user's own "%" or "_" as wildcards); none or empty keeps all.
    // By code, then name; watchRoots by type first.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, AccountsHandler onRows,
                                             WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchRoots(AccountsHandler onRows, WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchRootsByType(QString type, AccountsHandler onRows,
                                                     WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchChildren(QString parentId, AccountsHandler onRows,
                                                  WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchByType(QString type, std::optional<QString> search, AccountsHandler onRows,
                                                WatchErrorHandler onError = {}) const;

    // The oldest active account bound to the currency; none without one. Makes nothing.
    QCoro::Task<std::optional<Account>> getCurrencyCashAccount(QString currencyLocalId) const;
    // The cash account of a currency: the oldest active account bound to it, else a new one made
    // under the parent of the main cash account with the next free child code (of the parent's
    // code, else of the main cash account's own, else of "1000"). None when no code is free.
    QCoro::Task<std::optional<Account>> ensureCurrencyCashAccount(QString currencyCode, QString currencyLocalId);

private:
    RepositorySources _sources;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<AccountRepository> makeAccountRepository(Ref &ref);

// An account's create as the store queues it, made from its stored row: its local id, then its
// fields as their description sends them. Whatever sends an account's create again sends this.
QCoro::Task<Json> accountCreatePayload(QueryExecutor executor, Account stored);

// One store per scope; it reads the scope's current database and queue at each call.
inline const Provider<std::shared_ptr<AccountRepository>> accountRepositoryProvider{"accountRepositoryProvider",
                                                                                   &makeAccountRepository};

} // namespace velmora
