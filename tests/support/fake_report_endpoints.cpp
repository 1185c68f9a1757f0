#include "support/fake_report_endpoints.h"

namespace velmora::test {

FakeReportEndpoints::FakeReportEndpoints(FakeTenant &tenant) : _tenant(tenant)
{
    for (const char *name : {"aging-receivables", "aging-payables", "balance-sheet", "trial-balance", "profit-loss-v2", "daily-sales"}) {
        const QString report = QString::fromLatin1(name);
        tenant.route("GET", QStringLiteral("/report/") + report, [answers = _answers, report](const RecordedRequest &) {
            const auto it = answers->find(report);
            return it != answers->end() ? it->second : ScriptedResponse::json(200, Json::object());
        });
    }
}

void FakeReportEndpoints::setReport(const QString &name, Json report, QDateTime computedAt)
{
    Json body = Json::object();
    body["data"] = std::move(report);
    body["computed_at"] = computedAt.toUTC().toString(Qt::ISODate).toStdString();
    (*_answers)[name] = ScriptedResponse::json(200, body);
}

void FakeReportEndpoints::setAnswer(const QString &name, ScriptedResponse answer)
{
    (*_answers)[name] = std::move(answer);
}

int FakeReportEndpoints::requestCount(const QString &name) const
{
    return int(requests(name).size());
}

QList<RecordedRequest> FakeReportEndpoints::requests(const QString &name) const
{
    return _tenant.requestsTo(path(name));
}

} // namespace velmora::test
