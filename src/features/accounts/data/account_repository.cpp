/*
 * Keeps the chart of accounts in the local database and queues each change to it for the server.
 * The public methods are thin: reads and writes go through the shared sources to the free
 * functions above them, and the watches all pass through one query on active accounts. A write
 * changes the row and its queue entry within one transaction. What gets queued depends on whether
 * the account has a server id yet and whether its create is still waiting. On top of this stand
 * the choice of a free code for a child account and the cash account made on demand for a
 * currency.
 */
#include "features/accounts/data/account_repository.h"

#include "core/api/endpoints.h"
#include "core/db/ledger_values.h"
#include "core/db/parent_tree.h"
#include "core/db/queued_entity.h"
#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"
#include "core/utils/shown_name.h"

#include <QRegularExpression>

#include <limits>

namespace velmora {

namespace {

// Several active accounts may meet the condition; the one created first is taken, so a later
// duplicate does not displace it. Deleted accounts are not found, as a delete clears the active
// flag.
QCoro::Task<std::optional<Account>> oldestActive(QueryExecutor executor, SqlExpression condition)
{
    const auto &a = tableOf<AccountsTable>();
    auto query = executor.select(a);
    query.where(a.active.equals(true) && condition).orderBy({a.createdAt.asc()}).limit(1);
    auto rows = query.get();
    std::vector<Account> found = co_await rows;
    if (found.empty())
        co_return std::nullopt;
    co_return std::move(found.front());
}

const QString kAccountEntity = QStringLiteral("account");
const QString kAccountsTable = QStringLiteral("accounts");

// The account's routes: a create goes to the list; a change and a delete to the record, named by
// its server id or, until the push knows that, by the placeholder the push swaps for it.
QueuedEntity accountRecord(const QString &segment = {})
{
    // The create route ignores the segment, so a create may leave it out. A change or a delete has
    // to pass one, or its route would end at the slash and name no record.
    QueuedEntity record{kAccountEntity, {QStringLiteral("/accounts"), QStringLiteral("POST")}, {}, {}};
    record.update = {QStringLiteral("/accounts/") + segment, QStringLiteral("PUT")};
    record.remove = {QStringLiteral("/accounts/") + segment, QStringLiteral("DELETE")};
    return record;
}

// The columns the account form sets, as a create and an update both write them: `fields` is a new
// account or a change to one.
template <typename Fields> AccountsCompanion formColumns(const Fields &fields)
{
    // The id, currency, current balance and creation time are not among these columns; createIn
    // sets them itself after taking the rest from here.
    return {.code = fields.code,
            .name = fields.name,
            .nameAr = fields.nameAr,
            .type = fields.type,
            .nature = fields.nature,
            .parentId = fields.parentId,
            .isParent = fields.isParent,
            .defaultFor = fields.defaultFor,
            .subType = fields.subType,
            .reconcile = fields.reconcile,
            .deprecated = fields.deprecated,
            .openingBalance = fields.openingBalance.toDouble()};
}

QCoro::Task<std::optional<Account>> accountOn(QueryExecutor executor, QString id)
{
    return rowWithId(executor, tableOf<AccountsTable>(), std::move(id));
}

// The row is inserted first and the payload is built from the row read back, so the server is sent
// what the table holds rather than what the caller passed in.
QCoro::Task<QString> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now,
                              NewAccount account)
{
    const auto &a = tableOf<AccountsTable>();
    AccountsCompanion row = formColumns(account);
    row.id = id;
    row.currencyId = account.currencyId;
    // A new account has no voucher lines yet, so its balance starts equal to its opening balance.
    row.currentBalance = account.openingBalance.toDouble();
    row.createdAt = now;
    // The create's key is kept with the row: a create sent again (its entry lost) goes under the
    // same key, and the server knows it for the one it may have stored already.
    const QString key = newUuidV4();
    auto insert = tx.into(a).insert(row, {a.idempotencyKey.set(key)});
    co_await insert;
    auto readBack = accountOn(tx, id);
    const std::optional<Account> stored = co_await readBack;
    Json payload = Json::object();
    if (stored) {
        auto building = accountCreatePayload(tx, *stored);
        payload = co_await building;
    }
    auto enqueue = accountRecord().queueCreate(tx, std::move(queue), id, std::move(payload), {.idempotencyKey = key});
    co_await enqueue;
    co_return id;
}

// Takes one of three ways. An account with a server id gets an update queued for that record.
// Without one, a create still waiting in the queue is given a new payload that includes the
// change. When no create is waiting, an update is queued under the placeholder route.
QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, AccountChanges c)
{
    // Checked before anything is written. If account 1 holds 11 and 11 holds 111, giving 1 the
    // parent 111 would make a ring with no root, so the change is refused.
    if (c.parentId) {
        auto checking = closesLoop(tx, kAccountsTable, id, *c.parentId);
        if (co_await checking)
            throw AccountCycleException();
    }
    // This copy is taken before the write because the update described at the end needs the
    // earlier state beside the new one. An unknown id ends here, with nothing written or queued
    // and no error.
    auto before = accountOn(tx, id);
    const std::optional<Account> current = co_await before;
    if (!current)
        co_return;
    const std::optional<QString> serverId = wire::presentServerId(current->serverId);

    AccountsCompanion change = formColumns(c);
    change.synced = false;
    if (serverId) {
        Json head = Json::object();
        head["server_id"] = toJson(*serverId);
        // The change itself is handed over and this branch writes nothing else, so both the row
        // and the queue entry are left to this call.
        auto written = updateDescribed<AccountsTable>(tx, std::move(queue), accountRecord(Endpoints::segment(*serverId)), id,
                                                      change, std::move(head));
        co_await written;
        co_return;
    }
    // Has to be read before the write below: afterwards the old values are gone, and the edit
    // could no longer be named by the fields it changed.
    auto beforeRead = EditedFields::storedRow(tx, kAccountsTable, id);
    Json heldBefore = co_await beforeRead;
    auto write = writeById(tx, tableOf<AccountsTable>(), id, change);
    co_await write;

    auto after = accountOn(tx, id);
    const std::optional<Account> stored = co_await after;
    if (!stored)
        co_return;
    auto build = accountCreatePayload(tx, *stored);
    const Json createPayload = co_await build;
    // The waiting create gets the whole account as it now stands, not just the changed fields. A
    // count above 0 means the create carries the change, and queueing an update as well would send
    // it twice.
    auto fold = queue->updatePendingPayload(tx, id, kAccountEntity, toJsonText(createPayload), QString(SyncOperation::create));
    const int folded = co_await fold;
    if (folded > 0)
        co_return;

    // The create is being sent (or is gone): the change follows it once the server id is known,
    // naming the version and the fields it changed like any other update.
    auto changed = describedPayload(tx, *stored, current, RecordUse::Update);
    Json described = co_await changed;
    auto naming = EditedFields::namingTheEdit(tx, kAccountEntity, kAccountsTable, id, std::move(heldBefore), std::move(described));
    Json payload = co_await naming;
    auto enqueue = accountRecord(Endpoints::localPlaceholder(id)).queueUpdate(tx, std::move(queue), id, std::move(payload));
    co_await enqueue;
}

