#include "core/sync/push/edited_fields.h"

#include "core/db/row_json.h"
#include "core/sync/entities/sync_entity_registry.h"

#include <QStringList>

#include <cmath>
#include <set>

namespace velmora::EditedFields {

namespace {

// Members of an update that say which record and which version it is, never what changed.
bool isIdentity(const std::string &member)
{
    return member == "id" || member == "version" || member == "local_id" || member == kMember || member == kMergedMember;
}

std::optional<double> numberOf(const Json &v)
{
    if (v.is_boolean())
        return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = jsonString(v).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

QString shown(const Json &v)
{
    if (v.is_null())
        return QStringLiteral("(empty)");
    if (v.is_string())
        return QLatin1Char('"') + jsonString(v) + QLatin1Char('"');
    return toJsonText(v);
}

} // namespace

bool sameValue(const Json &a, const Json &b)
{
    if (a == b)
        return true;
    const bool aEmpty = a.is_null() || (a.is_string() && a.get<std::string>().empty());
    const bool bEmpty = b.is_null() || (b.is_string() && b.get<std::string>().empty());
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;
    if (a.is_structured() || b.is_structured())
        return false;
    const std::optional<double> x = numberOf(a);
    const std::optional<double> y = numberOf(b);
    if (x && y && (a.is_number() || a.is_boolean() || b.is_number() || b.is_boolean()))
        return std::abs(*x - *y) < 1e-9;
    return a.is_string() && b.is_string() && jsonString(a) == jsonString(b);
}

QCoro::Task<Json> storedRow(QueryExecutor on, QString table, QString id)
{
    // The table name enters the SQL text: only the fixed names of the tables a record's field
    // description keeps its records in are read.
    const SyncRecordFields *fields = SyncEntityRegistry::recordFieldsOfTable(table);
    if (!fields || !fields->table)
        co_return Json::object();
    auto query = on.customSelect(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(fields->table)
                                     + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                 {id});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    co_return row ? storedRowJson(*row) : Json::object();
}

ColumnOf columnsOf(const QString &type)
{
    ColumnOf out;
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields)
        return out;
    for (const SyncRecordField &f : fields->fields) {
        const auto add = [&](const char *name) {
            if (name)
                out[name] = f.column;
        };
        add(f.wire);
        for (const char *name : f.sentAlso)
            add(name);
        for (const char *name : f.sentAsStatus)
            add(name);
    }
    return out;
}

Json changedMembers(const Json &before, const Json &after, const Json &payload, const ColumnOf &columns)
{
    Json changed = Json::object();
    if (!payload.is_object() || !before.is_object() || !after.is_object())
        return changed;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const std::string &member = it.key();
        if (isIdentity(member))
            continue;
        const auto named = columns.find(member);
        const std::string &column = named == columns.end() ? member : named->second;
        const auto was = before.find(column);
        const auto now = after.find(column);
        if (was == before.end() || now == after.end() || sameValue(*was, *now))
            continue;
        // The value the edit started from, where the member carries the stored value itself.
        changed[member] = sameValue(it.value(), *now) ? *was : Json();
    }
    return changed;
}

Json withChanged(Json payload, const Json &changed)
{
    if (payload.is_object() && changed.is_object() && !changed.empty())
        payload[kMember] = changed;
    return payload;
}

bool keepsVersions(const QString &type)
{
    const SyncQueueType *rule = SyncEntityRegistry::queueType(type);
    return rule && rule->versionTable;
}

QCoro::Task<Json> namingTheEdit(QueryExecutor on, QString type, QString table, QString id, Json before, Json payload)
{
    if (!keepsVersions(type))
        co_return payload;
    auto reading = storedRow(on, table, id);
    const Json after = co_await reading;
    const auto version = after.find("version");
    if (payload.is_object() && !payload.contains("version") && version != after.end() && version->is_number_integer())
        payload["version"] = *version;
    const Json changed = changedMembers(before, after, payload, columnsOf(type));
    co_return withChanged(std::move(payload), changed);
}

