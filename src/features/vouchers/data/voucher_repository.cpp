#include "features/vouchers/data/voucher_repository.h"

#include "core/api/endpoints.h"
#include "core/db/database_error.h"
#include "core/db/equals_chosen.h"
#include "core/db/record_payload.h"
#include "core/db/ledger_values.h"
#include "core/db/row_support.h"
#include "core/db/repository_sources.h"
#include "core/db/sqlite_library.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/vouchers_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/api/api_providers.h"
#include "core/db/contains_any_case.h"
#include "core/db/document_with_lines.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/push/direct_create.h"
#include "core/sync/push/direct_send.h"
#include "core/sync/push/keyed_send.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/entities/record_fields.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/providers/currency_providers.h"
#include "core/utils/money.h"
#include "features/vouchers/data/voucher_balance.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <limits>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("VoucherRepo");

// A statement whose failure must not cost the voucher: the link and key columns come from upgrade
// steps that a damaged file may lack.
QCoro::Task<void> bestEffort(Transaction tx, QString sql, SqlArgs args, QString failureText)
{
    try {
        auto run = tx.customStatement(sql, args);
        co_await run;
    } catch (const DatabaseException &) {
        debugLog(kComponent, failureText + exceptionText(std::current_exception()));
    }
}

// The columns only the SQL adds that a voucher's header carries from the start: its key and its
// links, written with the row.
struct VoucherExtras {
    std::optional<QString> idempotencyKey;
    std::optional<QString> orderId;
    std::optional<QString> returnRef;
};

bool isMissingColumn(const DatabaseException &e)
{
    return e.message().contains(QLatin1String("has no column named"));
}

// The header with its key and links in one statement. A file that lacks one of those columns (they
// come from upgrade steps a damaged file may not have had) still gets the voucher: the header is
// written without them, and each is then set by itself, as far as the file lets it.
QCoro::Task<void> insertHeader(Transaction tx, VouchersCompanion header, QString id, VoucherExtras extras)
{
    const auto &v = tableOf<VouchersTable>();
    SqlOnlyValues values;
    if (extras.idempotencyKey)
        values.push_back(v.idempotencyKey.set(*extras.idempotencyKey));
    if (extras.orderId)
        values.push_back(v.orderId.set(*extras.orderId));
    if (extras.returnRef)
        values.push_back(v.returnRef.set(*extras.returnRef));
    bool missingColumn = false;
    try {
        auto insert = tx.into(v).insert(header, values);
        co_await insert;
    } catch (const DatabaseException &e) {
        if (values.empty() || !isMissingColumn(e))
            throw;
        missingColumn = true;
    }
    if (!missingColumn)
        co_return;
    auto insert = tx.into(v).insert(header);
    co_await insert;
    if (extras.orderId) {
        auto link = bestEffort(tx, QStringLiteral("UPDATE vouchers SET order_id = ? WHERE id = ?"), {*extras.orderId, id},
                               QStringLiteral("order_id link persist failed: "));
        co_await link;
    }
    if (extras.returnRef) {
        auto link = bestEffort(tx, QStringLiteral("UPDATE vouchers SET return_ref = ? WHERE id = ?"), {*extras.returnRef, id},
                               QStringLiteral("return_ref link persist failed: "));
        co_await link;
    }
    if (extras.idempotencyKey) {
        auto key = bestEffort(tx, QStringLiteral("UPDATE vouchers SET idempotency_key = ? WHERE id = ?"),
                              {*extras.idempotencyKey, id}, QStringLiteral("idempotency_key persist failed: "));
        co_await key;
    }
}

// A line as its row stores it: the one place its money becomes doubles.
VoucherLineRow lineRow(const VoucherItemInput &item)
{
    return {item.accountId, item.accountName,
            {.debit = item.debit.toDouble(),
             .credit = item.credit.toDouble(),
             .description = item.description,
             .costCenterId = item.costCenterId,
             .currencyId = item.currencyId,
             .exchangeRate = item.exchangeRate,
             .amountCurrency = item.amountCurrency ? std::optional<double>(item.amountCurrency->toDouble()) : std::nullopt}};
}

std::vector<VoucherLineRow> lineRows(const std::vector<VoucherItemInput> &items)
{
    std::vector<VoucherLineRow> rows;
    rows.reserve(items.size());
    for (const VoucherItemInput &item : items)
        rows.push_back(lineRow(item));
    return rows;
}

// How a voucher's header is stored beside what the document says.
struct VoucherRowState {
    QString status;
    double totalAmount = 0.0;
    bool synced = false;
    VoucherLinks links;
};

// A voucher's header, with its key and links, and its lines.
QCoro::Task<void> insertVoucher(Transaction tx, VoucherDocument v, VoucherRowState state)
{
    const VouchersCompanion header = VouchersCompanion::insert(v.id, v.number, v.type, v.voucherDate,
                                                               {.status = state.status,
                                                                .contactId = v.contactId,
                                                                .description = v.description,
                                                                .totalAmount = state.totalAmount,
                                                                .synced = state.synced,
                                                                .createdAt = v.createdAt});
    auto insert = insertHeader(tx, header, v.id,
                               {.idempotencyKey = v.idempotencyKey, .orderId = state.links.orderId, .returnRef = state.links.returnRef});
    co_await insert;
    auto lines = VoucherRepository::writeLines(tx, v.id, lineRows(v.items));
    co_await lines;
}

QCoro::Task<void> writeApprovedIn(Transaction tx, PreparedVoucher v)
{
    // Stored synced and with its key in the same transaction: an approved local voucher left
    // unsynced would read as one still to be sent, and the server would book the sale twice.
    auto insert = insertVoucher(tx, v, {VoucherStatus::approved, v.totalAmount.toDouble(), true, v.links});
    co_await insert;

    // Read once for every line: nothing in the transaction changes it.
    int scale = Money::kDefaultScale;
    if (v.scaleInTransaction) {
        scale = *v.scaleInTransaction;
    } else {
        auto scaling = readBaseCurrencyScale(tx);
        scale = co_await scaling;
    }
    std::vector<AccountBalanceLine> moving;
    moving.reserve(v.items.size());
    for (const auto &item : v.items)
        moving.push_back({item.accountId, item.debit, item.credit});
    auto balances = moveAccountBalancesAt(tx, std::move(moving), scale);
    const std::vector<std::optional<AccountBalanceMove>> moves = co_await balances;
    for (const std::optional<AccountBalanceMove> &move : moves) {
        // A sale is never refused for the till's balance; the line says where it went wrong.
        if (move && move->code.startsWith(QStringLiteral("111")) && move->newBalance.isNegative()) {
            debugLog(kComponent, QStringLiteral("WARNING cash account ") + move->code + QStringLiteral(" would go negative: ")
                                     + dbText(move->newBalance.toDouble()) + QStringLiteral(" (skipping balance check for POS)"));
        }
    }
}

const QString kVoucherEntity = QStringLiteral("voucher");

// The server id of a row of one of the fixed tables below, when it has a non-blank one.
QCoro::Task<std::optional<QString>> resolveServerId(QueryExecutor executor, QString sql, QString localId)
{
    auto query = executor.customSelect(sql, {localId});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    co_return wire::presentServerId(rows.front().readNullable<QString>(u"server_id"));
}

// What a draft reads of the accounts its lines name: whether they may take a voucher, how the
// payload names them, and which kind of quick voucher the server books.
struct LineAccount {
    QString name;
    bool active = true;
    std::optional<QString> serverId; // trimmed, when it has a non-blank one
    QString type;
    std::optional<QString> defaultFor;
    std::optional<QString> subType;
};
using LineAccounts = QHash<QString, LineAccount>;

const QString kLineAccountColumns = QStringLiteral("id, name, active, server_id, type, default_for, sub_type");

QStringList accountIdsOf(const std::vector<VoucherItemInput> &items)
{
    QStringList wanted;
    for (const VoucherItemInput &item : items) {
        if (!wanted.contains(item.accountId))
            wanted.append(item.accountId);
    }
    return wanted;
}

