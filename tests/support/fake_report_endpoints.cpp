/*
 * Serves scripted report answers from maps that a test fills before or between requests. The
 * routes are registered once, in the constructor, and look the answer up when a request arrives,
 * so a later setter changes the next answer. Routes and object share the maps through shared
 * pointers, and line edits flow the other way, from the route into a list the test reads.
 */
#include "support/fake_report_endpoints.h"

#include <algorithm>

namespace velmora::test {

FakeReportEndpoints::FakeReportEndpoints(FakeTenant &tenant) : _tenant(tenant)
{
    for (const char *name : {"aging-receivables", "aging-payables", "balance-sheet", "trial-balance", "profit-loss-v2", "daily-sales",
                             "sales-performance", "sold-goods", "purchased-goods", "inventory"}) {
        const QString report = QString::fromLatin1(name);
        // The lambda copies the shared pointers instead of capturing this, so the route keeps
        // valid data even after this object is gone.
        tenant.route("GET", QStringLiteral("/report/") + report, [answers = _answers, pages = _pages, report](const RecordedRequest &r) {
            const auto paged = pages->find(report);
            // An empty page list counts as none, so setPages(name, {}) gives the report back to
            // setReport and setAnswer.
            if (paged != pages->end() && !paged->second.empty()) {
                const qsizetype page = r.query.hasQueryItem(QStringLiteral("page")) ? r.query.queryItemValue(QStringLiteral("page")).toLongLong() : 1;
                const auto &list = paged->second;
                // The page is clamped to the list: with three pages, page 0 or an unreadable
                // number gives the first and page 9 the third.
                return list[std::size_t(std::clamp<qsizetype>(page, 1, qsizetype(list.size())) - 1)];
            }
            const auto it = answers->find(report);
            return it != answers->end() ? it->second : ScriptedResponse::json(200, Json::object());
        });
    }
    for (const char *name : {"sold-goods", "purchased-goods"}) {
        const QString report = QString::fromLatin1(name);
        tenant.route("PATCH", QStringLiteral("/report/") + report + QStringLiteral("/{id}/line"),
                     [edits = _edits, answer = _editAnswer, report](const RecordedRequest &r) {
                         // The edit is recorded before the answer is chosen, so a test that
                         // scripts a failure still sees it. A body that is not JSON is recorded as
                         // null.
                         edits->push_back({report, r.params.value(QStringLiteral("id")), r.json().value_or(Json())});
                         return *answer;
                     });
    }
}

void FakeReportEndpoints::setPages(const QString &name, std::vector<ScriptedResponse> pages)
{
    (*_pages)[name] = std::move(pages);
}

ScriptedResponse FakeReportEndpoints::page(Json rows, std::optional<Json> meta, std::optional<Json> summary)
{
    Json body = Json::object();
    body["data"] = std::move(rows);
    if (meta)
        body["meta"] = std::move(*meta);
    if (summary)
        body["summary"] = std::move(*summary);
    return ScriptedResponse::json(200, body);
}

void FakeReportEndpoints::setReport(const QString &name, Json report, QDateTime computedAt)
{
    Json body = Json::object();
    body["data"] = std::move(report);
    // Converted to UTC first, so a local time given by a test still carries the UTC mark in the
    // ISO text.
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
