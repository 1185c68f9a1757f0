// The tenant's documents: sales and their refunds, returns, purchasing, supplier payments, stock
// transfers and stock takes, people and payroll, and the small registers. Each write changes the
// records as the server would: numbers and statuses, stock (the product's, its variant's and its
// warehouse's), the order lines a receipt or an invoice fills, and the vouchers a document books.
#include "support/fake_tenant_fields.h"
#include "support/fake_tenant_purchase_books.h"
#include "support/fake_tenant_routes.h"
#include "support/fake_tenant_sales_books.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace velmora::test::tenant_routes {

namespace {

// Turns each document request into changes of the tenant's entity stores. The install functions
// register list endpoints and routes; a handler checks its body, refuses with 404 or 422, then
// writes the record and carries its effects to stock, to order lines, to balances and to vouchers.
// Documents meet through the stores: an approval, confirmation or reversal reads the status, lines
// and voucher id an earlier step left there, and the status is what stops an effect from being
// applied twice. Numbers are built from the id a store gives out, so many creates write the record
// twice.
const QString kOrders = QStringLiteral("orders");
const QString kRefunds = QStringLiteral("refunds");
const QString kVouchers = QStringLiteral("vouchers");
const QString kProducts = QStringLiteral("products");

// Anything under the key that is not an array reads as an empty one, so loops over it simply do
// not run. The result is a copy: a caller that edits the lines has to write them back with an
// update, as applyReceipt and the stock take count do.
Json arrayAt(const Json &object, const char *key)
{
    const Json value = member(object, key);
    return value.is_array() ? value : Json::array();
}

// Lines of the voucher when the accounts it needs are on the tenant; none otherwise (a tenant of
// a test without a chart books the voucher bare).
Json twoSided(FakeTenant &t, const Json &debitAccount, const Json &creditAccount, double amount)
{
    // An amount that rounds to nothing counts as no booking, so 0.004 at two decimal places gives
    // no lines rather than a pair of zeros. Callers hand the result straight to bookVoucher, so
    // the voucher itself is still made, with an empty list of lines.
    if (debitAccount.is_null() || creditAccount.is_null() || roundMoney(t, amount) == 0.0)
        return Json::array();
    // Both sides carry the same rounded amount, which keeps the pair balanced whatever the
    // currency's decimal places are.
    return Json::array({Json{{"account_id", debitAccount}, {"debit", roundMoney(t, amount)}, {"credit", 0.0}},
                        Json{{"account_id", creditAccount}, {"debit", 0.0}, {"credit", roundMoney(t, amount)}}});
}

// ---- sales ----

// The books of a sale and of what comes back of it are fake_tenant_sales_books.cpp's.

// The warehouse a source document's line of the product and variant moved its stock in: a sale's
// line (its own warehouse, else the sale's), an invoice's line (likewise), else the document's
// own; none when the document is not held.
Json sourceWarehouse(FakeTenant &t, const QString &store, const Json &documentId, const Json &productId, const Json &variantId)
{
    // An id of 0 stands for no document here, so the store is not searched for it. The null that
    // follows tells moveReturnStock and the purchase return check to fall back to the return's own
    // warehouse.
    const std::optional<Json> document = idOf(documentId) ? t.store(store).find(idOf(documentId)) : std::nullopt;
    if (!document)
        return Json();
    // A sale keeps its lines as the device sent them ("cart", the product under "id") or as the
    // shop was seeded ("order_details"); an invoice under "items".
    for (const auto &[linesKey, productKey] : {std::pair{"cart", "id"}, {"order_details", "product_id"}, {"items", "product_id"}}) {
        // The lists are tried in the order cart, order_details, items, and the first line that
        // matches decides. Only the cart names its product under "id", which is why each list key
        // is paired with its product key.
        for (const Json &line : arrayAt(*document, linesKey)) {
            // Variants are compared through idOf, so two lines that both name no variant match
            // each other. A matching line without a warehouse takes the document's: a line with
            // none on a sale made from warehouse 1002 answers 1002.
            if (sameId(member(line, productKey), productId) && idOf(member(line, "variant_id")) == idOf(variantId))
                return member(line, "warehouse_id").is_null() ? member(*document, "warehouse_id") : line["warehouse_id"];
        }
    }
    // Reached when no line names this product and variant. The document's warehouse may be null as
    // well, and the caller then applies its own fallback.
    return member(*document, "warehouse_id");
}

// ---- returns ----

struct ReturnKind {
    // Used both as the store's name and as the key under which a list answer carries the rows.
    const char *store;
    // The base of the kind's endpoints: the approve and reverse routes are this path followed by
    // "/{id}/approve" and "/{id}/reverse".
    const char *path;
    const char *listPath;
    // The entity type in batch operations, the first half of a voucher's "return_ref", and the
    // first argument a test's returnVoucherItems receives.
    const char *kind;
    const char *prefix;
    double stockSign; // a sales return puts the goods back, a purchase return sends them away
};

// One row for each kind of return; installReturns runs the same registration over both. The rows
// hold pointers to string literals, so the copies that the handlers keep stay valid for as long as
// the program runs.
const ReturnKind kReturnKinds[] = {{"sales_returns", "/sales-returns", "/sales-return/list", "sales_return", "SR", 1.0},
                                   {"purchase_returns", "/purchase-returns", "/purchase-return/list", "purchase_return", "PR", -1.0}};

// Checks only the form of an id, not whether a record has it. An integer passes, and so does a
// string that reads wholly as one: "1001" is accepted, while "local-7", an empty string and the
// number 1001.0 are not.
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
    // These references may be left out, but a key that is present must hold an id: an explicit
    // null is neither an integer nor a string, so it is refused like a device's own identifier.
    for (const char *key : {"contact_id", "order_id", "purchase_invoice_id"}) {
        if (body.contains(key) && !isServerId(body[key]))
            return QString::fromLatin1(key) + QStringLiteral(" is not a known id");
    }
    // Has to come before the loop: a non-empty result proves that "items" is there and is an
    // array, which the direct body["items"] below relies on.
    if (arrayAt(body, "items").empty())
        return QStringLiteral("items are required");
    for (const Json &line : body["items"]) {
        // The tests run from left to right, so the key is looked up only on an object and read
        // only once it is known to be there. A line that is not an object is refused with the same
        // message.
        if (!line.is_object() || !line.contains("product_id") || !isServerId(line["product_id"]))
            return QStringLiteral("items.product_id is not a known id");
    }
    return std::nullopt;
}

// A return's number and totals, and each line's, worked out of its lines.
Json presentReturn(FakeTenant &t, const char *prefix, const Json &record)
{
    // Works on a copy, so showing a return never changes the stored one. The same function serves
    // the lists, the check of stated figures, the voucher's amounts and the figures a create
    // stores, which keeps all of them in agreement.
    Json out = record;
    double total = 0.0;
    double tax = 0.0;
    Json lines = Json::array();
    for (Json line : arrayAt(record, "items")) {
        // A line without a total of its own is worth quantity times unit price plus its tax: 2 at
        // 10.00 with a tax of 3.00 gives 23.00. The tax is an amount for the whole line, not for
        // one unit.
        const double lineTax = number(line, "tax");
        // A line the tenant booked keeps its total; the rest are worked out here.
        const double lineTotal = member(line, "total").is_number() ? number(line, "total")
                                                                   : number(line, "quantity") * number(line, "unit_price") + lineTax;
        // The object test matters because setting a key on a line that is a number or a string
        // would throw in the JSON library.
        if (line.is_object() && member(line, "total").is_null())
            line["total"] = roundMoney(t, lineTotal);
        // The sums take the unrounded line totals and are rounded once at the end. Two lines of
        // 0.336 show 0.34 each at two decimal places, while the return's total is 0.672, shown as
        // 0.67.
        total += lineTotal;
        tax += lineTax;
        lines.push_back(std::move(line));
    }
    // The lines are put back only where the record had the key, so a record without "items" does
    // not gain an empty list.
    if (out.contains("items"))
        out["items"] = std::move(lines);
    // A number already on the record is kept. Otherwise it comes from the prefix and the record's
    // id, so it is meaningful only once the return is stored.
    if (!out.contains("return_number") || out["return_number"].is_null())
        out["return_number"] = documentNumber(prefix, idOf(member(record, "id")));
    // Replaces whatever totals the record carried: what a reader sees is always worked out of the
    // lines.
    out["total_amount"] = roundMoney(t, total);
    out["tax_amount"] = roundMoney(t, tax);
    return out;
}

// The voucher a return's approval books by the tenant's own chart: a sales return as the sales
// books say, a purchase return the goods and input tax against what the supplier is owed.
Json returnVoucherLines(FakeTenant &t, const QString &kind, const Json &shown)
{
    // Both figures are read from the presented form of the return, so the caller must pass what
    // presentReturn made and not the raw record, whose stored totals may differ from its lines.
    const double total = number(shown, "total_amount");
    const double tax = number(shown, "tax_amount");
    if (kind == QLatin1String("sales_return"))
        return salesReturnVoucherLines(t, shown, total, tax);
    const Json money = defaultAccount(t, "accounts_payable");
    const Json goods = defaultAccount(t, "inventory");
    const Json vat = defaultAccount(t, "vat_input");
    // The payable and inventory accounts are both needed, or no lines are booked at all. The input
    // tax account is optional and is dealt with below.
    if (money.is_null() || goods.is_null() || roundMoney(t, total) == 0.0)
        return Json::array();
    // Without an input tax account the tax stays in the goods. A return of 115 with 15 tax debits
    // the payable 115 and credits the goods 100 and the tax 15; with no tax account the goods are
    // credited the whole 115, so the voucher balances either way.
    const double net = vat.is_null() ? total : total - tax;
    Json lines = Json::array();
    lines.push_back(Json{{"account_id", money}, {"debit", roundMoney(t, total)}, {"credit", 0.0}});
    lines.push_back(Json{{"account_id", goods}, {"debit", 0.0}, {"credit", roundMoney(t, net)}});
    if (!vat.is_null() && roundMoney(t, tax) != 0.0)
        lines.push_back(Json{{"account_id", vat}, {"debit", 0.0}, {"credit", roundMoney(t, tax)}});
    return lines;
}

