/*
 * Registers two kinds of record and three voucher actions on a fake tenant, which then answers
 * them from its own stores. The action handlers capture this object and look at the refusal when a
 * request arrives, so a test can switch refusals on and off between requests without registering
 * anything again.
 */
#include "support/fake_voucher_endpoints.h"

namespace velmora::test {

namespace {

// A missing id and one that is not wholly a number, such as "12a", both give nullopt, which the
// handlers answer with 404.
std::optional<qint64> idOf(const RecordedRequest &r)
{
    bool numeric = false;
    const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&numeric);
    return numeric ? std::optional<qint64>(id) : std::nullopt;
}

ScriptedResponse notFound()
{
    return ScriptedResponse::json(404, Json{{"message", "Not found"}});
}

} // namespace

FakeVoucherEndpoints::FakeVoucherEndpoints(FakeTenant &tenant)
    : _tenant(tenant)
{
    tenant.addEntity({.store = QStringLiteral("vouchers"), .path = QStringLiteral("/vouchers"), .listKey = QStringLiteral("data"),
                      .entityTypes = {QStringLiteral("voucher")}});
    tenant.addEntity({.store = QStringLiteral("accounts"), .path = QStringLiteral("/accounts"), .listKey = QStringLiteral("data"),
                      .entityTypes = {QStringLiteral("account")}});
    tenant.route("POST", QStringLiteral("/vouchers/{id}/approve"), [this](const RecordedRequest &r) {
        const auto id = idOf(r);
        // The lookup comes before the refusal, so an unknown id is answered 404 even while
        // approvals are refused.
        if (!id || !_tenant.store(QStringLiteral("vouchers")).find(*id))
            return notFound();
        if (_refusal)
            return ScriptedResponse::json(_refusal->status, Json{{"message", _refusal->message.toStdString()}});
        const auto record = _tenant.store(QStringLiteral("vouchers")).update(*id, Json{{"status", "approved"}});
        return ScriptedResponse::json(200, Json{{"success", true}, {"data", *record}});
    });
    tenant.route("POST", QStringLiteral("/vouchers/{id}/reverse"), [this](const RecordedRequest &r) {
        const auto id = idOf(r);
        if (!id || !_tenant.store(QStringLiteral("vouchers")).find(*id))
            return notFound();
        EntityStore &vouchers = _tenant.store(QStringLiteral("vouchers"));
        // The reversal is created first because the original's update needs its new id.
        const Json reversal = vouchers.create(Json{{"reverse_of", *id}, {"status", "approved"}});
        vouchers.update(*id, Json{{"status", "cancelled"}, {"reversed_by_voucher_id", reversal["id"]}});
        return ScriptedResponse::json(
            200, Json{{"original", {{"status", "cancelled"}, {"reversed_by_voucher_id", reversal["id"]}}}, {"data", reversal}});
    });
    tenant.route("POST", QStringLiteral("/vouchers/{id}/cancel"), [this](const RecordedRequest &r) {
        const auto id = idOf(r);
        // The result of update doubles as the existence check, so no separate find is needed here.
        if (!id || !_tenant.store(QStringLiteral("vouchers")).update(*id, Json{{"status", "cancelled"}}))
            return notFound();
        return ScriptedResponse::json(200, Json{{"success", true}});
    });
}

} // namespace velmora::test
