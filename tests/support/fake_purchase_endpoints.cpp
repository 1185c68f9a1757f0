/*
 * Answers the purchasing writes for orders, goods receipts and invoices, keeping each kind in its
 * own store of the tenant. Creating routes store the body directly and, for receipts and invoices,
 * add a number made from the new id. Routes that alter an existing record are built by change(),
 * which does the lookup and the replies and leaves to a small callback which fields to set, or
 * whether to refuse.
 */
#include "support/fake_purchase_endpoints.h"

namespace velmora::test {

namespace {

// Takes 7 or "7"; a missing id, a fraction such as 7.0, null or unparsable text gives 0.
qint64 idOf(const Json &body)
{
    const auto it = body.find("id");
    if (it == body.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).toLongLong();
    return 0;
}

ScriptedResponse refusedReply(int status, const char *message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message}});
}

// The record goes under a key named after its kind, such as "grn", rather than a common "data".
ScriptedResponse accepted(const char *key, const Json &record)
{
    return ScriptedResponse::json(200, Json{{"success", true}, {key, record}});
}

std::optional<Json> bodyOf(const RecordedRequest &r)
{
    std::optional<Json> body = r.json();
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// Sets a stored record's fields; the request names it by "id".
FakeTenantServer::Handler change(FakeTenant *t, const char *store, const char *key,
                                 std::function<std::optional<Json>(const Json &record, const Json &body)> fields)
{
    // The handler keeps the store and key as bare pointers, so they must outlive it, as string
    // literals do. It also keeps the tenant pointer, so the tenant must outlive the route.
    return [t, store, key, fields = std::move(fields)](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, "The body must be an object");
        EntityStore &records = t->store(QString::fromLatin1(store));
        const std::optional<Json> record = records.find(idOf(*body));
        if (!record)
            return refusedReply(404, "Not found");
        // The callback sees the record as stored before the change. Returning nullopt means a 422
        // and leaves the store untouched.
        const std::optional<Json> changes = fields(*record, *body);
        if (!changes)
            return refusedReply(422, "The record cannot be changed in its status");
        // Uses the id of the record just found, so the update is known to have a target and its
        // result is dereferenced directly.
        return accepted(key, *records.update((*record)["id"].get<qint64>(), *changes));
    };
}

} // namespace

void servePurchaseEndpoints(FakeTenant &tenant)
{
    FakeTenant *t = &tenant;
    tenant.route("POST", QStringLiteral("/purchase/order/store"), [t](const RecordedRequest &r) {
        std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, "The body must be an object");
        (*body)["status"] = "draft";
        return accepted("purchase_order", t->store(QStringLiteral("purchase_orders")).create(*body));
    });
    tenant.route("POST", QStringLiteral("/purchase/order/update"),
                 change(t, "purchase_orders", "purchase_order", [](const Json &record, const Json &body) -> std::optional<Json> {
                     // A record without a status counts as not being a draft and is refused.
                     if (record.value("status", std::string()) != "draft")
                         return std::nullopt;
                     Json fields = body;
                     // The id only served to find the record and is not one of the fields to
                     // change.
                     fields.erase("id");
                     return fields;
                 }));
    tenant.route("POST", QStringLiteral("/purchase/order/approve"),
                 change(t, "purchase_orders", "purchase_order", [](const Json &record, const Json &body) -> std::optional<Json> {
                     // A status given as text is taken as it is, whatever the record's present
                     // one. Without it, calls step the order along: the first turns "draft" into
                     // "approved", the second "approved" into "received", and a third is refused.
                     if (body.contains("status") && body["status"].is_string())
                         return Json{{"status", body["status"]}};
                     const std::string status = record.value("status", std::string());
                     if (status == "draft")
                         return Json{{"status", "approved"}};
                     if (status == "approved")
                         return Json{{"status", "received"}};
                     return std::nullopt;
                 }));
    // The callback ignores both arguments, so an order can be cancelled from any status, and
    // cancelling again succeeds.
    tenant.route("POST", QStringLiteral("/purchase/order/cancel"),
                 change(t, "purchase_orders", "purchase_order",
                        [](const Json &, const Json &) -> std::optional<Json> { return Json{{"status", "cancelled"}}; }));

    tenant.route("POST", QStringLiteral("/purchase/grn/store"), [t](const RecordedRequest &r) {
        std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, "The body must be an object");
        (*body)["status"] = "draft";
        EntityStore &grns = t->store(QStringLiteral("grns"));
        const Json created = grns.create(*body);
        const qint64 id = created["id"].get<qint64>();
        // The number needs the id that create() assigns, hence a second write: id 12 gives
        // "GRN-12". The answer carries the updated record, not the one from create().
        return accepted("grn", *grns.update(id, Json{{"grn_number", "GRN-" + std::to_string(id)}}));
    });
    tenant.route("POST", QStringLiteral("/purchase/grn/confirm"),
                 change(t, "grns", "grn", [](const Json &, const Json &) -> std::optional<Json> { return Json{{"status", "confirmed"}}; }));

    // Numbered in two steps like a receipt, so id 3 gives "PI-3", but no status is added: the
    // invoice has one only if the body did.
    tenant.route("POST", QStringLiteral("/purchase/invoice/store"), [t](const RecordedRequest &r) {
        std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, "The body must be an object");
        EntityStore &invoices = t->store(QStringLiteral("invoices"));
        const Json created = invoices.create(*body);
        const qint64 id = created["id"].get<qint64>();
        return accepted("invoice", *invoices.update(id, Json{{"invoice_number", "PI-" + std::to_string(id)}}));
    });
}

} // namespace velmora::test
