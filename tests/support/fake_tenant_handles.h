/*
 * Gives tests small handle objects that write canned statements, answers, refusals and report
 * pages into the script of a FakeTenant, and read back what the tenant counted or recorded. The
 * state lives in the tenant, so handles made on the same tenant share it and a later write to the
 * same key replaces the earlier one. Handles do not own the tenant: they hold it through a
 * QPointer, so once it is destroyed setters do nothing and getters return zero or an empty list.
 * FakeReturnEndpoints differs in that it installs a callback, which ties part of the script to the
 * handle's own lifetime.
 */
#pragma once

// Handles onto what a test scripts on top of the tenant (FakeTenant::script()), under the names the
// tenant's parts had when each was a fake of its own. Every FakeTenant answers the whole interface
// (fake_tenant_routes.h): the serve functions and FakeFixAllEndpoints are left doing nothing.

#include "support/fake_tenant.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace velmora::test {

inline void serveCurrencyEndpoints(FakeTenant &) {}
inline void serveHrEndpoints(FakeTenant &) {}
inline void serveOpeningInventoryEndpoints(FakeTenant &) {}
inline void serveFixedAssetEndpoints(FakeTenant &) {}
inline void servePartnerEndpoints(FakeTenant &) {}
inline void serveOrderEndpoints(FakeTenant &) {}
inline void servePurchaseEndpoints(FakeTenant &) {}
inline void serveStockTakeEndpoints(FakeTenant &) {}
inline void serveSupplierPaymentEndpoints(FakeTenant &) {}
// The lists of the divergence scan are the tenant's own: nothing to add.
inline std::vector<EntityEndpoint> reconcileListEndpoints() { return {}; }

class FakeFixAllEndpoints {
public:
    explicit FakeFixAllEndpoints(FakeTenant &) {}
};

class FakeAccountEndpoints {
public:
    explicit FakeAccountEndpoints(FakeTenant &tenant) : _tenant(&tenant) {}
    void setStatement(const QString &accountServerId, Json data)
    {
        if (_tenant)
            _tenant->script().accountStatements[accountServerId] = std::move(data);
    }
    void setAnswer(const QString &accountServerId, ScriptedResponse answer)
    {
        if (_tenant)
            _tenant->script().accountStatementAnswers[accountServerId] = std::move(answer);
    }

private:
    QPointer<FakeTenant> _tenant;
};

class FakeContactEndpoints {
public:
    explicit FakeContactEndpoints(FakeTenant &tenant) : _tenant(&tenant) {}
    void setStatement(qint64 contactServerId, Json data)
    {
        // Statements are keyed by the id's decimal text, so contact 42 is stored under "42".
        if (_tenant)
            _tenant->script().contactStatements[QString::number(contactServerId)] = std::move(data);
    }

private:
    QPointer<FakeTenant> _tenant;
};

class FakeVoucherEndpoints {
public:
    explicit FakeVoucherEndpoints(FakeTenant &tenant) : _tenant(&tenant) {}
    void refuseApprovals(int status, QString message)
    {
        // The refusal stays in the script, even after this handle is gone, until acceptApprovals()
        // clears it or another call replaces it.
        if (_tenant)
            _tenant->script().voucherApprovalRefusal = TenantScript::Refusal{status, std::move(message)};
    }
    void acceptApprovals()
    {
        if (_tenant)
            _tenant->script().voucherApprovalRefusal.reset();
    }

private:
    QPointer<FakeTenant> _tenant;
};

class FakeReturnEndpoints {
public:
    // While it lives, a return's approval books the lines voucherItems gives (none when unset).
    explicit FakeReturnEndpoints(FakeTenant &tenant) : _tenant(&tenant)
    {
        // The callback captures this and looks at voucherItems on each call, so a test may set or
        // change that function after building the handle. A second handle on the same tenant takes
        // the callback over from the first.
        tenant.script().returnVoucherItems = [this](const QString &kind, const Json &record) {
            return voucherItems ? voucherItems(kind, record) : Json::array();
        };
    }
    // The script's callback points into this object, so it must be cleared before the object goes.
    // The check covers a tenant destroyed first.
    ~FakeReturnEndpoints()
    {
        if (_tenant)
            _tenant->script().returnVoucherItems = nullptr;
    }
    // A copy would not be the object the callback points to, yet its destructor would clear the
    // callback. Deleting the copies also rules out moves.
    FakeReturnEndpoints(const FakeReturnEndpoints &) = delete;
    FakeReturnEndpoints &operator=(const FakeReturnEndpoints &) = delete;

    std::function<Json(const QString &kind, const Json &record)> voucherItems;
    // The tenant keeps this count, so it includes approvals made before this handle was built.
    int approvals() const { return _tenant ? _tenant->script().returnApprovals : 0; }
    int reversals() const { return _tenant ? _tenant->script().returnReversals : 0; }

private:
    QPointer<FakeTenant> _tenant;
};

class FakeReportEndpoints {
public:
    explicit FakeReportEndpoints(FakeTenant &tenant) : _tenant(&tenant) {}

    // {"data": report, "computed_at": the time in ISO 8601 UTC} for the report.
    void setReport(const QString &name, Json report, QDateTime computedAt = QDateTime::currentDateTimeUtc())
    {
        // Stored through setAnswer, so for one name the later of setReport and setAnswer wins.
        setAnswer(name, reportAnswer(std::move(report), computedAt));
    }
    void setAnswer(const QString &name, ScriptedResponse answer)
    {
        if (_tenant)
            _tenant->script().reportAnswers[name] = std::move(answer);
    }
    void setPages(const QString &name, std::vector<ScriptedResponse> pages)
    {
        if (_tenant)
            _tenant->script().reportPages[name] = std::move(pages);
    }
    // Counted from the requests the tenant recorded for the report's path; a name "stock" looks up
    // "/api/v1/report/stock".
    int requestCount(const QString &name) const { return int(requests(name).size()); }
    QList<RecordedRequest> requests(const QString &name) const { return _tenant ? _tenant->requestsTo(path(name)) : QList<RecordedRequest>(); }
    using LineEdit = TenantScript::ReportLineEdit;
    // Returns a copy, so edits that arrive later show only in a new call.
    std::vector<LineEdit> lineEdits() const { return _tenant ? _tenant->script().reportLineEdits : std::vector<LineEdit>(); }
    void setLineEditAnswer(ScriptedResponse answer)
    {
        if (_tenant)
            _tenant->script().reportLineEditAnswer = std::move(answer);
    }

    static ScriptedResponse page(Json rows, std::optional<Json> meta = std::nullopt, std::optional<Json> summary = std::nullopt)
    {
        return reportPage(std::move(rows), std::move(meta), std::move(summary));
    }
    static QString path(const QString &name) { return QStringLiteral("/api/v1/report/") + name; }

private:
    QPointer<FakeTenant> _tenant;
};

} // namespace velmora::test
