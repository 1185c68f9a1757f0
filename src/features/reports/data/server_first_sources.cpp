/*
 * Gives reports two ways to their figures: JSON asked of the tenant's server, and SQLite rows read
 * on the device. A server answer goes from getObject through the ReportJson readers, where a wrong
 * shape becomes an exception that serverElseLocal catches before turning to the local figures.
 * Local rows go through streamRows: the database thread fills RowBatch objects, posts them to the
 * caller's thread to be decoded, and draws emptied ones from a shared list of spares. Amounts read
 * by either way can be made with reportMoney, and LocalDayCache and exactFromSeconds turn between
 * instants and stored Unix seconds.
 */
#include "features/reports/data/server_first_sources.h"

#include "core/api/api_providers.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/db/query_executor.h"
#include "core/db/sqlite_session.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"

#include <QUrl>

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace velmora {

void logServerFallback(const QString &report)
{
    // Must run inside a catch block, as it does in serverElseLocal: outside one,
    // std::current_exception() is null and there is no failure to name.
    debugLog(report, QStringLiteral("server fetch failed, using local DB: ") + exceptionText(std::current_exception()));
}

bool ServerFirstSources::isOnline() const
{
    if (!client)
        return false;
    // The monitor is asked for anew on each call, not kept. Both an empty `connectivity` function
    // and a null monitor count as online, so the server is tried and its failure leads to the
    // local figures.
    std::shared_ptr<ConnectivityMonitor> monitor = connectivity ? connectivity() : nullptr;
    return !monitor || monitor->isOnline();
}

namespace {

// One request of the tenant client within the reports' time-outs; `path` names it in the refusal
// when there is no client.
QCoro::Task<HttpResponse> sendWithin(std::shared_ptr<HttpClient> http, HttpRequest request, QString path)
{
    // Thrown inside a coroutine, this reaches the caller when the task is awaited, not when
    // sendWithin is called.
    if (!http)
        throw ReportAnswerShapeError(QStringLiteral("No tenant client for ") + path);
    request.withSendTimeout(ServerFirstSources::kTimeout).withReceiveTimeout(ServerFirstSources::kTimeout);
    auto sending = http->send(std::move(request));
    co_return co_await sending;
}

} // namespace

QCoro::Task<Json> ServerFirstSources::getObject(QString path, HttpQuery query) const
{
    // `path` is copied into the request rather than moved, because the refusal below still names
    // it.
    auto sending = sendWithin(client, HttpRequest::get(path, std::move(query)), path);
    HttpResponse answer = co_await sending;
    if (!answer.data.is_object())
        throw ReportAnswerShapeError(QStringLiteral("Unexpected response shape from ") + path);
    // A member of a local is not moved implicitly on return; without std::move the whole JSON tree
    // would be copied.
    co_return std::move(answer.data);
}

QCoro::Task<void> ServerFirstSources::patch(QString path, Json body) const
{
    auto sending = sendWithin(client, HttpRequest::patch(path, std::move(body)), path);
    co_await sending;
}

ServerFirstSources ServerFirstSources::of(Ref &ref)
{
    ServerFirstSources sources;
    sources.local = ReportSources::of(ref);
    sources.client = ref.watch(tenantClientProvider);
    // Only the client is watched; the monitor is held as a function that isOnline calls when it
    // needs the answer.
    sources.connectivity = scopeReader(ref, connectivityMonitorProvider);
    return sources;
}

QString reportLinePath(const QString &report, const QString &lineId)
{
    // Checked before encoding, since percent-encoding leaves dots as they are and ".." would
    // survive it. An id such as "a b" passes and is sent as "a%20b". `report` is put in unencoded,
    // so callers must pass a plain segment.
    if (lineId.isEmpty() || lineId.contains(QLatin1Char('/')) || lineId.contains(QLatin1Char('?')) || lineId.contains(QLatin1Char('#'))
        || lineId.contains(QLatin1String("..")))
        throw ReportLineIdError(QStringLiteral("This line cannot be edited: its id is not valid"));
    return QStringLiteral("/report/") + report + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(lineId)) + QStringLiteral("/line");
}

