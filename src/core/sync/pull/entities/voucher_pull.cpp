// The vouchers and their debit and credit lines. Beyond copying them, the pull settles the
// vouchers the device booked for itself: the local receipt of a sale the server has not accepted
// yet is adopted by the server's voucher for that sale, or taken back (its effect on the balances
// undone) and deleted once the server's voucher or the sale's server id shows it is no longer
// needed. A voucher that a pending, running or failed push still names (the multi-currency receipt
// among them) is the push's to tie to the server's copy: the pull neither adopts it for a sale nor
// sweeps it. Lines whose account the device does not hold are skipped and counted for the reports.
#include "core/sync/pull/entities/removed_voucher.h"
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"
#include "core/sync/repairs/database_steps.h"

#include "core/db/ledger_values.h"
#include "core/db/stock_in_flight.h"
#include "core/db/tables/vouchers_table.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"
#include "core/platform/uuid.h"
#include "features/vouchers/data/voucher_balance.h"
#include "features/vouchers/data/voucher_repository.h"

#include <stdexcept>
#include <vector>

namespace velmora {

namespace {

constexpr int kPageSize = 200;
const QString kPullName = QStringLiteral("syncVouchers");
const QString kSkippedLinesKey = QStringLiteral("sync_skipped_voucher_lines");

// Appended to a query over "vouchers v": leaves out the vouchers a queued push still names. One
// being sent right now counts too: the answer that brings its server id has not come yet, and a
// receipt of a sale the server took at once would otherwise be taken back and deleted under it.
const QString kNotNamedByPendingPush = QStringLiteral(
    " AND NOT EXISTS (SELECT 1 FROM sync_queue q WHERE q.entity_id = v.id AND q.status IN ('pending', 'in_progress', 'failed'))");

struct VoucherRunState {
    int skippedLines = 0;
    // The cost centres by server id, read once a run needs them.
    std::optional<QHash<QString, QString>> costCentres;
};

const DebugChannel note{kPullName};

// Whether the server's type is what the push made of a voucher of the local type: a quick receipt
// or payment whose counter account is neither a receivable nor a payable goes as "JV", a payment
// to an expense account as "EV".
bool isQuickVoucherWireForm(const QString &localType, const QString &serverType)
{
    const bool quick = localType == VoucherType::receipt || localType == VoucherType::payment;
    return quick && (serverType == VoucherType::journal || serverType == VoucherType::expense);
}

// A link to another voucher: its local id when the run knows it, else the server's id as sent.
std::optional<QString> voucherLink(const DocumentPullRun &run, const Json &row, const char *key)
{
    const std::optional<QString> server = referenceTextOf(row, key);
    if (!server)
        return std::nullopt;
    return run.mapped(*server).value_or(*server);
}

QString contactServerId(const Json &row)
{
    const auto contact = row.find("contact");
    if (contact != row.end() && contact->is_object() && contact->contains("id"))
        return EntityPullService::_str(*contact, "id").value_or(QString());
    return EntityPullService::_str(row, "contact_id").value_or(QString());
}

const Json *lineList(const Json &row)
{
    for (const char *key : {"voucher_items", "items", "lines"}) {
        const auto it = row.find(key);
        if (it != row.end())
            return &*it;
    }
    return nullptr;
}

QString accountNameOf(const Json &line)
{
    const auto account = line.find("account");
    if (account != line.end() && account->is_object()) {
        const LocalizedNames names = EntityPullService::_localizedNames(*account, "name");
        if (names.en && !names.en->isEmpty())
            return *names.en;
        if (names.ar && !names.ar->isEmpty())
            return *names.ar;
        return EntityPullService::_str(*account, "account_name").value_or(QString());
    }
    return EntityPullService::_str(line, "account_name").value_or(QString());
}

// The server id of the line's cost centre, when it names one.
std::optional<QString> centreServerIdOf(const Json &line)
{
    const auto centreObject = line.find("cost_center");
    return centreObject != line.end() && centreObject->is_object() ? EntityPullService::_str(*centreObject, "id")
                                                                    : referenceTextOf(line, "cost_center_id");
}

// The line's account and currency through the caches alone; none when the account is not local.
// The server's figures go into the REAL columns unchanged.
std::optional<VoucherLineRow> readLine(const EntityPullService &service, const QHash<QString, QString> &costCentres,
                                      const Json &line)
{
    const auto account = line.find("account");
    const QString accountServerId = account != line.end() && account->is_object()
                                        ? EntityPullService::_str(*account, "id").value_or(QString())
                                        : EntityPullService::_str(line, "account_id").value_or(QString());
    const IdCache &accounts = service.idCache(IdCacheKind::Account);
    const auto local = accountServerId.isEmpty() ? accounts.constEnd() : accounts.constFind(accountServerId);
    if (local == accounts.constEnd())
        return std::nullopt;
    std::optional<QString> currencyId;
    if (const std::optional<QString> currency = referenceTextOf(line, "currency_id")) {
        const IdCache &currencies = service.idCache(IdCacheKind::Currency);
        const auto it = currencies.constFind(*currency);
        if (it != currencies.constEnd())
            currencyId = *it;
    }
    VoucherLineRow out{*local,
                       accountNameOf(line),
                       {.debit = EntityPullService::_double(line, "debit").value_or(0.0),
                        .credit = EntityPullService::_double(line, "credit").value_or(0.0),
                        .currencyId = currencyId,
                        .exchangeRate = EntityPullService::_double(line, "exchange_rate"),
                        .amountCurrency = EntityPullService::_double(line, "amount_currency")}};
    // What the answer leaves out of a line (its note, its cost centre) is left absent here, for the
    // device's own line to fill in.
    if (line.contains("description") || line.contains("notes"))
        out.columns.description = DocumentPullRun::firstText(line, {"description", "notes"});
    const std::optional<QString> centre = centreServerIdOf(line);
    if (centre) {
        const auto it = costCentres.constFind(*centre);
        if (it != costCentres.constEnd())
            out.columns.costCenterId = std::optional<QString>(*it);
    } else if (line.contains("cost_center_id") || line.contains("cost_center")) {
        out.columns.costCenterId = std::optional<QString>();
    }
    return out;
}

// The device's lines of a voucher in their order: what a server line leaves out is taken from the
// device's line at its place, when the server lists as many lines on the same accounts.
QCoro::Task<std::vector<VoucherItem>> localLinesOf(Transaction tx, QString voucherId)
{
    auto select = tx.customSelect(QStringLiteral("SELECT * FROM voucher_items WHERE voucher_id = ? ORDER BY rowid"), {voucherId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<VoucherItem> out;
    out.reserve(rows.size());
    for (const QueryRow &row : rows)
        out.push_back(VoucherItemsTable::mapRow(row));
    co_return out;
}

QCoro::Task<void> loadCostCentres(Transaction tx, std::shared_ptr<VoucherRunState> state)
{
    if (state->costCentres)
        co_return;
    QHash<QString, QString> map;
    auto select = tx.customSelect(QStringLiteral("SELECT server_id, id FROM cost_centers WHERE server_id IS NOT NULL"));
    auto read = select.get();
    for (const QueryRow &row : co_await read)
        map.insert(idText(row.at(0)), idText(row.at(1)));
    state->costCentres = std::move(map);
}

QCoro::Task<std::optional<QString>> firstId(QueryExecutor on, QString sql, SqlArgs args)
{
    auto query = on.customSelect(sql, std::move(args));
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row || row->at(0).isNull())
        co_return std::nullopt;
    const QString id = idText(row->at(0));
    co_return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QCoro::Task<void> prepareVouchers(std::shared_ptr<DocumentPullRun> run)
{
    auto caches = run->fillCaches({IdCacheKind::Account, IdCacheKind::Contact, IdCacheKind::Currency});
    co_await caches;
}

// Replaces the voucher's lines with the server's; yields false when the local lines stayed
// because none of the server's could be stored.
QCoro::Task<bool> writeVoucherLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<VoucherRunState> state,
                                    QString voucherId, QString serverId, Json list, std::optional<QString> timestamp)
{
    EntityPullService &service = run->service();
    auto centres = loadCostCentres(tx, state);
    co_await centres;
    std::vector<VoucherLineRow> resolved;
    int skipped = 0;
    for (const Json &line : list) {
        if (!line.is_object())
            continue;
        if (std::optional<VoucherLineRow> pulled = readLine(service, *state->costCentres, line)) {
            // A centre not on the device yet: the line keeps the one it holds until the voucher is
            // read again.
            if (const std::optional<QString> centre = centreServerIdOf(line))
                run->awaitLinkFrom(timestamp, centre, DocumentPullRun::lookUp(*state->costCentres, centre));
            resolved.push_back(std::move(*pulled));
        } else {
            ++skipped;
        }
    }
    state->skippedLines += skipped;
    // Each server line takes what it leaves out from the device's line on the same account (the
    // first one not taken yet).
    auto readLocal = localLinesOf(tx, voucherId);
    const std::vector<VoucherItem> held = co_await readLocal;
    std::vector<bool> taken(held.size(), false);
    for (VoucherLineRow &line : resolved) {
        const VoucherItem *own = nullptr;
        for (size_t i = 0; i < held.size() && !own; ++i) {
            if (!taken[i] && held[i].accountId == line.accountId) {
                taken[i] = true;
                own = &held[i];
            }
        }
        VoucherItemsCompanion &c = line.columns;
        if (!c.description.present())
            c.description = own ? own->description : std::optional<QString>();
        if (!c.costCenterId.present())
            c.costCenterId = own ? own->costCenterId : std::optional<QString>();
    }

    if (resolved.empty()) {
        auto keep = run->keepsLocalLines(tx, voucherId, serverId, skipped,
                                         {QStringLiteral("voucher_broken_items:"), QStringLiteral("voucher"), QStringLiteral("items"),
                                          QStringLiteral("account_id empty"), QStringLiteral(" (further warnings for this voucher suppressed)")});
        if (co_await keep) {
            run->holdBack(timestamp);
            co_return false;
        }
    }

    auto clear = run->deleteLines(tx, voucherId);
    co_await clear;
    if (skipped > 0 && !resolved.empty())
        debugLog(QStringLiteral("DataSync"), QStringLiteral("voucher ") + serverId + QStringLiteral(" — skipped ")
                                                 + QString::number(skipped) + QStringLiteral(" item(s) with empty account_id"));
    auto write = VoucherRepository::writeLines(tx, voucherId, std::move(resolved));
    co_await write;
    if (skipped > 0)
        run->holdBack(timestamp);
    co_return true;
}

// A line of a voucher that stands booked: the balances hold it.
struct BookedLine {
    QString account;
    double debit = 0.0;
    double credit = 0.0;

    bool operator==(const BookedLine &) const = default;
};

QCoro::Task<std::vector<BookedLine>> bookedLines(QueryExecutor on, QString voucherId)
{
    auto query = on.customSelect(QStringLiteral("SELECT vi.account_id, vi.debit, vi.credit FROM voucher_items vi JOIN vouchers v "
                                                "ON v.id = vi.voucher_id WHERE v.id = ? AND ")
                                     + partyLedgerVoucherCondition(QStringLiteral("v"))
                                     + QStringLiteral(" ORDER BY vi.account_id, vi.debit, vi.credit"),
                                 {voucherId});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<BookedLine> lines;
    for (const QueryRow &row : rows)
        lines.push_back({row.readNullable<QString>(u"account_id").value_or(QString()), row.readNullable<double>(u"debit").value_or(0.0),
                         row.readNullable<double>(u"credit").value_or(0.0)});
    co_return lines;
}

// A balance the device keeps itself (one the chart's pull held back for local work, or moved here
// since) holds every voucher the device booked: when the pull replaces such a voucher (a sale's
// placeholder by the server's receipt, a voucher whose lines or status the server changed) or
// brings one the device never had, the balance moves by the difference of the lines, so it stays
// its opening plus its lines. A balance taken from the server already holds the server's voucher.
QCoro::Task<void> followBookedLines(QueryExecutor on, std::vector<BookedLine> before, std::vector<BookedLine> after)
{
    if (before == after)
        co_return;
    QStringList accounts;
    for (const std::vector<BookedLine> *side : {&before, &after}) {
        for (const BookedLine &line : *side) {
            if (!accounts.contains(line.account))
                accounts << line.account;
        }
    }
    QString marks;
    SqlArgs args;
    for (const QString &account : accounts) {
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        args.emplace_back(account);
    }
    auto keptQuery = on.customSelect(QStringLiteral("SELECT id FROM accounts WHERE synced = 0 AND id IN (") + marks + QLatin1Char(')'),
                                     std::move(args));
    auto readKept = keptQuery.get();
    const std::vector<QueryRow> keptRows = co_await readKept;
    QSet<QString> kept;
    for (const QueryRow &row : keptRows)
        kept.insert(idText(row.at(0)));
    for (const auto &[side, direction] : {std::pair{&before, BalanceDirection::Reverse}, std::pair{&after, BalanceDirection::Apply}}) {
        for (const BookedLine &line : *side) {
            if (!kept.contains(line.account))
                continue;
            auto move = moveAccountBalance(on, line.account, line.debit, line.credit, direction);
            co_await move;
        }
    }
}

// The other local placeholders of the sale give way to the server's voucher just written.
QCoro::Task<void> supersedePlaceholders(Transaction tx, QString orderId, QString writtenId, QString serverId)
{
    try {
        auto query = tx.customSelect(QStringLiteral("SELECT v.id FROM vouchers v WHERE v.order_id = ? AND v.server_id IS NULL AND v.id <> ?")
                                         + kNotNamedByPendingPush,
                                     {orderId, writtenId});
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        for (const QueryRow &row : rows) {
            const QString id = idText(row.at(0));
            if (id.isEmpty())
                continue;
            auto takeBack = takeBackLocalVoucher(tx, id);
            co_await takeBack;
            note(QStringLiteral("superseded local placeholder ") + id + QStringLiteral(" (order ") + orderId
                 + QStringLiteral(") with server voucher ") + serverId);
        }
    } catch (...) {
        note(QStringLiteral("placeholder supersede failed: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> writeVoucher(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<VoucherRunState> state, Json row)
{
    EntityPullService &service = run->service();
    const QDateTime now = service.clock()->now().toLocalTime();
    const QString serverId = run->serverIdOf(row);
    const QString number = DocumentPullRun::firstText(row, {"voucher_no", "voucher_number", "reference_no"}).value_or(serverId);
    const std::optional<QString> timestamp = run->timestampOf(row);

    auto match = run->match(tx, serverId, EntityPullService::_str(row, "idempotency_key"));
    std::optional<QString> localId = co_await match;
    if (!localId) {
        auto byNumber = matchUnlinkedByNumber(tx, run, QStringLiteral("voucher_number"), number, serverId);
        localId = co_await byNumber;
    }

    const std::optional<QString> orderServerId = referenceTextOf(row, "order_id");
    std::optional<QString> localOrder;
    if (orderServerId) {
        auto order = firstId(tx, QStringLiteral("SELECT id FROM orders WHERE server_id = ? LIMIT 1"), {*orderServerId});
        localOrder = co_await order;
    }
    if (orderServerId && !localOrder) {
        // The sale's push may not have written its server id back yet: until it has, its
        // placeholder cannot be superseded, so the next pull must see this voucher again. A sale
        // still on its way from the till (the server may hold it, its answer lost) books its
        // placeholder only once it is stored, so it waits the same way.
        try {
            auto waiting = firstId(tx, QStringLiteral("SELECT 1 FROM vouchers WHERE server_id IS NULL AND order_id IS NOT NULL LIMIT 1"), {});
            const std::optional<QString> found = co_await waiting;
            if (found || !service.db()->stockInFlight().products().isEmpty()) {
                run->holdBack(timestamp);
                note(QStringLiteral("pinned cursor at ") + timestamp.value_or(QString()) + QStringLiteral(" — voucher ") + serverId
                     + QStringLiteral(" references unsynced order ") + *orderServerId
                     + QStringLiteral(" while a local placeholder awaits supersede"));
            }
        } catch (...) {
            note(QStringLiteral("race-pin check failed: ") + exceptionText(std::current_exception()));
        }
    }
    if (!localId && localOrder) {
        try {
            auto placeholder = firstId(tx, QStringLiteral("SELECT v.id FROM vouchers v WHERE v.order_id = ? AND v.server_id IS NULL")
                                               + kNotNamedByPendingPush + QStringLiteral(" LIMIT 1"),
                                       {*localOrder});
            localId = co_await placeholder;
            if (localId) {
                run->link(serverId, *localId);
                note(QStringLiteral("adopted POS placeholder ") + *localId + QStringLiteral(" for order ") + *localOrder
                     + QStringLiteral(" → server voucher ") + serverId);
            }
        } catch (const HeldBackRow &) {
            throw;
        } catch (...) {
            note(QStringLiteral("order-link reclaim failed: ") + exceptionText(std::current_exception()));
        }
    }
    if (!localId) {
        // The sync engine's push may have written the server id since the run map was read.
        auto pushed = firstId(tx, QStringLiteral("SELECT id FROM vouchers WHERE server_id = ? LIMIT 1"), {serverId});
        localId = co_await pushed;
        if (localId)
            run->link(serverId, *localId);
    }
    if (!localId) {
        // A reversal made here reaches the server through its original's reverse, and the server
        // makes its own voucher of it: that voucher is the mirror the device stored when the user
        // reversed (whose server id only a direct answer brings), not a second reversal beside it.
        if (const std::optional<QString> server = referenceTextOf(row, "reverse_of_id")) {
            std::optional<QString> original = run->mapped(*server);
            if (!original) {
                auto byServerId = firstId(tx, QStringLiteral("SELECT id FROM vouchers WHERE server_id = ? LIMIT 1"), {*server});
                original = co_await byServerId;
            }
            if (original) {
                auto mirror = firstId(tx, QStringLiteral("SELECT id FROM vouchers WHERE reverse_of_id = ? AND server_id IS NULL LIMIT 1"),
                                      {*original});
                localId = co_await mirror;
                if (localId) {
                    run->link(serverId, *localId);
                    note(QStringLiteral("adopted reversal ") + *localId + QStringLiteral(" → server voucher ") + serverId);
                }
            }
        }
    }

    std::optional<QDateTime> date;
    for (const char *key : {"voucher_date", "date", "created_at"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null()) {
            date = EntityPullService::_parseDate(*it);
            break;
        }
    }
    // The cache may have been emptied and partly filled again since this run filled it (a full
    // pull starting beside a targeted one): a contact it lacks is looked for in the table.
    const QString contactRef = contactServerId(row);
    auto contact = run->resolve(tx, IdCacheKind::Contact, contactRef, true);
    std::optional<QString> contactId = co_await contact;
    QString type = DocumentPullRun::firstText(row, {"type", "voucher_type"}).value_or(QStringLiteral("JV"));
    if (localId) {
        auto stored = tx.customSelect(QStringLiteral("SELECT type FROM vouchers WHERE id = ?"), {*localId}).getSingleOrNull();
        const std::optional<QueryRow> local = co_await stored;
        const QString localType = local ? local->readNullable<QString>(u"type").value_or(QString()) : QString();
        // A quick receipt or payment goes to the server as a journal or an expense voucher: what
        // comes back is that wire form, and the device keeps the kind the user made.
        if (isQuickVoucherWireForm(localType, type))
            type = localType;
    }
    // "EV" is only the wire form of a payment to an expense account: a device that never held the
    // voucher stores the payment it is.
    if (type == VoucherType::expense)
        type = VoucherType::payment;
    VouchersCompanion voucher{
        .serverId = std::optional<QString>(serverId),
        .voucherNumber = number,
        .type = type,
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("approved")),
        .contactId = contactId,
        .description = DocumentPullRun::firstText(row, {"description", "notes"}),
        // A server that lists the total as "total_amount" (as it books it) is read too: without it
        // every pulled voucher would stand at 0.
        .totalAmount = DocumentPullRun::firstNumber(row, {"amount", "total", "total_amount"}).value_or(0.0),
        .voucherDate = date ? date->toLocalTime() : now,
        .synced = true,
    };
    // The reversal's links: a server that does not send them leaves those the device made.
    const std::optional<QString> reverseOf = voucherLink(*run, row, "reverse_of_id");
    const std::optional<QString> reversedBy = voucherLink(*run, row, "reversed_by_voucher_id");
    const std::optional<QDateTime> reversedAt = EntityPullService::_parseDate(row.value("reversed_at", Json()));
    if (reverseOf || !localId)
        voucher.reverseOfId = reverseOf;
    if (reversedBy || !localId)
        voucher.reversedByVoucherId = reversedBy;
    if (reversedAt || !localId)
        voucher.reversedAt = reversedAt;
    // A contact the server names but the device does not hold yet leaves the one the device has.
    if (localId && !contactId && !contactRef.isEmpty() && contactRef != QLatin1String("null")) {
        auto held = firstId(tx, QStringLiteral("SELECT contact_id FROM vouchers WHERE id = ?"), {*localId});
        contactId = co_await held;
        voucher.contactId = contactId;
    }
    const bool update = localId.has_value();
    const QString id = update ? *localId : run->newLocalId(serverId);
    std::vector<BookedLine> bookedBefore;
    if (update) {
        auto reading = bookedLines(tx, id);
        bookedBefore = co_await reading;
    }
    auto stored = storeDocumentHeader<VouchersTable>(tx, id, update, voucher, now);
    co_await stored;

    if (localOrder) {
        try {
            auto link = tx.customUpdate(QStringLiteral("UPDATE vouchers SET order_id = ? WHERE id = ?"), {*localOrder, id},
                                        TableSet{QStringLiteral("vouchers")});
            co_await link;
        } catch (...) {
            note(QStringLiteral("order-link persist failed: ") + exceptionText(std::current_exception()));
        }
    }

    bool linesWritten = true;
    if (const Json *list = lineList(row); list && list->is_array()) {
        auto lines = writeVoucherLines(tx, run, state, id, serverId, *list, timestamp);
        linesWritten = co_await lines;
    }
    auto bookedRead = bookedLines(tx, id);
    const std::vector<BookedLine> bookedAfter = co_await bookedRead;
    auto follow = followBookedLines(tx, std::move(bookedBefore), bookedAfter);
    co_await follow;
    if (localOrder && linesWritten) {
        auto supersede = supersedePlaceholders(tx, *localOrder, id, serverId);
        co_await supersede;
    }
}

// Vouchers and lines go together, neither touching a balance.
QCoro::Task<void> deleteVouchers(Transaction tx, QStringList ids)
{
    for (const QString &id : ids) {
        auto lines = tx.customUpdate(QStringLiteral("DELETE FROM voucher_items WHERE voucher_id = ?"), {id},
                                     TableSet{QStringLiteral("voucher_items")});
        co_await lines;
        auto voucher = tx.customUpdate(QStringLiteral("DELETE FROM vouchers WHERE id = ?"), {id}, TableSet{QStringLiteral("vouchers")});
        co_await voucher;
    }
}

QCoro::Task<void> takeBackVouchers(Transaction tx, QStringList ids)
{
    for (const QString &id : ids) {
        auto takeBack = takeBackLocalVoucher(tx, id);
        co_await takeBack;
        note(QStringLiteral("swept stale POS placeholder ") + id + QStringLiteral(" — its order is synced, the server voucher is authoritative"));
    }
}

QCoro::Task<QStringList> idsOf(std::shared_ptr<AppDatabase> db, QString sql)
{
    auto query = db->customSelect(sql);
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    QStringList ids;
    for (const QueryRow &row : rows) {
        const QString id = row.at(0).isNull() ? QString() : idText(row.at(0));
        if (!id.isEmpty())
            ids << id;
    }
    co_return ids;
}

// Purchase placeholders of an older booking scheme: gone unless a push still names them.
QCoro::Task<void> purgeLegacyPurchasePlaceholders(std::shared_ptr<AppDatabase> db)
{
    try {
        auto queued = idsOf(db, QStringLiteral("SELECT DISTINCT entity_id FROM sync_queue WHERE entity_type = 'voucher' "
                                               "AND status IN ('pending', 'failed', 'in_progress')"));
        const QStringList named = co_await queued;
        auto legacy = idsOf(db, QStringLiteral("SELECT id FROM vouchers WHERE type = 'PURCHASE_PV' AND server_id IS NULL"));
        QStringList doomed = co_await legacy;
        doomed.removeIf([&named](const QString &id) { return named.contains(id); });
        if (doomed.isEmpty())
            co_return;
        note(QStringLiteral("purging ") + QString::number(doomed.size()) + QStringLiteral(" legacy orphan PURCHASE_PV vouchers"));
        auto purge = db->transaction(QStringLiteral("DataSyncService.syncVouchers legacy purge"), &deleteVouchers, doomed);
        co_await purge;
    } catch (...) {
        note(QStringLiteral("legacy orphan purge failed (non-fatal): ") + exceptionText(std::current_exception()));
    }
}

// A sale whose order carries its server id has the server's voucher: a placeholder still
// waiting for it would book the sale twice.
QCoro::Task<void> sweepSalePlaceholders(std::shared_ptr<AppDatabase> db)
{
    try {
        auto stale = idsOf(db, QStringLiteral("SELECT v.id FROM vouchers v JOIN orders o ON o.id = v.order_id WHERE v.server_id IS NULL "
                                              "AND o.server_id IS NOT NULL AND v.return_ref IS NULL")
                                   + kNotNamedByPendingPush);
        const QStringList ids = co_await stale;
        if (ids.isEmpty())
            co_return;
        auto sweep = db->transaction(QStringLiteral("DataSyncService.syncVouchers sweep"), &takeBackVouchers, ids);
        co_await sweep;
    } catch (...) {
        note(QStringLiteral("placeholder sweep failed (non-fatal): ") + exceptionText(std::current_exception()));
    }
}

// A reversal can come down before the voucher it reverses, which changes last (when it is marked
// reversed): its link then holds the server's id of a voucher the run had not met yet. Once the
// device holds that voucher, the link names it by its local id, as the links written in the same
// run as their voucher do, so the reversal's banner and its way back to the original find it.
QCoro::Task<void> tieReversalLinks(std::shared_ptr<AppDatabase> db)
{
    try {
        for (const QString &column : {QStringLiteral("reverse_of_id"), QStringLiteral("reversed_by_voucher_id")}) {
            auto tie = db->customUpdate(QStringLiteral("UPDATE vouchers SET ") + column
                                            + QStringLiteral(" = (SELECT o.id FROM vouchers o WHERE o.server_id = vouchers.") + column
                                            + QStringLiteral(") WHERE ") + column
                                            + QStringLiteral(" IN (SELECT server_id FROM vouchers WHERE server_id IS NOT NULL)"),
                                        {}, TableSet{QStringLiteral("vouchers")});
            co_await tie;
        }
    } catch (...) {
        note(QStringLiteral("reversal link tie failed (non-fatal): ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> storeSkippedLines(int skipped)
{
    try {
        auto write = PreferenceStore::instance().setInt(kSkippedLinesKey, skipped);
        const bool stored = co_await write;
        if (!stored)
            throw std::runtime_error("the preference store refused the value");
        if (skipped > 0)
            note(QString::number(skipped) + QStringLiteral(" voucher line(s) skipped this pull (unresolved account_id)"));
    } catch (...) {
        note(QStringLiteral("skipped-lines flag write failed: ") + exceptionText(std::current_exception()));
    }
}

// The pull itself, under the lock.
QCoro::Task<void> syncVouchersLocked(std::shared_ptr<EntityPullService> service, PullRun call)
{
    auto state = std::make_shared<VoucherRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        kPullName, QStringLiteral("vouchers"), QStringLiteral("voucher_items"), QStringLiteral("voucher_id"));
    spec.readWhole(kPageSize);
    spec.prepare = &prepareVouchers;
    spec.writeRowsWith(&writeVoucher, state);
    spec.beforeRemove = &releaseRemovedVoucher;
    auto pull = service->_runDocumentPull(std::move(spec), std::move(call));
    co_await pull;

    auto tidying = runInTurn(service->db(), {&tieReversalLinks, &purgeLegacyPurchasePlaceholders, &sweepSalePlaceholders});
    co_await tidying;
    auto skipped = storeSkippedLines(state->skippedLines);
    co_await skipped;
}

} // namespace

QCoro::Task<void> releaseRemovedVoucher(QueryExecutor on, QString voucherId)
{
    auto reading = bookedLines(on, std::move(voucherId));
    std::vector<BookedLine> booked = co_await reading;
    auto follow = followBookedLines(on, std::move(booked), {});
    co_await follow;
}

QCoro::Task<void> EntityPullService::syncVouchersIn(PullRun call)
{
    auto self = shared_from_this();
    auto acquire = voucherLock().lock();
    const SerialLock::Guard hold = co_await acquire;
    auto pull = syncVouchersLocked(self, std::move(call));
    co_await pull;
}

} // namespace velmora
