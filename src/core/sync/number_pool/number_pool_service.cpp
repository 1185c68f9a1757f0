/*
 * Issues document numbers from ranges stored on the device and asks the server for a new range
 * when no stored one can give a number. A call waits its turn for its entity, tries the stored
 * pools in a database transaction, refills once if they give nothing, and tries again. Taking a
 * number and recording it in the audit belong to one transaction, while the queue per entity and
 * the hold after a failed connection live in the service's memory. The free functions at the end
 * serve callers that can go on with a placeholder when this path fails.
 */
#include "core/sync/number_pool/number_pool_service.h"

#include "core/db/document_placeholders.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"

#include <QCoroFuture>
#include <QPromise>
#include <QRegularExpression>

#include <cmath>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("NumberPoolService");

// Range bounds beyond this are refused as malformed: every number of a range must survive the
// round trip through a double (JSON) and n + 1 must not overflow.
constexpr qint64 kMaxBound = qint64(1) << 53;
// A zero fill beyond this is taken as this; a server typo must not build a huge text per number.
constexpr int kMaxWidth = 64;

std::string text(const QString &s)
{
    return s.toStdString();
}

QString errorText(const std::exception &e)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&e))
        return http->message();
    return QString::fromUtf8(e.what());
}

// A range bound of the reserve answer: nothing when absent (or null or out of range), truncated to
// an integer; a value of another type is the server's error and reaches the caller.
std::optional<qint64> rangeBound(const Json &range, const char *key, const QString &entity)
{
    // An absent or null bound gives nothing here, and _refill then reports the whole range as
    // malformed. Only a value of a wrong type throws.
    const auto it = range.find(key);
    if (it == range.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw std::invalid_argument(text(kComponent + QStringLiteral(": reserve(") + entity
                                         + QStringLiteral(") answered a range bound \"") + QString::fromLatin1(key)
                                         + QStringLiteral("\" that is not a number: ") + toJsonText(*it)));
    // The unsigned case comes first because an unsigned value also counts as an integer. Read as
    // signed, a value above the signed 64-bit maximum would turn negative and could slip past the
    // limit.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v <= std::uint64_t(kMaxBound) ? std::optional<qint64>(qint64(v)) : std::nullopt;
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return (v <= kMaxBound && v >= -kMaxBound) ? std::optional<qint64>(v) : std::nullopt;
    }
    // Truncation goes toward zero, so 150.9 becomes 150. The finite and limit checks must precede
    // the cast, since converting a NaN or a too large double to an integer is undefined.
    const double v = std::trunc(it->get<double>());
    if (!std::isfinite(v) || std::fabs(v) > double(kMaxBound))
        return std::nullopt;
    return qint64(v);
}