Json changedOf(const Json &payload)
{
    if (!payload.is_object())
        return Json::object();
    const auto it = payload.find(kMember);
    return it != payload.end() && it->is_object() ? *it : Json::object();
}

Json sendable(Json payload)
{
    if (payload.is_object()) {
        payload.erase(kMember);
        payload.erase(kMergedMember);
    }
    return payload;
}

bool wasMerged(const Json &payload)
{
    if (!payload.is_object())
        return false;
    const auto it = payload.find(kMergedMember);
    return it != payload.end() && it->is_boolean() && it->get<bool>();
}

namespace {

// The server's value of a payload member: under the names the answers give the field the member
// is the wire name of, else under the member's own name.
const Json *serverValue(const Json &server, const std::string &member, const SyncRecordFields *fields)
{
    if (fields) {
        for (const SyncRecordField &f : fields->fields) {
            if (!f.wire || member != f.wire)
                continue;
            const WireRow row(server);
            for (const char *name : f.reads) {
                if (const Json *v = row.find({name}))
                    return v;
            }
            return nullptr;
        }
    }
    const auto it = server.find(member);
    return it == server.end() ? nullptr : &*it;
}

// The server's lines `held` in the form the update sends lines: each with the members the record's
// line description sends (those the lines as sent carry, for a record without one).
Json linesAsSent(const Json &held, const Json &sent, const QString &type)
{
    std::set<std::string> members;
    if (const SyncRecordFields *lines = type.isEmpty() ? nullptr : SyncEntityRegistry::recordFields(type + QStringLiteral("_line"))) {
        for (const SyncRecordField &f : lines->fields) {
            if (f.wire)
                members.insert(f.wire);
        }
    }
    if (members.empty()) {
        for (const Json &line : sent) {
            if (!line.is_object())
                continue;
            for (auto m = line.begin(); m != line.end(); ++m)
                members.insert(m.key());
        }
    }
    Json out = Json::array();
    for (const Json &line : held) {
        if (!line.is_object())
            continue;
        Json kept = Json::object();
        for (const std::string &member : members) {
            const auto value = line.find(member);
            // A member the line leaves empty is left out, as the update leaves out an empty one.
            if (value != line.end() && !value->is_null())
                kept[member] = *value;
        }
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace

Merge mergeStale(Json payload, const Json &server, const QString &type)
{
    const SyncRecordFields *fields = type.isEmpty() ? nullptr : SyncEntityRegistry::recordFields(type);
    Merge out;
    const auto named = payload.is_object() ? payload.find(kMember) : payload.end();
    if (named == payload.end() || !named->is_object() || !server.is_object()) {
        out.payload = std::move(payload);
        return out;
    }
    Json changed = *named;
    out.merged = true;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const std::string &member = it.key();
        if (isIdentity(member))
            continue;
        const Json *held = serverValue(server, member, fields);
        const auto edit = changed.find(member);
        // A record's lines are one member: the user's stand when the user changed any of them, else
        // the server's, in the form the update sends them. They are never merged line by line.
        if (held && held->is_array() && it.value().is_array()) {
            if (edit == changed.end()) {
                it.value() = linesAsSent(*held, it.value(), type);
                out.adopted.push_back(member);
            }
            continue;
        }
        // A member the server names otherwise, or serves as a nested record, stays as sent.
        if (!held || held->is_structured())
            continue;
        if (edit == changed.end()) {
            it.value() = *held;
            out.adopted.push_back(member);
            continue;
        }
        const Json &base = *edit;
        if (!base.is_null() && !sameValue(*held, base) && !sameValue(*held, it.value()))
            out.overlaps.push_back({member, it.value(), *held});
        // A second refusal compares with what the server held this time.
        if (!base.is_null())
            changed[member] = *held;
    }
    payload[kMember] = std::move(changed);
    payload[kMergedMember] = true;
    out.payload = std::move(payload);
    return out;
}

namespace {

// A wire value as the column of its kind stores it; none for a form the column takes no value of.
std::optional<SqlValue> storedValue(const Json &v, WireKind kind)
{
    switch (kind) {
    case WireKind::Money:
    case WireKind::Quantity:
    case WireKind::Number:
        if (v.is_number())
            return SqlValue(v.get<double>());
        return std::nullopt;
    case WireKind::Whole:
        if (v.is_number_integer() || v.is_number_unsigned())
            return SqlValue(v.get<qint64>());
        return std::nullopt;
    case WireKind::Flag:
        if (v.is_boolean())
            return SqlValue(v.get<bool>());
        if (v.is_number_integer())
            return SqlValue(v.get<qint64>() != 0);
        return std::nullopt;
    case WireKind::Code:
    case WireKind::Text:
    case WireKind::Date:
        if (v.is_null())
            return SqlValue();
        if (v.is_string())
            return SqlValue(jsonString(v));
        return std::nullopt;
    case WireKind::Moment:
    case WireKind::Link:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<void> keepServerValues(QueryExecutor on, QString type, QString localId, qint64 entryId, Json payload,
                                   std::vector<std::string> adopted)
{
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields || !fields->table || adopted.empty() || !payload.is_object())
        co_return;
    std::set<std::string> edited;
    auto others = on.customSelect(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND id <> ? "
                                                 "AND status IN ('pending', 'in_progress', 'failed')"),
                                  {type, localId, entryId});
    auto read = others.get();
    const std::vector<QueryRow> rows = co_await read;
    for (const QueryRow &row : rows) {
        const std::optional<Json> other = parseJson(row.readNullable<QString>(QStringLiteral("payload")).value_or(QString()));
        const Json changed = other ? changedOf(*other) : Json::object();
        for (auto it = changed.begin(); it != changed.end(); ++it)
            edited.insert(it.key());
    }
    const QString table = QString::fromLatin1(fields->table);
    for (const std::string &member : adopted) {
        if (edited.count(member))
            continue;
        const auto value = payload.find(member);
        if (value == payload.end())
            continue;
        for (const SyncRecordField &f : fields->fields) {
            if (!f.wire || member != f.wire || !f.column || f.pull != SyncRecordField::Read)
                continue;
            std::optional<SqlValue> stored = storedValue(*value, f.kind);
            if (f.kind == WireKind::Date || f.kind == WireKind::Moment) {
                // A day kept in a date-time column (Unix seconds) is stored as the pull stores it:
                // its text there could not be read back.
                auto declared = on.customSelect(QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name = ?"),
                                                {table, QString::fromLatin1(f.column)});
                auto typeRead = declared.getSingleOrNull();
                const std::optional<QueryRow> type = co_await typeRead;
                if (type && type->readNullable<QString>(QStringLiteral("type")).value_or(QString()).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                    Value<std::optional<QDateTime>> at;
                    readWire(WireRow(payload), {member.c_str()}, f.kind, at);
                    stored.reset();
                    if (at.present())
                        stored = at.value() ? SqlValue(*at.value()) : SqlValue();
                }
            }
            if (!stored)
                break;
            try {
                auto write = on.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                                 + QString::fromLatin1(f.column) + QStringLiteral(" = ? WHERE id = ?"),
                                             {*stored, localId}, TableSet{table});
                co_await write;
            } catch (...) {
                // A value the column refuses (a null where it takes none) waits for the pull.
            }
            break;
        }
    }
}

QString overlapText(const std::vector<Overlap> &overlaps)
{
    QStringList parts;
    for (const Overlap &o : overlaps)
        parts << QString::fromStdString(o.member) + QStringLiteral(": your value ") + shown(o.kept) + QStringLiteral(" stands over ")
                     + shown(o.replaced);
    return parts.join(QStringLiteral("; "));
}

} // namespace velmora::EditedFields