LineAccounts lineAccountsOf(const std::vector<QueryRow> &rows)
{
    LineAccounts accounts;
    for (const QueryRow &row : rows) {
        accounts.insert(row.read<QString>(u"id"),
                        LineAccount{row.readNullable<QString>(u"name").value_or(QString()),
                                    row.readNullable<qint64>(u"active").value_or(1) != 0,
                                    wire::presentServerId(row.readNullable<QString>(u"server_id")),
                                    row.readNullable<QString>(u"type").value_or(QString()),
                                    row.readNullable<QString>(u"default_for"), row.readNullable<QString>(u"sub_type")});
    }
    return accounts;
}

// Every account the lines name, in one read (in parts of a few hundred, under any build's limit of
// bound values).
QCoro::Task<LineAccounts> readLineAccounts(QueryExecutor executor, std::vector<VoucherItemInput> items)
{
    auto reading = readAccountsByIds(executor, kLineAccountColumns, accountIdsOf(items));
    const std::vector<QueryRow> rows = co_await reading;
    co_return lineAccountsOf(rows);
}

struct LinesRead {
    LineAccounts accounts;
    int scale = Money::kDefaultScale; // the base currency's
};

// The same with the base currency's scale read beside the accounts: a draft needs both before it
// is written. Without a stored account to read it beside, the scale is read by itself.
QCoro::Task<LinesRead> readLineAccountsAndScale(QueryExecutor executor, std::vector<VoucherItemInput> items)
{
    static const QString columns =
        kLineAccountColumns + QStringLiteral(", ") + baseCurrencyPlacesSubquery() + QStringLiteral(" AS base_places");
    auto reading = readAccountsByIds(executor, columns, accountIdsOf(items));
    const std::vector<QueryRow> rows = co_await reading;
    LinesRead out;
    out.accounts = lineAccountsOf(rows);
    if (!rows.empty()) {
        out.scale = baseScaleOf(rows.front().readNullable<qint64>(u"base_places"));
    } else {
        auto scaling = readBaseCurrencyScale(executor);
        out.scale = co_await scaling;
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> _resolveCurrencyServerId(QueryExecutor executor, QString id)
{
    auto resolve = resolveServerId(executor, QStringLiteral("SELECT server_id FROM currencies WHERE id = ?"), id);
    co_return co_await resolve;
}

// A currency as a payload names it: its server id (a number when it reads as one), or its local
// id until it has one, which the push replaces.
QCoro::Task<Json> _currencyFk(QueryExecutor executor, QString currencyId)
{
    auto resolve = _resolveCurrencyServerId(executor, currencyId);
    const std::optional<QString> serverId = co_await resolve;
    co_return serverId ? wire::id(*serverId) : toJson(currencyId);
}

bool _isReceivableish(const LineAccount &a)
{
    return a.defaultFor == AccountRole::accountsReceivable || a.defaultFor == AccountRole::receivable
           || a.subType == QStringLiteral("asset_receivable");
}

bool _isPayableish(const LineAccount &a)
{
    return a.defaultFor == AccountRole::accountsPayable || a.defaultFor == AccountRole::payable
           || a.subType == QStringLiteral("liability_payable");
}

bool isMoneyIn(const QString &type)
{
    return type == VoucherType::receipt || type == VoucherType::debitNote || type == VoucherType::expense;
}

// Amounts of a line in the base currency's minor units: the stored and the sent sides then add up
// exactly.
std::vector<VoucherItemInput> toMinorUnits(std::vector<VoucherItemInput> items, int scale)
{
    for (auto &item : items) {
        item.debit = item.debit.rounded(scale);
        item.credit = item.credit.rounded(scale);
    }
    return items;
}

// The exact sum of the lines' debits, at the finest of their scales.
Money debitTotal(const std::vector<VoucherItemInput> &items)
{
    Money total = Money::zero(0);
    for (const auto &item : items)
        total += item.debit;
    return total;
}

// Receipts to a receivable and payments to a payable go as they are; a payment to an expense
// account whose server id is known goes as "EV"; every other receipt or payment as "JV" with its
// lines, which is how the server books a counter account of any other kind.
void _applyQuickVoucherWireType(const LineAccounts &accounts, Json *payload, const QString &type,
                                const std::vector<VoucherItemInput> &items, const Json &lines)
{
    const bool receipt = type == VoucherType::receipt;
    if ((!receipt && type != VoucherType::payment) || items.size() < 2)
        return;
    std::optional<size_t> counter;
    for (size_t i = 0; i < items.size() && !counter; ++i) {
        if ((receipt ? items[i].credit : items[i].debit).isPositive())
            counter = i;
    }
    if (!counter)
        return;
    const auto found = accounts.constFind(items[*counter].accountId);
    if (found == accounts.constEnd())
        return;
    const LineAccount *account = &*found;
    if (receipt ? _isReceivableish(*account) : _isPayableish(*account))
        return;
    const Json &reference = lines[*counter]["account_id"];
    if (!receipt && account->type == AccountType::expense && reference.is_number_integer()) {
        (*payload)["type"] = VoucherType::expense.toStdString();
        (*payload)["expense_account_id"] = reference;
    } else {
        (*payload)["type"] = VoucherType::journal.toStdString();
        (*payload)["items"] = lines;
        payload->erase("account_id");
    }
    payload->erase("contra_account_id");
}

// Stored lines as input again, their amounts read at the base scale (an amount in a line's own
// currency with the places it was stored with, since the line does not say that currency's).
std::vector<VoucherItemInput> inputsOf(const std::vector<VoucherItem> &items, int scale)
{
    std::vector<VoucherItemInput> out;
    out.reserve(items.size());
    for (const auto &item : items) {
        std::optional<Money> inCurrency;
        if (item.amountCurrency)
            inCurrency = Money::fromDoubleKeepingPlaces(*item.amountCurrency);
        out.push_back({item.accountId, item.accountName, Money::fromDouble(item.debit, scale), Money::fromDouble(item.credit, scale),
                       item.description, item.costCenterId, item.currencyId, item.exchangeRate, inCurrency});
    }
    return out;
}

QString approveKey(const QString &voucherId)
{
    return QStringLiteral("approve-voucher-") + voucherId;
}

QString voucherPath(const std::optional<QString> &serverId, const QString &localId, const char *action)
{
    const QString segment = serverId ? Endpoints::segment(*serverId) : Endpoints::localPlaceholder(localId);
    QString path = QStringLiteral("/vouchers/") + segment;
    if (action)
        path += QLatin1Char('/') + QLatin1String(action);
    return path;
}

QCoro::Task<void> enqueueApprove(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id,
                                 std::optional<QString> serverId)
{
    Json payload = Json::object();
    payload["status"] = "approved";
    auto enqueue = queue->enqueue(executor, kVoucherEntity, id, QString(SyncOperation::update), toJsonText(payload),
                                  voucherPath(serverId, id, "approve"), QStringLiteral("POST"),
                                  {.idempotencyKey = approveKey(id)});
    co_await enqueue;
}

Json reversePayload(const QDateTime &reversedAt, const QString &reversalId, const QString &originalId)
{
    Json payload = Json::object();
    payload["status"] = "cancelled";
    payload["reversed_at"] = reversedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    payload["local_reversal_id"] = reversalId.toStdString();
    payload["idempotency_key"] = reversalIdempotencyKey(originalId).toStdString();
    return payload;
}

QCoro::Task<void> enqueueReverse(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString originalId,
                                 std::optional<QString> serverId, Json payload)
{
    auto enqueue = queue->enqueue(executor, kVoucherEntity, originalId, QString(SyncOperation::update), toJsonText(payload),
                                  voucherPath(serverId, originalId, "reverse"), QStringLiteral("POST"),
                                  {.idempotencyKey = reversalIdempotencyKey(originalId)});
    co_await enqueue;
}

QCoro::Task<void> enqueueCreate(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id, Json payload,
                                QString key)
{
    auto enqueue = queue->enqueue(executor, kVoucherEntity, id, QString(SyncOperation::create), toJsonText(payload),
                                  QStringLiteral("/vouchers"), QStringLiteral("POST"), {.idempotencyKey = key});
    co_await enqueue;
}

QString requestFailureText(const HttpException &e)
{
    return QString::number(e.statusCode()) + QStringLiteral(": ")
           + (e.hasResponse() ? QString::fromUtf8(e.response()->rawBody) : e.message());
}

// Sends a change already stored and queued on the device. Whatever becomes of the request, its
// claimed entry is settled: completed when `send` ran through (its answer written), else left to
// the push, which sends it again under the same key, so no caller reports a failure that a retry
// would turn into a second voucher.
QCoro::Task<void> sendThenSettle(std::shared_ptr<SyncQueueDao> queue, SyncQueueData claimed, QString action,
                                 std::function<QCoro::Task<void>()> send)
{
    bool sent = false;
    try {
        auto sending = send();
        co_await sending;
        sent = true;
    } catch (const HttpException &e) {
        debugLog(kComponent, action + QStringLiteral(" error ") + requestFailureText(e));
    } catch (...) {
        debugLog(kComponent, action + QStringLiteral(" failed, queued: ") + exceptionText(std::current_exception()));
    }
    auto settling = settleDirectSend(std::move(queue), std::move(claimed), sent);
    co_await settling;
}

struct DraftVoucher : VoucherDocument {
    std::shared_ptr<SyncQueueDao> queue;
    Json payload;
    bool sendDirectly = false; // the create's entry is claimed for a send right after the commit
    // The number the draft takes when no stored pool can number it and none would be asked of the
    // server (no tenant signed in, or the server unreachable moments ago): the placeholder the
    // number pool's caller would end with, taken in the draft's own job instead of a second one.
    std::optional<QString> numberWithoutPool;
};


QCoro::Task<std::optional<SyncQueueData>> writeDraftIn(Transaction tx, DraftVoucher v)
{
    auto insert = insertVoucher(tx, v, {VoucherStatus::draft, debitTotal(v.items).toDouble(), false, {}});
    co_await insert;
    // Queued with the rows even when it is sent at once: a process stopped while the request is on
    // the wire still has it to send.
    auto enqueue = enqueueCreate(tx, v.queue, v.id, v.payload, v.idempotencyKey);
    co_await enqueue;
    if (!v.sendDirectly)
        co_return std::nullopt;
    auto claim = DirectSend::claim(tx, kVoucherEntity, v.id, QString(SyncOperation::create), v.idempotencyKey, v.createdAt);
    co_return co_await claim;
}

// Moves the balances of a voucher's lines on the transaction that changes its status; `read` holds
// their accounts when the transaction has read them with the lines already.
QCoro::Task<void> moveLineBalancesAt(Transaction tx, std::vector<VoucherItem> items, int scale, BalanceDirection direction,
                                     bool warn, std::optional<std::vector<AccountBalanceRead>> read = std::nullopt)
{
    std::vector<AccountBalanceLine> lines;
    lines.reserve(items.size());
    for (const auto &item : items)
        lines.push_back({item.accountId, Money::fromDouble(item.debit, scale), Money::fromDouble(item.credit, scale)});
    std::vector<std::optional<AccountBalanceMove>> moves;
    if (read) {
        auto moving = moveReadAccountBalancesAt(tx, std::move(lines), std::move(*read), scale, direction);
        moves = co_await moving;
    } else {
        auto moving = moveAccountBalancesAt(tx, std::move(lines), scale, direction);
        moves = co_await moving;
    }
    for (const std::optional<AccountBalanceMove> &move : moves) {
        // The server keeps the authoritative balance; a till shown below zero is only noted.
        if (warn && move && move->code.startsWith(QStringLiteral("111")) && move->newBalance.isNegative()) {
            debugLog(kComponent, QStringLiteral("local balance shows negative for ") + move->code + QStringLiteral(" (local=")
                                     + dbText(move->previousBalance.toDouble()) + QStringLiteral(", change=")
                                     + dbText((move->newBalance - move->previousBalance).toDouble())
                                     + QStringLiteral(") — proceeding; server is authoritative."));
        }
    }
}

QCoro::Task<void> moveLineBalances(Transaction tx, std::vector<VoucherItem> items, BalanceDirection direction, bool warn)
{
    auto scaling = readBaseCurrencyScale(tx);
    const int scale = co_await scaling;
    auto moving = moveLineBalancesAt(tx, std::move(items), scale, direction, warn);
    co_await moving;
}

// Adds "auto_approve" to the voucher's create while it waits in the queue; false when there is
// no such entry (or its payload cannot be read), and the approval is then queued on its own. An
// entry a push has claimed is left alone: what it sends is already fixed. So is one that was sent
// before (its answer lost, or refused for a while): the server may hold the draft under its key
// already, and answers the repeated create from what it stored then, approval or not.
QCoro::Task<bool> foldApprovalIntoCreate(Transaction tx, QString id)
{
    // The status list repeats the condition of the index of live creates, word for word: only so
    // does SQLite seek that index instead of reading the whole queue for every approval.
    static const QString liveCreate = QStringLiteral(
        "entity_type = 'voucher' AND entity_id = ? AND operation = 'create' AND status IN ('pending','in_progress','failed') "
        "AND status = 'pending' AND claimed_at IS NULL AND retry_count = 0");
    if (sqliteRunsJson()) {
        // The engine adds the key in the statement that finds the entry: no read of the payload
        // before, and no parse and print of it here. The key lands last, as it would below.
        static const QString sql = QStringLiteral("UPDATE sync_queue SET payload = json_set(payload, '$.auto_approve', json('true')) "
                                                  "WHERE id = (SELECT id FROM sync_queue WHERE ")
                                   + liveCreate
                                   + QStringLiteral(" LIMIT 1) AND CASE WHEN json_valid(payload) THEN json_type(payload) = 'object' "
                                                    "ELSE 0 END");
        auto update = tx.customUpdate(sql, {id}, TableSet{QStringLiteral("sync_queue")});
        if (co_await update > 0) {
            debugLog(kComponent, QStringLiteral("approve folded into pending create (auto_approve) for voucher ") + id);
            co_return true;
        }
        // No such entry, or one the engine cannot read as an object: the reading below says which.
    }
    auto select = tx.customSelect(QStringLiteral("SELECT id, payload FROM sync_queue WHERE ") + liveCreate, {id});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return false;
    std::optional<Json> payload = parseJson(rows.front().read<QString>(u"payload"));
    if (!payload || !payload->is_object()) {
        debugLog(kComponent, QStringLiteral("auto_approve fold failed, falling back to %LOCAL_% approve: the payload is not a "
                                            "JSON object"));
        co_return false;
    }
    (*payload)["auto_approve"] = true;
    auto update = tx.customUpdate(QStringLiteral("UPDATE sync_queue SET payload = ? WHERE id = ?"),
                                  {toJsonText(*payload), rows.front().read<qint64>(u"id")}, TableSet{QStringLiteral("sync_queue")});
    co_await update;
    debugLog(kComponent, QStringLiteral("approve folded into pending create (auto_approve) for voucher ") + id);
    co_return true;
}

QCoro::Task<std::optional<SyncQueueData>> writeApprovalIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id,
                                                           std::vector<VoucherItem> items, std::vector<AccountBalanceRead> accounts,
                                                           int scale, std::optional<QString> serverId, bool sendDirectly,
                                                           QDateTime now)
{
    auto write = tx.customUpdate(QStringLiteral("UPDATE vouchers SET status = ?, synced = 0 WHERE id = ?"),
                                 {VoucherStatus::approved, id}, TableSet{tableOf<VouchersTable>()});
    co_await write;
    auto balances = moveLineBalancesAt(tx, items, scale, BalanceDirection::Apply, true, std::move(accounts));
    co_await balances;

    if (!serverId) {
        auto fold = foldApprovalIntoCreate(tx, id);
        if (co_await fold)
            co_return std::nullopt;
        auto enqueue = enqueueApprove(tx, queue, id, std::nullopt);
        co_await enqueue;
        co_return std::nullopt;
    }
    // Queued with the approval even when it is sent at once, as a create is.
    auto enqueue = enqueueApprove(tx, queue, id, serverId);
    co_await enqueue;
    if (!sendDirectly)
        co_return std::nullopt;
    auto claim = DirectSend::claim(tx, kVoucherEntity, id, QString(SyncOperation::update), approveKey(id), now);
    co_return co_await claim;
}

QCoro::Task<void> undoApprovalIn(Transaction tx, QString id, std::vector<VoucherItem> items, std::optional<SyncQueueData> entry)
{
    if (entry) {
        auto withdraw = DirectSend::withdrawn(tx, *entry);
        co_await withdraw;
    }
    auto balances = moveLineBalances(tx, items, BalanceDirection::Reverse, false);
    co_await balances;
    const auto &v = tableOf<VouchersTable>();
    auto update = tx.update(v);
    update.where(v.id.equals(id));
    auto write = update.write(VouchersCompanion{.status = VoucherStatus::draft, .synced = true});
    co_await write;
}

struct Reversal {
    Voucher original;
    std::vector<VoucherItem> items;
    QString id;
    QString number;
    QDateTime now;
    std::optional<QString> serverId;
    std::shared_ptr<SyncQueueDao> queue;
    bool sendDirectly = false; // the reversal's entry is claimed for a send right after the commit
};

QCoro::Task<std::optional<SyncQueueData>> reverseIn(Transaction tx, Reversal r)
{
    const auto &v = tableOf<VouchersTable>();
    auto update = tx.update(v);
    update.where(v.id.equals(r.original.id));
    auto cancel = update.write(VouchersCompanion{.status = VoucherStatus::cancelled,
                                                 .synced = false,
                                                 .reversedByVoucherId = std::optional<QString>(r.id),
                                                 .reversedAt = std::optional<QDateTime>(r.now)});
    co_await cancel;

    const VouchersCompanion header = VouchersCompanion::insert(
        r.id, r.number, r.original.type, r.now,
        {.status = VoucherStatus::approved,
         .contactId = r.original.contactId,
         .description = std::optional<QString>(QStringLiteral("Reversal of ") + r.original.voucherNumber),
         .totalAmount = r.original.totalAmount,
         .synced = false,
         .createdAt = r.now,
         .reverseOfId = std::optional<QString>(r.original.id)});
    auto insert = tx.into(v).insert(header);
    co_await insert;
    auto key = bestEffort(tx, QStringLiteral("UPDATE vouchers SET idempotency_key = ? WHERE id = ?"),
                          {reversalIdempotencyKey(r.original.id), r.id}, QStringLiteral("reversal idempotency_key persist failed: "));
    co_await key;

    auto scaling = readBaseCurrencyScale(tx);
    const int scale = co_await scaling;
    std::vector<VoucherItemInput> mirrored;
    mirrored.reserve(r.items.size());
    for (VoucherItemInput item : inputsOf(r.items, scale)) {
        std::swap(item.debit, item.credit);
        item.costCenterId.reset();
        if (item.amountCurrency)
            item.amountCurrency = -*item.amountCurrency;
        mirrored.push_back(std::move(item));
    }
    auto lines = VoucherRepository::writeLines(tx, r.id, lineRows(mirrored));
    co_await lines;
    for (const auto &line : mirrored) {
        auto moving = moveAccountBalance(tx, line.accountId, line.debit, line.credit);
        co_await moving;
    }

    auto enqueue = enqueueReverse(tx, r.queue, r.original.id, r.serverId, reversePayload(r.now, r.id, r.original.id));
    co_await enqueue;
    if (!r.sendDirectly)
        co_return std::nullopt;
    auto claim = DirectSend::claim(tx, kVoucherEntity, r.original.id, QString(SyncOperation::update),
                                   reversalIdempotencyKey(r.original.id), r.now);
    co_return co_await claim;
}

QCoro::Task<void> acceptReversalIn(Transaction tx, QString originalId, QString reversalId, Json body)
{
    const Json original = body.contains("original") && body["original"].is_object() ? body["original"] : Json::object();
    const QString status = jsonStringAt(original, "status").value_or(VoucherStatus::cancelled);
    const QString reversedBy = jsonTextAt(original, "reversed_by_voucher_id").value_or(reversalId);
    auto mark = tx.customUpdate(QStringLiteral("UPDATE vouchers SET status = ?, reversed_by_voucher_id = ?, synced = 1 WHERE id = ?"),
                                {status, reversedBy, originalId}, TableSet{QStringLiteral("vouchers")});
    co_await mark;
    const Json data = body.contains("data") && body["data"].is_object() ? body["data"] : Json();
    if (const std::optional<QString> serverId = data.is_object() ? PushLocalWrites::idAt(data, "id") : std::nullopt) {
        auto adopt = tx.customUpdate(QStringLiteral("UPDATE vouchers SET server_id = ?, synced = 1 WHERE id = ?"),
                                     {*serverId, reversalId}, TableSet{QStringLiteral("vouchers")});
        co_await adopt;
    }
}

QCoro::Task<void> deleteIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, std::optional<QString> serverId)
{
    auto lines = tx.customUpdate(QStringLiteral("DELETE FROM voucher_items WHERE voucher_id = ?"), {id},
                                 TableSet{QStringLiteral("voucher_items")});
    co_await lines;
    auto voucher = tx.customUpdate(QStringLiteral("DELETE FROM vouchers WHERE id = ?"), {id}, TableSet{QStringLiteral("vouchers")});
    co_await voucher;
    if (!serverId) {
        // Never on the server: what is queued for it would only bring it there.
        auto purge = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ? AND entity_type = 'voucher'"), {id},
                                     TableSet{QStringLiteral("sync_queue")});
        co_await purge;
        co_return;
    }
    Json payload = Json::object();
    payload["server_id"] = toJson(*serverId);
    auto enqueue = queue->enqueue(tx, kVoucherEntity, id, QString(SyncOperation::remove), toJsonText(payload),
                                  voucherPath(serverId, id, "cancel"), QStringLiteral("POST"));
    co_await enqueue;
}