// A delete clears the active flag and leaves the row in the table. Both refusals, for a system
// account and for one with children, come before the first write, so a refused delete changes
// nothing.
QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto read = accountOn(tx, id);
    const std::optional<Account> row = co_await read;
    if (!row)
        co_return;
    if (row->isSystem)
        throw AccountIsSystemException();
    // Deleted children do not count, so a parent can be removed once its children have been,
    // working from the bottom of the tree upwards.
    auto children = countActiveChildren(tx, kAccountsTable, id);
    if (co_await children > 0)
        throw AccountHasChildrenException();

    const auto &a = tableOf<AccountsTable>();
    auto write = writeById(tx, a, id, AccountsCompanion{.active = false, .synced = false});
    co_await write;

    if (const std::optional<QString> serverId = wire::presentServerId(row->serverId)) {
        Json payload = Json::object();
        payload["server_id"] = toJson(*serverId);
        auto enqueue = accountRecord(Endpoints::segment(*serverId)).queueRemove(tx, std::move(queue), id, std::move(payload));
        co_await enqueue;
        co_return;
    }

    // The server never had it: a queued create would bring it back after the delete.
    auto withdraw = withdrawUnsentEntries(tx, kAccountEntity, id);
    // With nothing in flight the delete ends here: an account created offline and removed before
    // its create was sent is never mentioned to the server.
    const SyncWithdrawal taken = co_await withdraw;
    if (taken.inFlight == 0)
        co_return;
    // A create on its way may still be stored by the server: delete it there once it has an id.
    Json payload = Json::object();
    // There is no server id to give yet, so the entry names the account by its local id.
    payload["local_id"] = toJson(id);
    auto enqueue = accountRecord(Endpoints::localPlaceholder(id)).queueRemove(tx, std::move(queue), id, std::move(payload));
    co_await enqueue;
    debugLog(QStringLiteral("AccountRepository"), QStringLiteral("delete of ") + id + QStringLiteral(" follows its create in flight"));
}

