#pragma once

// The reports side of the fake tenant: GET "/report/" + name answers the report object a test set
// for that name ("trial-balance", "aging-receivables", …), under "data" with the server's
// "computed_at" beside it, or a body or status of the test's own. A report nobody set answers an
// empty object. Every request stays recorded, so a test reads the query each one carried.

#include "support/fake_tenant.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>

namespace velmora::test {

class FakeReportEndpoints {
public:
    // Routes the six report paths of the tenant.
    explicit FakeReportEndpoints(FakeTenant &tenant);

    // {"data": report, "computed_at": the time in ISO 8601 UTC} for the report.
    void setReport(const QString &name, Json report, QDateTime computedAt = QDateTime::currentDateTimeUtc());
    // The whole answer, as it is.
    void setAnswer(const QString &name, ScriptedResponse answer);
    // How many requests reached the report.
    int requestCount(const QString &name) const;
    QList<RecordedRequest> requests(const QString &name) const;

    static QString path(const QString &name) { return QStringLiteral("/api/v1/report/") + name; }

private:
    FakeTenant &_tenant;
    std::shared_ptr<std::map<QString, ScriptedResponse>> _answers = std::make_shared<std::map<QString, ScriptedResponse>>();
};

} // namespace velmora::test
