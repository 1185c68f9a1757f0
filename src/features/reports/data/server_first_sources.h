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

// Reads a result's cells by position, each column found once by name: a report walks hundreds of
// thousands of rows, and a lookup by name per cell costs more than the rest of the walk.
class ResultCells {
public:
    explicit ResultCells(const std::vector<QueryRow> &rows) : _columns(rows.empty() ? nullptr : rows.front().columns()) {}
    int index(QStringView name) const { return _columns ? _columns->indexOf(name) : -1; }
    template <typename T> static std::optional<T> get(const QueryRow &row, int index)
    {
        if (index < 0 || index >= row.size())
            return std::nullopt;
        return convertSqlValue<T>(row.at(index), QLatin1String("report column"));
    }

private:
    const ResultColumns *_columns;
};

// The parent a child row names by its rowid, among parents read in ascending rowid order, for
// children that come in the same order: a step forward for each, a binary search should one come
// out of that order. None when the parent was not read.
template <typename Parent> class ParentCursor {
public:
    explicit ParentCursor(const std::vector<Parent> &parents) : _parents(parents) {}
    const Parent *find(qint64 row)
    {
        while (_at < _parents.size() && _parents[_at].row < row)
            ++_at;
        if (_at < _parents.size() && _parents[_at].row == row)
            return &_parents[_at];
        const auto it = std::lower_bound(_parents.begin(), _parents.end(), row, [](const Parent &p, qint64 r) { return p.row < r; });
        if (it == _parents.end() || it->row != row)
            return nullptr;
        _at = std::size_t(it - _parents.begin());
        return &*it;
    }

private:
    const std::vector<Parent> &_parents;
    std::size_t _at = 0;
};

// The name (a missing one: "") and code of records looked up by id.
struct NamedRecord {
    QString name;
    std::optional<QString> code;
};
// The ids a result's column names, when they are few enough to be asked for by id (each once);
// none when there are many.
std::optional<SqlArgs> fewIds(const std::vector<QueryRow> &rows, int column);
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