// A return moves its goods in the warehouse its sale or invoice moved them in, as the device does:
// a sale taken from the back store gets its goods back there, not in the default warehouse.
void moveReturnStock(FakeTenant &t, const ReturnKind &k, const Json &record, double sign)
{
    // The kind's sign doubles as the test for which source document to look at: a sales return
    // names its sale in "order_id", a purchase return its invoice in "purchase_invoice_id".
    const bool sales = k.stockSign > 0;
    for (const Json &line : arrayAt(record, "items")) {
        Json warehouse = sourceWarehouse(t, sales ? kOrders : QStringLiteral("purchase_invoices"),
                                         member(record, sales ? "order_id" : "purchase_invoice_id"), member(line, "product_id"),
                                         member(line, "variant_id"));
        // Used when the return names no source document, the document is not held, or neither its
        // line nor the document has a warehouse.
        if (warehouse.is_null())
            warehouse = member(record, "warehouse_id");
        // Three signs meet here. Approving passes 1 and reversing passes -1, so a purchase return
        // of 3 moves 1 × -1 × 3 = -3 on approval and -1 × -1 × 3 = 3 on reversal, and the two
        // cancel out.
        moveStock(t, member(line, "product_id"), member(line, "variant_id"), warehouse, sign * k.stockSign * number(line, "quantity"));
    }
}

void installReturns(FakeTenant &t)
{
    // The handlers are kept by the tenant and run long after this function has returned, so they
    // capture a pointer to the tenant and copies of the row, the store name and the prefix, never
    // references to the loop's locals.
    FakeTenant *tenant = &t;
    for (const ReturnKind &k : kReturnKinds) {
        const QString store = QString::fromLatin1(k.store);
        const char *prefix = k.prefix;
        // The entity is not list-only, so the generic create, update and delete endpoints exist
        // beside the two routes added below. The create function serves a POST to the path and a
        // batch operation alike.
        t.addEntity({.store = store,
                     .path = QString::fromLatin1(k.path),
                     .listKey = store,
                     .entityTypes = {QString::fromLatin1(k.kind)},
                     .present = [tenant, prefix](const Json &record) { return withProductNames(*tenant, presentReturn(*tenant, prefix, record)); },
                     .refuse = &refuseLocalReferences,
                     .listPath = QString::fromLatin1(k.listPath),
                     .prepare = withoutDeviceIds,
                     .create = [tenant, store, prefix, k](const Json &body) -> std::variant<Json, QString> {
                         if (QLatin1String(k.kind) == QLatin1String("sales_return")) {
                             // Works out what the lines of the body add up to, so that the total
                             // and the tax the device states can be held against the tenant's own
                             // figures. Only these two figures are used; the body has no stored id
                             // to number it by yet.
                             const Json own = presentReturn(*tenant, prefix, body);
                             for (const char *field : {"total_amount", "tax_amount"}) {
                                 if (const auto refused = statedFigureRefusal(*tenant, body, field, number(own, field)))
                                     return *refused;
                             }
                             // The return has no id yet, hence the nullopt. The approval runs the
                             // same check again, with the return's id and true.
                             if (const auto refused = salesReturnRefusal(*tenant, body, std::nullopt, false))
                                 return *refused;
                         }
                         Json fields = body;
                         // Goods sent back to a supplier are booked from their lines.
                         if (store == QLatin1String("purchase_returns")) {
                             // The fields are moved into the booking and come back only on
                             // success. A refusal returns before anything is stored.
                             std::variant<Json, QString> booked = bookPurchaseReturn(*tenant, std::move(fields));
                             if (const QString *why = std::get_if<QString>(&booked))
                                 return *why;
                             fields = std::get<Json>(std::move(booked));
                         }
                         // Set by the tenant whatever the body says, so no return arrives already
                         // approved: stock and vouchers change only through the approve route.
                         fields["status"] = "draft";
                         EntityStore &returns = tenant->store(store);
                         // Stored before it is numbered, because the return number is made from
                         // the id the store gives out. The update that follows is a second write
                         // of the record, so its version has already gone up when the create is
                         // answered, and an onWrite callback is told of both.
                         const Json created = returns.create(std::move(fields));
                         const Json shown = presentReturn(*tenant, prefix, created);
                         return *returns.update(created["id"].get<qint64>(), Json{{"return_number", shown["return_number"]},
                                                                                  {"total_amount", shown["total_amount"]},
                                                                                  {"tax_amount", shown["tax_amount"]}});
                     }});
        t.route("POST", QString::fromLatin1(k.path) + QStringLiteral("/{id}/approve"), [tenant, k, store](const RecordedRequest &r) {
            const qint64 id = pathId(r);
            const std::optional<Json> record = id ? tenant->store(store).find(id) : std::nullopt;
            if (!record)
                return refusal(404, QStringLiteral("Return not found"));
            // A return with no status counts as a draft, so one that a test put into the store
            // without a status can be approved. Any other status than "draft" is refused, which
            // also stops a second approval from moving the goods again.
            if (text(member(*record, "status")).isEmpty() ? false : text((*record)["status"]) != QLatin1String("draft"))
                return refusal(422, QStringLiteral("Only draft returns can be approved"));
            // Goods sent back leave the warehouse they are in, and no more than it holds.
            if (QLatin1String(k.kind) == QLatin1String("purchase_return")) {
                // Picks the warehouse in the same way as moveReturnStock, so the check looks at
                // the stock the approval will actually take from. It holds the record by
                // reference, which works because it is called only while this handler runs.
                const auto warehouseOf = [tenant, &record](const Json &line) {
                    const Json source = sourceWarehouse(*tenant, QStringLiteral("purchase_invoices"), member(*record, "purchase_invoice_id"),
                                                        member(line, "product_id"), member(line, "variant_id"));
                    return source.is_null() ? member(*record, "warehouse_id") : source;
                };
                if (const std::optional<QString> why = refusePastStock(*tenant, *record, warehouseOf))
                    return refusal(422, *why);
            }
            if (QLatin1String(k.kind) == QLatin1String("sales_return")) {
                if (const auto refused = salesReturnRefusal(*tenant, *record, id, true))
                    return refusal(422, *refused);
            }
            TenantScript &script = tenant->script();
            // Counted after every check has passed: a refused approval leaves the counter as it
            // was.
            ++script.returnApprovals;
            const QString kind = QString::fromLatin1(k.kind);
            const Json shown = presentReturn(*tenant, k.prefix, *record);
            // A test's function receives the stored record, while the tenant's own lines are made
            // from the presented one, whose totals are worked out. A scripted result that is not
            // an array books the voucher without lines.
            const Json lines = script.returnVoucherItems ? script.returnVoucherItems(kind, *record) : returnVoucherLines(*tenant, kind, shown);
            // Booked before the return is updated, because the update stores the voucher's id and
            // the reverse route finds the voucher through it. The reference joins the kind and the
            // id, such as "sales_return:1004".
            const Json voucher = bookVoucher(*tenant,
                                             Json{{"type", "JV"},
                                                  {"voucher_date", member(*record, "return_date")},
                                                  {"contact_id", member(*record, "contact_id")},
                                                  {"total_amount", shown["total_amount"]},
                                                  {"return_ref", QString(kind + QLatin1Char(':') + QString::number(id)).toStdString()},
                                                  {"description", "Return " + text(shown["return_number"]).toStdString()}},
                                             lines.is_array() ? lines : Json::array());
            moveReturnStock(*tenant, k, *record, 1.0);
            const Json approved = *tenant->store(store).update(id, Json{{"status", "approved"}, {"voucher_id", voucher["id"]}});
            // Comes after the return is stored as approved, so whatever is read of this return
            // from the store already shows its new status. The reverse route keeps the same order.
            if (kind == QLatin1String("sales_return"))
                markSaleGivenBack(*tenant, member(approved, "order_id"));
            return withData(200, presentReturn(*tenant, k.prefix, approved));
        });
        t.route("POST", QString::fromLatin1(k.path) + QStringLiteral("/{id}/reverse"), [tenant, k, store](const RecordedRequest &r) {
            const qint64 id = pathId(r);
            const std::optional<Json> record = id ? tenant->store(store).find(id) : std::nullopt;
            if (!record)
                return refusal(404, QStringLiteral("Return not found"));
            // Stricter than the approval: a missing status is refused here. Once the return is
            // "reversed" it fails this test, so its stock and voucher are taken back only once.
            if (text(member(*record, "status")) != QLatin1String("approved"))
                return refusal(422, QStringLiteral("Only approved returns can be reversed"));
            ++tenant->script().returnReversals;
            // The voucher the approval booked is taken back by its mirror.
            EntityStore &vouchers = tenant->store(kVouchers);
            // A return without a voucher in the store skips this whole block but is still
            // reversed: its goods move back and its status changes below.
            if (const std::optional<Json> voucher = vouchers.find(idOf(member(*record, "voucher_id")))) {
                Json mirror = Json::array();
                for (Json line : arrayAt(*voucher, "items")) {
                    // The debit is held aside because the next line overwrites it. A line of debit
                    // 115 and credit 0 becomes debit 0 and credit 115, with the same account and
                    // other fields.
                    const Json debit = member(line, "debit");
                    line["debit"] = member(line, "credit");
                    line["credit"] = debit;
                    mirror.push_back(std::move(line));
                }
                // Dated on the tenant's current day, not the return's: the first ten characters of
                // a server time such as 2026-01-01T00:00:05.000000Z are the date. The link back to
                // the first voucher is in "reverse_of_id".
                const Json reversal = bookVoucher(*tenant,
                                                  Json{{"type", member(*voucher, "type")},
                                                       {"voucher_date", tenant->serverTime().left(10).toStdString()},
                                                       {"reverse_of_id", (*voucher)["id"]},
                                                       {"total_amount", member(*voucher, "total_amount")},
                                                       {"description", "Reversal of " + text(member(*voucher, "voucher_number")).toStdString()}},
                                                  mirror);
                // Follows the booking of the mirror, since it needs that voucher's id. Afterwards
                // each of the two vouchers names the other, and the first one is cancelled but
                // stays in the store.
                vouchers.update((*voucher)["id"].get<qint64>(),
                                Json{{"status", "cancelled"}, {"reversed_by_voucher_id", reversal["id"]},
                                     {"reversed_at", tenant->serverTime().toStdString()}});
            }
            // Moves the quantities of the stored return with the opposite sign. The warehouse is
            // looked up again, so this undoes the approval as long as the source document's
            // warehouses have not changed in between.
            moveReturnStock(*tenant, k, *record, -1.0);
            const Json reversed = *tenant->store(store).update(id, Json{{"status", "reversed"}});
            if (QLatin1String(k.kind) == QLatin1String("sales_return"))
                markSaleGivenBack(*tenant, member(reversed, "order_id"));
            return withData(200, presentReturn(*tenant, k.prefix, reversed));
        });
    }
}

