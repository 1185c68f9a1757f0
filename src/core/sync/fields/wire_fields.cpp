/*
 * Converts single field values between the server's JSON and the typed columns of local rows. On
 * the way in, a WireRow finds the first name the record holds, a helper such as wholeOf or
 * momentOf interprets the value, and readWire or readWireLink assigns the column or leaves it
 * unassigned. On the way out, the wireValue overloads and wireJson give the form to send. Links to
 * other records go through WireLinks, which must be given its links and then resolved before id is
 * asked, or the local ids are sent.
 */
#include "core/sync/fields/wire_fields.h"

#include "core/db/record_payload.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/service/entity_pull_service.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace velmora {

// The pointer leads into the fields vector and holds only while that vector is unchanged; null
// means no field has the column.
const SyncRecordField *SyncRecordFields::field(QStringView column) const
{
    for (const SyncRecordField &f : fields) {
        if (column == QLatin1String(f.column))
            return &f;
    }
    return nullptr;
}

namespace {

// The member a name leads to ("a.b": b of the object a), or none.
const Json *memberAt(const Json &row, const char *name)
{
    const Json *holder = &row;
    std::string_view rest(name);
    // For "a.b" the first turn looks up "a" and goes on with "b"; the second finds no dot, so
    // substr takes the whole rest and that member is returned. A holder that is no object, such as
    // a null "a", counts as the member being absent, while a null at the end of the path is found.
    while (true) {
        if (!holder->is_object())
            return nullptr;
        const size_t dot = rest.find('.');
        const auto it = holder->find(std::string(rest.substr(0, dot)));
        if (it == holder->end())
            return nullptr;
        if (dot == std::string_view::npos)
            return &*it;
        holder = &*it;
        rest = rest.substr(dot + 1);
    }
}

// The value wrapped as a one-member object, for the pull's readers that read a member of a row.
Json holding(const Json &value)
{
    return Json{{"v", value}};
}

std::optional<double> realOf(const Json &value)
{
    return EntityPullService::_double(holding(value), "v");
}

std::optional<QString> textOf(const Json &value)
{
    return EntityPullService::_str(holding(value), "v");
}

std::optional<qint64> wholeOf(const Json &value)
{
    if (value.is_number_integer() || value.is_number_unsigned())
        return value.get<qint64>();
    // A real number is taken toward zero, as the server's whole numbers are read everywhere.
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Below 9e15 a double holds whole numbers exactly and the cast to qint64 cannot overflow.
        // 2.9 gives 2 and -2.9 gives -2; a NaN, an infinity or a larger figure gives none.
        return std::isfinite(v) && std::abs(v) < 9e15 ? std::optional<qint64>(qint64(std::trunc(v))) : std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // The text must be a whole number altogether: " 12 " gives 12, but "12.5" and an empty
        // text give none.
        const qint64 v = jsonString(value).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }
    return std::nullopt;
}

// A flag is true or false, or the number 1 or 0; anything else (a text, another number) says
// nothing, and the device's value stays.
std::optional<bool> flagOf(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number()) {
        // Compared as a double, so 1 and 1.0 count alike.
        const double v = value.get<double>();
        if (v == 1.0 || v == 0.0)
            return v == 1.0;
    }
    return std::nullopt;
}

std::optional<QDateTime> momentOf(const Json &value, WireKind kind)
{
    std::optional<QDateTime> at = EntityPullService::_parseDate(value);
    // A day is held in local time because wireValue takes the local date when it sends one; both
    // sides must agree or the day could shift.
    if (at && kind == WireKind::Date)
        at = at->toLocalTime();
    return at;
}

const Json *present(const WireRow &row, std::initializer_list<const char *> names)
{
    return row.find(names);
}

} // namespace

const Json *WireRow::find(std::initializer_list<const char *> names) const
{
    // The order of the names is their priority, and a null counts as found: with names a and b, a
    // record holding a null "a" and 3 under "b" gives the null.
    for (const char *name : names) {
        if (const Json *value = memberAt(_row, name))
            return value;
    }
    return nullptr;
}

