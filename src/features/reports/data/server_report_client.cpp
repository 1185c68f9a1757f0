/*
 * Each report call builds a path and an optional query, and _get sends it and waits for the
 * answer. The body then goes to _read, which separates the report object from the time it was
 * computed. Dates are reduced to calendar days before they enter the query. parseLocalizedName
 * stands apart from the requests: it reads the names out of a single account object, and the
 * report parsers call it for each account row.
 */
#include "features/reports/data/server_report_client.h"

#include "core/utils/iso_day.h"
#include "core/utils/server_time.h"

namespace velmora {

namespace {

// An absent member and a null one both give none, but an empty text is kept as a value. That
// difference matters below, where even an empty "account_name_ar" replaces the "ar" of
// "account_name".
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ServerReportShapeError(QStringLiteral("\"%1\" is not a text").arg(QString::fromLatin1(key)));
    return jsonString(*it);
}

} // namespace

LocalizedName parseLocalizedName(const Json &account)
{
    LocalizedName out;
    const std::optional<QString> arabic = account.is_object() ? optionalText(account, "account_name_ar") : std::nullopt;
    out.arabic = arabic;
    if (!account.is_object())
        return out;
    const auto it = account.find("account_name");
    if (it == account.end())
        return out;
    const Json &name = *it;
    // The names of an object; none when a member is of another kind.
    const auto fromObject = [&arabic](const Json &object, LocalizedName &into) -> bool {
        const auto en = object.find("en");
        const auto ar = object.find("ar");
        // Both members are checked before either is written, so a decoded text with one bad member
        // is refused as a whole and stays a plain name.
        if ((en != object.end() && !en->is_string()) || (ar != object.end() && !ar->is_string()))
            return false;
        into.english = en != object.end() ? jsonString(*en) : QString();
        if (arabic)
            into.arabic = arabic;
        else if (ar != object.end())
            into.arabic = jsonString(*ar);
        return true;
    };
    if (name.is_object()) {
        // A real object is read more leniently than one held in a text: a member of another kind
        // is passed over and the other one still counts.
        const auto en = name.find("en");
        out.english = en != name.end() && en->is_string() ? jsonString(*en) : QString();
        if (!arabic) {
            const auto ar = name.find("ar");
            if (ar != name.end() && ar->is_string())
                out.arabic = jsonString(*ar);
        }
        return out;
    }
    if (!name.is_string())
        return out;
    const QString text = jsonString(name);
    if (text.isEmpty())
        return out;
    // A text such as {"en":"Cash"} gives the English name Cash. One that only begins with a brace,
    // such as "{Petty} cash", does not decode to an object and is kept whole as the English name.
    if (text.startsWith(QLatin1Char('{'))) {
        const std::optional<Json> decoded = parseJson(text);
        LocalizedName fromText;
        if (decoded && decoded->is_object() && fromObject(*decoded, fromText))
            return fromText;
    }
    out.english = text;
    return out;
}

ServerReportClient::ServerReportClient(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock)
    : _client(std::move(client)), _clock(std::move(clock))
{
}

QString ServerReportClient::_queryDate(const QDateTime &date)
{
    // The conversion comes before the day is taken, as the two can differ: 22:30 UTC on 31 March
    // is already 1 April in a zone three hours ahead.
    return isoDay(date.toLocalTime().date());
}

HttpQuery ServerReportClient::_dateRange(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to)
{
    HttpQuery query;
    // The two ends are independent, so a range open on one side sends just the other.
    if (from)
        query.append({QStringLiteral("from"), _queryDate(*from)});
    if (to)
        query.append({QStringLiteral("to"), _queryDate(*to)});
    return query;
}

ServerReportResult ServerReportClient::_read(const Json &body, const QString &path, const QDateTime &receivedAt)
{
    if (!body.is_object())
        throw ServerReportShapeError(QStringLiteral("Unexpected response shape from ") + path);
    ServerReportResult result;
    const auto data = body.find("data");
    // A "data" that is a list leaves the whole body as the report object, so the list can still be
    // found under its key; the aging parser looks there first.
    result.data = data != body.end() && data->is_object() ? *data : body;
    result.computedAt = receivedAt;
    const auto at = body.find("computed_at");
    if (at != body.end() && !at->is_null()) {
        // A value that is not a text is tried in its JSON form. One that does not parse leaves the
        // time of receipt in place.
        if (const std::optional<QDateTime> parsed = parseServerTime(at->is_string() ? jsonString(*at) : toJsonText(*at)))
            result.computedAt = *parsed;
    }
    return result;
}

QCoro::Task<ServerReportResult> ServerReportClient::_get(QString path, HttpQuery query)
{
    if (!_client)
        throw ServerReportShapeError(QStringLiteral("No tenant client for ") + path);
    HttpRequest request = HttpRequest::get(path, std::move(query));
    request.withSendTimeout(kTimeout).withReceiveTimeout(kTimeout);
    // The client stays alive for the request even when a sign-in change replaces it meanwhile.
    std::shared_ptr<HttpClient> client = _client;
    // Copied, like the client, before the wait. After it, the code uses just its own locals, the
    // path taken by value and the static _read, so no member is read on resuming.
    std::shared_ptr<Clock> clock = _clock;
    auto sending = client->send(std::move(request));
    const HttpResponse answer = co_await sending;
    // Taken after the wait, so it is the time of receipt and not of sending.
    const QDateTime receivedAt = clock ? clock->now().toLocalTime() : QDateTime::currentDateTime();
    co_return _read(answer.data, path, receivedAt);
}

QCoro::Task<ServerReportResult> ServerReportClient::agingReceivables()
{
    return _get(QStringLiteral("/report/aging-receivables"));
}

QCoro::Task<ServerReportResult> ServerReportClient::agingPayables()
{
    return _get(QStringLiteral("/report/aging-payables"));
}

QCoro::Task<ServerReportResult> ServerReportClient::balanceSheet(std::optional<QDateTime> asOf)
{
    HttpQuery query;
    if (asOf)
        query.append({QStringLiteral("as_of"), _queryDate(*asOf)});
    return _get(QStringLiteral("/report/balance-sheet"), std::move(query));
}

QCoro::Task<ServerReportResult> ServerReportClient::trialBalance(std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    return _get(QStringLiteral("/report/trial-balance"), _dateRange(from, to));
}

QCoro::Task<ServerReportResult> ServerReportClient::profitLoss(std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    return _get(QStringLiteral("/report/profit-loss-v2"), _dateRange(from, to));
}

QCoro::Task<ServerReportResult> ServerReportClient::dailySales(std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    return _get(QStringLiteral("/report/daily-sales"), _dateRange(from, to));
}

} // namespace velmora