// ---- purchasing ----

const QString kPurchaseOrders = QStringLiteral("purchase_orders");
const QString kReceipts = QStringLiteral("goods_received_notes");
const QString kInvoices = QStringLiteral("purchase_invoices");
const QString kPayments = QStringLiteral("supplier_payments");

// A purchase order's lines with the server's line ids and what has been received and invoiced of
// each, booked from its lines (each line's total and the order's), or the refusal of a stated total
// that differs.
std::variant<Json, QString> purchaseOrderFields(FakeTenant &t, Json fields, qint64 id, const Json &former)
{
    // Called with id 0 and an empty former order for a check before storing, with the real id once
    // there is one, and with the held order for an edit, whose progress then carries over.
    Json lines = Json::array();
    const Json kept = arrayAt(former, "items");
    size_t index = 0;
    for (Json line : arrayAt(fields, "items")) {
        if (!line.is_object())
            continue;
        // Lines are paired by their position and not by product: the second line of an edit takes
        // over the received and invoiced quantities of the second line held. A line past the end
        // of the former order starts from an empty object.
        const Json before = index < kept.size() ? kept[index] : Json::object();
        line["id"] = id * 100 + qint64(index) + 1;
        // A quantity the body states itself is taken; only a missing key falls back to the former
        // line. The invoiced quantity below follows the same rule.
        if (!line.contains("received_quantity"))
            line["received_quantity"] = number(before, "received_quantity");
        if (!line.contains("qty_invoiced"))
            line["qty_invoiced"] = number(before, "qty_invoiced");
        lines.push_back(std::move(line));
        // Advances only for lines that are kept, so an entry that is not an object leaves no gap
        // in the ids or in the pairing with the former lines.
        ++index;
    }
    fields["items"] = lines;
    return bookPurchaseOrder(t, std::move(fields));
}

// The order's status after what was received of its lines.
QString receiptStatus(const Json &order)
{
    // With two lines of 10 ordered, receiving 10 and 4 sets any but not all, giving "partial"; 10
    // and 10 give "received"; nothing received keeps the status the order has. An order without
    // lines leaves all true and any false, so it keeps its status too.
    bool any = false;
    bool all = true;
    for (const Json &line : arrayAt(order, "items")) {
        const double received = number(line, "received_quantity");
        any = any || received > 0;
        // The small allowance absorbs floating-point residue: ten receipts of 0.1 add up to
        // 0.9999999999999999, which must still fill an order of 1.
        all = all && received + 1e-9 >= number(line, "quantity");
    }
    return all && any ? QStringLiteral("received") : any ? QStringLiteral("partial") : text(member(order, "status"));
}

// The receipt's quantities added to its order's lines, and the order's status moved on.
void applyReceipt(FakeTenant &t, const Json &receipt)
{
    // A receipt that names no held order changes nothing here and stands on its own. Stock is not
    // touched either: a receipt only records progress on the order, and the goods enter stock in
    // applyInvoice.
    const qint64 orderId = idOf(member(receipt, "purchase_order_id"));
    const std::optional<Json> order = orderId ? t.store(kPurchaseOrders).find(orderId) : std::nullopt;
    if (!order)
        return;
    Json lines = arrayAt(*order, "items");
    for (const Json &got : arrayAt(receipt, "items")) {
        for (Json &line : lines) {
            // A received line without a variant matches any line of its product, while one with a
            // variant needs the same variant. The break below gives the quantity to the first
            // match only, so it is counted once.
            if (sameId(member(line, "product_id"), member(got, "product_id"))
                && (member(got, "variant_id").is_null() || sameId(member(line, "variant_id"), member(got, "variant_id")))) {
                line["received_quantity"] = number(line, "received_quantity") + number(got, "quantity_received");
                break;
            }
        }
    }
    // The status has to be judged on the new quantities, so they are put into a copy of the order
    // first. Only the lines and the status are then written to the store.
    Json changed = *order;
    changed["items"] = lines;
    t.store(kPurchaseOrders).update(orderId, Json{{"items", lines}, {"status", receiptStatus(changed).toStdString()}});
}

// An invoice's goods taken into stock at their cost (moving average of the purchase price), its
// order's lines invoiced, and what the supplier is owed raised.
void applyInvoice(FakeTenant &t, const Json &invoice)
{
    // Runs once for an invoice: at its create when it is not a draft, else at its approval. It has
    // no guard of its own, so a second call would raise stock, invoiced quantities and the balance
    // again.
    for (const Json &line : arrayAt(invoice, "items")) {
        // How many stock units one invoiced unit holds. Zero or a negative factor is read as 1,
        // which also keeps the division in the price below from being by zero. Two cartons with a
        // factor of 12 bring in 24.
        const double factor = number(line, "conversion_factor", 1.0) > 0 ? number(line, "conversion_factor", 1.0) : 1.0;
        const double quantity = number(line, "quantity") * factor;
        // Written as a negated comparison so that a quantity that is not a number is skipped along
        // with zero and negative ones.
        if (!(quantity > 0))
            continue;
        // A line with a variant changes the cost kept on the variant's record and leaves the
        // product's cost alone; without one the product's record is used.
        const qint64 variant = idOf(member(line, "variant_id"));
        const QString store = variant ? QStringLiteral("product_variants") : kProducts;
        const qint64 id = variant ? variant : idOf(member(line, "product_id"));
        // The cost must be worked out before moveStock below, because the average needs the
        // quantity held before these goods arrived. Swapping the two would count the new goods
        // twice.
        if (const std::optional<Json> item = id ? t.store(store).find(id) : std::nullopt) {
            const double stock = number(*item, "quantity");
            const double cost = number(*item, "purchase_price");
            const double rate = number(invoice, "exchange_rate", 1.0) > 0 ? number(invoice, "exchange_rate", 1.0) : 1.0;
            // The price of one stock unit in the tenant's own currency: a carton of 12 at 120 with
            // an exchange rate of 2 gives 120 / 12 × 2 = 20.
            const double price = number(line, "unit_price") / factor * rate;
            const double after = stock + quantity;
            // With 10 in stock at a cost of 4 and 10 more at 6, the new cost is (40 + 60) / 20 =
            // 5. When stock was zero or below there is nothing sensible to average, so the new
            // price is taken as it is.
            t.store(store).update(id, Json{{"purchase_price", after > 0 && stock > 0 ? (stock * cost + price * quantity) / after : price}});
        }
        // The line's own warehouse wins, and the invoice's is used when the line has none.
        // moveReturnStock finds the same warehouse later through sourceWarehouse.
        const Json warehouse = member(line, "warehouse_id").is_null() ? member(invoice, "warehouse_id") : line["warehouse_id"];
        moveStock(t, member(line, "product_id"), member(line, "variant_id"), warehouse, quantity);
    }
    if (const std::optional<Json> order = t.store(kPurchaseOrders).find(idOf(member(invoice, "purchase_order_id")))) {
        Json lines = arrayAt(*order, "items");
        // Stays true only while each order line is fully invoiced. An order line of 10 billed for
        // 4 leaves "to_invoice", and a later invoice for the other 6 turns it into "invoiced".
        // Quantities are added in the units of the lines, without the conversion factor.
        bool whole = true;
        for (Json &line : lines) {
            for (const Json &billed : arrayAt(invoice, "items")) {
                if (sameId(member(line, "product_id"), member(billed, "product_id")))
                    line["qty_invoiced"] = number(line, "qty_invoiced") + number(billed, "quantity");
            }
            whole = whole && number(line, "qty_invoiced") + 1e-9 >= number(line, "quantity");
        }
        t.store(kPurchaseOrders).update((*order)["id"].get<qint64>(),
                                        Json{{"items", lines}, {"invoice_status", whole ? "invoiced" : "to_invoice"}});
    }
    const qint64 supplier = idOf(member(invoice, "supplier_id"));
    // Only the unpaid part is owed: a balance of 100 with an invoice of 230, of which 50 was paid
    // at once, becomes 280. Here the balance is what the tenant owes the supplier.
    if (const std::optional<Json> contact = supplier ? t.store(QStringLiteral("contacts")).find(supplier) : std::nullopt)
        t.store(QStringLiteral("contacts"))
            .update(supplier, Json{{"balance", roundMoney(t, number(*contact, "balance") + number(invoice, "total") - number(invoice, "paid_amount"))}});

    // The books: the goods and their input tax against what the supplier is owed, and what was
    // paid at once out of the till (a tenant without those accounts books nothing).
    const double total = number(invoice, "total");
    const double tax = number(invoice, "tax_amount");
    const Json payable = defaultAccount(t, "accounts_payable");
    const Json goods = defaultAccount(t, "inventory");
    const Json vat = defaultAccount(t, "vat_input");
    // Leaves before the vouchers only. The stock, the order and the supplier's balance have been
    // changed by now, so a tenant without a chart of accounts still follows its goods and debts.
    if (payable.is_null() || goods.is_null() || !(roundMoney(t, total) > 0))
        return;
    // The reverse of the lines a purchase return books: 115 with 15 tax debits goods 100 and input
    // tax 15 and credits the payable 115. Without a tax account the goods take the full 115, which
    // keeps the voucher balanced.
    Json lines = Json::array({Json{{"account_id", goods}, {"debit", roundMoney(t, vat.is_null() ? total : total - tax)}, {"credit", 0.0}}});
    if (!vat.is_null() && roundMoney(t, tax) != 0.0)
        lines.push_back(Json{{"account_id", vat}, {"debit", roundMoney(t, tax)}, {"credit", 0.0}});
    lines.push_back(Json{{"account_id", payable}, {"debit", 0.0}, {"credit", roundMoney(t, total)}});
    // An invoice without a date is booked on the tenant's current day. A date that comes with a
    // time is cut to its first ten characters, the day.
    const std::string date = text(member(invoice, "invoice_date")).isEmpty() ? t.serverTime().left(10).toStdString()
                                                                            : text(invoice["invoice_date"]).left(10).toStdString();
    const std::string invoiceNumber = text(member(invoice, "invoice_number")).toStdString();
    bookVoucher(t,
                Json{{"type", "PURCHASE_PV"},
                     {"contact_id", supplier ? Json(supplier) : Json()},
                     {"voucher_date", date},
                     {"total_amount", roundMoney(t, total)},
                     {"purchase_invoice_id", invoice["id"]},
                     {"description", "Purchase invoice " + invoiceNumber}},
                lines);
    // The payment voucher is held to the invoice's total: 300 stated as paid on an invoice of 230
    // books 230.
    const double paid = std::min(number(invoice, "paid_amount"), total);
    if (paid > 0)
        bookVoucher(t,
                    Json{{"type", "PV"},
                         {"contact_id", supplier ? Json(supplier) : Json()},
                         {"voucher_date", date},
                         {"total_amount", roundMoney(t, paid)},
                         {"description", "Paid on purchase invoice " + invoiceNumber}},
                    twoSided(t, payable, defaultAccount(t, "main_cash"), paid));
}

