/*
 * Registers list and write routes for three kinds of record on a fake tenant, which holds the
 * stores they share. Handlers take a request through the same steps: bodyOf() accepts only a JSON
 * object, idIn() or fieldsOf() extracts what is needed, the store is changed, and accepted() or
 * refusedReply() wraps the outcome. Creating handlers set the status and computed values
 * themselves, while mergeRecord(), removeRecord() and moveDraft() cover the changes that several
 * routes have in common.
 */
#include "support/fake_opening_asset_partner_endpoints.h"

namespace velmora::test {

namespace {

const QString kInventories = QStringLiteral("opening_inventories");
const QString kAssets = QStringLiteral("fixed_assets");
const QString kPartners = QStringLiteral("partners");

// Strings come back without quotes and other values as their JSON text, so 7 and "7" both give
// "7". Null gives an empty string.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

// Accepts a number or its text, so 2.5 and "2.5" are equal here. A missing key, another type or
// text that does not parse counts as 0.
double numberAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0.0;
    if (it->is_number())
        return it->get<double>();
    return it->is_string() ? textOf(*it).toDouble() : 0.0;
}

ScriptedResponse refusedReply(int status, const QString &message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message.toStdString()}});
}

ScriptedResponse accepted(int status, const Json &record)
{
    return ScriptedResponse::json(status, Json{{"success", true}, {"data", record}});
}

std::optional<Json> bodyOf(const RecordedRequest &r)
{
    std::optional<Json> body = r.json();
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// Gives 0 when there is no body, no "id", or an "id" that is not a whole number; callers pass that
// on to the store like any other id.
qint64 idIn(const std::optional<Json> &body)
{
    return body ? textOf(body->value("id", Json())).toLongLong() : 0;
}

// The record's fields from a body: everything but the device's own naming of it.
Json fieldsOf(Json body)
{
    // The body is a copy, so the caller's object keeps both keys; erasing an absent key does
    // nothing.
    body.erase("id");
    body.erase("local_id");
    return body;
}

ScriptedResponse mergeRecord(FakeTenant *t, const QString &store, const RecordedRequest &r)
{
    const std::optional<Json> body = bodyOf(r);
    // A missing or malformed body is not refused separately: it becomes id 0 with no fields and
    // takes the same path as an unknown id.
    const std::optional<Json> updated = t->store(store).update(idIn(body), fieldsOf(body.value_or(Json::object())));
    return updated ? accepted(200, *updated) : refusedReply(404, QStringLiteral("Not found"));
}

ScriptedResponse removeRecord(FakeTenant *t, const QString &store, const RecordedRequest &r)
{
    const qint64 id = idIn(bodyOf(r));
    // The record is gone by the time of the answer, so "data" holds just its id.
    return t->store(store).remove(id) ? accepted(200, Json{{"id", id}}) : refusedReply(404, QStringLiteral("Not found"));
}

// Moves a draft document to `status`.
ScriptedResponse moveDraft(FakeTenant *t, const RecordedRequest &r, const char *status)
{
    const qint64 id = idIn(bodyOf(r));
    const std::optional<Json> record = t->store(kInventories).find(id);
    if (!record)
        return refusedReply(404, QStringLiteral("Not found"));
    // A missing status reads as empty and is refused like a finished one. Since both moves leave
    // "draft", an approved document can no longer be cancelled, nor a cancelled one approved.
    if (textOf(record->value("status", Json())) != QLatin1String("draft"))
        return refusedReply(422, QStringLiteral("Only draft opening inventories can change."));
    // The result is dereferenced unchecked, relying on the find above having shown that the record
    // exists.
    return accepted(200, *t->store(kInventories).update(id, {{"status", status}}));
}

} // namespace

