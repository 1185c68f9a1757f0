#pragma once

// The contact side of the fake tenant: the contact records ("/contacts": list, create, show,
// update, delete, under the store "contacts") and each contact's statement as the server computes
// it, GET "/contacts/{id}/statement", which answers {"data": the statement set for that server id}
// (an empty one when none is set) and 404 for an id the store does not hold. The request's "from"
// and "to" are recorded like every other request, and not applied.

#include "support/fake_tenant.h"

#include <map>

namespace velmora::test {

class FakeContactEndpoints {
public:
    // Serves the endpoints on the tenant for as long as both live.
    explicit FakeContactEndpoints(FakeTenant &tenant);

    // The "data" object the statement of the contact with that server id answers.
    void setStatement(qint64 contactServerId, Json data) { _statements[contactServerId] = std::move(data); }

private:
    FakeTenant &_tenant;
    std::map<qint64, Json> _statements;
};

} // namespace velmora::test