std::variant<Json, QString> createInvoice(FakeTenant &t, Json body)
{
    // Called for the store route and for batch creates alike, through the endpoint's create
    // function. Both refusals come before anything is stored.
    if (arrayAt(body, "items").empty())
        return QStringLiteral("The items field is required.");
    // Booked from its lines, their discounts and taxes included; never the totals it states.
    std::variant<Json, QString> booked = bookPurchaseInvoice(t, std::move(body));
    if (const QString *why = std::get_if<QString>(&booked))
        return *why;
    body = std::get<Json>(std::move(booked));
    // A missing paid amount means nothing was paid at once. It is written out so that later
    // payments have a figure to add to.
    if (!body.contains("paid_amount"))
        body["paid_amount"] = 0.0;
    // An invoice sent without a status takes effect at once: it becomes "approved", and its goods,
    // debt and vouchers are booked further down.
    if (text(member(body, "status")).isEmpty())
        body["status"] = "approved";
    EntityStore &invoices = t.store(kInvoices);
    const Json created = invoices.create(std::move(body));
    const qint64 id = created["id"].get<qint64>();
    const Json invoice = *invoices.update(id, Json{{"invoice_number", documentNumber("PI", id)}});
    // A draft is stored and numbered but changes nothing else; the approve route applies it later.
    // Each invoice therefore passes through applyInvoice from one place or the other, not both.
    if (text(member(invoice, "status")) != QLatin1String("draft"))
        applyInvoice(t, invoice);
    return invoice;
}

std::variant<Json, QString> createReceipt(FakeTenant &t, Json body)
{
    // Only a JSON true confirms the receipt. A 1 or the text "true" is not a boolean and leaves it
    // a draft.
    const bool confirm = member(body, "auto_confirm").is_boolean() && body["auto_confirm"].get<bool>();
    // Both keys are instructions or references of the device, not part of the receipt, so they are
    // dropped before it is stored.
    body.erase("auto_confirm");
    body.erase("local_grn_id");
    // Overrides a status in the body. A draft gets its effect on the order later, from the confirm
    // route.
    body["status"] = confirm ? "confirmed" : "draft";
    EntityStore &receipts = t.store(kReceipts);
    const Json created = receipts.create(std::move(body));
    const qint64 id = created["id"].get<qint64>();
    const Json receipt = *receipts.update(id, Json{{"grn_number", documentNumber("GRN", id)}});
    if (confirm)
        applyReceipt(t, receipt);
    return receipt;
}

// POST <path> naming the record by "id": the change the rule makes of it, or a refusal (422).
FakeTenantServer::Handler change(FakeTenant *t, QString store, const char *key,
                                 std::function<std::optional<Json>(const Json &record, const Json &body)> rule)
{
    // The store name, the key and the rule are copied into the handler, which outlives this call.
    // The key names the record in the answer, "purchase_order" for instance.
    return [t, store, key, rule](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        EntityStore &records = t->store(store);
        const std::optional<Json> record = records.find(idOf(member(*body, "id")));
        if (!record)
            return refusal(404, QStringLiteral("Not found"));
        // The rule sees the stored record and the body, and returns only the fields to merge. No
        // value means the record's status forbids the change; it is answered 422 and nothing is
        // written.
        const std::optional<Json> changes = rule(*record, *body);
        if (!changes)
            return refusal(422, QStringLiteral("The record cannot be changed in its status"));
        return accepted(200, Json{{key, *records.update((*record)["id"].get<qint64>(), *changes)}});
    };
}

} // namespace

void installSales(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    // List-only, because a sale is placed at a route of its own. The create function is still
    // used: the route below reaches it through createRecord, so a sale made there and one made in
    // a batch follow the same rules.
    t.addEntity({.store = kOrders,
                 .path = QStringLiteral("/order/list"),
                 .listKey = QStringLiteral("orders"),
                 .entityTypes = {QStringLiteral("order")},
                 .present = [tenant](const Json &record) { return presentSale(*tenant, record); },
                 .listOnly = true,
                 .create = [tenant](const Json &body) { return createSale(*tenant, body); }});
    t.route("POST", QStringLiteral("/pos/place/order"), [tenant](const RecordedRequest &r) {
        std::optional<Json> body = keyedBody(r);
        if (!body)
            return refusal(422, QStringLiteral("A sale is a JSON object"));
        const std::variant<Json, QString> made = tenant->createRecord(kOrders, std::move(*body));
        if (const QString *why = std::get_if<QString>(&made))
            return refusal(422, *why);
        const Json &order = std::get<Json>(made);
        // The id is given on its own beside the presented sale, so a caller need not look into the
        // data for it.
        return accepted(201, Json{{"order_id", order["id"]}, {"data", presentSale(*tenant, order)}});
    });
    t.route("POST", QStringLiteral("/order/status/{id}"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // The body calls it "status" but it is stored as "order_status". A body that is not an
        // object and an empty status end in the same refusal, before the sale is looked up.
        const QString status = body ? text(member(*body, "status")) : QString();
        if (status.isEmpty())
            return refusal(422, QStringLiteral("The status field is required."));
        const std::optional<Json> order = tenant->store(kOrders).update(pathId(r), Json{{"order_status", status.toStdString()}});
        return order ? withData(200, presentSale(*tenant, *order)) : refusal(404, QStringLiteral("Order not found"));
    });
    // Given no path, as refunds are posted to the route below, which names the sale in its
    // address. The entry ties the "refund" type to the same createSaleRefund that the route calls.
    t.addEntity({.store = kRefunds,
                 .entityTypes = {QStringLiteral("refund")},
                 .create = [tenant](const Json &body) { return createSaleRefund(*tenant, body); }});
    t.route("POST", QStringLiteral("/order/refund/{id}"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        // Checked here so that an unknown sale is answered 404; a refusal from createSaleRefund
        // further down would come out as 422.
        if (!id || !tenant->store(kOrders).find(id))
            return refusal(404, QStringLiteral("Order not found"));
        // A request without a JSON body goes on as an empty object, so the refusal below is for
        // bodies that are JSON of another kind, such as a list.
        Json body = r.json().value_or(Json::object());
        if (!body.is_object())
            return refusal(422, QStringLiteral("A refund is a JSON object"));
        // The sale named in the path takes the place of any "order_id" the body carries.
        body["order_id"] = id;
        const QByteArray key = r.header("Idempotency-Key");
        // A key already in the body is kept; the header only fills in for a missing one.
        if (!key.isEmpty() && !body.contains("idempotency_key"))
            body["idempotency_key"] = key.toStdString();
        const std::variant<Json, QString> made = createSaleRefund(*tenant, std::move(body));
        if (const QString *why = std::get_if<QString>(&made))
            return refusal(422, *why);
        return accepted(200, Json{{"id", std::get<Json>(made)["id"]}});
    });
    installReturns(t);
}