QCoro::Task<int> resetQueueRows(QueryExecutor executor, QString where, SqlArgs args)
{
    auto reset = executor.customUpdate(QStringLiteral("UPDATE sync_queue SET status='pending', retry_count=0, error_message=NULL, "
                                                      "next_attempt_at=NULL WHERE ")
                                           + where,
                                       std::move(args), TableSet{QStringLiteral("sync_queue")});
    co_return co_await reset;
}

QCoro::Task<qint64> countQueueRows(QueryExecutor executor, QString where, SqlArgs args)
{
    auto select = executor.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE ") + where, std::move(args));
    auto read = select.getSingle();
    const QueryRow row = co_await read;
    co_return row.read<qint64>(u"n");
}

// A form offers active accounts only, but it may stay open while an account is made inactive: no
// voucher is stored on one. Refused with the account's name before anything is written (of
// several, the one first by id).
void refuseInactiveAccounts(const LineAccounts &accounts)
{
    std::optional<QString> first;
    for (auto it = accounts.constBegin(); it != accounts.constEnd(); ++it) {
        if (!it->active && (!first || it.key() < *first))
            first = it.key();
    }
    if (first)
        throw VoucherValidationException(QStringLiteral("Account is inactive: ") + accounts.value(*first).name);
}

QCoro::Task<std::optional<Voucher>> voucherOn(QueryExecutor on, QString id)
{
    const auto &v = tableOf<VouchersTable>();
    auto query = on.select(v);
    query.where(v.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::vector<VoucherItem>> voucherItemsOn(QueryExecutor on, QString voucherId)
{
    const auto &items = tableOf<VoucherItemsTable>();
    auto query = on.select(items);
    // Table order is the order the lines were written in.
    query.where(items.voucherId.equals(voucherId)).orderBy({TypedExpression<qint64>(SqlExpression(QStringLiteral("rowid"))).asc()});
    auto read = query.get();
    co_return co_await read;
}

// The currency a draft's payload is stamped with: the one the caller names, else the display
// currency read before (none when it could not be read). A stamp that cannot be resolved is
// skipped, never the voucher.
QCoro::Task<Json> currencyStampOn(QueryExecutor on, std::optional<QString> currencyId, std::optional<double> exchangeRate,
                                  std::optional<VoucherCurrencyStamp> display)
{
    Json stamp = Json::object();
    if (currencyId && !currencyId->isEmpty()) {
        try {
            auto fk = _currencyFk(on, *currencyId);
            stamp["currency_id"] = co_await fk;
            if (exchangeRate)
                stamp["exchange_rate"] = *exchangeRate;
        } catch (...) {
            debugLog(kComponent, QStringLiteral("header-currency stamp skipped: ") + exceptionText(std::current_exception()));
            stamp = Json::object();
        }
        co_return stamp;
    }
    // _stampDisplayCurrency: a voucher entered while amounts are shown in another currency carries it.
    try {
        if (display && display->exchangeRate > 0) {
            auto fk = _currencyFk(on, display->currencyId);
            stamp["currency_id"] = co_await fk;
            stamp["exchange_rate"] = display->exchangeRate;
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("display-currency stamp skipped: ") + exceptionText(std::current_exception()));
        stamp = Json::object();
    }
    co_return stamp;
}

// The display currency a draft is stamped with when the caller names no currency of its own; none
// when it cannot be read, which costs the stamp and never the voucher.
std::optional<VoucherCurrencyStamp> displayStampUnless(const std::function<std::optional<VoucherCurrencyStamp>()> &display,
                                                       const std::optional<QString> &currencyId)
{
    if ((currencyId && !currencyId->isEmpty()) || !display)
        return std::nullopt;
    try {
        return display();
    } catch (...) {
        debugLog(kComponent, QStringLiteral("display-currency stamp skipped: ") + exceptionText(std::current_exception()));
        return std::nullopt;
    }
}

QCoro::Task<VoucherRepository::CreatePayload> createPayloadWith(QueryExecutor executor, LineAccounts accounts, QString type,
                                                                QDateTime voucherDate, std::optional<QString> description,
                                                                QString idempotencyKey, Json currencyStamp,
                                                                std::optional<QString> contactId,
                                                                std::vector<VoucherItemInput> items);

// No stored pool could number the draft in its transaction: the number pool service numbers it
// (it may ask the server for a range), and the draft is written again with that number.
struct DraftNumberNeeded {};

QCoro::Task<std::optional<SyncQueueData>> numberAndWriteDraftIn(Transaction tx, DraftVoucher v)
{
    if (v.number.isEmpty()) {
        std::optional<QString> number;
        bool failed = false;
        try {
            auto issue = NumberPoolService::issueIn(tx, QStringLiteral("voucher"), v.type, v.createdAt.toMSecsSinceEpoch(),
                                                    v.createdAt.toLocalTime().date().year());
            number = co_await issue;
        } catch (const std::exception &e) {
            failed = true;
            debugLog(kComponent, QStringLiteral("number not taken in the draft's transaction: ") + QString::fromUtf8(e.what()));
        }
        if (!failed && !number)
            number = v.numberWithoutPool;
        if (failed || !number)
            throw DraftNumberNeeded{};
        v.number = *number;
    }
    auto write = writeDraftIn(tx, std::move(v));
    co_return co_await write;
}

struct DraftInput {
    DraftVoucher v; // its items as entered, its number empty unless the service gave one
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<VoucherCurrencyStamp> display;
    bool online = false;
};

struct DraftWritten {
    DraftVoucher v;
    std::optional<SyncQueueData> claimed;
};

// A draft's checks, the reads its payload needs and its writes, in one transaction of one database
// job: what it reads decides what it writes, so no other writer comes between the two.
QCoro::Task<DraftWritten> createDraftIn(Transaction on, DraftInput in)
{
    DraftVoucher &v = in.v;
    auto reading = readLineAccountsAndScale(on, v.items);
    const LinesRead read = co_await reading;
    const int scale = read.scale;
    const LineAccounts &accounts = read.accounts;
    VoucherRepository::validate(v.items, scale);
    refuseInactiveAccounts(accounts);
    v.items = toMinorUnits(std::move(v.items), scale);
    auto stamping = currencyStampOn(on, in.currencyId, in.exchangeRate, in.display);
    const Json stamp = co_await stamping;
    auto building = createPayloadWith(on, accounts, v.type, v.voucherDate, v.description, v.idempotencyKey, stamp,
                                      v.contactId, v.items);
    const VoucherRepository::CreatePayload built = co_await building;
    v.payload = built.payload;
    v.sendDirectly = built.direct && in.online;
    // The voucher and the entry that brings it to the server commit together, with its number.
    auto write = numberAndWriteDraftIn(on, v);
    DraftWritten out;
    out.claimed = co_await write;
    out.v = std::move(v);
    co_return out;
}

struct Approval {
    std::vector<VoucherItem> items; // each line's account and amounts: what an undone approval moves back
    std::optional<QString> serverId;
    std::optional<SyncQueueData> claimed;
};

// An approval's reads and its writes, in one transaction of one database job; refuses as
// approveVoucher does. The status read is the one the approval changes, so no other writer can
// approve the draft in between.
QCoro::Task<Approval> approveIn(Transaction on, std::shared_ptr<SyncQueueDao> queue, QString id, bool online,
                                QDateTime now)
{
    // Only what the approval decides and books by, in one read: the voucher's status and server id,
    // the scale its lines are booked at, and each line (in the order written) with the balance of
    // its account, which the same transaction then moves.
    static const QString sql =
        QStringLiteral("SELECT v.status AS status, v.server_id AS server_id, ") + baseCurrencyPlacesSubquery()
        + QStringLiteral(" AS base_places, i.rowid AS line, i.account_id AS account_id, i.debit AS debit, i.credit AS credit, "
                         "a.id AS account, a.code AS code, a.nature AS nature, a.current_balance AS current_balance "
                         "FROM vouchers v LEFT JOIN voucher_items i ON i.voucher_id = v.id "
                         "LEFT JOIN accounts a ON a.id = i.account_id WHERE v.id = ? ORDER BY i.rowid");
    auto select = on.customSelect(sql, {id});
    auto reading = select.get();
    const std::vector<QueryRow> rows = co_await reading;
    if (rows.empty())
        throw VoucherValidationException(QStringLiteral("Voucher not found"));
    const QueryRow &voucher = rows.front();
    if (voucher.readNullable<QString>(u"status") != VoucherStatus::draft)
        throw VoucherValidationException(QStringLiteral("Only draft vouchers can be approved"));
    if (!voucher.readNullable<qint64>(u"line"))
        throw VoucherValidationException(QStringLiteral("Voucher has no items"));
    Approval out;
    out.items.reserve(rows.size());
    std::vector<AccountBalanceRead> accounts;
    accounts.reserve(rows.size());
    for (const QueryRow &row : rows) {
        VoucherItem item;
        item.voucherId = id;
        item.accountId = row.readNullable<QString>(u"account_id").value_or(QString());
        item.debit = row.readNullable<double>(u"debit").value_or(0.0);
        item.credit = row.readNullable<double>(u"credit").value_or(0.0);
        if (row.readNullable<QString>(u"account"))
            accounts.push_back({item.accountId, row.readNullable<QString>(u"code"), row.readNullable<QString>(u"nature"),
                                row.readNullable<double>(u"current_balance")});
        out.items.push_back(std::move(item));
    }
    out.serverId = wire::presentServerId(voucher.readNullable<QString>(u"server_id"));
    const int scale = baseScaleOf(voucher.readNullable<qint64>(u"base_places"));
    auto approve = writeApprovalIn(on, queue, id, out.items, std::move(accounts), scale, out.serverId, out.serverId && online, now);
    out.claimed = co_await approve;
    co_return out;
}

} // namespace

QString voucherResyncOutcomeText(VoucherResyncOutcome outcome)
{
    switch (outcome) {
    case VoucherResyncOutcome::requeued:
        return QStringLiteral("VoucherResyncOutcome.requeued");
    case VoucherResyncOutcome::alreadySynced:
        return QStringLiteral("VoucherResyncOutcome.alreadySynced");
    case VoucherResyncOutcome::notFound:
        return QStringLiteral("VoucherResyncOutcome.notFound");
    case VoucherResyncOutcome::failed:
        break;
    }
    return QStringLiteral("VoucherResyncOutcome.failed");
}

QCoro::Task<VoucherRepository::CreatePayload>
VoucherRepository::buildCreatePayload(QueryExecutor executor, QString type, QDateTime voucherDate,
                                      std::optional<QString> description, QString idempotencyKey, Json currencyStamp,
                                      std::optional<QString> contactId, std::vector<VoucherItemInput> items)
{
    auto reading = readLineAccounts(executor, items);
    LineAccounts accounts = co_await reading;
    auto building = createPayloadWith(executor, std::move(accounts), std::move(type), std::move(voucherDate),
                                      std::move(description), std::move(idempotencyKey), std::move(currencyStamp),
                                      std::move(contactId), std::move(items));
    co_return co_await building;
}

QCoro::Task<VoucherRepository::CreatePayload> VoucherRepository::storedCreatePayload(QueryExecutor executor, Voucher voucher,
                                                                                     QString idempotencyKey)
{
    auto lines = voucherItemsOn(executor, voucher.id);
    const std::vector<VoucherItem> items = co_await lines;
    auto scaling = readBaseCurrencyScale(executor);
    const int scale = co_await scaling;
    auto building = buildCreatePayload(executor, voucher.type, voucher.voucherDate, voucher.description,
                                       std::move(idempotencyKey), Json(), voucher.contactId, inputsOf(items, scale));
    co_return co_await building;
}

namespace {

QCoro::Task<VoucherRepository::CreatePayload> createPayloadWith(QueryExecutor executor, LineAccounts accounts, QString type,
                                                                QDateTime voucherDate, std::optional<QString> description,
                                                                QString idempotencyKey, Json currencyStamp,
                                                                std::optional<QString> contactId,
                                                                std::vector<VoucherItemInput> items)
{
    using CreatePayload = VoucherRepository::CreatePayload;
    CreatePayload out;
    Json &payload = out.payload;
    // The voucher and its lines as their field descriptions send them; the day goes as the date
    // the voucher was given, whatever its time.
    Voucher header;
    header.type = type;
    header.description = description;
    header.voucherDate = QDateTime(voucherDate.date(), QTime(0, 0));
    header.contactId = contactId;
    std::vector<VoucherItem> rows;
    rows.reserve(items.size());
    WireLinks links;
    recordFields::links(header, links);
    for (const auto &item : items) {
        VoucherItem row;
        row.accountId = item.accountId;
        row.debit = item.debit.toDouble();
        row.credit = item.credit.toDouble();
        row.description = item.description;
        row.costCenterId = item.costCenterId;
        row.currencyId = item.currencyId;
        row.exchangeRate = item.exchangeRate;
        if (item.amountCurrency)
            row.amountCurrency = item.amountCurrency->toDouble();
        const auto found = accounts.constFind(item.accountId);
        links.known("accounts", item.accountId, found != accounts.constEnd() ? found->serverId : std::nullopt);
        recordFields::links(row, links);
        rows.push_back(std::move(row));
    }
    auto resolving = links.resolve(executor);
    co_await resolving;

    payload = Json::object();
    recordFields::write(header, nullptr, RecordUse::Create, links, payload);
    payload["idempotency_key"] = idempotencyKey.toStdString();
    if (currencyStamp.is_object()) {
        for (auto it = currencyStamp.begin(); it != currencyStamp.end(); ++it)
            payload[it.key()] = it.value();
    }
    // Sent at once only when every record it names has its server id: otherwise the push swaps
    // the local ids first.
    const auto named = [&out](const Json &object, const char *key) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null() && !it->is_number_integer())
            out.direct = false;
    };
    named(payload, "contact_id");

    Json lines = Json::array();
    for (const VoucherItem &row : rows) {
        Json line = Json::object();
        recordFields::write(row, nullptr, RecordUse::Create, links, line);
        named(line, "account_id");
        named(line, "cost_center_id");
        lines.push_back(std::move(line));
    }

    if (type == VoucherType::journal) {
        payload["items"] = lines;
        co_return out;
    }
    // A voucher entered in another currency states its amount in that currency (its header's
    // stamp); its lines hold the base amounts.
    payload["amount"] = debitTotal(items).toJson();
    if (!items.empty() && items.front().amountCurrency && items.front().currencyId && payload.contains("currency_id")) {
        Money inCurrency = Money::zero(items.front().amountCurrency->scale());
        for (const auto &item : items) {
            if (item.debit.isPositive() && item.amountCurrency)
                inCurrency += item.amountCurrency->abs();
        }
        payload["amount"] = inCurrency.toJson();
    }
    const bool moneyIn = isMoneyIn(type);
    const auto firstWith = [&items](bool debitSide) -> std::optional<size_t> {
        for (size_t i = 0; i < items.size(); ++i) {
            if ((debitSide ? items[i].debit : items[i].credit).isPositive())
                return i;
        }
        return std::nullopt;
    };
    if (const auto money = firstWith(moneyIn))
        payload["account_id"] = lines[*money]["account_id"];
    if (const auto contra = firstWith(!moneyIn))
        payload["contra_account_id"] = lines[*contra]["account_id"];
    _applyQuickVoucherWireType(accounts, &payload, type, items, lines);
    co_return out;
}

} // namespace

