// The chart of accounts, read whole at every run (there is no cursor): as a tree, else, when the
// tree cannot be had, as one flat page. The tree is stored depth first, each account before its
// children, so every child finds its parent's local id. An account made here (a cash box among
// them) is adopted by its idempotency key, its code, or as the oldest cash box of its currency.
//
// Approving a voucher here moves its accounts' balances before the server knows of it: an account
// that is not synced, or that stands on a line of a voucher still queued or of a sale's or a
// return's local voucher, keeps its own balance while everything else follows the server. Such an
// account stays unsynced: the balance it kept is the device's guess, and once nothing is left to
// send the full pull reads the chart again for it (_settleKeptBalances), since the document pulls
// that settle the local vouchers run after the chart and the chart is not read again otherwise
// until the server says it changed.
//
// The accounts the server no longer lists go afterwards, system accounts, those made here and those
// linked while the chart was read excepted; but only when the list is known to hold the whole
// chart. The tree always does; the flat page only when the server says how many accounts there are
// and all of them came, so a chart larger than the page (or a server that says nothing) never loses
// the accounts beyond it.
#include "core/sync/pull/frames/entity_pull_support.h"
#include "core/sync/pull/frames/unsent_local_work.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"

namespace velmora {

namespace {

constexpr int kFallbackLimit = 500;
const QString kPullName = QStringLiteral("syncAccounts");
const DebugChannel log{kPullName};

// Depth first, each node before its children; a child takes the node it sits in as its parent,
// whatever "parent_id" it carries itself.
void flattenAccountTree(const Json &nodes, std::vector<Json> &out, const Json *parentId)
{
    for (const Json &node : nodes) {
        if (!node.is_object())
            continue;
        Json copy = node;
        if (parentId)
            copy["parent_id"] = *parentId;
        out.push_back(std::move(copy));
        const auto children = node.find("children");
        if (children != node.end() && children->is_array() && !children->empty()) {
            const Json id = node.value("id", Json());
            flattenAccountTree(*children, out, &id);
        }
    }
}

QCoro::Task<QSet<QString>> idsOf(std::shared_ptr<AppDatabase> db, QString sql, QString failure)
{
    QSet<QString> ids;
    try {
        auto query = db->customSelect(std::move(sql)).get();
        const std::vector<QueryRow> rows = co_await query;
        for (const QueryRow &row : rows) {
            const SqlValue &id = row.at(0);
            const QString text = id.isNull() ? QString() : idText(id);
            if (!text.isEmpty())
                ids.insert(text);
        }
    } catch (...) {
        log(failure + exceptionText(std::current_exception()));
    }
    co_return ids;
}

// The accounts whose balance local vouchers the server has not accepted yet may have moved.
QCoro::Task<QSet<QString>> protectedAccounts(std::shared_ptr<AppDatabase> db)
{
    auto queued = idsOf(db,
                        QStringLiteral("SELECT DISTINCT vi.account_id FROM voucher_items vi WHERE vi.voucher_id IN "
                                       "(SELECT entity_id FROM sync_queue WHERE entity_type = 'voucher' "
                                       "AND status IN ('pending', 'failed', 'in_progress'))"),
                        QStringLiteral("H11 queue-protection query failed: "));
    QSet<QString> ids = co_await queued;
    // A sale's or a return's own voucher, which the document pulls later take back from these
    // balances once the server's voucher stands in its place: taken from the server's balance,
    // which never held it, it would be taken twice.
    auto placeholders = idsOf(db,
                              QStringLiteral("SELECT DISTINCT vi.account_id FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id "
                                             "WHERE v.server_id IS NULL AND ((v.order_id IS NOT NULL AND v.order_id <> '') "
                                             "OR (v.return_ref IS NOT NULL AND v.return_ref <> ''))"),
                              QStringLiteral("H11 placeholder-protection query failed: "));
    const QSet<QString> booked = co_await placeholders;
    ids.unite(booked);
    if (!ids.isEmpty())
        log(QStringLiteral("H11 protecting ") + QString::number(ids.size()) + QStringLiteral(" account balance(s) with pending local voucher legs"));
    co_return ids;
}

// An account made here that the server now holds: the row the push gave this server id since the
// id cache was read (the chart is read while pushes run), else by code, else the oldest cash box of
// the account's currency.
QCoro::Task<std::optional<QString>> madeHere(QueryExecutor on, std::shared_ptr<EntityPullService> s, Json row)
{
    const QString serverId = EntityPullService::_serverIdOf(row);
    auto pushed = EntityPullService::_firstId(on, QStringLiteral("SELECT id FROM accounts WHERE server_id = ? LIMIT 1"), {serverId});
    if (std::optional<QString> hit = co_await pushed)
        co_return hit;
    std::optional<QString> code = EntityPullService::_str(row, "code");
    if (!code)
        code = EntityPullService::_str(row, "account_code");
    if (code && !code->isEmpty()) {
        auto byCode = EntityPullService::_firstId(on, QStringLiteral("SELECT id FROM accounts WHERE server_id IS NULL AND code = ? LIMIT 1"), {*code});
        if (std::optional<QString> hit = co_await byCode) {
            log(QStringLiteral("reclaimed orphan code=") + *code + QStringLiteral(" → server_id=") + serverId);
            co_return hit;
        }
    }
    const std::optional<QString> currencyServerId = jsonTextAt(row, "currency_id");
    if (!currencyServerId || currencyServerId->isEmpty() || *currencyServerId == QLatin1String("null"))
        co_return std::nullopt;
    const QString currency = s->idCache(IdCacheKind::Currency).value(*currencyServerId);
    if (currency.isEmpty())
        co_return std::nullopt;
    auto cashBox = EntityPullService::_firstId(on,
                                             QStringLiteral("SELECT id FROM accounts WHERE server_id IS NULL AND currency_id = ? "
                                                            "AND sub_type = 'asset_cash' ORDER BY created_at, rowid LIMIT 1"),
                                             {currency});
    std::optional<QString> hit = co_await cashBox;
    if (hit)
        log(QStringLiteral("reclaimed cash-box orphan currency=") + currency + QStringLiteral(" → server_id=") + serverId);
    co_return hit;
}

AccountsCompanion mappedColumns(const EntityPullService &s, const Json &row)
{
    std::optional<QString> code = EntityPullService::_str(row, "code");
    if (!code)
        code = EntityPullService::_str(row, "account_code");
    const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
    const auto first = [&row](std::initializer_list<const char *> keys) -> std::optional<QString> {
        for (const char *key : keys) {
            if (std::optional<QString> text = EntityPullService::_str(row, key))
                return text;
        }
        return std::nullopt;
    };
    AccountsCompanion c;
    c.serverId = std::optional<QString>(EntityPullService::_serverIdOf(row));
    c.code = code.value_or(QString());
    // "name_en" is the name the device's create sends.
    c.name = names.en ? *names.en
                      : names.ar ? *names.ar : first({"name_en", "localized_name", "account_name"}).value_or(code.value_or(QString()));
    c.nameAr = names.ar ? names.ar : first({"localized_name", "name_ar"});
    const QString type = first({"type", "account_type"}).value_or(QStringLiteral("asset"));
    c.type = type;
    const QString lower = type.toLower();
    c.nature = EntityPullService::_str(row, "nature")
                   .value_or(lower == QLatin1String("asset") || lower == QLatin1String("expense") ? QStringLiteral("debit")
                                                                                                 : QStringLiteral("credit"));
    const IdCache &accounts = s.idCache(IdCacheKind::Account);
    const std::optional<QString> parent = jsonTextAt(row, "parent_id");
    c.parentId = parent && accounts.contains(*parent) ? std::optional<QString>(accounts.value(*parent)) : std::nullopt;
    const auto children = row.find("children");
    c.isParent = EntityPullService::_flag(row, "is_parent") || (children != row.end() && children->is_array() && !children->empty());
    c.isSystem = EntityPullService::_flag(row, "is_system");
    c.defaultFor = EntityPullService::_str(row, "default_for");
    c.subType = EntityPullService::_str(row, "sub_type");
    c.reconcile = EntityPullService::_flag(row, "reconcile");
    c.deprecated = EntityPullService::_flag(row, "deprecated");
    c.currencyId = s._currencyFkValue(row, "currency_id");
    c.currentBalance = EntityPullService::_double(row, "current_balance").value_or(0.0);
    c.openingBalance = EntityPullService::_double(row, "opening_balance").value_or(0.0);
    const auto status = row.find("status");
    c.active = !(status != row.end() && status->is_number() && status->get<double>() == 0.0);
    // The server's version: an edit made here is sent with it, and is merged when it is stale.
    c.version = EntityPullService::_version(row);
    c.synced = true;
    return c;
}

QCoro::Task<void> storeAccounts(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                std::vector<Json> rows, QSet<QString> protectedIds, QDateTime now)
{
    AccountsTable &accounts = db->accounts();
    RowMatchSteps steps;
    steps.reclaimTable = QStringLiteral("accounts");
    steps.pullName = kPullName;
    steps.cascade = [s](QueryExecutor on, Json row) { return madeHere(on, s, std::move(row)); };
    auto unsentRead = UnsentLocalWork::ofTable(tx, QStringLiteral("accounts"));
    const QSet<QString> unsent = co_await unsentRead;
    // A balance moved here (the row unsynced) waits for the server only while something is still
    // to be sent: once the queue is empty the server's balance holds every local move, and a pull
    // that kept the old figure would keep it for good (the next pulls bring only what changed).
    auto waitingRead = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE status IN ('pending', 'failed', 'in_progress')")).getSingle();
    const bool workWaits = (co_await waitingRead).read<qint64>(u"n") > 0;
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        auto match = s->_matchLocalRow(tx, IdCacheKind::Account, row, steps);
        std::optional<QString> localId = co_await match;
        // The chart is read whole at every pull: an account whose change is not sent yet is
        // simply written at a later one.
        if (localId && unsent.contains(*localId)) {
            UnsentLocalWork::noteHeldBack(kPullName, serverId, *localId);
            continue;
        }
        AccountsCompanion c = mappedColumns(*s, row);
        if (localId) {
            auto stored = tx.customSelect(QStringLiteral("SELECT synced FROM accounts WHERE id = ?"), {*localId}).getSingleOrNull();
            const std::optional<QueryRow> local = co_await stored;
            if (local) {
                if ((local->at(0).integer() == 0 && workWaits) || protectedIds.contains(*localId)) {
                    c.currentBalance = {};
                    c.synced = false;
                }
                auto update = updateRowById(tx, &accounts, *localId, c);
                co_await update;
                continue;
            }
            // The cache named a row that has gone since (removed here): the account is stored anew
            // rather than written to nothing.
        }
        c.id = s->_newLocalId(IdCacheKind::Account, serverId);
        c.createdAt = now;
        auto insert = tx.into(accounts).insert(c);
        co_await insert;
    }
}

QCoro::Task<void> purgeAccounts(Transaction tx, std::shared_ptr<EntityPullService> s, QSet<QString> listed,
                                std::shared_ptr<const IdCache> linkedBefore)
{
    auto purge = s->_purgeUnlisted(tx, QStringLiteral("accounts"), listed, QStringLiteral("is_system = 0"), std::move(linkedBefore));
    co_await purge;
}

// Whether a flat page holds the whole chart: the server says how many accounts it has and all came.
bool wholeChart(const Json &body, size_t received)
{
    std::optional<qint64> total = EntityPullService::_intAt(body, "total_size");
    if (!total)
        total = EntityPullService::_intAt(body, "total");
    return total && qint64(received) >= *total;
}

// Whether a balance kept back for local work can now take the server's: nothing left to send, and
// an account with a server id still unsynced that no local voucher holds.
QCoro::Task<bool> keptBalanceToSettle(std::shared_ptr<AppDatabase> db, QSet<QString> protectedIds)
{
    auto waiting = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE status IN ('pending', 'failed', 'in_progress')")).getSingle();
    if ((co_await waiting).read<qint64>(u"n") > 0)
        co_return false;
    auto kept = idsOf(db, QStringLiteral("SELECT id FROM accounts WHERE synced = 0 AND server_id IS NOT NULL AND server_id <> ''"),
                      QStringLiteral("kept-balance query failed: "));
    const QSet<QString> ids = co_await kept;
    for (const QString &id : ids) {
        if (!protectedIds.contains(id))
            co_return true;
    }
    co_return false;
}

} // namespace