void installPurchasing(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    t.addEntity({.store = kPurchaseOrders,
                 .path = QStringLiteral("/purchase/order/list"),
                 .listKey = QStringLiteral("purchase_orders"),
                 .entityTypes = {QStringLiteral("purchase_order")},
                 .listOnly = true});
    t.route("POST", QStringLiteral("/purchase/order/store"), [tenant](const RecordedRequest &r) {
        std::optional<Json> body = keyedBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        EntityStore &orders = tenant->store(kPurchaseOrders);
        Json fields = withoutDeviceIds(std::move(*body));
        // Both statuses are the tenant's: an order starts as a draft with nothing invoiced,
        // whatever the device sent.
        fields["status"] = "draft";
        fields["invoice_status"] = "no";
        // Booked before it is stored: a refused order leaves nothing behind.
        const std::variant<Json, QString> booked = purchaseOrderFields(*tenant, fields, 0, Json::object());
        if (const QString *why = std::get_if<QString>(&booked))
            return refusal(422, *why);
        const Json created = orders.create(std::get<Json>(booked));
        const qint64 id = created["id"].get<qint64>();
        // The second pass gives the lines their final ids: the first ran with id 0 and numbered
        // them 1, 2 and so on, and with order 1005 they become 100501 and 100502. The result is
        // taken without a check because the same lines have just passed.
        Json numbered = std::get<Json>(purchaseOrderFields(*tenant, created, id, Json::object()));
        numbered["po_number"] = documentNumber("PO", id);
        return accepted(201, Json{{"purchase_order", *orders.update(id, numbered)}});
    });
    t.route("POST", QStringLiteral("/purchase/order/update"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        EntityStore &orders = tenant->store(kPurchaseOrders);
        const std::optional<Json> record = orders.find(idOf(member(*body, "id")));
        if (!record)
            return refusal(404, QStringLiteral("Not found"));
        // An order can be edited only until it is approved. From then on its quantities serve as
        // the measure for receipts and invoices.
        if (text(member(*record, "status")) != QLatin1String("draft"))
            return refusal(422, QStringLiteral("The record cannot be changed in its status"));
        // An edit made on an older copy than the order holds is refused with the order as it is.
        if (std::optional<ScriptedResponse> stale = tenant->staleUpdate(kPurchaseOrders, (*record)["id"].get<qint64>(), *body))
            return *stale;
        Json fields = withoutDeviceIds(*body);
        // An edit that names no lines merges its header fields and leaves the lines and what was
        // booked from them alone. With lines, the whole list is replaced, and the held order is
        // passed along so that received and invoiced quantities are not lost.
        if (fields.contains("items")) {
            std::variant<Json, QString> booked = purchaseOrderFields(*tenant, fields, (*record)["id"].get<qint64>(), *record);
            if (const QString *why = std::get_if<QString>(&booked))
                return refusal(422, *why);
            fields = std::get<Json>(std::move(booked));
        }
        return accepted(200, Json{{"purchase_order", *orders.update((*record)["id"].get<qint64>(), fields)}});
    });
    // An approval, a receipt (an approved order approved again) and the status an invoice leaves.
    t.route("POST", QStringLiteral("/purchase/order/approve"),
            change(tenant, kPurchaseOrders, "purchase_order", [](const Json &record, const Json &body) -> std::optional<Json> {
                // A status in the body is stored as it is, whatever the order's present status,
                // and skips the steps below.
                if (member(body, "status").is_string())
                    return Json{{"status", body["status"]}};
                const QString status = text(member(record, "status"));
                if (status == QLatin1String("draft"))
                    return Json{{"status", "approved"}};
                if (status == QLatin1String("approved") || status == QLatin1String("partial")) {
                    Json lines = arrayAt(record, "items");
                    // Sets each line to what was ordered rather than adding to it: a line of 10
                    // with 4 already received ends at 10, not 14.
                    for (Json &line : lines)
                        line["received_quantity"] = number(line, "quantity");
                    return Json{{"status", "received"}, {"items", lines}};
                }
                // Any other status, such as "received" or "cancelled", has no next step, and the
                // route answers 422.
                return std::nullopt;
            }));
    t.route("POST", QStringLiteral("/purchase/order/cancel"),
            change(tenant, kPurchaseOrders, "purchase_order", [](const Json &record, const Json &) -> std::optional<Json> {
                const QString status = text(member(record, "status"));
                // An order that has received goods, even in part, can no longer be cancelled.
                if (status != QLatin1String("draft") && status != QLatin1String("approved"))
                    return std::nullopt;
                return Json{{"status", "cancelled"}};
            }));

    t.addEntity({.store = kReceipts,
                 .path = QStringLiteral("/purchase/grn/list"),
                 .listKey = QStringLiteral("grns"),
                 .entityTypes = {QStringLiteral("goods_received_note"), QStringLiteral("grn")},
                 .listOnly = true,
                 .prepare = withoutDeviceIds,
                 .create = [tenant](const Json &body) { return createReceipt(*tenant, body); }});
    t.route("POST", QStringLiteral("/purchase/grn/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = keyedBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        const std::variant<Json, QString> made = tenant->createRecord(kReceipts, *body);
        if (const QString *why = std::get_if<QString>(&made))
            return refusal(422, *why);
        return accepted(200, Json{{"grn", std::get<Json>(made)}});
    });
    t.route("POST", QStringLiteral("/purchase/grn/confirm"), [tenant](const RecordedRequest &r) {
        const qint64 id = bodyId(r);
        const std::optional<Json> receipt = id ? tenant->store(kReceipts).find(id) : std::nullopt;
        if (!receipt)
            return refusal(404, QStringLiteral("Not found"));
        // Confirming again answers the receipt as it stands with 200. Without this early return a
        // repeated request would add the quantities to the order a second time.
        if (text(member(*receipt, "status")) == QLatin1String("confirmed"))
            return accepted(200, Json{{"grn", *receipt}});
        const Json confirmed = *tenant->store(kReceipts).update(id, Json{{"status", "confirmed"}});
        applyReceipt(*tenant, confirmed);
        return accepted(200, Json{{"grn", confirmed}});
    });

    t.addEntity({.store = kInvoices,
                 .path = QStringLiteral("/purchase/invoice/list"),
                 .listKey = QStringLiteral("invoices"),
                 .entityTypes = {QStringLiteral("purchase_invoice")},
                 .listOnly = true,
                 .prepare = withoutDeviceIds,
                 .create = [tenant](const Json &body) { return createInvoice(*tenant, body); }});
    t.route("POST", QStringLiteral("/purchase/invoice/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = keyedBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        const std::variant<Json, QString> made = tenant->createRecord(kInvoices, *body);
        if (const QString *why = std::get_if<QString>(&made))
            return refusal(422, *why);
        return accepted(200, Json{{"invoice", std::get<Json>(made)}});
    });
    t.route("POST", QStringLiteral("/purchase/invoice/approve"), [tenant](const RecordedRequest &r) {
        const qint64 id = bodyId(r);
        const std::optional<Json> invoice = id ? tenant->store(kInvoices).find(id) : std::nullopt;
        if (!invoice)
            return refusal(404, QStringLiteral("Not found"));
        // An invoice that is past its draft is answered unchanged, so asking twice does not take
        // the goods into stock or book the vouchers again.
        if (text(member(*invoice, "status")) != QLatin1String("draft"))
            return accepted(200, Json{{"invoice", *invoice}});
        const Json approved = *tenant->store(kInvoices).update(id, Json{{"status", "approved"}});
        applyInvoice(*tenant, approved);
        return accepted(200, Json{{"invoice", approved}});
    });
    t.route("GET", QStringLiteral("/purchase/invoice/details"), [tenant](const RecordedRequest &r) {
        const qint64 id = bodyId(r);
        const std::optional<Json> invoice = id ? tenant->store(kInvoices).find(id) : std::nullopt;
        return invoice ? withData(200, *invoice) : refusal(404, QStringLiteral("Not found"));
    });

    // Supplier payments: each books its payment voucher (what the supplier is owed against the
    // account paid from), named in "transection_id", and lowers what the supplier is owed.
    t.addEntity({.store = kPayments,
                 .path = QStringLiteral("/purchase/payment/list"),
                 .listKey = QStringLiteral("payments"),
                 .entityTypes = {QStringLiteral("supplier_payment")},
                 .listOnly = true});
    t.route("POST", QStringLiteral("/purchase/payment/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        // An id that reads as 0 counts as missing, so an empty or unusable reference is refused
        // along with an absent one.
        const auto names = [&body](const char *key) { return idOf(member(*body, key)) != 0; };
        // The amount has to be a JSON number above zero: 0, -5 and the text "50" are all refused
        // before anything is stored.
        if (!names("supplier_id") || !names("account_id") || !member(*body, "amount").is_number() || !(number(*body, "amount") > 0))
            return refusal(422, QStringLiteral("The given data was invalid."));
        EntityStore &payments = tenant->store(kPayments);
        Json fields = withoutDeviceIds(*body);
        fields["status"] = "posted";
        // Stored first because the voucher's description carries the payment's number, which is
        // made from its id. The links to the voucher are written by the update at the end.
        const Json created = payments.create(fields);
        const qint64 id = created["id"].get<qint64>();
        const double amount = number(*body, "amount");
        // An account id the tenant does not hold is passed on as null, so twoSided gives no lines.
        // The payment is then still taken and its voucher booked bare, as on a tenant without a
        // chart.
        const Json voucher =
            bookVoucher(*tenant,
                        Json{{"type", "PV"},
                             {"contact_id", member(*body, "supplier_id")},
                             {"voucher_date", member(*body, "payment_date")},
                             {"total_amount", roundMoney(*tenant, amount)},
                             {"description", "Supplier payment " + documentNumber("SP", id)}},
                        twoSided(*tenant, defaultAccount(*tenant, "accounts_payable"),
                                 tenant->store(QStringLiteral("accounts")).find(idOf((*body)["account_id"])) ? Json(idOf((*body)["account_id"])) : Json(),
                                 amount));
        // A payment of 50 brings a balance of 280 down to 230. A supplier who is not among the
        // contacts has no balance to lower, and the payment goes through all the same.
        const qint64 supplier = idOf((*body)["supplier_id"]);
        if (const std::optional<Json> contact = tenant->store(QStringLiteral("contacts")).find(supplier))
            tenant->store(QStringLiteral("contacts")).update(supplier, Json{{"balance", roundMoney(*tenant, number(*contact, "balance") - amount)}});
        // Only a payment that names a held invoice raises its paid amount; one made on account
        // changes the supplier's balance alone.
        if (const std::optional<Json> invoice = tenant->store(kInvoices).find(idOf(member(*body, "purchase_invoice_id"))))
            tenant->store(kInvoices).update((*invoice)["id"].get<qint64>(),
                                            Json{{"paid_amount", roundMoney(*tenant, number(*invoice, "paid_amount") + amount)}});
        // The voucher's id is stored under two names: the reverse route looks it up under
        // "voucher_id", while "transection_id" is the name the payment is read by.
        const Json payment = *payments.update(id, Json{{"payment_number", documentNumber("SP", id)},
                                                      {"transection_id", voucher["id"]},
                                                      {"voucher_id", voucher["id"]}});
        return accepted(201, Json{{"payment", payment}});
    });
    t.route("POST", QStringLiteral("/purchase/payment/reverse"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        EntityStore &payments = tenant->store(kPayments);
        const qint64 id = idOf(member(*body, "id"));
        const std::optional<Json> payment = payments.find(id);
        if (!payment)
            return refusal(404, QStringLiteral("Not found"));
        // Reversing twice would raise the supplier's balance and lower the invoice's paid amount a
        // second time, so the second request is refused.
        if (text(member(*payment, "status")) == QLatin1String("reversed"))
            return refusal(422, QStringLiteral("Payment already reversed"));
        // The amount, the supplier and the invoice are read from the stored payment. The request
        // only says which payment it is.
        const double amount = number(*payment, "amount");
        if (const std::optional<Json> voucher = tenant->store(kVouchers).find(idOf(member(*payment, "voucher_id")))) {
            // The same swap of sides as for a reversed return: a payment that debited the payable
            // 50 and credited the account 50 is answered by a voucher that does the opposite.
            Json mirror = Json::array();
            for (Json line : arrayAt(*voucher, "items")) {
                const Json debit = member(line, "debit");
                line["debit"] = member(line, "credit");
                line["credit"] = debit;
                mirror.push_back(std::move(line));
            }
            const Json reversal = bookVoucher(*tenant,
                                              Json{{"type", "PV"},
                                                   {"contact_id", member(*payment, "supplier_id")},
                                                   {"voucher_date", tenant->serverTime().left(10).toStdString()},
                                                   {"reverse_of_id", (*voucher)["id"]},
                                                   {"total_amount", roundMoney(*tenant, amount)},
                                                   {"description", "Reversal of " + text(member(*voucher, "voucher_number")).toStdString()}},
                                              mirror);
            // The mirror is booked before this update, because the cancelled voucher records its
            // id. The first voucher stays in the store beside its reversal.
            tenant->store(kVouchers).update((*voucher)["id"].get<qint64>(),
                                            Json{{"status", "cancelled"}, {"reversed_by_voucher_id", reversal["id"]}});
        }
        const qint64 supplier = idOf(member(*payment, "supplier_id"));
        if (const std::optional<Json> contact = tenant->store(QStringLiteral("contacts")).find(supplier))
            tenant->store(QStringLiteral("contacts")).update(supplier, Json{{"balance", roundMoney(*tenant, number(*contact, "balance") + amount)}});
        if (const std::optional<Json> invoice = tenant->store(kInvoices).find(idOf(member(*payment, "purchase_invoice_id"))))
            tenant->store(kInvoices).update((*invoice)["id"].get<qint64>(),
                                            Json{{"paid_amount", roundMoney(*tenant, number(*invoice, "paid_amount") - amount)}});
        // The payment itself stays in the store with its new status, which is what the check for a
        // repeated reversal reads.
        payments.update(id, Json{{"status", "reversed"}});
        return accepted(200, Json{{"message", "Payment reversed"}});
    });
}