// Gives the expiry in milliseconds since the epoch, the unit that takeNextNumber compares with.
// Nothing comes back for absent, empty or unreadable text, and _refill then applies the default
// lifetime. Text without an offset is read as local time.
std::optional<qint64> parseExpiry(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(*value, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*value, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// A number already taken off its pool, with the pattern of that same pool. Two pools of one entity
// may carry different patterns, so the pattern travels with the number.
struct TakenNumber {
    qint64 number = 0;
    QString format;
};

// The oldest usable pool of the entity, in the order the pools were reserved.
#define VELMORA_PICK_POOL                                                                                             \
    "entity = ? AND exhausted = 0 AND expires_at > ? AND next_unused <= range_end ORDER BY reserved_at ASC, rowid ASC " \
    "LIMIT 1"

// Takes the next number of the entity's oldest usable pool and moves the pool past it, with a read
// and an update in the caller's transaction. No UPDATE ... RETURNING: SQLite gathers the returned
// rows in an ephemeral table that it builds and drops at every run, which costs more than the read,
// and runs it even where no pool is stored.
QCoro::Task<std::optional<TakenNumber>> takeNextNumber(Transaction tx, QString entity, qint64 now)
{
    const TableSet pools{"number_pools"};
    // The rowid is read along with the pool so that the update below hits exactly this row. A pool
    // whose expiry equals now is no longer usable, because the comparison is strict.
    auto select = tx.customSelect(
        QStringLiteral("SELECT rowid AS pool, range_end, next_unused, format FROM number_pools WHERE " VELMORA_PICK_POOL),
        {entity, now}, pools);
    auto single = select.getSingleOrNull();
    const std::optional<QueryRow> pool = co_await single;
    if (!pool)
        co_return std::nullopt;
    const qint64 n = pool->read<qint64>(u"next_unused");
    const qint64 end = pool->read<qint64>(u"range_end");
    // next_unused is the number being handed out, so the pool moves to the one after it. For a
    // range 101..150, taking 149 stores 150 with exhausted 0, and taking 150 stores 151 with
    // exhausted 1. The limit on range bounds keeps n + 1 from overflowing.
    auto advance = tx.customUpdate(QStringLiteral("UPDATE number_pools SET next_unused = ?, exhausted = ? WHERE rowid = ?"),
                                   {n + 1, n + 1 > end ? 1 : 0, pool->read<qint64>(u"pool")}, pools);
    co_await advance;
    co_return TakenNumber{n, pool->readNullable<QString>(u"format").value_or(QStringLiteral("{n}"))};
}

#undef VELMORA_PICK_POOL

} // namespace

// The base class is built before the members, so the message still reads the entity before the
// move into _entity empties it. The two constructors below rely on the same order.
NumberPoolEmptyException::NumberPoolEmptyException(QString entity)
    : std::runtime_error(text(QStringLiteral("NumberPoolEmptyException(") + entity
                              + QStringLiteral("): no active pool on device. Connect to the internet to refill the "
                                               "number pool before creating new ")
                              + entity + QStringLiteral(" records.")))
    , _entity(std::move(entity))
{
}

NumberPoolCorruptedException::NumberPoolCorruptedException(QString entity, qint64 start, qint64 highestIssued)
    : std::runtime_error(text(QStringLiteral("NumberPoolCorruptedException(") + entity
                              + QStringLiteral("): server returned range starting at ") + QString::number(start)
                              + QStringLiteral(" but we already issued up to ") + QString::number(highestIssued)
                              + QStringLiteral(". Refusing to ingest \u2014 this indicates a server-side dup.")))
    , _entity(std::move(entity))
    , _start(start)
    , _highestIssued(highestIssued)
{
}

NumberPoolIssueException::NumberPoolIssueException(QString entity, QString error)
    : std::runtime_error(text(QStringLiteral("NumberPoolIssueException(") + entity
                              + QStringLiteral("): issue audit conflict (") + error
                              + QStringLiteral("). Retry getNumber to obtain a fresh number.")))
    , _entity(std::move(entity))
    , _error(std::move(error))
{
}

NumberPoolService::NumberPoolService(DatabaseReader database, ClientReader client, std::shared_ptr<Clock> clock)
    : _database(std::move(database)), _client(std::move(client)), _clock(std::move(clock))
{
}

void NumberPoolService::noteServerUnreachable()
{
    // Each call replaces the earlier deadline, so repeated failures push the hold forward instead
    // of adding up.
    _unreachableUntil = _clock->now().addSecs(kUnreachableHoldSecs);
}

bool NumberPoolService::wouldAskServer() const
{
    // The hold ends at the deadline itself: at exactly that moment the server may be asked again.
    // _refill applies the same test, and the two must stay alike for this answer to match what a
    // call would do.
    if (_unreachableUntil && _clock->now() < *_unreachableUntil)
        return false;
    try {
        return _client && _client() != nullptr;
    } catch (const std::exception &) {
        return true; // the client's scope has ended: the usual road reports it
    }
}

QCoro::Task<QString> NumberPoolService::getNumberAndTag(QString entity, QString tag)
{
    auto self = shared_from_this();
    // The lambda holds the service by shared pointer and the texts by value, so all of them
    // outlast the wait for earlier calls. It only creates the task when _withLock invokes it, so
    // no pool is touched before this call's turn.
    std::function<QCoro::Task<QString>()> action = [self, entity, tag] { return self->_getNumber(entity, tag); };
    auto locked = _withLock(entity, std::move(action));
    co_return co_await locked;
}

// Runs while the entity's turn is held, so no other getNumberAndTag call for the entity can use up
// the new range between the refill and the second attempt.
QCoro::Task<QString> NumberPoolService::_getNumber(QString entity, QString tag)
{
    auto self = shared_from_this();
    auto first = _issueFromPool(entity, tag);
    if (auto number = co_await first)
        co_return *number;
    // Most refill failures are only logged and return normally; the second attempt then finds no
    // pool and the call ends in NumberPoolEmptyException. A corrupted range or a bound of a wrong
    // type throws straight through to the caller.
    auto refill = _refill(entity);
    co_await refill;
    auto second = _issueFromPool(entity, tag);
    if (auto number = co_await second)
        co_return *number;
    throw NumberPoolEmptyException(entity);
}

// Serves the calls for one entity in order by chaining futures: each call waits for the one queued
// just before it. With A, B and C queued in that order, B waits for A's signal and C for B's,
// while the map holds only C's entry.
QCoro::Task<QString> NumberPoolService::_withLock(QString entity, std::function<QCoro::Task<QString>()> action)
{
    auto self = shared_from_this();
    // The predecessor must be looked up before this call's own entry replaces it, and nothing may
    // suspend between the two steps. A suspension there would let two calls wait for the same
    // predecessor and then run together.
    std::optional<QFuture<void>> previous;
    if (const auto it = _locks.constFind(entity); it != _locks.constEnd())
        previous = it->done;

    QPromise<void> signal;
    signal.start();
    const quint64 id = ++_nextLockId;
    _locks.insert(entity, LockEntry{id, signal.future()});

    if (previous) {
        // The previous holder only ever finishes its signal; how its call ended is its own caller's.
        QFuture<void> turn = *previous;
        co_await turn;
    }

    // The outcome is kept instead of leaving at once, because the signal must be finished on
    // failure too. Otherwise every later call for the entity would wait for good.
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        auto work = action();
        result = co_await work;
    } catch (...) {
        failure = std::current_exception();
    }

    signal.finish();
    // The entry is removed only if it is still this call's own. If A has id 1 and B queued behind
    // it with id 2, the entry is B's; erasing it would let a third call start without waiting for
    // B.
    if (const auto it = _locks.find(entity); it != _locks.end() && it->id == id)
        _locks.erase(it);

    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

// Turns any standard exception except NumberPoolIssueException into "no number", after a debug
// line. A closed or failing database therefore looks like an empty pool to _getNumber, which goes
// on to the refill.
QCoro::Task<std::optional<QString>> NumberPoolService::_issueFromPool(QString entity, QString tag)
{
    auto self = shared_from_this();
    std::optional<QString> issued;
    QString error;
    try {
        std::shared_ptr<AppDatabase> db = _database ? _database() : nullptr;
        if (!db)
            throw std::runtime_error("the database is closed");
        const QDateTime now = _clock->now();
        // One clock reading supplies both values: the instant for expiry and the audit, and the
        // local calendar year for the pattern. Around New Year the device's time zone thus decides
        // which year is printed.
        auto issue = db->transactionJob("NumberPoolService.issue", &NumberPoolService::issueIn, entity, tag,
                                        now.toMSecsSinceEpoch(), now.toLocalTime().date().year());
        issued = co_await issue;
    } catch (const NumberPoolIssueException &) {
        // This handler must stand before the general one. NumberPoolIssueException is a
        // std::exception as well and would otherwise be logged and reported as an empty pool.
        throw;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!error.isNull()) {
        debugLog(kComponent, QStringLiteral("_issueFromPool(") + entity + QStringLiteral(") error: ") + error);
        co_return std::nullopt;
    }
    co_return issued;
}

// Each round moves a pool forward by one number, so the loop ends with a recorded number, an
// exception, or none once the usable pools are spent. It has to run inside a transaction, so that
// a number is never taken without its audit row.
QCoro::Task<std::optional<QString>> NumberPoolService::issueIn(Transaction tx, QString entity, QString tag, qint64 now,
                                                               int year)
{
    const TableSet audit{"number_pool_audit"};
    // A number found in the audit already (a range that overlapped an earlier one, a file restored
    // from a copy) is skipped as used and the next one issued, so that one clash cannot block every
    // later document of the type.
    for (;;) {
        auto take = takeNextNumber(tx, entity, now);
        const std::optional<TakenNumber> taken = co_await take;
        if (!taken)
            co_return std::nullopt;
        const qint64 n = taken->number;
        // The text is built before the insert because the audit row stores it next to the bare
        // number.
        const QString formatted = _format(taken->format, n, year);

        int recorded = 0;
        std::optional<QString> failure;
        try {
            // OR IGNORE makes a clash with a stored row come back as zero rows changed instead of
            // an error. If 101 is in the audit already, the insert reports 0, the pool already
            // stands at 102, and the next round tries that.
            auto insert = tx.customUpdate(
                QStringLiteral("INSERT OR IGNORE INTO number_pool_audit (id, entity, number, formatted, issued_at, used_by) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {newUuidV4(), entity, n, formatted, now, tag}, audit);
            recorded = co_await insert;
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        // Throwing, rather than returning none, makes the surrounding transaction fail, which also
        // takes back the step the pool was moved.
        if (failure)
            throw NumberPoolIssueException(entity, *failure);
        if (recorded > 0)
            co_return formatted;
        debugLog(kComponent, QString::number(n) + QStringLiteral(" of ") + entity
                                 + QStringLiteral(" is in the audit already; skipped as used"));
    }
}

// Asks for one range and stores it as a new pool. It reports no success or failure to its caller,
// which learns the outcome by trying to issue again.
QCoro::Task<void> NumberPoolService::_refill(QString entity)
{
    auto self = shared_from_this();
    const QString prefix = QStringLiteral("reserve(") + entity + QStringLiteral(") ");

    // The reader is called outside a try block, so an exception from it reaches the caller of
    // getNumberAndTag. wouldAskServer counts on this when it answers true for such a client.
    std::shared_ptr<HttpClient> client = _client ? _client() : nullptr;
    if (!client) {
        debugLog(kComponent, prefix + QStringLiteral("failed: no tenant client"));
        co_return;
    }
    if (_unreachableUntil && _clock->now() < *_unreachableUntil) {
        debugLog(kComponent, prefix + QStringLiteral("skipped: the server was unreachable moments ago"));
        co_return;
    }
    const Json body = {{"entity", text(entity)}, {"count", kReserveCount}};
    std::optional<HttpResponse> response;
    QString failure;
    try {
        auto request = client->post(QStringLiteral("/number-pool/reserve"), body);
        response = co_await request;
    } catch (const HttpException &e) {
        failure = errorText(e);
        // Only a failed connection starts the hold. Other request errors are logged, and the next
        // call may ask again at once.
        if (e.isConnectionFailure())
            noteServerUnreachable();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!response) {
        debugLog(kComponent, prefix + QStringLiteral("failed: ") + failure);
        co_return;
    }
    // Any answer, even one with an error status, shows that the server can be reached, so the hold
    // is lifted before the status is examined.
    self->_unreachableUntil.reset();
    if (response->statusCode <= 0 || response->statusCode >= 300) {
        debugLog(kComponent, prefix + QStringLiteral("HTTP ") + QString::number(response->statusCode));
        co_return;
    }
    const Json &data = response->data;
    if (!data.is_object())
        co_return;
    const auto rangeIt = data.find("reserved_range");
    if (rangeIt == data.end() || !rangeIt->is_object())
        co_return;
    const Json &range = *rangeIt;

    const std::optional<qint64> start = rangeBound(range, "start", entity);
    const std::optional<qint64> end = rangeBound(range, "end", entity);
    std::optional<QString> format = jsonTextAt(data, "format");
    const std::optional<QString> reservationId = jsonTextAt(data, "reservation_id");
    const std::optional<QString> expiresText = jsonTextAt(data, "expires_at");

    // Both bounds belong to the range, so 101..150 holds 50 numbers and equal bounds hold one.
    // Only an end below its start is refused here.
    if (!start || !end || *end < *start) {
        debugLog(kComponent, prefix + QStringLiteral("returned malformed range: ") + toJsonText(range));
        co_return;
    }

    // The database is read after the request has been awaited, so one that was reopened in the
    // meantime is the one used.
    std::shared_ptr<AppDatabase> db = _database ? _database() : nullptr;
    const QString ingest = QStringLiteral("ingest(") + entity + QStringLiteral(") ");
    if (!db) {
        debugLog(kComponent, ingest + QStringLiteral("failed (probably duplicate range): the database is closed"));
        co_return;
    }

    auto maxIssued = _maxIssued(db, entity);
    const std::optional<qint64> highest = co_await maxIssued;
    // The new range must lie wholly above what was issued. With 150 as the highest number, a start
    // of 150 throws and a start of 151 passes. With none recorded there is nothing to compare.
    if (highest && *start <= *highest)
        throw NumberPoolCorruptedException(entity, *start, *highest);

    // The issued numbers are not the only ones taken: a range that shares numbers with a stored one
    // means the server handed the same numbers out twice, so it is refused as a whole.
    std::optional<QueryRow> overlap;
    QString error;
    try {
        // Two ranges share a number exactly when each starts no later than the other ends, hence
        // the end is bound before the start. Stored 101..150 meets 140..189, since 101 <= 189 and
        // 150 >= 140, but not 151..200. Expired and exhausted pools count too, as their numbers
        // were handed out all the same.
        auto select = db->customSelect(QStringLiteral("SELECT range_start, range_end FROM number_pools "
                                                      "WHERE entity = ? AND range_start <= ? AND range_end >= ? "
                                                      "ORDER BY range_start ASC LIMIT 1"),
                                       {entity, *end, *start});
        auto single = select.getSingleOrNull();
        overlap = co_await single;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!error.isNull()) {
        debugLog(kComponent, ingest + QStringLiteral("failed (probably duplicate range): ") + error);
        co_return;
    }
    if (overlap) {
        debugLog(kComponent, ingest + QStringLiteral("refused: range [") + QString::number(*start) + QStringLiteral("..")
                                 + QString::number(*end) + QStringLiteral("] overlaps stored range [")
                                 + QString::number(overlap->read<qint64>(u"range_start")) + QStringLiteral("..")
                                 + QString::number(overlap->read<qint64>(u"range_end")) + QStringLiteral("]"));
        co_return;
    }

    const qint64 reservedAt = _clock->nowMs();
    // A missing or unreadable expiry gives the pool seven days from the moment it is stored.
    const qint64 expiresAt = parseExpiry(expiresText).value_or(reservedAt + kDefaultLifetimeMs);
    if (!format || format->isEmpty())
        format = QStringLiteral("{n}");
    try {
        // next_unused begins at the start of the range, so the first number issued is the start
        // itself. reserved_at decides the turn of this pool among the others of its entity.
        auto insert = db->customUpdate(
            QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format,  "
                           "reservation_id, reserved_at, expires_at, exhausted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            {newUuidV4(), entity, *start, *end, *start, *format, reservationId, reservedAt, expiresAt},
            TableSet{"number_pools"});
        co_await insert;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!error.isNull()) {
        debugLog(kComponent, ingest + QStringLiteral("failed (probably duplicate range): ") + error);
        co_return;
    }
    debugLog(kComponent, QStringLiteral("refilled ") + entity + QStringLiteral(" with range [") + QString::number(*start)
                             + QStringLiteral("..") + QString::number(*end) + QStringLiteral("]"));
}

QCoro::Task<std::optional<qint64>> NumberPoolService::_maxIssued(std::shared_ptr<AppDatabase> db, QString entity)
{
    std::optional<qint64> highest;
    try {
        // MAX over no rows still yields one row, holding null, so an entity without issued numbers
        // gives none. A failed read gives none as well, and _refill then relies on the overlap
        // check alone.
        auto select = db->customSelect(QStringLiteral("SELECT MAX(number) AS mx FROM number_pool_audit WHERE entity = ?"),
                                       {entity});
        auto single = select.getSingle();
        const QueryRow row = co_await single;
        highest = row.readNullable<qint64>(u"mx");
    } catch (const std::exception &) {
        highest.reset();
    }
    co_return highest;
}

// Copies the pattern piece by piece, replacing the tokens it knows. For "INV-{year}-{n:05d}" with
// n 42 and year 2025 the result is "INV-2025-00042". Inserted text is not scanned again, and
// something like "{foo}" does not match and stays as written.
QString NumberPoolService::_format(const QString &format, qint64 n, int year)
{
    static const QRegularExpression token(QStringLiteral(R"(\{(n|year|type)(?::0?(\d+)d)?\})"));
    QString out;
    qsizetype copied = 0;
    auto matches = token.globalMatch(format);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        out += QStringView(format).mid(copied, m.capturedStart() - copied);
        copied = m.capturedEnd();
        const QStringView name = m.capturedView(1);
        if (name == u"n") {
            QString digits = QString::number(n);
            if (m.hasCaptured(2)) {
                bool ok = false;
                const int width = m.capturedView(2).toInt(&ok);
                // Padding only adds zeros: 12345 at width 3 stays 12345. A width too large for an
                // int fails to parse and is treated like any other beyond the limit.
                digits = digits.rightJustified(ok ? qMin(width, kMaxWidth) : kMaxWidth, QLatin1Char('0'));
            }
            out += digits;
        } else if (name == u"year") {
            out += QString::number(year);
        }
        // {type} stands for nothing.
    }
    // Adds what follows the last token, or the whole pattern when it has none.
    out += QStringView(format).mid(copied);
    return out;
}

std::shared_ptr<NumberPoolService> makeNumberPoolService(Ref &ref)
{
    // The database and the client are passed as readers that are called at each use, whereas the
    // clock is read once and kept for the service's lifetime.
    return std::make_shared<NumberPoolService>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, tenantClientProvider),
                                               ref.read(clockProvider));
}

namespace {

// The callers' side of the pool, per entity key: the placeholder's prefix (empty: the voucher's
// type code), and the debug line written before a placeholder after a failure other than an
// empty pool (no component: no line).
struct CallerRule {
    QString prefix;
    QString component;
    QString message;
};

const QHash<QString, CallerRule> &callerRules()
{
    // Being in this table is what entitles an entity to a placeholder in numberOrPlaceholder. That
    // is why "opening_inventory" has an entry although all its texts are empty: without it, a pool
    // failure would be thrown at the caller. "order" is handled apart, and an entity missing here
    // gets the failure itself.
    static const QHash<QString, CallerRule> rules{
        {QStringLiteral("voucher"), {{}, QStringLiteral("VoucherRepo"), QStringLiteral("number pool failed, using placeholder: ")}},
        {QStringLiteral("sales_return"),
         {DocumentPrefix::salesReturn.toString(), QStringLiteral("ReturnRepo"), QStringLiteral("SR number pool failed, placeholder: ")}},
        {QStringLiteral("purchase_return"),
         {DocumentPrefix::purchaseReturn.toString(), QStringLiteral("ReturnRepo"),
          QStringLiteral("PR number pool failed, placeholder: ")}},
        {QStringLiteral("stock_transfer"),
         {DocumentPrefix::stockTransfer.toString(), QStringLiteral("StockTransferRepository"),
          QStringLiteral("pool failed, placeholder: ")}},
        {QStringLiteral("stock_take"),
         {DocumentPrefix::stockTake.toString(), QStringLiteral("StockTakeRepo"), QStringLiteral("number pool failed, placeholder: ")}},
        {QStringLiteral("purchase_order"),
         {DocumentPrefix::purchaseOrder.toString(), QStringLiteral("PurchaseOrderRepo"),
          QStringLiteral("number pool failed, placeholder: ")}},
        {QStringLiteral("goods_received_note"),
         {DocumentPrefix::goodsReceivedNote.toString(), QStringLiteral("GrnService"),
          QStringLiteral("number pool failed, placeholder: ")}},
        {QStringLiteral("opening_inventory"), {{}, {}, {}}},
    };
    return rules;
}

} // namespace

std::optional<QString> numberPoolPlaceholder(const QString &entity, const QDateTime &now, const QString &voucherTypeCode)
{
    // This entity and "voucher" must be settled before the table lookup. Their prefix there is
    // empty, which the lookup below takes as having no placeholder.
    if (entity == u"opening_inventory")
        return openingInventoryPlaceholder(now.toLocalTime().date().year());
    if (entity == u"voucher")
        return draftDocumentNumber(voucherTypeCode);
    const auto it = callerRules().constFind(entity);
    if (it == callerRules().constEnd() || it->prefix.isEmpty())
        return std::nullopt;
    return draftDocumentNumber(it->prefix);
}

QCoro::Task<std::optional<QString>> numberOrPlaceholder(std::shared_ptr<NumberPoolService> pool, QString entity,
                                                        QString tag)
{
    const bool isSale = entity == u"order";
    // The table never changes once built, so this iterator stays valid across the waits below.
    const auto rule = callerRules().constFind(entity);
    // Without a placeholder the pool's failure is the caller's.
    if (!isSale && rule == callerRules().constEnd()) {
        auto number = pool->getNumberAndTag(entity, tag);
        co_return co_await number;
    }

    // The handlers only note what happened, and the choice of answer follows after them. Past the
    // try block exactly one of the two is set, which is why the sale branch may read the failure
    // whenever the pool was not empty.
    bool empty = false;
    std::optional<QString> failure;
    try {
        auto number = pool->getNumberAndTag(entity, tag);
        co_return co_await number;
    } catch (const NumberPoolEmptyException &) {
        empty = true;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }

    if (isSale) {
        if (empty)
            debugLog(QStringLiteral("OrderService"), QStringLiteral("pool empty, letting server assign order_id"));
        else
            debugLog(QStringLiteral("OrderService"), QStringLiteral("number pool error (non-fatal): ") + *failure);
        co_return std::nullopt;
    }
    if (failure && !rule->component.isEmpty())
        debugLog(rule->component, rule->message + *failure);
    // The tag goes along as the voucher's type code; for other entities numberPoolPlaceholder
    // ignores it.
    co_return numberPoolPlaceholder(entity, pool->clock()->now(), tag);
}

// Takes the whole run of digits at the end of the text, leading zeros dropped: "INV-2025-00042"
// gives 42. Text that ends in something else, such as "42-A", gives nothing, as does a run too
// long for 64 bits.
std::optional<qint64> reservedNumberOf(const QString &formatted)
{
    static const QRegularExpression trailingDigits(QStringLiteral(R"((\d+)$)"));
    const QRegularExpressionMatch m = trailingDigits.match(formatted);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = m.capturedView(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace velmora