QCoro::Task<Json> VoucherRepository::_stampVoucherCurrency(QueryExecutor executor, std::optional<QString> currencyId,
                                                           std::optional<double> exchangeRate) const
{
    const std::optional<VoucherCurrencyStamp> display = displayStampUnless(_sources.displayCurrency, currencyId);
    auto stamping = currencyStampOn(executor, std::move(currencyId), exchangeRate, display);
    co_return co_await stamping;
}

QCoro::Task<QString> VoucherRepository::create(std::optional<QString> contactId, std::optional<QString> description,
                                               std::optional<QString> currencyId, std::optional<double> exchangeRate,
                                               std::vector<VoucherItemInput> items, QString type, QDateTime voucherDate)
{
    auto db = _store.db();
    auto queue = _store.queue();
    DraftInput in;
    in.v.id = newUuidV4();
    in.v.type = std::move(type);
    in.v.contactId = std::move(contactId);
    in.v.description = std::move(description);
    in.v.items = std::move(items);
    in.v.voucherDate = voucherDate;
    in.v.createdAt = _sources.clock->now();
    in.v.idempotencyKey = newUuidV4();
    in.v.queue = queue;
    in.currencyId = std::move(currencyId);
    in.exchangeRate = exchangeRate;
    in.display = displayStampUnless(_sources.displayCurrency, in.currencyId);
    in.online = _isOnline();
    std::shared_ptr<NumberPoolService> pool;
    try {
        pool = _sources.numberPool ? _sources.numberPool() : nullptr;
    } catch (const std::exception &) {
        pool = nullptr;
    }
    if (!pool)
        in.v.numberWithoutPool = draftVoucherNumber(in.v.type);
    else if (!pool->wouldAskServer())
        in.v.numberWithoutPool = numberPoolPlaceholder(kVoucherEntity, pool->clock()->now(), in.v.type);
    // Checked, read and written in one job, numbered in its transaction from a stored pool (or,
    // when none can and no server would be asked, with the placeholder); else once more with the
    // service's number.
    std::optional<DraftWritten> written;
    try {
        auto create = db->transactionJob("VoucherRepository.create", &createDraftIn, in);
        written = co_await create;
    } catch (const DraftNumberNeeded &) {
    }
    if (!written) {
        auto numbering = getNextVoucherNumber(in.v.type);
        in.v.number = co_await numbering;
        auto create = db->transactionJob("VoucherRepository.create", &createDraftIn, in);
        written = co_await create;
    }
    const DraftVoucher &v = written->v;
    const std::optional<SyncQueueData> claimed = written->claimed;
    if (!claimed)
        co_return v.id;

    auto send = sendThenSettle(queue, *claimed, QStringLiteral("direct create"), [&]() -> QCoro::Task<void> {
        debugLog(kComponent, QStringLiteral("POST /vouchers payload=") + toJsonText(v.payload));
        auto sending = sendKeyed(_sources.client, HttpRequest::post(QStringLiteral("/vouchers"), v.payload), v.idempotencyKey);
        const HttpResponse answer = co_await sending;
        const Json &body = answer.data;
        std::optional<QString> serverId;
        if (body.is_object() && body.contains("data") && body["data"].is_object())
            serverId = PushLocalWrites::idAt(body["data"], "id");
        else if (body.is_object())
            serverId = PushLocalWrites::idAt(body, "id");
        // An accepted create that names no readable id would leave a synced voucher the device can
        // never name to the server: the queued create asks again under the same key.
        if (!serverId)
            throw std::runtime_error("the answer names no voucher id");
        auto mark = db->customUpdate(QStringLiteral("UPDATE vouchers SET server_id = ?, synced = 1 WHERE id = ?"), {*serverId, v.id},
                                     TableSet{QStringLiteral("vouchers")});
        co_await mark;
        debugLog(kComponent, QStringLiteral("SUCCESS serverId=") + *serverId);
    });
    co_await send;
    co_return v.id;
}