SqlExpression accountSearch(const AccountsTable &a, const std::optional<QString> &search)
{
    // Without a search term the expression stays empty and callers join it to their own conditions
    // as it is. A term may stand anywhere in the name, the Arabic name or the code: "10" finds
    // 1106.
    if (!search || search->isEmpty())
        return {};
    const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
    return a.name.like(pattern) || a.nameAr.like(pattern) || a.code.like(pattern);
}

// The active accounts matching `where` as they change, by code then name (after `first`, when given).
WatchSubscription watchActive(QueryExecutor executor, SqlExpression where, AccountsHandler onRows, WatchErrorHandler onError,
                              std::optional<OrderingTerm> first = std::nullopt)
{
    const auto &a = tableOf<AccountsTable>();
    std::vector<OrderingTerm> order;
    if (first)
        order.push_back(*first);
    order.push_back(a.code.asc());
    order.push_back(a.name.asc());
    auto query = executor.select(a);
    query.where(a.active.equals(true) && where).orderBy(std::move(order));
    return query.watch(std::move(onRows), std::move(onError));
}

} // namespace

AccountRepository::AccountRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("AccountRepository"), std::move(database), std::move(queue))
    , _clock(std::move(clock))
{
}

QCoro::Task<std::optional<Account>> AccountRepository::getDefaultAccount(QString key) const
{
    return _sources.read(&oldestActive, tableOf<AccountsTable>().defaultFor.equals(key));
}

QCoro::Task<std::optional<Account>> AccountRepository::getById(QString id) const
{
    return _sources.read(&accountOn, std::move(id));
}

QCoro::Task<std::optional<Account>> AccountRepository::getByCode(QString code) const
{
    return _sources.read(&oldestActive, tableOf<AccountsTable>().code.equals(code));
}

QCoro::Task<void> AccountRepository::update(QString id, AccountChanges changes)
{
    return _sources.write("AccountRepository.update", &updateIn, id, std::move(changes));
}

QCoro::Task<void> AccountRepository::remove(QString id)
{
    return _sources.write("AccountRepository.remove", &removeIn, id);
}

QCoro::Task<int> AccountRepository::countChildren(QString id) const
{
    return _sources.read(&countActiveChildren, kAccountsTable, std::move(id));
}

QCoro::Task<std::vector<QString>> AccountRepository::descendantIds(QString id) const
{
    return _sources.read(&descendantIdsIn, kAccountsTable, std::move(id));
}

