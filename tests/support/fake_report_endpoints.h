#pragma once

// The reports side of the fake tenant: GET "/report/" + name answers the report object a test set
// for that name ("trial-balance", "aging-receivables", …), under "data" with the server's
// "computed_at" beside it, or a body or status of the test's own. A report nobody set answers an
// empty object. Every request stays recorded, so a test reads the query each one carried.
//
// The reports read page by page ("purchased-goods", "inventory") can instead be given one answer
// per page; the goods reports' line edits (PATCH "/report/<report>/<id>/line") are recorded with
// the id and body they carried and answered with a status of the test's choosing.

#include "support/fake_tenant.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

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

    // Page n (the "page" query, 1 when absent) answers pages[n - 1]; a page past the end answers
    // the last one. Takes the place of setReport/setAnswer for the report.
    void setPages(const QString &name, std::vector<ScriptedResponse> pages);
    // {"data": rows} plus "meta" and "summary" when given: one page's body.
    static ScriptedResponse page(Json rows, std::optional<Json> meta = std::nullopt, std::optional<Json> summary = std::nullopt);

    struct LineEdit {
        QString report; // "sold-goods" or "purchased-goods"
        QString id;     // the decoded path segment
        Json body;
    };
    std::vector<LineEdit> lineEdits() const { return *_edits; }
    // What the line edits answer (200 and an empty object until set).
    void setLineEditAnswer(ScriptedResponse answer) { *_editAnswer = std::move(answer); }

    static QString path(const QString &name) { return QStringLiteral("/api/v1/report/") + name; }

private:
    FakeTenant &_tenant;
    std::shared_ptr<std::map<QString, ScriptedResponse>> _answers = std::make_shared<std::map<QString, ScriptedResponse>>();
    std::shared_ptr<std::map<QString, std::vector<ScriptedResponse>>> _pages =
        std::make_shared<std::map<QString, std::vector<ScriptedResponse>>>();
    std::shared_ptr<std::vector<LineEdit>> _edits = std::make_shared<std::vector<LineEdit>>();
    std::shared_ptr<ScriptedResponse> _editAnswer = std::make_shared<ScriptedResponse>(ScriptedResponse::json(200, Json::object()));
};

} // namespace velmora::test