QCoro::Task<void> VoucherRepository::approveVoucher(QString id)
{
    auto db = _store.db();
    auto queue = _store.queue();
    auto approve = db->transactionJob("VoucherRepository.approveVoucher", &approveIn, queue, id, _isOnline(),
                                      _sources.clock->now());
    const Approval approval = co_await approve;
    const std::vector<VoucherItem> &items = approval.items;
    const std::optional<QString> &serverId = approval.serverId;
    const std::optional<SyncQueueData> &claimed = approval.claimed;
    if (!claimed)
        co_return;

    std::optional<QString> refusal;
    bool refused = false;
    bool accepted = false;
    try {
        auto send = sendKeyed(_sources.client, HttpRequest::post(voucherPath(serverId, id, "approve")), approveKey(id));
        co_await send;
        debugLog(kComponent, QStringLiteral("approve SUCCESS"));
        accepted = true;
    } catch (const HttpException &e) {
        debugLog(kComponent, QStringLiteral("approve error ") + QString::number(e.statusCode()));
        if (e.statusCode() == 400 || e.statusCode() == 422) {
            refused = true;
            const Json body = e.responseData();
            refusal = body.is_object() ? jsonStringAt(body, "message") : std::nullopt;
        }
    } catch (...) {
        // The approval stands on the device; the queue carries it to the server like any other.
        debugLog(kComponent, QStringLiteral("approve failed, queued: ") + exceptionText(std::current_exception()));
    }
    if (refused) {
        auto undo = db->transaction("VoucherRepository.undoApproval", &undoApprovalIn, id, items, claimed);
        co_await undo;
        throw VoucherValidationException(refusal.value_or(QStringLiteral("Server rejected approval")));
    }
    // Accepted, the entry completes and the voucher is marked synced with it.
    auto settling = settleDirectSend(queue, *claimed, accepted);
    co_await settling;
}

