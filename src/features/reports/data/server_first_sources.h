#pragma once

// What the reports that ask the server first read: the local sources for the fallback, the tenant
// client of the sign-in they were made for, and whether the device is online. Also the readers of
// their server answers and the one path the goods reports' line edits take.

#include "core/api/http_client.h"
#include "core/db/query_row.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "features/reports/data/report_sources.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora {

class ConnectivityMonitor;

// An answer of a shape the report cannot read; the report falls back to its local figures.
class ReportAnswerShapeError : public std::runtime_error {
public:
    explicit ReportAnswerShapeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A line id that cannot be sent as one path segment.
class ReportLineIdError : public std::invalid_argument {
public:
    explicit ReportLineIdError(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

struct ServerFirstSources {
    static constexpr std::chrono::seconds kTimeout{15};

    ReportSources local;
    std::shared_ptr<HttpClient> client;
    std::function<std::shared_ptr<ConnectivityMonitor>()> connectivity;

    // Online unless the monitor says otherwise; a missing client counts as offline.
    bool isOnline() const;
    // One GET relative to the tenant base with 15-second send and receive time-outs; the body, which
    // must be a JSON object (else ReportAnswerShapeError). The HTTP client's failures pass through.
    QCoro::Task<Json> getObject(QString path, HttpQuery query) const;
    // One PATCH of a JSON body; the answer's body is not read.
    QCoro::Task<void> patch(QString path, Json body) const;

    // Watches the tenant client, so a repository holding these is made anew with every sign-in.
    static ServerFirstSources of(Ref &ref);
};

// The debug line of a report that fell back to its local figures, naming the failure being handled.
void logServerFallback(const QString &report);

// The server's figures while online; offline, or on any failure of the server's (its answer's
// shape included), the local ones. `report` names the report in the debug line of a fallback.
template <typename T>
QCoro::Task<T> serverElseLocal(bool online, QString report, std::function<QCoro::Task<T>()> server,
                               std::function<QCoro::Task<T>()> local)
{
    if (online) {
        try {
            auto fetching = server();
            T data = co_await fetching;
            co_return data;
        } catch (...) {
            logServerFallback(report);
        }
    }
    auto computing = local();
    T data = co_await computing;
    co_return data;
}

// "/report/" + report + "/" + the id as one percent-encoded segment + "/line". An empty id, or one
// holding "/", "?", "#" or "..", throws ReportLineIdError: an id from an answer must not be able
// to name another endpoint.
QString reportLinePath(const QString &report, const QString &lineId);

namespace ReportJson {

// The member, or nullptr when absent or null.
const Json *member(const Json &object, const char *key);
// A member that must be a list when present (absent or null: nullptr).
const Json *listAt(const Json &object, const char *key, const char *what);
// A member that must be an object when present (absent or null: nullptr).
const Json *objectAt(const Json &object, const char *key, const char *what);
// Hands each element of `list` (none when null) to `read`; an element that is not an object throws
// ReportAnswerShapeError, `element` naming it ("an inventory row").
void eachObject(const Json *list, const char *element, const std::function<void(const Json &)> &read);
// The answer's rows ("data", a list when present) made into `items` one by one by `read`, each
// checked as eachObject checks it.
template <typename Item, typename Read>
void readDataRows(const Json &body, const char *what, const char *element, std::vector<Item> &items, Read read)
{
    const Json *rows = listAt(body, "data", what);
    if (rows)
        items.reserve(rows->size());
    eachObject(rows, element, [&items, &read](const Json &row) { items.push_back(read(row)); });
}

// One page of a paged report: its rows ("data", a list) and its "meta" (an object), each checked
// when present; page 1's "summary" is kept in `firstSummary`.
struct Page {
    const Json *rows = nullptr;
    const Json *meta = nullptr;
    qsizetype count = 0; // how many rows it holds
};
Page readPage(const Json &body, int page, const char *what, Json &firstSummary);
// The answer's "summary" (an object when present), or an empty object when it has none.
const Json &summaryOf(const Json &body, const char *what);
// Text form: a text as it is, another value in its JSON form; absent or null gives nullopt.
std::optional<QString> text(const Json &object, const char *key);
// The text form of a value that is not null.
QString textOf(const Json &value);
inline QString textOr(const Json &object, const char *key, const QString &fallback = QString())
{
    return text(object, key).value_or(fallback);
}
// A number or absent; anything else throws ReportAnswerShapeError.
std::optional<double> strictNumber(const Json &object, const char *key);
// Integer part, toward zero, held inside the 64-bit range.
qint64 truncated(double value);

// Absent or null: 0; a number: itself; text: parsed as a decimal, else 0; anything else: 0.
double lenientDouble(const Json *value);
// Absent or null: `fallback`; a number: its integer part; text: parsed as an integer, or (with
// `decimalText`) as a decimal and truncated, else `fallback`; anything else: `fallback`.
qint64 lenientInt(const Json *value, qint64 fallback, bool decimalText);

// Money at the scale from a double read from the server; out of range counts as a wrong shape.
Money money(double value, int scale);

} // namespace ReportJson

class SteppedRow;

// Result rows handed over a batch at a time, their cells row after row. The database thread only
// copies each text's UTF-8 bytes into the batch; they are decoded when taken, on the thread that
// turns the rows into items, so that stepping the statement and making the items go on side by side.
// A text equal to the one taken last from the same column (a status repeated on every row) is
// shared rather than decoded and allocated again.
class RowBatch {
public:
    int columns() const { return _columns; }
    std::size_t rows() const { return _columns > 0 ? _cells.size() / std::size_t(_columns) : 0; }
    template <typename T> std::optional<T> get(std::size_t row, int column) const
    {
        const Cell &cell = _at(row, column);
        if (cell.kind == Kind::null)
            return std::nullopt;
        if constexpr (std::is_same_v<T, double>) {
            if (cell.kind == Kind::real)
                return cell.real;
        } else if constexpr (std::is_same_v<T, qint64>) {
            if (cell.kind == Kind::integer)
                return cell.integer;
        }
        if constexpr (std::is_same_v<T, QString>) {
            if (cell.kind == Kind::text)
                return _text(row, column);
        }
        return convertSqlValue<T>(_value(row, column), QLatin1String("report column"));
    }

    // A text's UTF-8 bytes as stepped, undecoded (valid while the batch is): for keys looked up
    // and never kept. Nothing for NULL or a value of another type.
    std::optional<std::string_view> textBytes(std::size_t row, int column) const
    {
        const Cell &cell = _at(row, column);
        if (cell.kind != Kind::text)
            return std::nullopt;
        return std::string_view(_bytes.data() + cell.offset, cell.size);
    }

    // Filled on the database thread, a row at a time.
    void append(const SteppedRow &row);
    // Emptied for filling again, its memory kept.
    void clear();

private:
    enum class Kind : quint8 { null, integer, real, text, blob };
    struct Cell {
        union {
            qint64 integer;
            double real;
            std::size_t offset; // of a text's or blob's bytes in _bytes
        };
        quint32 size = 0;
        Kind kind = Kind::null;
    };
    struct LastText {
        const Cell *cell = nullptr;
        QString text;
    };

    const Cell &_at(std::size_t row, int column) const { return _cells[row * std::size_t(_columns) + std::size_t(column)]; }
    QByteArrayView _bytesOf(const Cell &cell) const { return QByteArrayView(_bytes.data() + cell.offset, qsizetype(cell.size)); }
    QString _text(std::size_t row, int column) const;
    void _appendBytes(Cell &cell, QByteArrayView bytes);
    SqlValue _value(std::size_t row, int column) const;

    int _columns = 0;
    std::vector<Cell> _cells;
    std::string _bytes; // cleared, it keeps its memory
    mutable std::vector<LastText> _lastTexts;
};

// Runs the select and hands its rows, in its order, to `take` on this thread a batch at a time
// while the database thread reads the next ones: a report over hundreds of thousands of rows then
// turns them into its items beside the SQL instead of after it, and no row is kept as a row of its
// own. `take` must own what it fills (it may still be called, and is freed, after the caller has
// gone). Its first exception ends the taking and is rethrown once the statement has run, as the
// statement's own failure is.
QCoro::Task<void> streamRows(std::shared_ptr<AppDatabase> db, QString sql, SqlArgs args, std::function<void(RowBatch &)> take);

// A report's items are written once into room reserved for the most rows its query can give (the
// row count of the table it lists, asked for just before it, which costs a small part of the
// query): grown by doubling instead, a list of hundreds of thousands of items would be moved along
// and its memory touched twice over. Room never written costs no memory; what is left over once
// the items are in is handed back when it is most of it.
template <typename T> void reserveItems(std::vector<T> &items, const RowBatch &count)
{
    const std::optional<qint64> rows = count.rows() > 0 ? count.get<qint64>(0, 0) : std::nullopt;
    if (rows && *rows > 0)
        items.reserve(std::size_t(*rows));
}
template <typename T> void releaseSpareItems(std::vector<T> &items)
{
    if (items.capacity() / 2 > items.size())
        items.shrink_to_fit();
}

// The name (a missing one: "") and code of records looked up by id.
struct NamedRecord {
    QString name;
    std::optional<QString> code;
};
// Up to this many records a report asks for by id; more, and it reads the whole table once.
inline constexpr qsizetype kFewRecords = 500;
// The records of `table` ("products" or "product_variants") with the given ids, or all of them for
// none: a report naming many records reads the whole table once, which costs a small part of a
// lookup per row through a join. `withCode` also reads the codes.
QCoro::Task<QHash<QString, NamedRecord>> namesById(std::shared_ptr<AppDatabase> db, QString table, std::optional<SqlArgs> ids,
                                                   bool withCode);

// Money::fromDouble's amount, without its trip through text for the common case of a stored
// amount in whole minor units: when value × 10^scale rounds to an integer whose decimal reads back
// as the same double, that decimal is the double's shortest form (no other decimal of at most
// `scale` places lies within a unit in the last place of it), so it is the amount.
Money reportMoney(double value, int scale);

// The "yyyy-MM-dd" of a stored Unix-seconds time in local time, for many rows in time order: a day
// is worked out once and reused while the times stay inside it.
class LocalDayCache {
public:
    QString day(qint64 unixSeconds);

private:
    qint64 _start = 1;
    qint64 _end = 0; // exclusive
    QString _text;
};

// The whole seconds of a from bound compared as an exact instant: a bound inside a second lets only
// the next whole second in.
qint64 exactFromSeconds(const QDateTime &from);

} // namespace velmora
