/*
 * Answers statement requests from two maps filled by the test. The route looks into them on each
 * request, so a statement can be set or replaced after the tenant started serving.
 */
#include "support/fake_account_endpoints.h"

#include <QUrl>

namespace velmora::test {

FakeAccountEndpoints::FakeAccountEndpoints(FakeTenant &tenant)
{
    tenant.route("GET", QStringLiteral("/accounts/{id}/statement"), [this](const RecordedRequest &r) {
        // The segment arrives as sent; a server decodes it once.
        const QString id = QUrl::fromPercentEncoding(r.params.value(QStringLiteral("id")).toUtf8());
        // A scripted answer wins over a statement set for the same id.
        if (const auto answer = _answers.constFind(id); answer != _answers.constEnd())
            return *answer;
        const auto it = _statements.constFind(id);
        if (it == _statements.constEnd())
            return ScriptedResponse::json(404, Json{{"message", "Account not found"}});
        return ScriptedResponse::json(200, Json{{"success", true}, {"data", *it}});
    });
}

} // namespace velmora::test
