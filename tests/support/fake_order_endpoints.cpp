/*
 * Registers sales and refunds as tenant entities and adds a route that refunds one sale. The route
 * ties the two stores together: it looks the sale up in "orders" before it writes to "refunds".
 */
#include "support/fake_order_endpoints.h"

namespace velmora::test {

void serveOrderEndpoints(FakeTenant &tenant)
{
    tenant.addEntity({.store = QStringLiteral("orders"), .path = QStringLiteral("/pos/place/order"), .listKey = QStringLiteral("orders"),
                      .entityTypes = {QStringLiteral("order")}});
    tenant.addEntity({.store = QStringLiteral("refunds"), .path = QStringLiteral("/order/refunds"), .listKey = QStringLiteral("refunds"),
                      .entityTypes = {QStringLiteral("refund")}});
    FakeTenant *t = &tenant;
    tenant.route("POST", QStringLiteral("/order/refund/{id}"), [t](const RecordedRequest &r) {
        const qint64 id = r.params.value(QStringLiteral("id")).toLongLong();
        if (!t->store(QStringLiteral("orders")).find(id))
            return ScriptedResponse::json(404, Json{{"message", "Order not found"}});
        // A body that cannot be read as JSON counts as empty and still makes a refund, while valid
        // JSON of another type, such as an array, gets 422.
        Json body = r.json().value_or(Json::object());
        if (!body.is_object())
            return ScriptedResponse::json(422, Json{{"message", "A refund is a JSON object"}});
        // Set last, so the id in the path replaces an "order_id" in the body.
        body["order_id"] = id;
        const Json record = t->store(QStringLiteral("refunds")).create(body);
        return ScriptedResponse::json(200, Json{{"success", true}, {"id", record["id"]}});
    });
}

} // namespace velmora::test
