/*
 * Registers the contact list with the tenant and adds a statement route beside it. The route
 * checks the tenant's own store on each request, so contacts created or deleted during a test
 * change its answers.
 */
#include "support/fake_contact_endpoints.h"

namespace velmora::test {

FakeContactEndpoints::FakeContactEndpoints(FakeTenant &tenant)
    : _tenant(tenant)
{
    tenant.addEntity({.store = QStringLiteral("contacts"),
                      .path = QStringLiteral("/contacts"),
                      .listKey = QStringLiteral("contacts"),
                      .entityTypes = {QStringLiteral("contact")}});
    tenant.route("GET", QStringLiteral("/contacts/{id}/statement"), [this](const RecordedRequest &r) {
        bool numeric = false;
        const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&numeric);
        // Text that is not a number gets the same 404 as an unknown contact, even if a statement
        // was set for that id.
        if (!numeric || !_tenant.store(QStringLiteral("contacts")).find(id))
            return ScriptedResponse::json(404, Json{{"message", "Contact not found"}});
        const auto it = _statements.find(id);
        const Json data = it != _statements.end()
                              ? it->second
                              : Json{{"entries", Json::array()}, {"closing_balance", 0}, {"total_debit", 0}, {"total_credit", 0}};
        return ScriptedResponse::json(200, Json{{"success", true}, {"data", data}});
    });
}

} // namespace velmora::test