WatchSubscription AccountRepository::watchAll(std::optional<QString> search, AccountsHandler onRows,
                                              WatchErrorHandler onError) const
{
    auto db = _sources.db();
    return watchActive(*db, accountSearch(tableOf<AccountsTable>(), search), std::move(onRows), std::move(onError));
}

WatchSubscription AccountRepository::watchRoots(AccountsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &a = tableOf<AccountsTable>();
    // Roots are ordered by type before code, so the roots of one type stand together.
    return watchActive(*db, a.parentId.isNull(), std::move(onRows), std::move(onError), a.type.asc());
}

WatchSubscription AccountRepository::watchRootsByType(QString type, AccountsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &a = tableOf<AccountsTable>();
    return watchActive(*db, a.parentId.isNull() && a.type.equals(type), std::move(onRows), std::move(onError));
}

WatchSubscription AccountRepository::watchChildren(QString parentId, AccountsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _sources.db();
    return watchActive(*db, tableOf<AccountsTable>().parentId.equals(parentId), std::move(onRows), std::move(onError));
}

WatchSubscription AccountRepository::watchByType(QString type, std::optional<QString> search, AccountsHandler onRows,
                                                 WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &a = tableOf<AccountsTable>();
    return watchActive(*db, a.type.equals(type) && accountSearch(a, search), std::move(onRows), std::move(onError));
}

// Looks at the currency id alone. ensureCurrencyCashAccount sets that id on the account it
// creates, which is how its next call finds the account instead of making another.
QCoro::Task<std::optional<Account>> AccountRepository::getCurrencyCashAccount(QString currencyLocalId) const
{
    return _sources.read(&oldestActive, tableOf<AccountsTable>().currencyId.equals(currencyLocalId));
}

