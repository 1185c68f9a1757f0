#pragma once

// The chart-of-accounts side of the fake tenant: each account's statement as the server computes
// it, GET "/accounts/{id}/statement", which answers {"success": true, "data": the statement set for
// that server id} and 404 for an id no statement was set for. The request's "from" and "to" are
// recorded like every other request, and not applied.

#include "support/fake_tenant.h"

#include <QHash>
#include <QString>

namespace velmora::test {

class FakeAccountEndpoints {
public:
    // Serves the endpoint on the tenant for as long as both live.
    explicit FakeAccountEndpoints(FakeTenant &tenant);

    // The "data" object the statement of the account with that server id answers.
    void setStatement(const QString &accountServerId, Json data) { _statements.insert(accountServerId, std::move(data)); }
    // The whole body the statement of that server id answers with, for answers of the wrong shape.
    void setAnswer(const QString &accountServerId, ScriptedResponse answer) { _answers.insert(accountServerId, std::move(answer)); }

private:
    QHash<QString, Json> _statements;
    QHash<QString, ScriptedResponse> _answers;
};

} // namespace velmora::test
