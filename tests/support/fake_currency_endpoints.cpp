/*
 * Plays the server for currency records, keeping them in the tenant's store so that a write shows
 * up in the next list request. Each write route reads the body through bodyOf(), changes the store
 * and wraps the outcome with accepted() or refusedReply(). The replies share one shape, with
 * "success" beside either "data" or "message".
 */
#include "support/fake_currency_endpoints.h"

namespace velmora::test {

namespace {

const QString kStore = QStringLiteral("currencies");

// Brings ids and codes to a common text form, so the number 7 and the string "7" compare equal.
// Null gives an empty string, and other values give their JSON text.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

ScriptedResponse refusedReply(int status, const QString &message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message.toStdString()}});
}

ScriptedResponse accepted(int status, const Json &record)
{
    return ScriptedResponse::json(status, Json{{"success", true}, {"data", record}});
}

// Treats a body that is absent, not JSON or not an object alike, so the routes can call value() on
// the result without checking its type again.
std::optional<Json> bodyOf(const RecordedRequest &r)
{
    std::optional<Json> body = r.json();
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

} // namespace

void serveCurrencyEndpoints(FakeTenant &tenant)
{
    tenant.addEntity({.store = kStore, .path = QStringLiteral("/currency/list"), .listKey = QStringLiteral("currencies"),
                      .entityTypes = {QStringLiteral("currency")}});
    // The handlers run after this function has returned, so they capture a pointer to the tenant,
    // which must stay at its address while it serves.
    FakeTenant *t = &tenant;

    tenant.route("POST", QStringLiteral("/currency/store"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        if (!body)
            return refusedReply(422, QStringLiteral("The body must be an object"));
        // A missing code becomes an empty string and takes part in the duplicate check like any
        // other code.
        const QString code = textOf(body->value("currency_code", Json()));
        for (const Json &record : t->store(kStore).records()) {
            if (textOf(record.value("currency_code", Json())) == code)
                return refusedReply(422, QStringLiteral("The currency code has already been taken."));
        }
        return accepted(201, t->store(kStore).create(*body));
    });
    tenant.route("PUT", QStringLiteral("/currency/update"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        // An absent body, a missing id or text that is not a number all give 0. The lookup then
        // decides: the reply is 404 unless the store holds a record 0.
        const qint64 id = body ? textOf(body->value("id", Json())).toLongLong() : 0;
        Json fields = body ? *body : Json::object();
        // The id selects the record and is not one of the fields to change.
        fields.erase("id");
        const std::optional<Json> updated = t->store(kStore).update(id, fields);
        return updated ? accepted(200, *updated) : refusedReply(404, QStringLiteral("Not found"));
    });
    tenant.route("POST", QStringLiteral("/currency/delete"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        const qint64 id = body ? textOf(body->value("id", Json())).toLongLong() : 0;
        return t->store(kStore).remove(id) ? accepted(200, Json{{"id", id}}) : refusedReply(404, QStringLiteral("Not found"));
    });
    tenant.route("POST", QStringLiteral("/currency/update-rate/{id}"), [t](const RecordedRequest &r) {
        const std::optional<Json> body = bodyOf(r);
        // The rate has to be a JSON number: 1.25 is accepted, "1.25" in quotes is refused with
        // 422.
        if (!body || !body->value("exchange_rate", Json()).is_number())
            return refusedReply(422, QStringLiteral("The exchange rate must be a number."));
        // Just the rate is handed to the store, so other fields in the body have no effect.
        const std::optional<Json> updated =
            t->store(kStore).update(r.params.value(QStringLiteral("id")).toLongLong(), {{"exchange_rate", (*body)["exchange_rate"]}});
        return updated ? accepted(200, *updated) : refusedReply(404, QStringLiteral("Not found"));
    });
}

} // namespace velmora::test