// Tries three ranges in turn. The zeros that end the parent's code are filled first: 1100 offers
// 1101 to 1199, and with 1101 and 1102 taken the answer is 1103. A code without such zeros, or
// with that range full, gets one digit appended (1106 gives 11061 to 11069), then two (110601 to
// 110699). None is returned when all of these are taken.
std::optional<QString> AccountRepository::freeChildCode(const QString &parentCode, const QSet<QString> &taken)
{
    int zeros = 0;
    for (qsizetype i = parentCode.size() - 1; i >= 0 && parentCode.at(i) == u'0'; --i)
        ++zeros;

    // A code such as A100 ends in zeros but is no number to count up from, so it goes straight to
    // the appended digits. So does a code of digits too long for 64 bits, as the conversion then
    // clears the flag.
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
    bool isNumber = wholeNumber.match(parentCode).hasMatch();
    const qint64 parent = isNumber ? parentCode.toLongLong(&isNumber) : 0;
    if (isNumber && zeros >= 1) {
        // parent + 1 … parent + 10^zeros − 1. Among the first taken.size() + 1 candidates one is
        // free, so the loop ends long before a wide range does.
        qint64 span = std::numeric_limits<qint64>::max();
        // The span is ten to the number of zeros, 100 for 1100. Ten to the 19th no longer fits a
        // qint64, so from 19 zeros on the largest value stands in for it.
        if (zeros < 19) {
            span = 1;
            for (int i = 0; i < zeros; ++i)
                span *= 10;
        }
        for (qint64 step = 1; step < span; ++step) {
            // Written as a subtraction because the sum parent + step could itself overflow, which
            // is undefined for signed integers.
            if (parent > std::numeric_limits<qint64>::max() - step)
                break;
            const QString candidate = QString::number(parent + step);
            if (!taken.contains(candidate))
                return candidate;
        }
    }
    for (int digit = 1; digit <= 9; ++digit) {
        const QString candidate = parentCode + QString::number(digit);
        if (!taken.contains(candidate))
            return candidate;
    }
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = parentCode + QString::number(n).rightJustified(2, u'0');
        if (!taken.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The codes are read with no condition on the active flag, so the code of a deleted account is not
// offered again. The answer is only a proposal: nothing holds the code until an account is created
// with it.
QCoro::Task<std::optional<QString>> AccountRepository::nextFreeChildCode(QString parentCode) const
{
    auto db = _sources.db();
    const auto &a = tableOf<AccountsTable>();
    auto query = db->selectOnly(a);
    query.addColumns({a.code});
    auto read = query.get();
    const std::vector<TypedResult> rows = co_await read;
    QSet<QString> taken;
    taken.reserve(qsizetype(rows.size()));
    for (const auto &r : rows) {
        if (auto code = r.read(a.code))
            taken.insert(*code);
    }
    co_return freeChildCode(parentCode, taken);
}

// The id is made before the write, so the row, the queue entry and the caller all use the same
// one. It is returned only after the write has finished.
QCoro::Task<QString> AccountRepository::create(NewAccount account)
{
    const QString id = newUuidV4();
    auto write = _sources.write("AccountRepository.create", &createIn, id, _clock->now(), std::move(account));
    co_return co_await write;
}

// Returns the account already bound to the currency, or creates one beside the main cash account,
// under the same parent. None is returned, and nothing created, when no code is free.
QCoro::Task<std::optional<Account>> AccountRepository::ensureCurrencyCashAccount(QString currencyCode,
                                                                                 QString currencyLocalId)
{
    {
        auto bound = getCurrencyCashAccount(currencyLocalId);
        std::optional<Account> existing = co_await bound;
        if (existing)
            co_return existing;
    }

    auto mainCashLookup = getDefaultAccount(AccountRole::mainCash);
    const std::optional<Account> mainCash = co_await mainCashLookup;
    std::optional<Account> parent;
    if (mainCash && mainCash->parentId) {
        auto parentLookup = getById(*mainCash->parentId);
        parent = co_await parentLookup;
    }
    // With main cash 1101 under 1100, the code is sought from 1100 and may become 1102. A main
    // cash account without a parent lends its own code, but the new account is then a root too.
    // Without a main cash account the search starts at 1000, giving 1001 if that is free.
    const QString base = parent ? parent->code : mainCash ? mainCash->code : QStringLiteral("1000");
    auto proposal = nextFreeChildCode(base);
    const std::optional<QString> code = co_await proposal;
    if (!code)
        co_return std::nullopt;

    const QString upper = currencyCode.toUpper();
    NewAccount account;
    account.code = *code;
    account.name = upper + QStringLiteral(" Cash");
    account.nameAr = QStringLiteral("صندوق ") + upper;
    account.nature = AccountNature::debit;
    account.parentId = parent ? std::optional<QString>(parent->id) : std::nullopt;
    account.subType = kCashAccountSubType;
    account.type = AccountType::asset;
    account.currencyId = currencyLocalId;
    // Going through create means this account is queued for the server like any other new one.
    // Only its id comes back, so the row is read again for the caller.
    auto creation = create(std::move(account));
    const QString id = co_await creation;
    auto readBack = getById(id);
    co_return co_await readBack;
}

// Used for a fresh create and for one rewritten while it waits in the queue, so both have the same
// shape. No earlier state is passed, as a create has nothing to be compared with.
QCoro::Task<Json> accountCreatePayload(QueryExecutor executor, Account stored)
{
    Json payload = Json::object();
    payload["local_id"] = toJson(stored.id);
    auto described = describedPayload(executor, std::move(stored), std::optional<Account>(), RecordUse::Create);
    addFields(payload, co_await described);
    co_return payload;
}

// The database and the queue are passed as readers rather than as the objects themselves, while
// the clock is read once, here.
std::shared_ptr<AccountRepository> makeAccountRepository(Ref &ref)
{
    return std::make_shared<AccountRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                               ref.read(clockProvider));
}

} // namespace velmora
