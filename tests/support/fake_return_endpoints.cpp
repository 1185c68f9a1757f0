/*
 * Serves sales and purchase returns through the tenant's generic entity routes and adds the
 * approve and reverse steps on top. A return moves from draft to approved to reversed, and each
 * step checks the stored status before it writes. Approval also creates a voucher and links it to
 * the return. Numbers and totals are worked out from the stored record for each answer and are not
 * written back to the store.
 */
#include "support/fake_return_endpoints.h"

namespace velmora::test {

namespace {

// Accepts an integer or text that reads wholly as one: 17 and "17" pass, "local-3" and null do
// not.
bool isServerId(const Json &value)
{
    if (value.is_number_integer())
        return true;
    if (!value.is_string())
        return false;
    bool ok = false;
    QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    return ok;
}

// A server refuses what names records it does not know by their ids.
std::optional<QString> refuseLocalReferences(const Json &body)
{
    // An absent reference passes, but one that is present must be a server id, so an explicit null
    // is refused.
    for (const char *key : {"contact_id", "order_id", "purchase_invoice_id"}) {
        if (body.contains(key) && !isServerId(body[key]))
            return QString::fromLatin1(key) + QStringLiteral(" is not a known id");
    }
    // A return needs at least one line, and the check also makes the loop below walk a real list.
    if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
        return QStringLiteral("items are required");
    for (const Json &line : body["items"]) {
        if (!line.is_object() || !line.contains("product_id") || !isServerId(line["product_id"]))
            return QStringLiteral("items.product_id is not a known id");
    }
    return std::nullopt;
}

// What the server works out of a return it stores: its number and its totals from the lines.
Json presentReturn(const char *prefix, const Json &record)
{
    // Works on a copy, so the store keeps the record as it was sent.
    Json out = record;
    double total = 0.0;
    double tax = 0.0;
    for (const Json &line : record.value("items", Json::array())) {
        const double lineTax = line.value("tax", 0.0);
        // The total includes tax. Lines of 2 at 50 with tax 10 and 1 at 30 without tax give a
        // total of 140 and a tax of 10.
        total += line.value("quantity", 0.0) * line.value("unit_price", 0.0) + lineTax;
        tax += lineTax;
    }
    // The number follows from the kind's prefix and the record's id: id 17 gives "SR-17" for a
    // sales return.
    out["return_number"] = std::string(prefix) + "-" + std::to_string(record.value("id", qint64(0)));
    out["total_amount"] = total;
    out["tax_amount"] = tax;
    return out;
}

} // namespace

FakeReturnEndpoints::FakeReturnEndpoints(FakeTenant &tenant) : _tenant(tenant)
{
    // The voucher store is registered first, so its list can be read before an approval has booked
    // anything.
    tenant.addEntity({.store = QStringLiteral("vouchers"),
                      .path = QStringLiteral("/vouchers"),
                      .listKey = QStringLiteral("vouchers"),
                      .entityTypes = {QStringLiteral("voucher")}});
    const struct {
        const char *store;
        const char *path;
        const char *listPath;
        const char *kind;
        const char *prefix;
    } kinds[] = {{"sales_returns", "/sales-returns", "/sales-return/list", "sales_return", "SR"},
                 {"purchase_returns", "/purchase-returns", "/purchase-return/list", "purchase_return", "PR"}};
    for (const auto &k : kinds) {
        const QString store = QString::fromLatin1(k.store);
        const QString kind = QString::fromLatin1(k.kind);
        // The generic create runs the refusal before it stores anything, and the lists show each
        // record through presentReturn.
        tenant.addEntity({.store = store,
                          .path = QString::fromLatin1(k.path),
                          .listKey = store,
                          .entityTypes = {kind},
                          .present = [prefix = k.prefix](const Json &record) { return presentReturn(prefix, record); },
                          .refuse = &refuseLocalReferences,
                          .listPath = QString::fromLatin1(k.listPath)});
        // Captures this for the counters and voucherItems, so this object must live as long as the
        // tenant serves requests.
        tenant.route("POST", QString::fromLatin1(k.path) + QStringLiteral("/{id}/approve"), [this, store, kind](const RecordedRequest &r) {
            bool numeric = false;
            const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&numeric);
            // An id that is not a number takes the same way as an unknown one and ends in the 404
            // below.
            const std::optional<Json> record = numeric ? _tenant.store(store).find(id) : std::nullopt;
            if (!record)
                return ScriptedResponse::json(404, Json{{"message", "Return not found"}});
            // A record without a status counts as a draft, which lets a freshly created return be
            // approved.
            if (record->value("status", std::string("draft")) != "draft")
                return ScriptedResponse::json(422, Json{{"message", "Only draft returns can be approved"}});
            // Counted after both checks, so refused approvals leave it alone. The increment comes
            // before the voucher number is built, which makes the first one "JV-1001".
            ++_approvals;
            const Json shown = presentReturn(kind == QLatin1String("sales_return") ? "SR" : "PR", *record);
            // The voucher is created before the return is updated because the return needs the
            // voucher's new id. Its total is the computed one, since the raw record need not hold
            // a total.
            const Json voucher = _tenant.store(QStringLiteral("vouchers")).create(
                Json{{"voucher_number", "JV-" + std::to_string(1000 + _approvals)},
                     {"type", "JV"},
                     {"status", "approved"},
                     {"voucher_date", record->value("return_date", std::string())},
                     {"total_amount", shown["total_amount"]},
                     {"items", voucherItems ? voucherItems(kind, *record) : Json::array()}});
            // The result can be dereferenced because the record was found above and nothing in
            // between removes it.
            const std::optional<Json> approved =
                _tenant.store(store).update(id, Json{{"status", "approved"}, {"voucher_id", voucher["id"]}});
            return ScriptedResponse::json(200, Json{{"success", true}, {"data", presentReturn(kind == QLatin1String("sales_return") ? "SR" : "PR", *approved)}});
        });
        tenant.route("POST", QString::fromLatin1(k.path) + QStringLiteral("/{id}/reverse"), [this, store, prefix = k.prefix](const RecordedRequest &r) {
            bool numeric = false;
            const qint64 id = r.params.value(QStringLiteral("id")).toLongLong(&numeric);
            const std::optional<Json> record = numeric ? _tenant.store(store).find(id) : std::nullopt;
            if (!record)
                return ScriptedResponse::json(404, Json{{"message", "Return not found"}});
            if (record->value("status", std::string("draft")) != "approved")
                return ScriptedResponse::json(422, Json{{"message", "Only approved returns can be reversed"}});
            ++_reversals;
            // Only the return's status changes; the voucher from the approval keeps its state and
            // its link.
            const std::optional<Json> reversed = _tenant.store(store).update(id, Json{{"status", "reversed"}});
            return ScriptedResponse::json(200, Json{{"success", true}, {"data", presentReturn(prefix, *reversed)}});
        });
    }
}

} // namespace velmora::test
