/*
 * Converts records between the names a device sends fields by and the names answers use, driven by
 * the field descriptions SyncEntityRegistry gives for a type. One direction moves described
 * members to their answer paths, the other filters a body down to the described members. Both hand
 * back their input unchanged when the type has no description or the JSON is not an object.
 */
#include "support/fake_tenant_fields.h"

#include "core/sync/entities/sync_entity_registry.h"

#include <string>
#include <string_view>

namespace velmora::test::tenant_routes {

namespace {

// Puts the value at a path of members ("category.id"), making the objects on the way.
void putAt(Json &record, std::string_view path, const Json &value)
{
    Json *holder = &record;
    while (true) {
        const size_t dot = path.find('.');
        const std::string key(path.substr(0, dot));
        if (dot == std::string_view::npos) {
            (*holder)[key] = value;
            return;
        }
        Json &next = (*holder)[key];
        // A member that is missing or holds a plain value becomes an empty object here, so a plain
        // value on the path is lost.
        if (!next.is_object())
            next = Json::object();
        holder = &next;
        path = path.substr(dot + 1);
    }
}

} // namespace

Json answered(const QString &type, Json record)
{
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields || !record.is_object())
        return record;
    for (const SyncRecordField &f : fields->fields) {
        if (!f.answer || !f.wire || std::string_view(f.answer) == f.wire)
            continue;
        const auto it = record.find(f.wire);
        if (it == record.end())
            continue;
        // Copied first because the erase invalidates the iterator. The erase must also come before
        // putAt: with wire "category" and answer "category.id", {"category": 7} becomes
        // {"category": {"id": 7}}, and erasing afterwards would drop the new object.
        const Json value = *it;
        record.erase(it);
        putAt(record, f.answer, value);
    }
    return record;
}

std::function<Json(const Json &)> answeredAs(const char *type)
{
    // The lambda owns this string, so the caller's pointer need not outlive the call.
    const QString name = QString::fromLatin1(type);
    return [name](const Json &record) { return answered(name, record); };
}

Json describedBody(const QString &type, const Json &body)
{
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields || !body.is_object())
        return body;
    Json kept = Json::object();
    const auto keep = [&](const char *name) {
        if (const auto it = body.find(name); it != body.end())
            kept[name] = *it;
    };
    for (const SyncRecordField &f : fields->fields) {
        // A field without a wire name is skipped whole, its sentAlso and sentAsStatus names
        // included.
        if (!f.wire)
            continue;
        keep(f.wire);
        for (const char *name : f.sentAlso)
            keep(name);
        for (const char *name : f.sentAsStatus)
            keep(name);
    }
    return kept;
}

} // namespace velmora::test::tenant_routes