QCoro::Task<Voucher> VoucherRepository::_voucherAt(QString id, QString status, QString refusal) const
{
    auto reading = getById(std::move(id));
    std::optional<Voucher> voucher = co_await reading;
    if (!voucher)
        throw VoucherValidationException(QStringLiteral("Voucher not found"));
    if (voucher->status != status)
        throw VoucherValidationException(std::move(refusal));
    co_return std::move(*voucher);
}

QCoro::Task<QString> VoucherRepository::reverseVoucher(QString id)
{
    auto db = _store.db();
    auto queue = _store.queue();
    auto reading = _voucherAt(id, VoucherStatus::approved, QStringLiteral("Only approved vouchers can be reversed"));
    const Voucher voucher = co_await reading;
    if (voucher.reverseOfId)
        throw VoucherValidationException(QStringLiteral("Cannot reverse a reversal voucher"));
    if (voucher.reversedByVoucherId || voucher.reversedAt)
        throw VoucherValidationException(QStringLiteral("Voucher already reversed"));
    auto lines = getVoucherItems(id);
    const std::vector<VoucherItem> items = co_await lines;
    if (items.empty())
        throw VoucherValidationException(QStringLiteral("Voucher has no items"));

    Reversal r;
    r.original = voucher;
    r.items = items;
    r.id = newUuidV4();
    auto numbering = getNextVoucherNumber(voucher.type);
    r.number = co_await numbering;
    r.now = _sources.clock->now();
    r.serverId = wire::presentServerId(voucher.serverId);
    r.queue = queue;
    r.sendDirectly = r.serverId && _isOnline();
    auto reverse = db->transaction("VoucherRepository.reverseVoucher", &reverseIn, r);
    const std::optional<SyncQueueData> claimed = co_await reverse;
    if (!claimed)
        co_return r.id;

    const QString key = reversalIdempotencyKey(id);
    auto send = sendThenSettle(queue, *claimed, QStringLiteral("reverse"), [&]() -> QCoro::Task<void> {
        auto sending = sendKeyed(_sources.client,
                                 HttpRequest::post(voucherPath(r.serverId, id, "reverse"), Json{{"idempotency_key", key.toStdString()}}), key);
        const HttpResponse answer = co_await sending;
        if (answer.data.is_object()) {
            auto accept = db->transaction("VoucherRepository.acceptReversal", &acceptReversalIn, id, r.id, answer.data);
            co_await accept;
        } else {
            auto mark = db->customUpdate(QStringLiteral("UPDATE vouchers SET synced = 1 WHERE id = ?"), {id},
                                         TableSet{QStringLiteral("vouchers")});
            co_await mark;
        }
        debugLog(kComponent, QStringLiteral("reverse SUCCESS"));
    });
    co_await send;
    co_return r.id;
}

