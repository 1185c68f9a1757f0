/*
 * Books and reverses supplier payments in the tenant's "supplier_payments" store. Storing a
 * payment checks its references and amount, creates the record as posted and then gives it a
 * number and a voucher id. Reversing looks the record up again and changes its status, once per
 * payment.
 */
#include "support/fake_supplier_payment_endpoints.h"

#include <memory>

namespace velmora::test {

namespace {

ScriptedResponse refusedReply(int status, const char *message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message}});
}

// Reads "id" as a number or as text; 0 stands for a missing or unreadable one.
qint64 idOf(const Json &body)
{
    const auto it = body.find("id");
    if (it == body.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).toLongLong();
    return 0;
}

// Tells whether the member holds an integer or text that is not empty. It does not check that such
// a record exists.
bool names(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && (it->is_number_integer() || (it->is_string() && !it->get<std::string>().empty()));
}

} // namespace

void serveSupplierPaymentEndpoints(FakeTenant &tenant)
{
    FakeTenant *t = &tenant;
    // Shared, so that copies of the handler continue one count: the first payment gets 5000, the
    // next 5001.
    auto nextVoucher = std::make_shared<qint64>(5000);
    tenant.route("POST", QStringLiteral("/purchase/payment/store"), [t, nextVoucher](const RecordedRequest &r) {
        std::optional<Json> body = r.json();
        if (!body || !body->is_object())
            return refusedReply(422, "The body must be an object");
        const auto amount = body->find("amount");
        // The order matters: the iterator is compared with end() before it is read. Zero and
        // negative amounts are refused, as is an amount sent as text.
        if (!names(*body, "supplier_id") || !names(*body, "account_id") || amount == body->end() || !amount->is_number()
            || !(amount->get<double>() > 0))
            return refusedReply(422, "The given data was invalid.");
        EntityStore &payments = t->store(QStringLiteral("supplier_payments"));
        Json fields = *body;
        // Set over whatever status the body carried.
        fields["status"] = "posted";
        const Json created = payments.create(fields);
        const qint64 id = created["id"].get<qint64>();
        // The number needs the id that create() gives out, so a second write follows: id 17
        // becomes "SP-17". The stored payment is therefore at version 2 when it is answered.
        const Json payment = *payments.update(
            id, Json{{"payment_number", "SP-" + std::to_string(id)}, {"transection_id", (*nextVoucher)++}});
        return ScriptedResponse::json(201, Json{{"success", true}, {"payment", payment}});
    });
    tenant.route("POST", QStringLiteral("/purchase/payment/reverse"), [t](const RecordedRequest &r) {
        std::optional<Json> body = r.json();
        if (!body || !body->is_object())
            return refusedReply(422, "The body must be an object");
        EntityStore &payments = t->store(QStringLiteral("supplier_payments"));
        const std::optional<Json> payment = payments.find(idOf(*body));
        if (!payment)
            return refusedReply(404, "Not found");
        // Only a payment already reversed is refused, so a second reversal under a new key fails
        // while a repeat under the same key gets the first answer.
        if (payment->value("status", std::string()) == "reversed")
            return refusedReply(422, "Payment already reversed");
        payments.update(idOf(*body), Json{{"status", "reversed"}});
        return ScriptedResponse::json(200, Json{{"success", true}, {"message", "Payment reversed"}});
    });
}

} // namespace velmora::test
