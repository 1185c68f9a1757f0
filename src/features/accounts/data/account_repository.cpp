#include "features/accounts/data/account_repository.h"

#include "core/db/database_error.h"
#include "core/db/ledger_values.h"
#include "core/db/tables/currencies_table.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/sync_queue_dao.h"

#include <QRegularExpression>

#include <limits>

namespace velmora {

namespace {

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

// A server id as the server wants it back: a number when the text is a whole number.
Json serverReference(const QString &serverId)
{
    bool ok = false;
    const qint64 number = serverId.toLongLong(&ok);
    if (ok)
        return number;
    return serverId.toStdString();
}

QCoro::Task<QString> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now,
                              NewAccount account)
{
    const auto &a = tableOf<AccountsTable>();
    const AccountsCompanion row = AccountsCompanion::insert(
        id, account.code, account.name, account.type, account.nature,
        {.nameAr = account.nameAr,
         .parentId = account.parentId,
         .isParent = account.isParent,
         .defaultFor = account.defaultFor,
         .subType = account.subType,
         .reconcile = account.reconcile,
         .deprecated = account.deprecated,
         .currencyId = account.currencyId,
         .currentBalance = account.openingBalance,
         .openingBalance = account.openingBalance,
         .createdAt = now});
    auto insert = tx.into(a).insert(row);
    co_await insert;

    auto build = AccountRepository::createPayload(tx, id, account);
    const Json payload = co_await build;
    auto enqueue = queue->enqueue(tx, QStringLiteral("account"), id, QString(SyncOperation::create),
                                  toJsonText(payload), QStringLiteral("/accounts"), QStringLiteral("POST"));
    co_await enqueue;
    co_return id;
}

} // namespace

AccountRepository::AccountRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _queueReader(std::move(queue))
    , _clock(std::move(clock))
{
}

std::shared_ptr<AppDatabase> AccountRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("AccountRepository: the database is closed"));
    return db;
}

std::shared_ptr<SyncQueueDao> AccountRepository::_queue() const
{
    auto queue = _queueReader ? _queueReader() : nullptr;
    if (!queue)
        throw DatabaseException(QStringLiteral("AccountRepository: the outbound queue is gone"));
    return queue;
}

QCoro::Task<std::optional<Account>> AccountRepository::getDefaultAccount(QString key) const
{
    auto db = _db();
    auto find = oldestActive(*db, tableOf<AccountsTable>().defaultFor.equals(key));
    co_return co_await find;
}

QCoro::Task<std::optional<Account>> AccountRepository::getById(QString id) const
{
    auto db = _db();
    const auto &a = tableOf<AccountsTable>();
    auto query = db->select(a);
    query.where(a.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::optional<Account>> AccountRepository::getCurrencyCashAccount(QString currencyLocalId) const
{
    auto db = _db();
    auto bound = oldestActive(*db, tableOf<AccountsTable>().currencyId.equals(currencyLocalId));
    co_return co_await bound;
}

std::optional<QString> AccountRepository::freeChildCode(const QString &parentCode, const QSet<QString> &taken)
{
    int zeros = 0;
    for (qsizetype i = parentCode.size() - 1; i >= 0 && parentCode.at(i) == u'0'; --i)
        ++zeros;

    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
    bool isNumber = wholeNumber.match(parentCode).hasMatch();
    const qint64 parent = isNumber ? parentCode.toLongLong(&isNumber) : 0;
    if (isNumber && zeros >= 1) {
        // parent + 1 … parent + 10^zeros − 1. Among the first taken.size() + 1 candidates one is
        // free, so the loop ends long before a wide range does.
        qint64 span = std::numeric_limits<qint64>::max();
        if (zeros < 19) {
            span = 1;
            for (int i = 0; i < zeros; ++i)
                span *= 10;
        }
        for (qint64 step = 1; step < span; ++step) {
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

QCoro::Task<std::optional<QString>> AccountRepository::nextFreeChildCode(QString parentCode) const
{
    auto db = _db();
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

QCoro::Task<Json> AccountRepository::_currencyFkForPayload(QueryExecutor executor, QString currencyLocalId)
{
    const auto &c = tableOf<CurrenciesTable>();
    auto query = executor.select(c);
    query.where(c.id.equals(currencyLocalId)).limit(1);
    auto read = query.getSingleOrNull();
    const std::optional<Currency> currency = co_await read;
    const QString serverId = currency && currency->serverId ? currency->serverId->trimmed() : QString();
    if (serverId.isEmpty())
        co_return Json(currencyLocalId.toStdString());
    co_return serverReference(serverId);
}

QCoro::Task<Json> AccountRepository::createPayload(QueryExecutor executor, QString localId, NewAccount account)
{
    const QString arabic = account.nameAr && !account.nameAr->isEmpty() ? *account.nameAr : account.name;
    Json payload = Json::object();
    payload["local_id"] = localId.toStdString();
    payload["code"] = account.code.toStdString();
    payload["name_ar"] = arabic.toStdString();
    payload["name_en"] = account.name.toStdString();
    payload["type"] = account.type.toStdString();
    payload["nature"] = account.nature.toStdString();
    payload["is_parent"] = account.isParent;
    payload["reconcile"] = account.reconcile;
    payload["deprecated"] = account.deprecated;
    payload["opening_balance"] = account.openingBalance;
    // The parent goes as its local id: the sync engine puts the parent's server id in its place.
    if (account.parentId)
        payload["parent_id"] = account.parentId->toStdString();
    if (account.defaultFor)
        payload["default_for"] = account.defaultFor->toStdString();
    if (account.subType)
        payload["sub_type"] = account.subType->toStdString();
    if (account.currencyId) {
        auto fk = _currencyFkForPayload(executor, *account.currencyId);
        payload["currency_id"] = co_await fk;
    }
    co_return payload;
}

QCoro::Task<QString> AccountRepository::create(NewAccount account)
{
    auto db = _db();
    auto queue = _queue();
    const QString id = newUuidV4();
    auto write = db->transaction(&createIn, queue, id, _clock->now(), std::move(account));
    co_return co_await write;
}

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
    auto creation = create(std::move(account));
    const QString id = co_await creation;
    auto readBack = getById(id);
    co_return co_await readBack;
}

std::shared_ptr<AccountRepository> makeAccountRepository(Ref &ref)
{
    return std::make_shared<AccountRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                               ref.read(clockProvider));
}

} // namespace velmora