// ---- stock documents ----

namespace {

const QString kTransfers = QStringLiteral("stock_transfers");
const QString kStockTakes = QStringLiteral("stock_takes");

// The key chooses the end of the transfer and the sign the direction. For a transfer of 5,
// confirming moves -5 at "from_warehouse_id", receiving 5 at "to_warehouse_id", and cancelling on
// the way 5 at "from_warehouse_id".
void moveTransfer(FakeTenant &t, const Json &transfer, const char *warehouseKey, double sign)
{
    for (const Json &line : arrayAt(transfer, "items"))
        moveStock(t, member(line, "product_id"), member(line, "variant_id"), member(transfer, warehouseKey), sign * number(line, "quantity"));
}

// The index of the stock take's line of that product (and variant, when one is named), or -1.
int lineOf(const Json &record, const Json &productId, const Json &variantId)
{
    // The first line that fits is taken. Without a variant any line of the product fits, so a
    // count that should reach one variant of several has to name it.
    const Json items = arrayAt(record, "items");
    for (size_t i = 0; i < items.size(); ++i) {
        if (!sameId(member(items[i], "product_id"), productId))
            continue;
        if (!variantId.is_null() && !sameId(member(items[i], "variant_id"), variantId))
            continue;
        return int(i);
    }
    return -1;
}

} // namespace

void installStock(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    const auto named = [tenant](const Json &record) { return withProductNames(*tenant, record); };
    t.addEntity({.store = kTransfers,
                 .path = QStringLiteral("/stock-transfers/list"),
                 .listKey = QStringLiteral("stock_transfers"),
                 .entityTypes = {QStringLiteral("stock_transfer")},
                 .present = named,
                 .listOnly = true});
    t.route("POST", QStringLiteral("/stock-transfers/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body || arrayAt(*body, "items").empty())
            return refusal(422, QStringLiteral("The items field is required."));
        // Both ids are turned into numbers before they are compared, so the form in which each was
        // sent does not matter. An id that reads as 0 is refused as missing.
        if (!idOf(member(*body, "from_warehouse_id")) || !idOf(member(*body, "to_warehouse_id"))
            || sameId(Json(idOf((*body)["from_warehouse_id"])), Json(idOf((*body)["to_warehouse_id"]))))
            return refusal(422, QStringLiteral("Two different warehouses are required."));
        Json fields = withoutDeviceIds(*body);
        // A new transfer moves no goods. They leave the source only when it is confirmed.
        fields["status"] = "draft";
        EntityStore &transfers = tenant->store(kTransfers);
        const Json created = transfers.create(fields);
        const qint64 id = created["id"].get<qint64>();
        Json numbered = created;
        // A number the device gave the transfer is kept. Only an empty one is replaced, and then
        // the record is written a second time, since the number needs the id.
        if (text(member(created, "transfer_number")).isEmpty())
            numbered = *transfers.update(id, Json{{"transfer_number", documentNumber("TR", id)}});
        return accepted(201, Json{{"stock_transfer", numbered}});
    });
    // One step of a transfer's life: the last segment of its route, the statuses it may start from
    // and the status it ends in.
    struct Step {
        const char *action;
        QStringList from;
        const char *to;
    };
    // The normal path runs from draft through in_transit to received, and cancelling is possible
    // until the goods arrive. Each handler copies its step, as the list is gone once the loop
    // ends.
    for (const Step &step : {Step{"confirm", {QStringLiteral("draft")}, "in_transit"},
                             Step{"receive", {QStringLiteral("in_transit")}, "received"},
                             Step{"cancel", {QStringLiteral("draft"), QStringLiteral("in_transit")}, "cancelled"}}) {
        t.route("POST", QStringLiteral("/stock-transfers/{id}/") + QLatin1String(step.action), [tenant, step](const RecordedRequest &r) {
            const qint64 id = pathId(r);
            EntityStore &transfers = tenant->store(kTransfers);
            const std::optional<Json> transfer = id ? transfers.find(id) : std::nullopt;
            if (!transfer)
                return refusal(404, QStringLiteral("Transfer not found"));
            const QString status = text(member(*transfer, "status"));
            // Also what makes a repeated request harmless to stock: after a confirmation the
            // transfer is in transit, so confirming again is refused before any goods move.
            if (!step.from.contains(status))
                return refusal(422, QStringLiteral("The transfer cannot be changed in its status"));
            // Cancelling a draft passes through none of the branches below, since its goods never
            // left the source; only the status is written.
            Json change{{"status", step.to}};
            // Confirming takes the goods out of the source, receiving puts them into the
            // destination, cancelling in transit gives them back to the source.
            if (QLatin1String(step.action) == QLatin1String("confirm"))
                moveTransfer(*tenant, *transfer, "from_warehouse_id", -1.0);
            else if (QLatin1String(step.action) == QLatin1String("receive")) {
                moveTransfer(*tenant, *transfer, "to_warehouse_id", 1.0);
                change["received_at"] = tenant->serverTime().toStdString();
            } else if (status == QLatin1String("in_transit"))
                moveTransfer(*tenant, *transfer, "from_warehouse_id", 1.0);
            return accepted(200, Json{{"stock_transfer", *transfers.update(id, change)}});
        });
    }

    t.addEntity({.store = kStockTakes,
                 .path = QStringLiteral("/stock-takes"),
                 .listKey = kStockTakes,
                 .entityTypes = {QStringLiteral("stock_take")},
                 .listPath = QStringLiteral("/stock-take/list"),
                 .listOnly = true});
    t.route("POST", QStringLiteral("/stock-take/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // The items must be an array, but an empty one is accepted, unlike for a transfer.
        if (!body || !member(*body, "items").is_array())
            return refusal(422, QStringLiteral("The items field is required"));
        Json items = Json::array();
        // Each line is built anew from the fields named here, so anything else the device sent is
        // dropped. The device's "counted_quantity" is kept as "physical_quantity", and a line of
        // 10 in the system with 8 counted has a variance of -2. Nothing is moved until completion.
        for (const Json &line : (*body)["items"]) {
            const double system = number(line, "system_quantity");
            const double counted = number(line, "counted_quantity");
            Json item{{"product_id", member(line, "product_id")},
                      {"product_name", member(line, "product_name")},
                      {"system_quantity", system},
                      {"physical_quantity", counted},
                      {"variance", counted - system}};
            if (line.contains("variant_id"))
                item["variant_id"] = line["variant_id"];
            items.push_back(std::move(item));
        }
        // The reference is stored under two names. A missing status starts the count as
        // "in_progress", which the count route requires, and a missing scope means the full stock.
        Json fields{{"reference", member(*body, "reference")},
                    {"reference_number", member(*body, "reference")},
                    {"status", member(*body, "status").is_null() ? Json("in_progress") : (*body)["status"]},
                    {"notes", member(*body, "notes")},
                    {"started_at", member(*body, "date")},
                    {"scope_type", member(*body, "scope_type").is_null() ? Json("full") : (*body)["scope_type"]},
                    {"scope_value", member(*body, "scope_value")},
                    {"warehouse_id", member(*body, "warehouse_id")},
                    {"idempotency_key", r.header("Idempotency-Key").toStdString()},
                    {"items", std::move(items)}};
        const Json record = tenant->store(kStockTakes).create(std::move(fields));
        return accepted(200, Json{{"stock_take", {{"id", record["id"]}, {"reference", record["reference"]}}}});
    });
    t.route("POST", QStringLiteral("/stock-take/count"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // Without a usable body the id is 0, which no record the store numbers has, so the request
        // ends as 404.
        const qint64 id = body ? idOf(member(*body, "stock_take_id")) : 0;
        const std::optional<Json> record = tenant->store(kStockTakes).find(id);
        if (!record)
            return refusal(404, QStringLiteral("Stock take not found"));
        if (text(member(*record, "status")) != QLatin1String("in_progress"))
            return refusal(422, QStringLiteral("Stock take is not in progress"));
        const int at = lineOf(*record, member(*body, "product_id"), member(*body, "variant_id"));
        if (at < 0)
            return refusal(422, QStringLiteral("The product is not part of this stock take"));
        // An update merges whole fields, so changing one line means writing back the entire list
        // with that line replaced.
        Json items = arrayAt(*record, "items");
        const double counted = number(*body, "physical_quantity");
        // A new count replaces the one before: counting 8 and then 9 against 10 in the system
        // leaves 9 and a variance of -1.
        items[size_t(at)]["physical_quantity"] = counted;
        items[size_t(at)]["variance"] = counted - number(items[size_t(at)], "system_quantity");
        tenant->store(kStockTakes).update(id, Json{{"items", items}});
        return accepted(200, Json{{"item", items[size_t(at)]}});
    });
    // A completion sets the stock to what was counted: each line's variance is booked.
    t.route("POST", QStringLiteral("/stock-take/complete"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        const qint64 id = body ? idOf(member(*body, "id")) : 0;
        const std::optional<Json> record = tenant->store(kStockTakes).find(id);
        if (!record)
            return refusal(404, QStringLiteral("Stock take not found"));
        // A completed count has booked its variances; completing it again would move them into
        // stock a second time.
        const QString current = text(member(*record, "status"));
        if (current == QLatin1String("completed") || current == QLatin1String("cancelled"))
            return refusal(422, QStringLiteral("Stock take is already closed"));
        const Json status = member(*body, "status");
        Json fields{{"status", status}};
        Json items = arrayAt(*record, "items");
        // Only "completed" touches the lines and the stock. Any other status in the body is just
        // written to the record.
        if (status == "completed") {
            for (const Json &line : arrayAt(*body, "items")) {
                // The position is found in the stored record and used on the copy of its lines,
                // which has the same order. A line whose product is not part of the count is
                // passed over without an error.
                const int at = lineOf(*record, member(line, "product_id"), member(line, "variant_id"));
                if (at < 0)
                    continue;
                items[size_t(at)]["physical_quantity"] = number(line, "counted_quantity");
                // A variance stated in the request is used as it is; otherwise it is counted minus
                // system, so 8 counted of 10 gives -2.
                items[size_t(at)]["variance"] = number(line, "variance", number(line, "counted_quantity") - number(items[size_t(at)], "system_quantity"));
            }
            // Runs over all the stored lines, not just those in the request, so counts saved
            // earlier through the count route are booked too. A variance of -2 takes 2 out of the
            // stock take's warehouse.
            for (const Json &line : items)
                moveStock(*tenant, member(line, "product_id"), member(line, "variant_id"), member(*record, "warehouse_id"),
                          number(line, "variance"));
            fields["items"] = items;
            fields["completed_at"] = tenant->serverTime().toStdString();
        }
        const Json updated = *tenant->store(kStockTakes).update(id, fields);
        return accepted(200, Json{{"stock_take", {{"id", updated["id"]}, {"status", updated["status"]}}}});
    });
    t.route("POST", QStringLiteral("/stock-take/cancel"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        const qint64 id = body ? idOf(member(*body, "id")) : 0;
        // Cancelling deletes the record instead of marking it, so a device learns of it from the
        // deletions feed. Removing an id that is not there gives the 404.
        if (!tenant->store(kStockTakes).remove(id))
            return refusal(404, QStringLiteral("Stock take not found"));
        return accepted(200, Json{{"id", id}});
    });
}

