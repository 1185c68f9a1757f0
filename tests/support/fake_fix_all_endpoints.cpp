/*
 * Combines the lists of the reconcile fake with what is needed to create records again. The
 * constructor takes those list definitions, adds entity types to four of the stores and registers
 * them, then adds a separate route for products. Both ways of reaching products work on the same
 * store.
 */
#include "support/fake_fix_all_endpoints.h"

#include "support/fake_reconcile_endpoints.h"

namespace velmora::test {

FakeFixAllEndpoints::FakeFixAllEndpoints(FakeTenant &tenant) : _tenant(tenant)
{
    // Taken by value, so the entity type can be filled in on a copy. Lists of other stores are
    // registered as they came.
    for (EntityEndpoint endpoint : reconcileListEndpoints()) {
        if (endpoint.store == QLatin1String("contacts"))
            endpoint.entityTypes = {QStringLiteral("contact")};
        else if (endpoint.store == QLatin1String("accounts"))
            endpoint.entityTypes = {QStringLiteral("account")};
        else if (endpoint.store == QLatin1String("vouchers"))
            endpoint.entityTypes = {QStringLiteral("voucher")};
        else if (endpoint.store == QLatin1String("products"))
            endpoint.entityTypes = {QStringLiteral("product")};
        _tenant.addEntity(endpoint);
    }
    _tenant.route("POST", QStringLiteral("/product/store"), [this](const RecordedRequest &r) {
        const auto body = r.json();
        if (!body || !body->is_object())
            return ScriptedResponse::json(422, Json{{"message", "The body must be a JSON object"}});
        Json fields = *body;
        // The device's own id is left out of the stored record, and so out of the reply too.
        fields.erase("local_id");
        const Json record = _tenant.store(QStringLiteral("products")).create(std::move(fields));
        return ScriptedResponse::json(201, Json{{"success", true}, {"data", record}});
    });
}

} // namespace velmora::test