namespace ReportJson {

namespace {

// "-12.50" and the like (digits, at most one point with digits on both sides, a leading minus),
// read without a trip through QString: the nearest double, as Qt's reading gives for such text.
std::optional<double> plainDecimal(const std::string &s)
{
    const std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
    // Refuses an empty text and a lone "-", where size 1 equals start 1. Longer texts than 32
    // characters are left to the caller's slower reading.
    if (s.size() <= start || s.size() > 32)
        return std::nullopt;
    std::size_t digits = 0;
    bool point = false;
    for (std::size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // Counting digits lets the next branch refuse a point with none before it: ".5", "5."
            // and "1.2.3" all give nullopt, while "-12.50" passes.
            ++digits;
        } else if (c == '.' && !point && digits > 0 && i + 1 < s.size()) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    double value = 0;
    // from_chars ignores the locale and reads the leading minus itself, so it is given the whole
    // text and must consume all of it.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// A null member counts as absent, and so does any member of a value that is not an object. The
// pointer leads into `object`, so it holds only while that lives unchanged.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json *listAt(const Json &object, const char *key, const char *what)
{
    const Json *m = member(object, key);
    if (m && !m->is_array())
        throw ReportAnswerShapeError(QStringLiteral("\"%1\" is not a list in %2").arg(QLatin1String(key), QLatin1String(what)));
    return m;
}

const Json *objectAt(const Json &object, const char *key, const char *what)
{
    const Json *m = member(object, key);
    if (m && !m->is_object())
        throw ReportAnswerShapeError(QStringLiteral("\"%1\" is not an object in %2").arg(QLatin1String(key), QLatin1String(what)));
    return m;
}

// Rows before a bad one have already gone to `read` when the exception is thrown, so a caller must
// drop what it has gathered so far.
void eachObject(const Json *list, const char *element, const std::function<void(const Json &)> &read)
{
    if (!list)
        return;
    for (const Json &row : *list) {
        if (!row.is_object())
            throw ReportAnswerShapeError(QLatin1String(element) + QStringLiteral(" is not an object"));
        read(row);
    }
}

// The page's `rows` and `meta` point into `body`, which must outlive it. The summary is copied
// instead, so it can be kept after page 1's body is gone; without one, `firstSummary` stays as it
// was.
Page readPage(const Json &body, int page, const char *what, Json &firstSummary)
{
    Page p;
    p.rows = listAt(body, "data", what);
    p.meta = objectAt(body, "meta", what);
    if (page == 1) {
        if (const Json *summary = objectAt(body, "summary", what))
            firstSummary = *summary;
    }
    p.count = p.rows ? qsizetype(p.rows->size()) : 0;
    return p;
}

const Json &summaryOf(const Json &body, const char *what)
{
    // Static, so that the returned reference stays valid when there is no summary. Otherwise the
    // reference leads into `body`.
    static const Json empty = Json::object();
    const Json *summary = objectAt(body, "summary", what);
    return summary ? *summary : empty;
}

std::optional<QString> text(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    return textOf(*m);
}

QString textOf(const Json &value)
{
    // A text is decoded in place rather than copied out first; a whole number's JSON form is its
    // digits, written without building the JSON text.
    if (value.is_string()) {
        const std::string &s = value.get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    // Unsigned must be tested first, because is_number_integer is also true for unsigned values:
    // 18446744073709551615 read as qint64 would come out as -1.
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return toJsonText(value);
}

std::optional<double> strictNumber(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        return std::nullopt;
    if (!m->is_number())
        throw ReportAnswerShapeError(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return m->get<double>();
}

qint64 truncated(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // 2^63 as a double; anything at or past it is held at the ends of the range.
    constexpr double limit = 9223372036854775808.0;
    // The greatest qint64, 2^63 - 1, has no exact double, so the test is against 2^63 itself.
    // Casting a double outside the range is undefined; infinities end here or in the next test.
    // Inside the range 12.9 gives 12 and -12.9 gives -12.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

double lenientDouble(const Json *value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        const std::string &s = value->get_ref<const std::string &>();
        // Plain decimals take the quick way; " 12.5 ", "+5" and "1e3" fall through to Qt's
        // reading.
        if (const std::optional<double> plain = plainDecimal(s))
            return *plain;
        bool ok = false;
        const double parsed = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed().toDouble(&ok);
        // Qt also reads "inf" and "nan" as numbers; the finite check turns them into 0 so they
        // cannot spoil a sum.
        return ok && std::isfinite(parsed) ? parsed : 0;
    }
    return 0;
}

qint64 lenientInt(const Json *value, qint64 fallback, bool decimalText)
{
    if (!value || value->is_null())
        return fallback;
    // Whole numbers are read directly, as a trip through double would lose digits beyond 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number())
        return truncated(value->get<double>());
    if (value->is_string()) {
        const QString text = jsonString(*value).trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        // With `decimalText`, "12.7" gives 12; without it, the fallback. A whole number too large
        // for toLongLong also comes here, so "9223372036854775808" is held at the greatest qint64.
        if (decimalText) {
            const double parsed = text.toDouble(&ok);
            if (ok && std::isfinite(parsed))
                return truncated(parsed);
        }
    }
    return fallback;
}

Money money(double value, int scale)
{
    // Turns any standard exception from the conversion into the shape error the other readers
    // throw, so one bad amount refuses the answer.
    try {
        return reportMoney(value, scale);
    } catch (const std::exception &e) {
        throw ReportAnswerShapeError(QStringLiteral("an amount out of range: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace ReportJson

QCoro::Task<QHash<QString, NamedRecord>> namesById(std::shared_ptr<AppDatabase> db, QString table, std::optional<SqlArgs> ids, bool withCode)
{
    QHash<QString, NamedRecord> records;
    // The table name comes from this fixed list only.
    if (table != QLatin1String("products") && table != QLatin1String("product_variants"))
        throw std::invalid_argument("namesById: not a named table");
    QString sql = QStringLiteral("SELECT id, name") + (withCode ? QStringLiteral(", code") : QString()) + QStringLiteral(" FROM ") + table;
    if (ids) {
        // An empty list asks for no records and runs no query, unlike nullopt, which reads the
        // whole table.
        if (ids->empty())
            co_return records;
        sql += QStringLiteral(" WHERE id IN (?");
        // Starts at 1 because the first placeholder is already written: three ids give "(?, ?,
        // ?)".
        for (std::size_t i = 1; i < ids->size(); ++i)
            sql += QStringLiteral(", ?");
        sql += QLatin1Char(')');
    }
    // The table is hashed here while the database thread reads on.
    auto found = std::make_shared<QHash<QString, NamedRecord>>();
    // Rows with a NULL id are skipped, and a repeated id keeps its last row. The third column
    // exists only when `withCode` asked for it.
    auto streaming = streamRows(db, sql, ids ? std::move(*ids) : SqlArgs{}, [found](RowBatch &batch) {
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            if (std::optional<QString> id = batch.get<QString>(r, 0))
                found->insert(std::move(*id), NamedRecord{batch.get<QString>(r, 1).value_or(QString()),
                                                          batch.columns() > 2 ? batch.get<QString>(r, 2) : std::nullopt});
        }
    });
    co_await streaming;
    records = std::move(*found);
    co_return records;
}

namespace {
// Big enough that handing a batch over costs little beside reading it, small enough that the last
// one, turned into items after the statement ends, is a small part of the whole.
constexpr std::size_t kBatchRows = 2048;
} // namespace

void RowBatch::append(const SteppedRow &row)
{
    // The first row after a clear sets the column count for the whole batch; every later row must
    // have as many columns, since cells are found by row × columns + column.
    if (_cells.empty()) {
        _columns = row.size();
        _cells.reserve(kBatchRows * std::size_t(_columns));
    }
    for (int c = 0; c < _columns; ++c) {
        Cell &cell = _cells.emplace_back();
        switch (row.type(c)) {
        case SteppedRow::Type::null:
            // A new cell is already of kind null, so nothing needs to be set.
            break;
        case SteppedRow::Type::integer:
            cell.kind = Kind::integer;
            cell.integer = row.integer(c);
            break;
        case SteppedRow::Type::real:
            cell.kind = Kind::real;
            cell.real = row.real(c);
            break;
        case SteppedRow::Type::text:
            cell.kind = Kind::text;
            _appendBytes(cell, row.text(c));
            break;
        case SteppedRow::Type::blob:
            cell.kind = Kind::blob;
            _appendBytes(cell, row.blob(c));
            break;
        }
    }
}

void RowBatch::_appendBytes(Cell &cell, QByteArrayView bytes)
{
    // An offset is kept rather than a pointer, because `_bytes` may move its memory as it grows.
    // SQLite's limit of under 2^31 bytes per value fits the 32-bit size.
    cell.offset = _bytes.size();
    cell.size = quint32(bytes.size());
    _bytes.append(bytes.data(), std::size_t(bytes.size()));
}

void RowBatch::clear()
{
    _cells.clear();
    _bytes.clear();
    // These entries point into `_cells`, so they must go with it; a kept one would be compared
    // against a refilled cell.
    _lastTexts.clear();
}

QString RowBatch::_text(std::size_t row, int column) const
{
    const Cell &cell = _at(row, column);
    const QByteArrayView bytes = _bytesOf(cell);
    // Sized on first use. This cache changes within a const method, so one batch must not be read
    // from two threads at once.
    if (_lastTexts.empty())
        _lastTexts.resize(std::size_t(_columns));
    LastText &last = _lastTexts[std::size_t(column)];
    // Sizes are compared before bytes, as the cheaper test. Only the last text is remembered: A,
    // A, B, A in a column is decoded three times.
    if (last.cell && last.cell->size == cell.size && _bytesOf(*last.cell) == bytes)
        return last.text;
    last.cell = &cell;
    last.text = QString::fromUtf8(bytes);
    return last.text;
}

SqlValue RowBatch::_value(std::size_t row, int column) const
{
    const Cell &cell = _at(row, column);
    switch (cell.kind) {
    case Kind::integer:
        return SqlValue(cell.integer);
    case Kind::real:
        return SqlValue(cell.real);
    case Kind::text:
        return SqlValue(_text(row, column));
    case Kind::blob:
        // The view leads into the batch's memory, so the bytes are copied for a value that may
        // outlive it.
        return SqlValue(_bytesOf(cell).toByteArray());
    case Kind::null:
        break;
    }
    return SqlValue();
}

QCoro::Task<void> streamRows(std::shared_ptr<AppDatabase> db, QString sql, SqlArgs args, std::function<void(RowBatch &)> take)
{
    struct Taking {
        std::function<void(RowBatch &)> take;
        // Set and read on the caller's thread only, so it needs no lock, unlike `spare`, which the
        // database thread also uses.
        std::exception_ptr failure;
        // Batches taken come back here to be filled again: the few in flight keep their memory
        // instead of each being allocated afresh on one thread and released on the other.
        std::mutex spareLock;
        std::vector<std::shared_ptr<RowBatch>> spare;

        std::shared_ptr<RowBatch> emptyBatch()
        {
            std::lock_guard lock(spareLock);
            if (spare.empty())
                return std::make_shared<RowBatch>();
            std::shared_ptr<RowBatch> batch = std::move(spare.back());
            spare.pop_back();
            return batch;
        }
        void giveBack(std::shared_ptr<RowBatch> batch)
        {
            // Cleared before the lock is taken, so the database thread does not wait while decoded
            // texts are released.
            batch->clear();
            std::lock_guard lock(spareLock);
            spare.push_back(std::move(batch));
        }
    };
    auto taking = std::make_shared<Taking>();
    taking->take = std::move(take);
    const detail::ExecutorHandle handle = db->handle();
    QObject *context = handle.connection->callbackContext();
    // The job holds its own copies and a share of `taking`, so it can run on after the awaiting
    // coroutine has been destroyed.
    auto job = detail::runJob<bool>(handle.connection, detail::queryJob(handle, sql), [sql, args, taking, context](SqliteSession &session) {
        std::shared_ptr<RowBatch> batch = taking->emptyBatch();
        // Posted in order to the caller's thread, ahead of the job's own completion.
        const auto handOver = [&batch, &taking, context] {
            // Moving the batch out leaves `batch` null until the new one is set below; the row
            // callback must not append in between.
            detail::postToCallbackContext(context, [taking, full = std::move(batch)]() mutable {
                // After a first failure later batches skip `take` but are still given back. The
                // exception is kept rather than let out into the event loop.
                if (!taking->failure) {
                    try {
                        taking->take(*full);
                    } catch (...) {
                        taking->failure = std::current_exception();
                    }
                }
                taking->giveBack(std::move(full));
            });
            batch = taking->emptyBatch();
        };
        session.queryEachStepped(sql, args, [&](const SteppedRow &row) {
            batch->append(row);
            // With 5000 rows the batches hold 2048, 2048 and 904, the last sent after the
            // statement ends. A result without rows never calls `take`.
            if (batch->rows() >= kBatchRows)
                handOver();
        });
        if (batch->rows() > 0)
            handOver();
        return true;
    });
    // The statement's own failure is thrown here, ahead of any from `take`. Since batches are
    // posted before the completion, `failure` is final once this returns.
    co_await job;
    if (taking->failure)
        std::rethrow_exception(taking->failure);
}

Money reportMoney(double value, int scale)
{
    // Below 10^9 a unit in the last place is under 10^-6, finer than the finest scale.
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    static_assert(std::size(kPowers) == Money::kMaxScale + 1);
    // NaN fails the comparison and goes to fromDouble, as do large amounts and scales outside the
    // table.
    if (scale >= 0 && scale <= Money::kMaxScale && std::abs(value) < 1e9) {
        const double factor = kPowers[scale];
        const double minor = std::nearbyint(value * factor);
        // At scale 2, 12.34 gives 1234 minor units, and 1234 / 100 is the same double, so it is
        // taken. 12.345 does not survive the way back and is left to fromDouble's rounding.
        if (minor / factor == value)
            return Money::fromMinor(qint64(minor), scale);
    }
    return Money::fromDouble(value, scale);
}

QString LocalDayCache::day(qint64 unixSeconds)
{
    // The starting bounds, 1 and 0, form an empty range, so the first call works its day out.
    if (unixSeconds >= _start && unixSeconds < _end)
        return _text;
    const QDate date = QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime().date();
    _start = QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    // The next day's midnight is asked for rather than adding 86400 seconds, since a day with a
    // clock change can last 23 or 25 hours.
    _end = QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    if (unixSeconds < _start || unixSeconds >= _end) {
        // A day a clock change leaves without a clean midnight: this time only.
        _start = 1;
        _end = 0;
    }
    _text = date.toString(Qt::ISODate);
    return _text;
}

qint64 exactFromSeconds(const QDateTime &from)
{
    const qint64 ms = from.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    // Rounds up: 1500 ms gives 2 and 2000 ms stays 2. Before 1970 the division already cuts
    // upward, so -1500 ms gives -1 and must not be raised again.
    if (ms % 1000 > 0)
        ++seconds;
    return seconds;
}

} // namespace velmora
