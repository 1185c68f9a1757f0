/*
 * Serves the stock take life cycle: a take is opened with its lines, counted line by line, then
 * completed or cancelled. The handlers share no state but the tenant's "stock_takes" store, so the
 * generic list and the pulls show what these routes write. Each handler parses the body, finds the
 * record, checks its status and only then writes, so a refusal changes nothing. Lines are matched
 * by product and, when one is named, by variant.
 */
#include "support/fake_stock_take_endpoints.h"

namespace velmora::test {

namespace {

// Used both as the store's name and as the key of its list, so the two stay equal.
const QString kStore = QStringLiteral("stock_takes");

ScriptedResponse refusedReply(int status, const char *message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message}});
}

// The body must be an object or null, since a member is added to it.
ScriptedResponse accepted(Json body)
{
    body["success"] = true;
    return ScriptedResponse::json(200, std::move(body));
}

// Gives nothing for unreadable JSON as well as for a list or a plain value, so callers have one
// case to test.
std::optional<Json> bodyOf(const RecordedRequest &r)
{
    std::optional<Json> body = r.json();
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// Ids arrive as numbers or as text; the store's are numbers.
qint64 idOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toLongLong();
    return 0;
}

double numberOf(const Json &object, const char *key)
{
    // A missing member, null or text counts as 0.0, so a line without a count is taken as counted
    // at zero.
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool sameId(const Json &a, const Json &b)
{
    // Null equals only null. Without this case a missing id would be compared as the text "null".
    if (a.is_null() || b.is_null())
        return a.is_null() && b.is_null();
    // Compared as text, so the number 12 and the text "12" are the same id.
    return (a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString::fromStdString(a.dump()))
        == (b.is_string() ? QString::fromStdString(b.get<std::string>()) : QString::fromStdString(b.dump()));
}

bool inProgress(const Json &record)
{
    return record.value("status", Json()) == "in_progress";
}

// The index of the record's line of that product (and variant, when one is named), or -1.
int lineOf(const Json &record, const Json &productId, const Json &variantId)
{
    // The record must carry "items", since a constant lookup in the JSON object does not add a
    // missing member.
    const Json &items = record["items"];
    for (size_t i = 0; i < items.size(); ++i) {
        if (!sameId(items[i].value("product_id", Json()), productId))
            continue;
        // Without a variant the first line of the product matches, whatever variant that line has.
        if (!variantId.is_null() && !sameId(items[i].value("variant_id", Json()), variantId))
            continue;
        return int(i);
    }
    return -1;
}

} // namespace

