#pragma once

// The reports the tenant's server computes, read from "/report/" + the report's name. Each call
// answers the report object and the time the server computed it, or throws: the HTTP client's
// HttpException (which keeps the answer's status, so a refusal such as 403 is told from no answer
// at all), or ServerReportShapeError for an answer that is not a JSON object.

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

// An answer, or a member of one, whose shape the report cannot read. Its text is for the log; the
// screens show one message for every failed pull.
class ServerReportShapeError : public std::runtime_error {
public:
    explicit ServerReportShapeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct ServerReportResult {
    Json data;            // the report object: the answer's "data" when that is an object, else the whole body
    QDateTime computedAt; // the answer's "computed_at", or the time of receipt
};

// An account's names in a server answer.
struct LocalizedName {
    QString english; // possibly empty
    std::optional<QString> arabic;

    // The English name when it is not empty, else the Arabic one, else empty.
    QString name() const { return !english.isEmpty() ? english : arabic.value_or(QString()); }
    bool operator==(const LocalizedName &) const = default;
};

// The names of one account object of an answer, from "account_name" (an object of "en" and "ar",
// a text holding such an object, or a plain text) and "account_name_ar", which wins over the
// object's "ar". An "account_name_ar" that is neither a text nor absent throws
// ServerReportShapeError.
LocalizedName parseLocalizedName(const Json &account);

class ServerReportClient {
public:
    static constexpr std::chrono::seconds kTimeout{15};

    // The clock dates an answer without "computed_at" (the real time when none is given).
    explicit ServerReportClient(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock = nullptr);

    QCoro::Task<ServerReportResult> agingReceivables();
    QCoro::Task<ServerReportResult> agingPayables();
    // "as_of" when a date is given.
    QCoro::Task<ServerReportResult> balanceSheet(std::optional<QDateTime> asOf);
    // "from" and "to", each only when given.
    QCoro::Task<ServerReportResult> trialBalance(std::optional<QDateTime> from, std::optional<QDateTime> to);
    QCoro::Task<ServerReportResult> profitLoss(std::optional<QDateTime> from, std::optional<QDateTime> to);
    QCoro::Task<ServerReportResult> dailySales(std::optional<QDateTime> from, std::optional<QDateTime> to);

    // One GET relative to the tenant base, with 15-second send and receive time-outs; nothing is
    // retried here beyond what the tenant client itself does.
    QCoro::Task<ServerReportResult> _get(QString path, HttpQuery query = {});
    // A date as the server takes it: "yyyy-MM-dd" of its local calendar day, without a time.
    static QString _queryDate(const QDateTime &date);
    static HttpQuery _dateRange(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to);
    // The answer's report object and time; throws ServerReportShapeError for a body that is not
    // an object.
    static ServerReportResult _read(const Json &body, const QString &path, const QDateTime &receivedAt);

    const std::shared_ptr<HttpClient> &client() const { return _client; }

private:
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<Clock> _clock;
};

// Made anew with every tenant client, so that no report request goes out with a previous
// sign-in's token or address.
inline const Provider<std::shared_ptr<ServerReportClient>> serverReportClientProvider{
    "serverReportClientProvider", [](Ref &ref) {
        return std::make_shared<ServerReportClient>(ref.watch(tenantClientProvider), ref.read(clockProvider));
    }};

} // namespace velmora