// ---- people: users and roles, salaries, attendance and payroll ----

namespace {

FakeTenantServer::Handler storeAt(FakeTenant *t, QString store, std::function<Json(Json)> fields)
{
    // The function passed in gets the body after withoutDeviceIds has run, and what it returns is
    // stored, so it can add defaults or drop keys for one kind of record.
    return [t, store, fields](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        return withData(201, t->store(store).create(fields(withoutDeviceIds(*body))));
    };
}

FakeTenantServer::Handler mergeAt(FakeTenant *t, QString store)
{
    return [t, store](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // The version check has to come first: once the update is merged, the older copy would
        // already have overwritten the newer fields. A request without a usable body counts as an
        // empty object, which carries no version and so is never stale.
        if (std::optional<ScriptedResponse> stale = t->staleUpdate(store, bodyId(r), body.value_or(Json::object())))
            return *stale;
        const std::optional<Json> updated = t->store(store).update(bodyId(r), withoutDeviceIds(body.value_or(Json::object())));
        return updated ? withData(200, *updated) : refusal(404, QStringLiteral("Not found"));
    };
}

// A day as the tenant answers it: the employee named as its admin, which the pull reads, and as the
// contact the store was sent.
Json attendanceAnswer(const Json &record)
{
    // Only the answer changes; the stored day keeps its own fields. The contact is copied back
    // afterwards, and only when the record has one, so the answer can name the employee in both
    // ways.
    Json out = answered(QStringLiteral("attendance"), record);
    if (const auto contact = record.find("contact_id"); contact != record.end())
        out["contact_id"] = *contact;
    return out;
}

FakeTenantServer::Handler removeAt(FakeTenant *t, QString store)
{
    return [t, store](const RecordedRequest &r) {
        // The id is read before the removal and is all that the answer can give, since the record
        // is gone by then.
        const qint64 id = bodyId(r);
        return t->store(store).remove(id) ? withData(200, Json{{"id", id}}) : refusal(404, QStringLiteral("Not found"));
    };
}

} // namespace

void installPeople(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    t.addEntity({.store = QStringLiteral("employees"),
                 .path = QStringLiteral("/employee/list"),
                 .listKey = QStringLiteral("employees"),
                 .entityTypes = {QStringLiteral("employee"), QStringLiteral("user")},
                 .listOnly = true});
    // A password the program sends for a new user is checked, never kept (nor written to a state file).
    t.route("POST", QStringLiteral("/employee/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body || text(member(*body, "email")).isEmpty())
            return refusal(422, QStringLiteral("The email field is required."));
        // Compared in lower case on both sides, so the same address in other capitals is still
        // taken. The new record keeps the spelling it was sent with.
        const QString email = text((*body)["email"]).toLower();
        if (findRecord(*tenant, QStringLiteral("employees"), [&](const Json &e) { return text(member(e, "email")).toLower() == email; }))
            return refusal(422, QStringLiteral("The email has already been taken."));
        Json fields = withoutDeviceIds(*body);
        fields.erase("password");
        fields.erase("password_confirmation");
        // A status the program states is kept, even one that differs from the default.
        if (!fields.contains("status"))
            fields["status"] = 1;
        return withData(201, tenant->store(QStringLiteral("employees")).create(std::move(fields)));
    });
    t.route("POST", QStringLiteral("/employee/update"), mergeAt(tenant, QStringLiteral("employees")));
    t.route("POST", QStringLiteral("/employee/delete"), removeAt(tenant, QStringLiteral("employees")));

    t.addEntity({.store = QStringLiteral("roles"),
                 .path = QStringLiteral("/role/list"),
                 .listKey = QStringLiteral("role"),
                 .entityTypes = {QStringLiteral("role")},
                 .listOnly = true});
    t.route("POST", QStringLiteral("/role/store"), storeAt(tenant, QStringLiteral("roles"), [](Json f) { return f; }));
    t.route("POST", QStringLiteral("/role/update"), mergeAt(tenant, QStringLiteral("roles")));
    t.route("GET", QStringLiteral("/role/delete"), removeAt(tenant, QStringLiteral("roles")));

    t.addEntity({.store = QStringLiteral("salaries"),
                 .path = QStringLiteral("/hr/salary/list"),
                 .listKey = QStringLiteral("salaries"),
                 .entityTypes = {QStringLiteral("employee_salary"), QStringLiteral("salary")},
                 .listOnly = true});
    t.addEntity({.store = QStringLiteral("attendance"),
                 .path = QStringLiteral("/hr/attendance/list"),
                 .listKey = QStringLiteral("attendance"),
                 .entityTypes = {QStringLiteral("attendance")},
                 .present = attendanceAnswer,
                 .listOnly = true});
    t.addEntity({.store = QStringLiteral("payrolls"),
                 .path = QStringLiteral("/hr/payroll/list"),
                 .listKey = QStringLiteral("payrolls"),
                 .entityTypes = {QStringLiteral("payroll")},
                 .listOnly = true});
    // Copies of the handler share one counter through the pointer. It is raised before use, so the
    // first item is 7001, and it runs on across months: the pay route finds an item by its id
    // alone, so no two payrolls may use the same one.
    auto nextItemId = std::make_shared<qint64>(7000);

    t.route("POST", QStringLiteral("/hr/salary/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        const QString contact = text(member(*body, "contact_id"));
        // One salary for each contact. The ids are compared as text, so the number 1001 and the
        // text "1001" are the same employee.
        if (findRecord(*tenant, QStringLiteral("salaries"), [&](const Json &s) { return text(member(s, "contact_id")) == contact; }))
            return refusal(422, QStringLiteral("Salary configuration already exists for this employee"));
        Json fields = withoutDeviceIds(*body);
        fields["status"] = "active";
        return withData(201, tenant->store(QStringLiteral("salaries")).create(fields));
    });
    t.route("POST", QStringLiteral("/hr/salary/update"), mergeAt(tenant, QStringLiteral("salaries")));
    t.route("POST", QStringLiteral("/hr/salary/delete"), removeAt(tenant, QStringLiteral("salaries")));

    // One record per employee and day: a store of a day the tenant holds changes that record, and
    // what the store does not name (the notes the office wrote) stays as it was.
    t.route("POST", QStringLiteral("/hr/attendance/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        // The employee and the day are read from the converted fields, not the raw body, because
        // these are the names under which the records are stored and compared.
        const Json fields = describedBody(QStringLiteral("attendance"), *body);
        const QString employee = text(member(fields, "contact_id"));
        const QString day = text(member(fields, "date"));
        if (employee.isEmpty() || day.isEmpty())
            return refusal(422, QStringLiteral("The employee and the date are required."));
        EntityStore &store = tenant->store(QStringLiteral("attendance"));
        // A held day may name its employee only under "admin_id", so that is used when it has no
        // contact. Without this a store for such a day would add a second record for the same
        // employee and date.
        const auto same = findRecord(*tenant, QStringLiteral("attendance"), [&](const Json &a) {
            const Json held = a.contains("contact_id") ? member(a, "contact_id") : member(a, "admin_id");
            return text(held) == employee && text(member(a, "date")) == day;
        });
        // An update of a held day answers 200 and a new one 201, and both go through the same wire
        // form.
        if (same)
            return withData(200, attendanceAnswer(*store.update((*same)["id"].get<qint64>(), fields)));
        return withData(201, attendanceAnswer(store.create(fields)));
    });

    // A month's payroll: one pending item per active salary, its days and net pay from the
    // server's own attendance (net = base + allowances − deductions − absent days × base / 30,
    // never below 0).
    t.route("POST", QStringLiteral("/hr/payroll/generate"), [tenant, nextItemId](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body || !member(*body, "month").is_number_integer() || !member(*body, "year").is_number_integer())
            return refusal(422, QStringLiteral("month and year are required"));
        const qint64 month = (*body)["month"].get<qint64>();
        const qint64 year = (*body)["year"].get<qint64>();
        EntityStore &payrolls = tenant->store(QStringLiteral("payrolls"));
        // There is one payroll for each month and year. To compute one again, the held one would
        // first have to leave the store.
        if (findRecord(*tenant, QStringLiteral("payrolls"), [&](const Json &p) { return member(p, "month") == Json(month) && member(p, "year") == Json(year); }))
            return refusal(422, QStringLiteral("Payroll already exists for this period"));
        const QString period = text(member(*body, "period"));
        Json items = Json::array();
        double total = 0.0;
        for (const Json &salary : tenant->store(QStringLiteral("salaries")).records()) {
            // Only an explicit "inactive" leaves a salary out; one without a status is paid.
            if (text(member(salary, "status")) == QLatin1String("inactive"))
                continue;
            const QString contact = text(member(salary, "contact_id"));
            int worked = 0;
            int absent = 0;
            for (const Json &day : tenant->store(QStringLiteral("attendance")).records()) {
                // The period serves as a prefix of the date: "2026-03" takes in 2026-03-14 and
                // leaves out 2026-04-01.
                if (text(member(day, "contact_id")) != contact || !text(member(day, "date")).startsWith(period))
                    continue;
                const QString status = text(member(day, "status"));
                // Only absences lower the pay. A half day counts as a whole day worked, and a day
                // with any other status is counted on neither side.
                if (status == QLatin1String("absent"))
                    ++absent;
                else if (status == QLatin1String("present") || status == QLatin1String("late") || status == QLatin1String("half_day"))
                    ++worked;
            }
            // A basic salary of 3000 with allowances of 200, deductions of 100 and 2 days absent
            // comes to 3100 - 2 × 3000 / 30 = 2900.
            const double base = number(salary, "basic_salary");
            // Money at the currency's places, the absent days' share rounded once: the net the
            // device works out too, and the total the sum of the nets.
            const double net = payrollNet(*tenant, base, number(salary, "allowances"), number(salary, "deductions"), absent);
            // Rounded after each addition, so floating-point residue cannot build up over many
            // employees and the total matches the nets shown.
            total = atPlaces(total + net, moneyPlaces(*tenant));
            items.push_back(Json{{"id", ++*nextItemId},
                                 {"contact_id", member(salary, "contact_id")},
                                 {"basic_salary", base},
                                 {"allowances", number(salary, "allowances")},
                                 {"deductions", number(salary, "deductions")},
                                 {"days_worked", worked},
                                 {"days_absent", absent},
                                 {"net_salary", net},
                                 {"status", "pending"}});
        }
        // The run as its create names it, its figures and items the tenant's own.
        Json run = describedBody(QStringLiteral("payroll"), *body);
        // Written over the converted body, so a status, total or list of items that the device
        // sent does not survive.
        run["status"] = "draft";
        run["total_amount"] = total;
        run["items"] = items;
        return withData(201, payrolls.create(std::move(run)));
    });
    t.route("POST", QStringLiteral("/hr/payroll/approve"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        const QString period = body ? text(member(*body, "period")) : QString();
        if (period.isEmpty())
            return refusal(422, QStringLiteral("The period field is required."));
        // The period is rebuilt from the stored year and month with leading zeros, so year 2026
        // and month 3 match "2026-03" but not "2026-3".
        const auto payroll = findRecord(*tenant, QStringLiteral("payrolls"), [&](const Json &p) {
            return QStringLiteral("%1-%2").arg(idOf(member(p, "year")), 4, 10, QLatin1Char('0')).arg(idOf(member(p, "month")), 2, 10, QLatin1Char('0'))
                   == period;
        });
        if (!payroll)
            return refusal(404, QStringLiteral("Payroll not found"));
        return withData(200, *tenant->store(QStringLiteral("payrolls")).update((*payroll)["id"].get<qint64>(), Json{{"status", "approved"}}));
    });
    t.route("POST", QStringLiteral("/hr/payroll/pay"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        const Json id = body ? member(*body, "id") : Json();
        // The id is compared as a JSON value with the items' numeric ids, so a text such as "7001"
        // is refused here instead of failing to match later.
        if (!id.is_number_integer())
            return refusal(422, QStringLiteral("The item id must be a number"));
        EntityStore &payrolls = tenant->store(QStringLiteral("payrolls"));
        // The request names only the item, so each payroll is searched for it in turn.
        for (const Json &record : payrolls.records()) {
            Json items = arrayAt(record, "items");
            bool found = false;
            bool allPaid = true;
            for (Json &item : items) {
                if (member(item, "id") == id) {
                    item["status"] = "paid";
                    found = true;
                }
                // Evaluated after the item in question has been marked, so it counts as paid. With
                // three items, paying the first two leaves the run as it is and paying the third
                // turns the run "paid" as well.
                allPaid = allPaid && member(item, "status") == Json("paid");
            }
            // Not in this payroll: its copied items are dropped unwritten, and the search goes on
            // to the next one.
            if (!found)
                continue;
            Json change{{"items", items}};
            if (allPaid)
                change["status"] = "paid";
            payrolls.update(record["id"].get<qint64>(), change);
            return withData(200, Json{{"id", id}, {"status", "paid"}});
        }
        return refusal(404, QStringLiteral("Payroll item not found"));
    });
}