QCoro::Task<void> VoucherRepository::deleteVoucher(QString id)
{
    auto db = _store.db();
    auto queue = _store.queue();
    auto reading = _voucherAt(id, VoucherStatus::draft, QStringLiteral("Only draft vouchers can be deleted"));
    const Voucher voucher = co_await reading;
    auto remove = db->transaction("VoucherRepository.deleteVoucher", &deleteIn, queue, id, wire::presentServerId(voucher.serverId));
    co_await remove;
}

QCoro::Task<VoucherResyncResult> VoucherRepository::resync(QString id)
{
    try {
        auto db = _store.db();
        auto reading = getById(id);
        const std::optional<Voucher> voucher = co_await reading;
        if (!voucher)
            co_return VoucherResyncResult{VoucherResyncOutcome::notFound, std::nullopt};
        if (voucher->synced && wire::presentServerId(voucher->serverId))
            co_return VoucherResyncResult{VoucherResyncOutcome::alreadySynced, std::nullopt};

        if (voucher->reverseOfId) {
            // A reversal reaches the server through its original's reverse entry only: a create of
            // its own would book it there twice.
            const QString originalId = *voucher->reverseOfId;
            const QString key = reversalIdempotencyKey(originalId);
            // Only what still waits is sent again: a completed entry is one the server took.
            const QString where = QStringLiteral("entity_id = ? AND entity_type = 'voucher' AND idempotency_key = ? AND status IN ")
                                  + activeSyncStatusesSql();
            auto counting = countQueueRows(*db, where, {originalId, key});
            if (co_await counting > 0) {
                auto reset = resetQueueRows(*db, where, {originalId, key});
                co_await reset;
            } else {
                auto originalReading = getById(originalId);
                const std::optional<Voucher> original = co_await originalReading;
                const QDateTime reversedAt = original && original->reversedAt ? *original->reversedAt : voucher->createdAt;
                const std::optional<QString> serverId = original ? wire::presentServerId(original->serverId) : std::nullopt;
                auto enqueue = enqueueReverse(*db, _store.queue(), originalId, serverId, reversePayload(reversedAt, id, originalId));
                co_await enqueue;
            }
            co_return VoucherResyncResult{VoucherResyncOutcome::requeued, std::nullopt};
        }

        const QString where = QStringLiteral("entity_id = ? AND entity_type = 'voucher' AND status IN ") + activeSyncStatusesSql();
        auto counting = countQueueRows(*db, where, {id});
        if (co_await counting > 0) {
            auto reset = resetQueueRows(*db, where, {id});
            co_await reset;
        } else {
            auto rebuild = _enqueueRebuiltVoucherPush(*voucher);
            co_await rebuild;
        }
        co_return VoucherResyncResult{VoucherResyncOutcome::requeued, std::nullopt};
    } catch (...) {
        co_return VoucherResyncResult{VoucherResyncOutcome::failed, exceptionText(std::current_exception())};
    }
}

QCoro::Task<void> VoucherRepository::_enqueueRebuiltVoucherPush(Voucher voucher)
{
    auto db = _store.db();
    auto queue = _store.queue();
    QString key;
    try {
        auto select = db->customSelect(QStringLiteral("SELECT idempotency_key FROM vouchers WHERE id = ?"), {voucher.id});
        auto read = select.get();
        const std::vector<QueryRow> rows = co_await read;
        if (!rows.empty())
            key = rows.front().readNullable<QString>(u"idempotency_key").value_or(QString());
    } catch (const std::exception &) {
        key.clear();
    }
    if (key.isEmpty())
        key = newUuidV4();

    const std::optional<QString> serverId = wire::presentServerId(voucher.serverId);
    if (!serverId) {
        auto building = storedCreatePayload(*db, voucher, key);
        const CreatePayload built = co_await building;
        auto enqueue = enqueueCreate(*db, queue, voucher.id, built.payload, key);
        co_await enqueue;
        // The key may have reached the server before with the draft: a repeated create is answered
        // from what the server stored then, so the approval goes as a request of its own, once
        // the create has given the voucher its server id.
        if (voucher.status == VoucherStatus::approved) {
            auto approve = enqueueApprove(*db, queue, voucher.id, std::nullopt);
            co_await approve;
        }
        co_return;
    }
    if (voucher.status == VoucherStatus::approved) {
        auto enqueue = enqueueApprove(*db, queue, voucher.id, serverId);
        co_await enqueue;
        co_return;
    }
    Json payload = Json::object();
    payload["status"] = voucher.status.toStdString();
    auto enqueue = queue->enqueue(*db, kVoucherEntity, voucher.id, QString(SyncOperation::update), toJsonText(payload),
                                  voucherPath(serverId, voucher.id, nullptr), QStringLiteral("PUT"));
    co_await enqueue;
}