void serveStockTakeEndpoints(FakeTenant &tenant)
{
    // Also gives the store its generic routes, the list among them; the routes below add the stock
    // take's own steps.
    tenant.addEntity({.store = kStore, .path = QStringLiteral("/stock-takes"), .listKey = kStore,
                      .entityTypes = {QStringLiteral("stock_take")}, .listPath = QStringLiteral("/stock-take/list")});
    FakeTenant *t = &tenant;

    tenant.route("POST", QStringLiteral("/stock-take/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        // A missing "items" is read as null and refused the same way as one of another type.
        if (!body || !body->value("items", Json()).is_array())
            return refusedReply(422, "The items field is required");
        Json items = Json::array();
        for (const Json &line : (*body)["items"]) {
            const double system = numberOf(line, "system_quantity");
            const double counted = numberOf(line, "counted_quantity");
            Json item{{"product_id", line.value("product_id", Json())},
                      {"product_name", line.value("product_name", Json())},
                      {"system_quantity", system},
                      {"physical_quantity", counted},
                      {"variance", counted - system}};
            // Copied only when sent, so a line without a variant has no such member instead of a
            // null one.
            if (line.contains("variant_id"))
                item["variant_id"] = line["variant_id"];
            items.push_back(std::move(item));
        }
        Json fields{{"reference", body->value("reference", Json())},
                    {"reference_number", body->value("reference", Json())},
                    {"status", body->value("status", Json("in_progress"))},
                    {"notes", body->value("notes", Json())},
                    {"started_at", body->value("date", Json())},
                    {"scope_type", body->value("scope_type", Json("full"))},
                    {"scope_value", body->value("scope_value", Json())},
                    {"warehouse_id", body->value("warehouse_id", Json())},
                    {"idempotency_key", r.header("Idempotency-Key").toStdString()},
                    {"items", std::move(items)}};
        const Json record = t->store(kStore).create(std::move(fields));
        return accepted(Json{{"stock_take", {{"id", record["id"]}, {"reference", record["reference"]}}}});
    });

    tenant.route("POST", QStringLiteral("/stock-take/count"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        // A missing body gives id 0 and ends in the 404 below. The later reads of the body rely on
        // that, so the lookup must stay ahead of them.
        const qint64 id = body ? idOf(body->value("stock_take_id", Json())) : 0;
        std::optional<Json> record = t->store(kStore).find(id);
        if (!record)
            return refusedReply(404, "Stock take not found");
        if (!inProgress(*record))
            return refusedReply(422, "Stock take is not in progress");
        const int at = lineOf(*record, body->value("product_id", Json()), body->value("variant_id", Json()));
        if (at < 0)
            return refusedReply(422, "The product is not part of this stock take");
        // The whole list is copied, changed and written back, because update() replaces a member
        // as a whole and does not merge lists.
        Json items = (*record)["items"];
        const double counted = numberOf(*body, "physical_quantity");
        items[size_t(at)]["physical_quantity"] = counted;
        // The variance uses the stored system quantity, not one from the request: 10 expected and
        // 12 counted give 2.
        items[size_t(at)]["variance"] = counted - numberOf(items[size_t(at)], "system_quantity");
        t->store(kStore).update(id, Json{{"items", items}});
        return accepted(Json{{"item", items[size_t(at)]}});
    });

    tenant.route("POST", QStringLiteral("/stock-take/complete"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        const qint64 id = body ? idOf(body->value("id", Json())) : 0;
        std::optional<Json> record = t->store(kStore).find(id);
        if (!record)
            return refusedReply(404, "Stock take not found");
        const Json status = body->value("status", Json());
        // Both closed states are final here, so a second completion under a new key is refused and
        // cannot overwrite the counts.
        if (record->value("status", Json()) == "completed" || record->value("status", Json()) == "cancelled")
            return refusedReply(422, "Stock take is already closed");
        Json fields{{"status", status}};
        // Counts are taken for a completion only; another status leaves the stored lines as they
        // are.
        if (status == "completed" && body->value("items", Json()).is_array()) {
            Json items = (*record)["items"];
            for (const Json &line : (*body)["items"]) {
                // The index is found in the unchanged record and used on its copy; both hold the
                // lines in the same order.
                const int at = lineOf(*record, line.value("product_id", Json()), line.value("variant_id", Json()));
                // A line the stock take does not have is passed over and the rest of the
                // completion still goes through.
                if (at < 0)
                    continue;
                items[size_t(at)]["physical_quantity"] = numberOf(line, "counted_quantity");
                // Here the variance is taken as the device sent it, unlike the count route, which
                // computes it.
                items[size_t(at)]["variance"] = numberOf(line, "variance");
            }
            fields["items"] = std::move(items);
        }
        const std::optional<Json> updated = t->store(kStore).update(id, fields);
        return accepted(Json{{"stock_take", {{"id", (*updated)["id"]}, {"status", (*updated)["status"]}}}});
    });

    tenant.route("POST", QStringLiteral("/stock-take/cancel"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        const qint64 id = body ? idOf(body->value("id", Json())) : 0;
        // Removing the record leaves a dated deletion in the store, and that is how later pulls
        // learn of the cancellation.
        if (!t->store(kStore).remove(id))
            return refusedReply(404, "Stock take not found");
        return accepted(Json{{"id", id}});
    });
}

} // namespace velmora::test