std::optional<QString> WireRow::localOf(const char *table, const QString &serverId) const
{
    // Without a lookup function each server id counts as unknown, so readWireLink leaves the
    // column as it is.
    return _localOf ? _localOf(table, serverId) : std::nullopt;
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<double> &column)
{
    if (const Json *v = present(row, names)) {
        if (const std::optional<double> number = realOf(*v))
            column = *number;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<std::optional<double>> &column)
{
    if (const Json *v = present(row, names)) {
        // Null is tested first to tell two cases apart: an explicit null assigns an empty value
        // and so clears the column, while a value that is no number assigns nothing.
        if (v->is_null())
            column = std::optional<double>();
        else if (const std::optional<double> number = realOf(*v))
            column = number;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<QString> &column)
{
    if (const Json *v = present(row, names)) {
        if (const std::optional<QString> text = textOf(*v))
            column = *text;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<std::optional<QString>> &column)
{
    // Assigned whatever textOf gives, so a member that is present but yields no text empties the
    // column; only an absent one leaves it alone.
    if (const Json *v = present(row, names))
        column = textOf(*v);
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<bool> &column)
{
    if (const Json *v = present(row, names)) {
        if (const std::optional<bool> flag = flagOf(*v))
            column = *flag;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<qint64> &column)
{
    if (const Json *v = present(row, names)) {
        if (const std::optional<qint64> whole = wholeOf(*v))
            column = *whole;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind, Value<std::optional<qint64>> &column)
{
    if (const Json *v = present(row, names)) {
        if (v->is_null())
            column = std::optional<qint64>();
        else if (const std::optional<qint64> whole = wholeOf(*v))
            column = whole;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind, Value<QDateTime> &column)
{
    if (const Json *v = present(row, names)) {
        if (const std::optional<QDateTime> at = momentOf(*v, kind))
            column = *at;
    }
}

void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind,
              Value<std::optional<QDateTime>> &column)
{
    if (const Json *v = present(row, names)) {
        // An empty text clears the moment just as null does. Any other text that cannot be read as
        // a date leaves the column unassigned.
        if (v->is_null() || (v->is_string() && v->get<std::string>().empty()))
            column = std::optional<QDateTime>();
        else if (const std::optional<QDateTime> at = momentOf(*v, kind))
            column = at;
    }
}

namespace {

// A link's value: none when the answer leaves it as it is, a null to clear it, else the local id.
std::optional<std::optional<QString>> linkOf(const WireRow &row, std::initializer_list<const char *> names, const char *table)
{
    const Json *v = present(row, names);
    // The outer optional says whether to touch the column, the inner one what to put there. An
    // absent member gives an empty outer one.
    if (!v)
        return std::nullopt;
    const std::optional<QString> serverId = EntityPullService::_textForm(*v);
    // An empty text, "null" and "0" all stand for no link, so they give an engaged outer optional
    // with nothing inside, which clears the column.
    if (!serverId || serverId->isEmpty() || *serverId == QLatin1String("null") || *serverId == QLatin1String("0"))
        return std::optional<QString>();
    const std::optional<QString> local = row.localOf(table, *serverId);
    // Returned as a bare none on purpose: passing the empty local on would be wrapped and read as
    // a cleared link.
    if (!local)
        return std::nullopt;
    return local;
}

} // namespace

void readWireLink(const WireRow &row, std::initializer_list<const char *> names, const char *table,
                  Value<std::optional<QString>> &column)
{
    if (const auto link = linkOf(row, names, table))
        column = *link;
}

void readWireLink(const WireRow &row, std::initializer_list<const char *> names, const char *table, Value<QString> &column)
{
    // This column must hold a link, so a cleared one is skipped along with an unknown one and the
    // old link stays.
    if (const auto link = linkOf(row, names, table); link && *link)
        column = **link;
}

void WireLinks::add(const char *table, const std::optional<QString> &localId)
{
    // Emplace keeps an existing entry, so adding a link twice does not wipe a server id already
    // read.
    if (localId && !localId->isEmpty())
        _ids.emplace(std::make_pair(QString::fromLatin1(table), *localId), std::nullopt);
}

void WireLinks::known(const char *table, const QString &localId, std::optional<QString> serverId)
{
    auto key = std::make_pair(QString::fromLatin1(table), localId);
    // Overwrites what was there, unlike add, and the key is marked as read, so resolve runs no
    // query for it even when there is no server id.
    _ids[key] = wire::presentServerId(serverId);
    _read.insert(std::move(key));
}

QCoro::Task<void> WireLinks::resolve(QueryExecutor executor)
{
    const QHash<QString, QString> &tables = SyncEntityRegistry::tablesByKey();
    // serverId is a reference into the map, so the assignment below stores the result for id to
    // find.
    for (auto &[key, serverId] : _ids) {
        if (serverId || _read.contains(key))
            continue;
        // Only a table some description names reaches the SQL text.
        if (std::find(tables.cbegin(), tables.cend(), key.first) == tables.cend())
            continue;
        // A table name cannot be a bound parameter and has to be part of the text; the local id is
        // bound.
        auto query = executor.customSelect(QStringLiteral("SELECT server_id FROM ") + key.first
                                               + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                           {key.second});
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> found = co_await read;
        if (found)
            serverId = wire::presentServerId(found->readNullable<QString>(u"server_id"));
        // Marked even when the row was not found or has no server id. A link skipped above for its
        // table is not marked and goes out as its local id.
        _read.insert(key);
    }
}

Json WireLinks::id(const char *table, const std::optional<QString> &localId, bool asText) const
{
    if (!localId || localId->isEmpty())
        return Json();
    const auto it = _ids.find(std::make_pair(QString::fromLatin1(table), *localId));
    // A link that was never added ends here too, and is sent as its local id like one without a
    // server id.
    if (it == _ids.end() || !it->second)
        return toJson(*localId);
    return asText ? toJson(*it->second) : wire::id(*it->second);
}

Json wireValue(double value, WireKind kind)
{
    // Rounds to the nearest, halves away from zero: 2.5 goes out as 3 and -2.5 as -3.
    if (kind == WireKind::Whole)
        return qint64(std::llround(value));
    return value;
}

Json wireValue(const std::optional<double> &value, WireKind kind)
{
    // The nullable overloads send null for none and otherwise hand over to the plain one, so a
    // kind's rules are kept in one place.
    return value ? wireValue(*value, kind) : Json();
}

Json wireValue(const QString &value, WireKind)
{
    return toJson(value);
}

Json wireValue(const std::optional<QString> &value, WireKind kind)
{
    return value ? wireValue(*value, kind) : Json();
}

Json wireValue(bool value, WireKind)
{
    return value;
}

Json wireValue(qint64 value, WireKind kind)
{
    // A flag may be stored in a whole-number column; any value but 0 is sent as true.
    if (kind == WireKind::Flag)
        return value != 0;
    return value;
}

Json wireValue(const std::optional<qint64> &value, WireKind kind)
{
    return value ? wireValue(*value, kind) : Json();
}

Json wireValue(const QDateTime &value, WireKind kind)
{
    // An invalid time would turn into an empty text, so it is sent as null.
    if (!value.isValid())
        return Json();
    // At two hours ahead of UTC, 01:30 local time is sent as that same local day here, but as a
    // moment below it becomes 23:30 UTC of the day before.
    if (kind == WireKind::Date)
        return toJson(value.toLocalTime().date().toString(Qt::ISODate));
    return toJson(value.toUTC().toString(Qt::ISODateWithMs));
}

Json wireValue(const std::optional<QDateTime> &value, WireKind kind)
{
    return value ? wireValue(*value, kind) : Json();
}

Json wireJson(const QString &text)
{
    // Only an object or an array is taken as JSON. A plain name such as "12" or "true" would parse
    // as well, but has to stay a text.
    if (const std::optional<Json> parsed = parseJson(text); parsed && (parsed->is_object() || parsed->is_array()))
        return *parsed;
    return toJson(text);
}

Json wireJson(const std::optional<QString> &text)
{
    return text ? wireJson(*text) : Json();
}

bool wireBlank(const Json &value)
{
    // Zero, false and a text of spaces are values, not blanks.
    return value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty());
}

Json wireStatus(const Json &flag)
{
    // Only a real boolean is turned into a status; a number 1 passes through as 1, so a flag from
    // a whole-number column has to go through wireValue as a Flag first.
    if (flag.is_boolean())
        return flag.get<bool>() ? "active" : "inactive";
    return flag;
}

} // namespace velmora