void serveOpeningInventoryEndpoints(FakeTenant &tenant)
{
    tenant.addEntity({.store = kInventories,
                      .path = QStringLiteral("/opening-inventory/list"),
                      .listKey = QStringLiteral("opening_inventories"),
                      .entityTypes = {QStringLiteral("opening_invoice")}});
    // The handlers keep this pointer, so the tenant must outlive the routes.
    FakeTenant *t = &tenant;
    tenant.route("POST", QStringLiteral("/opening-inventory/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body || !body->value("items", Json()).is_array() || (*body)["items"].empty())
            return refusedReply(422, QStringLiteral("The items field is required."));
        Json fields = fieldsOf(*body);
        double total = 0.0;
        // Items of 2 at 1.5 and "4" at "2" add up to 3 + 8 = 11. An item without a quantity or
        // cost adds nothing.
        for (const Json &item : fields["items"])
            total += numberAt(item, "quantity") * numberAt(item, "unit_cost");
        // Set after the body's fields are copied, so a total or status sent by the device is
        // overwritten.
        fields["total_value"] = total;
        fields["status"] = "draft";
        return accepted(201, t->store(kInventories).create(fields));
    });
    tenant.route("POST", QStringLiteral("/opening-inventory/approve"), [t](const RecordedRequest &r) { return moveDraft(t, r, "approved"); });
    tenant.route("POST", QStringLiteral("/opening-inventory/cancel"), [t](const RecordedRequest &r) { return moveDraft(t, r, "cancelled"); });
}

void serveFixedAssetEndpoints(FakeTenant &tenant)
{
    tenant.addEntity({.store = kAssets,
                      .path = QStringLiteral("/asset/list"),
                      .listKey = QStringLiteral("assets"),
                      .entityTypes = {QStringLiteral("fixed_asset")}});
    FakeTenant *t = &tenant;
    tenant.route("POST", QStringLiteral("/asset/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, QStringLiteral("The body must be an object"));
        Json fields = fieldsOf(*body);
        // Stored as a number even when the price came as text: "1200.50" gives 1200.5. A body
        // without a price starts at 0.
        fields["current_value"] = numberAt(fields, "purchase_price");
        fields["accumulated_depreciation"] = 0;
        fields["status"] = "active";
        return accepted(201, t->store(kAssets).create(fields));
    });
    tenant.route("POST", QStringLiteral("/asset/update"), [t](const RecordedRequest &r) { return mergeRecord(t, kAssets, r); });
    tenant.route("POST", QStringLiteral("/asset/dispose"), [t](const RecordedRequest &r) {
        const qint64 id = idIn(bodyOf(r));
        // The present status is not checked, so disposing of an asset twice succeeds both times.
        const std::optional<Json> updated = t->store(kAssets).update(id, {{"status", "disposed"}});
        return updated ? accepted(200, *updated) : refusedReply(404, QStringLiteral("Not found"));
    });
    tenant.route("POST", QStringLiteral("/asset/delete"), [t](const RecordedRequest &r) { return removeRecord(t, kAssets, r); });
}

void servePartnerEndpoints(FakeTenant &tenant)
{
    tenant.addEntity({.store = kPartners,
                      .path = QStringLiteral("/partner/list"),
                      .listKey = QStringLiteral("partners"),
                      .entityTypes = {QStringLiteral("partner")}});
    FakeTenant *t = &tenant;
    tenant.route("POST", QStringLiteral("/partner/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, QStringLiteral("The body must be an object"));
        Json fields = fieldsOf(*body);
        // The key belongs to the request rather than the partner, so it is kept out of the stored
        // record.
        fields.erase("idempotency_key");
        fields["status"] = "active";
        return accepted(201, t->store(kPartners).create(fields));
    });
    tenant.route("POST", QStringLiteral("/partner/update"), [t](const RecordedRequest &r) { return mergeRecord(t, kPartners, r); });
    tenant.route("POST", QStringLiteral("/partner/delete"), [t](const RecordedRequest &r) { return removeRecord(t, kPartners, r); });
}

} // namespace velmora::test