QCoro::Task<void> EntityPullService::_settleKeptBalances(PullRun run)
{
    auto self = shared_from_this();
    try {
        std::shared_ptr<AppDatabase> database = db();
        auto protect = protectedAccounts(database);
        const QSet<QString> protectedIds = co_await protect;
        auto check = keptBalanceToSettle(database, protectedIds);
        if (!co_await check)
            co_return;
        log(QStringLiteral("nothing left to send: reading the chart again for the balances kept back"));
        auto pull = runPull(EntityPull::Accounts, run);
        co_await pull;
    } catch (...) {
        if (run.cancelled())
            throw;
        log(QStringLiteral("settling kept balances failed: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> EntityPullService::syncAccountsIn(PullRun call)
{
    auto self = shared_from_this();
    std::shared_ptr<AppDatabase> database = db();
    auto load = _loadIdCache(*database, IdCacheKind::Account);
    co_await load;
    auto linkedRead = _linkedRows(*database, QStringLiteral("accounts"));
    const std::shared_ptr<const IdCache> linkedBefore = co_await linkedRead;

    HttpResponse answer;
    bool fromTree = true;
    try {
        auto send = _get(QStringLiteral("/accounts/tree"), {}, call);
        answer = co_await send;
    } catch (...) {
        fromTree = false;
    }
    const PullList flat = PullLists::named(QStringLiteral("accounts"));
    if (!fromTree) {
        auto send = _get(flat.path,
                         {{QStringLiteral("limit"), QString::number(kFallbackLimit)}, {QStringLiteral("offset"), QStringLiteral("1")}}, call);
        answer = co_await send;
    }
    std::optional<std::vector<Json>> nodes = _extractList(answer.data, flat.keys.front().toUtf8().constData());
    if (!nodes)
        nodes = _extractList(answer.data, "data");
    if (!nodes)
        co_return;
    std::vector<Json> rows;
    flattenAccountTree(Json(*nodes), rows, nullptr);

    auto protect = protectedAccounts(database);
    const QSet<QString> protectedIds = co_await protect;
    auto currencies = _ensureCurrencyMap();
    co_await currencies;
    const QDateTime now = clock()->now().toLocalTime();
    auto store = exceptionOf(
        [&] { return database->transaction("DataSyncService.syncAccounts", &storeAccounts, self, database, rows, protectedIds, now); });
    const std::exception_ptr failure = (co_await store).failure;
    if (failure) {
        // The store named the new rows' local ids in the cache before writing them; rolled back,
        // they would send the later pulls' voucher lines to accounts that do not exist.
        try {
            auto reread = _serverIdMap(*database, QStringLiteral("accounts"));
            IdCache held = co_await reread;
            idCache(IdCacheKind::Account) = std::move(held);
        } catch (...) {
            idCache(IdCacheKind::Account).clear();
        }
        std::rethrow_exception(failure);
    }

    if (!fromTree && !wholeChart(answer.data, rows.size())) {
        log(QStringLiteral("the flat list may not hold the whole chart; no account removed"));
        co_return;
    }
    QSet<QString> listed;
    for (const Json &row : rows)
        listed.insert(_serverIdOf(row));
    auto purge = database->transaction("DataSyncService.syncAccounts purge", &purgeAccounts, self, listed, linkedBefore);
    co_await purge;
}

} // namespace velmora