// ---- opening inventories, fixed assets, partners and customer subscriptions ----

void installRegisters(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    const QString inventories = QStringLiteral("opening_inventories");
    t.addEntity({.store = inventories,
                 .path = QStringLiteral("/opening-inventory/list"),
                 .listKey = QStringLiteral("opening_inventories"),
                 .entityTypes = {QStringLiteral("opening_invoice"), QStringLiteral("opening_inventory")},
                 .listOnly = true});
    t.route("POST", QStringLiteral("/opening-inventory/store"), [tenant, inventories](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body || arrayAt(*body, "items").empty())
            return refusal(422, QStringLiteral("The items field is required."));
        Json fields = withoutDeviceIds(*body);
        // Each line's cost is money at the currency's places, rounded once; the value their sum.
        const int places = currencyPlaces(*tenant, member(fields, "currency_id"));
        double total = 0.0;
        // The check above has made sure the list is there and not empty. At two decimal places 3
        // pieces at 1.333 cost 3.999, kept as 4.00, and the total adds that rounded figure, so the
        // value equals the sum of the costs shown.
        for (Json &item : fields["items"]) {
            item["total_cost"] = atPlaces(number(item, "quantity") * number(item, "unit_cost"), places);
            total = atPlaces(total + number(item, "total_cost"), places);
        }
        // Replaces any total in the body. The status below is the tenant's too, so goods enter
        // stock only through the approval.
        fields["total_value"] = total;
        fields["status"] = "draft";
        return withData(201, tenant->store(inventories).create(fields));
    });
    // Only a draft moves on; its approval brings its goods into stock.
    for (const char *action : {"approve", "cancel"}) {
        // Both routes share one handler body. What it captures is this flag, a plain value that
        // does not depend on the loop.
        const bool approve = QLatin1String(action) == QLatin1String("approve");
        t.route("POST", QStringLiteral("/opening-inventory/") + QLatin1String(action), [tenant, inventories, approve](const RecordedRequest &r) {
            const qint64 id = bodyId(r);
            const std::optional<Json> record = tenant->store(inventories).find(id);
            if (!record)
                return refusal(404, QStringLiteral("Not found"));
            // An approved inventory cannot be approved again, which would add its goods twice, nor
            // cancelled, which would leave them in stock.
            if (text(member(*record, "status")) != QLatin1String("draft"))
                return refusal(422, QStringLiteral("Only draft opening inventories can change."));
            // Each line names its own warehouse, so one inventory can open the stock of several.
            // Cancelling a draft has nothing to take back.
            if (approve) {
                for (const Json &item : arrayAt(*record, "items"))
                    moveStock(*tenant, member(item, "product_id"), member(item, "variant_id"), member(item, "warehouse_id"),
                              number(item, "quantity"));
            }
            return withData(200, *tenant->store(inventories).update(id, Json{{"status", approve ? "approved" : "cancelled"}}));
        });
    }

    const QString assets = QStringLiteral("fixed_assets");
    t.addEntity({.store = assets,
                 .path = QStringLiteral("/asset/list"),
                 .listKey = QStringLiteral("assets"),
                 .entityTypes = {QStringLiteral("fixed_asset"), QStringLiteral("asset")},
                 .listOnly = true});
    // The function runs before the asset is stored, so the count of assets does not include it
    // yet: with 4 held, an asset without a code becomes FA-SRV-5. A code the device sends is kept.
    t.route("POST", QStringLiteral("/asset/store"), storeAt(tenant, assets, [tenant, assets](Json f) {
                // The server numbers an asset the device sends without a code.
                if (text(member(f, "asset_code")).isEmpty())
                    f["asset_code"] = "FA-SRV-" + std::to_string(tenant->store(assets).size() + 1);
                // A new asset starts at its full purchase price with no depreciation, whatever the
                // body states for these figures.
                f["current_value"] = number(f, "purchase_price");
                f["accumulated_depreciation"] = 0;
                f["status"] = "active";
                return f;
            }));
    t.route("POST", QStringLiteral("/asset/update"), mergeAt(tenant, assets));
    t.route("POST", QStringLiteral("/asset/dispose"), [tenant, assets](const RecordedRequest &r) {
        // Only the status changes: the asset and its values stay in the store. There is no test of
        // the present status, so disposing of it again is answered with the record as well.
        const std::optional<Json> updated = tenant->store(assets).update(bodyId(r), Json{{"status", "disposed"}});
        return updated ? withData(200, *updated) : refusal(404, QStringLiteral("Not found"));
    });
    t.route("POST", QStringLiteral("/asset/delete"), removeAt(tenant, assets));

    const QString partners = QStringLiteral("partners");
    t.addEntity({.store = partners,
                 .path = QStringLiteral("/partner/list"),
                 .listKey = QStringLiteral("partners"),
                 .entityTypes = {QStringLiteral("partner")},
                 .listOnly = true});
    t.route("POST", QStringLiteral("/partner/store"), storeAt(tenant, partners, [](Json f) {
                // The key belongs to the request and not to the partner, so it is not kept in the
                // record.
                f.erase("idempotency_key");
                f["status"] = "active";
                return f;
            }));
    t.route("POST", QStringLiteral("/partner/update"), mergeAt(tenant, partners));
    t.route("POST", QStringLiteral("/partner/delete"), removeAt(tenant, partners));

    // These three can only be listed: no route here writes them, so their records come from a test
    // filling the stores. The rows are answered under "data".
    for (const auto &[store, path] : {std::pair{"subscription_types", "/subscriptions/types"},
                                      std::pair{"customer_subscriptions", "/subscriptions"},
                                      std::pair{"subscription_invoices", "/subscriptions/invoices"}}) {
        t.addEntity({.store = QString::fromLatin1(store),
                     .path = QString::fromLatin1(path),
                     .listKey = QStringLiteral("data"),
                     .listOnly = true});
    }
}

} // namespace velmora::test::tenant_routes