QCoro::Task<std::optional<Voucher>> VoucherRepository::getById(QString id) const
{
    return _store.read(&voucherOn, std::move(id));
}

WatchSubscription VoucherRepository::watchById(QString id, std::function<void(std::optional<Voucher>)> onRow,
                                               WatchErrorHandler onError) const
{
    return watchRowWithId(*_store.db(), tableOf<VouchersTable>(), std::move(id), std::move(onRow), std::move(onError));
}

QCoro::Task<std::optional<Voucher>> VoucherRepository::getLinked(QString id) const
{
    auto reading = getById(id);
    if (std::optional<Voucher> byId = co_await reading)
        co_return byId;
    auto db = _store.db();
    const auto &v = tableOf<VouchersTable>();
    auto query = db->select(v);
    query.where(v.serverId.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::vector<VoucherItem>> VoucherRepository::getVoucherItems(QString voucherId) const
{
    return _store.read(&voucherItemsOn, std::move(voucherId));
}

QCoro::Task<std::optional<VoucherWithItems>> VoucherRepository::getVoucherWithItems(QString id) const
{
    return readWithLines<VoucherWithItems>([this, id] { return getById(id); }, [this, id] { return getVoucherItems(id); });
}

WatchSubscription VoucherRepository::watchAll(std::optional<QString> search, std::optional<QString> status,
                                              std::optional<QString> type, VouchersHandler onRows, WatchErrorHandler onError) const
{
    auto db = _store.db();
    const auto &v = tableOf<VouchersTable>();
    auto query = db->select(v);
    const SqlExpression where =
        containsAnyCase(v.voucherNumber, search) && equalsChosen(v.type, type) && equalsChosen(v.status, status);
    query.where(where).orderBy({v.createdAt.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

VoucherValidationException::VoucherValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("VoucherValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

VoucherUnbalancedException::VoucherUnbalancedException(Money debitTotal, Money creditTotal)
    : std::runtime_error(QString(QStringLiteral("VoucherUnbalancedException: debit=") + dbText(debitTotal.toDouble())
                                 + QStringLiteral(", credit=") + dbText(creditTotal.toDouble()))
                             .toStdString())
    , _debit(debitTotal)
    , _credit(creditTotal)
{
}

VoucherRepository::VoucherRepository(Sources sources)
    : _sources(std::move(sources))
    , _store(QStringLiteral("VoucherRepository"), _sources.database, _sources.queue)
{
}

void VoucherRepository::validate(const std::vector<VoucherItemInput> &items, int scale)
{
    if (items.empty())
        throw VoucherValidationException(QStringLiteral("Voucher must have at least one item"));
    // Each line's amounts become money here, in the base currency's minor units; the sums are then
    // exact, and a voucher balances only when they are equal to the minor unit.
    Money debit = Money::zero(scale);
    Money credit = Money::zero(scale);
    for (const auto &item : items) {
        debit += item.debit.rounded(scale);
        credit += item.credit.rounded(scale);
    }
    if (debit != credit)
        throw VoucherUnbalancedException(debit, credit);
    if (!debit.isPositive())
        throw VoucherValidationException(QStringLiteral("Voucher total amount must be > 0"));
}

QCoro::Task<QString> VoucherRepository::getNextVoucherNumber(QString type)
{
    return pooledNumber(_sources.numberPool, kVoucherEntity, type, [type] { return draftVoucherNumber(type); }, kComponent,
                        QStringLiteral("number pool failed, using placeholder: "));
}

QCoro::Task<PreparedVoucher> VoucherRepository::prepareApproved(std::optional<QString> contactId,
                                                                std::optional<QString> description,
                                                                std::vector<VoucherItemInput> items, QString type,
                                                                QDateTime voucherDate, Money totalAmount,
                                                                VoucherLinks links)
{
    auto db = _store.db();
    auto scaling = readBaseCurrencyScale(*db);
    const int scale = co_await scaling;
    PreparedVoucher v = prepareApprovedUnnumbered({scale, _sources.clock->now()}, std::move(contactId),
                                                  std::move(description), std::move(items), type, voucherDate,
                                                  totalAmount, std::move(links));
    auto numbering = getNextVoucherNumber(type);
    v.number = co_await numbering;
    co_return v;
}

PreparedVoucher VoucherRepository::prepareApprovedUnnumbered(const ApprovedVoucherRules &rules,
                                                             std::optional<QString> contactId,
                                                             std::optional<QString> description,
                                                             std::vector<VoucherItemInput> items, QString type,
                                                             QDateTime voucherDate, Money totalAmount,
                                                             VoucherLinks links)
{
    validate(items, rules.scale);
    PreparedVoucher v;
    v.id = newUuidV4();
    v.type = std::move(type);
    v.contactId = std::move(contactId);
    v.description = std::move(description);
    v.items = toMinorUnits(std::move(items), rules.scale);
    v.voucherDate = voucherDate;
    v.createdAt = rules.createdAt;
    v.totalAmount = totalAmount.rounded(rules.scale);
    v.links = std::move(links);
    v.idempotencyKey = newUuidV4();
    return v;
}

QCoro::Task<void> VoucherRepository::writeApproved(Transaction tx, PreparedVoucher voucher)
{
    const std::optional<QString> orderId = voucher.links.orderId;
    auto write = writeApprovedIn(tx, std::move(voucher));
    co_await write;
    debugLog(kComponent, QStringLiteral("createApproved LOCAL-ONLY (order=") + orderId.value_or(QStringLiteral("null"))
                             + QStringLiteral(") — not enqueued"));
}

// One row at a time, not as a batch: a batch is all or nothing through a savepoint of its own,
// under which SQLite journals each page it changes once more (past a few pages in a temporary file
// of its own). Every caller's transaction (or savepoint) is given up whole when a line fails, so
// the lines are all or nothing already.
QCoro::Task<void> VoucherRepository::writeLines(Transaction tx, QString voucherId, std::vector<VoucherLineRow> lines)
{
    const auto &table = tableOf<VoucherItemsTable>();
    for (VoucherLineRow &line : lines) {
        auto insert = tx.into(table).insert(VoucherItemsCompanion::insert(newUuidV4(), voucherId, std::move(line.accountId),
                                                                          std::move(line.accountName), std::move(line.columns)));
        co_await insert;
    }
}

QCoro::Task<QString> VoucherRepository::createApproved(std::optional<QString> contactId,
                                                       std::optional<QString> description,
                                                       std::vector<VoucherItemInput> items, QString type,
                                                       QDateTime voucherDate, Money totalAmount, VoucherLinks links)
{
    auto prepare = prepareApproved(std::move(contactId), std::move(description), std::move(items), std::move(type),
                                   voucherDate, totalAmount, std::move(links));
    const PreparedVoucher v = co_await prepare;
    auto db = _store.db();
    auto write = db->transaction("VoucherRepository.createApproved", &writeApproved, v);
    co_await write;
    co_return v.id;
}

std::shared_ptr<VoucherRepository> makeVoucherRepository(Ref &ref)
{
    VoucherRepository::Sources sources{directSendSources(ref)};
    sources.numberPool = scopeReader(ref, numberPoolServiceProvider);
    sources.displayCurrency = [money = ref.reader(displayMoneyProvider)]() -> std::optional<VoucherCurrencyStamp> {
        const std::optional<CurrencyItem> currency = money().displayCurrency();
        if (!currency)
            return std::nullopt;
        return VoucherCurrencyStamp{currency->id, currency->exchangeRate};
    };
    sources.clock = ref.read(clockProvider);
    return std::make_shared<VoucherRepository>(std::move(sources));
}

} // namespace velmora
