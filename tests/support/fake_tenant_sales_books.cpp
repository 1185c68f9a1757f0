#include "support/fake_tenant_sales_books.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::test::tenant_routes {

namespace {

const QString kOrders = QStringLiteral("orders");
const QString kRefunds = QStringLiteral("refunds");
const QString kSalesReturns = QStringLiteral("sales_returns");

// Quantities to the millionth: 0.1 + 0.2 given back of 0.3 sold leaves nothing.
qint64 units(double quantity)
{
    return std::llround(quantity * 1'000'000.0);
}

double fromUnits(qint64 value)
{
    return double(value) / 1'000'000.0;
}

Json listAt(const Json &object, const char *key)
{
    const Json value = member(object, key);
    return value.is_array() ? value : Json::array();
}

bool flag(const Json &object, const char *key)
{
    const Json value = member(object, key);
    return (value.is_boolean() && value.get<bool>()) || (value.is_number() && value.get<double>() == 1.0)
           || (value.is_string() && (value == "1" || value == "true"));
}

QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

// What a product is called in a message: its English title or name.
QString productName(FakeTenant &t, const Json &productId)
{
    const std::optional<Json> product = idOf(productId) ? t.store(QStringLiteral("products")).find(idOf(productId)) : std::nullopt;
    if (!product)
        return text(productId);
    const Json title = member(*product, "title").is_null() ? member(*product, "name") : member(*product, "title");
    return text(title.is_object() ? member(title, "en") : title);
}

// The key of what a line moves: the product and its variant.
QString goodsKey(const Json &productId, const Json &variantId)
{
    return QString::number(idOf(productId)) + QLatin1Char('|') + QString::number(idOf(variantId));
}

// A line's share of `amount` for `given` of its sold base units, rounded once from the whole.
double shareOf(FakeTenant &t, const SaleLineBook &line, double amount, double given)
{
    if (units(line.soldBase()) <= 0 || units(given) <= 0)
        return 0.0;
    if (units(given) >= units(line.soldBase()))
        return roundMoney(t, amount);
    return roundMoney(t, amount * given / line.soldBase());
}

// What came back of a sale, per line, by refunds and by returns (base units), each taken from the
// lines of its goods in line order.
struct GivenBack {
    std::vector<double> refunded;
    std::vector<double> returned;
    double left(size_t line, const SaleBook &book) const
    {
        return std::max(0.0, fromUnits(units(book.lines[line].soldBase()) - units(refunded[line]) - units(returned[line])));
    }
};

// Spreads base units of the goods over its lines, each up to what it has left; what does not fit
// stays in `amount`.
void spread(const SaleBook &book, GivenBack &given, std::vector<double> GivenBack::*into, const QString &key, double &amount)
{
    for (size_t i = 0; i < book.lines.size() && units(amount) > 0; ++i) {
        if (goodsKey(book.lines[i].productId, book.lines[i].variantId) != key)
            continue;
        const double taken = std::min(amount, given.left(i, book));
        (given.*into)[i] += taken;
        amount = fromUnits(units(amount) - units(taken));
    }
}

// The factor a refund line counts its units in: its own, else that of the sale's first line of
// its goods (a refund gives back in the line's unit).
double refundFactor(const SaleBook &book, const Json &item)
{
    const double own = number(item, "conversion_factor", 0.0);
    if (own > 0)
        return own;
    const QString key = goodsKey(member(item, "product_id"), member(item, "variant_id"));
    for (const SaleLineBook &line : book.lines) {
        if (goodsKey(line.productId, line.variantId) == key)
            return line.factor;
    }
    return 1.0;
}

struct ReturnCount {
    std::optional<qint64> exceptReturn;
    bool approvedOnly = true;
    std::optional<qint64> exceptRefund;
};

GivenBack givenBackOf(FakeTenant &t, qint64 orderId, const SaleBook &book, const ReturnCount &count)
{
    GivenBack given{std::vector<double>(book.lines.size(), 0.0), std::vector<double>(book.lines.size(), 0.0)};
    for (const Json &refund : t.store(kRefunds).records()) {
        if (idOf(member(refund, "order_id")) != orderId || (count.exceptRefund && idOf(member(refund, "id")) == *count.exceptRefund))
            continue;
        for (const Json &item : listAt(refund, "items")) {
            double base = std::fabs(number(item, "quantity")) * refundFactor(book, item);
            spread(book, given, &GivenBack::refunded, goodsKey(member(item, "product_id"), member(item, "variant_id")), base);
        }
    }
    for (const Json &r : t.store(kSalesReturns).records()) {
        if (idOf(member(r, "order_id")) != orderId || (count.exceptReturn && idOf(member(r, "id")) == *count.exceptReturn))
            continue;
        const QString status = text(member(r, "status"));
        if (status != QLatin1String("approved") && (count.approvedOnly || status != QLatin1String("draft")))
            continue;
        for (const Json &item : listAt(r, "items")) {
            double base = std::fabs(number(item, "quantity"));
            spread(book, given, &GivenBack::returned, goodsKey(member(item, "product_id"), member(item, "variant_id")), base);
        }
    }
    return given;
}

// What is left of the goods over all the sale's lines of them.
double leftOfGoods(const SaleBook &book, const GivenBack &given, const QString &key)
{
    qint64 left = 0;
    for (size_t i = 0; i < book.lines.size(); ++i) {
        if (goodsKey(book.lines[i].productId, book.lines[i].variantId) == key)
            left += units(given.left(i, book));
    }
    return fromUnits(left);
}

// The first refusal of lines (under `key`, each naming its goods and its base units) past what the
// sale has left; the units are taken as they are checked, so two lines of one product count
// together.
struct AskedLine {
    Json productId;
    Json variantId;
    double base = 0.0;
    double factor = 1.0; // the unit the refusal counts in
};

std::optional<QString> refusalPastLeft(FakeTenant &t, const SaleBook &book, GivenBack given, const std::vector<AskedLine> &asked,
                                       const char *linesKey, std::vector<double> GivenBack::*into)
{
    for (size_t i = 0; i < asked.size(); ++i) {
        const QString key = goodsKey(asked[i].productId, asked[i].variantId);
        const double left = leftOfGoods(book, given, key);
        const bool sold = std::any_of(book.lines.begin(), book.lines.end(),
                                      [&key](const SaleLineBook &l) { return goodsKey(l.productId, l.variantId) == key; });
        const QString field = QString::fromLatin1(linesKey) + QLatin1Char('.') + QString::number(i) + QStringLiteral(".quantity: ");
        if (!sold)
            return field + productName(t, asked[i].productId) + QStringLiteral(": not on this sale");
        if (units(asked[i].base) > units(left))
            return field + productName(t, asked[i].productId) + QStringLiteral(": only ")
                   + numberText(std::trunc(left / asked[i].factor * 1e6 + 1e-3) / 1e6) + QStringLiteral(" left to give back");
        double base = asked[i].base;
        spread(book, given, into, key, base);
    }
    return std::nullopt;
}

std::optional<Json> saleOf(FakeTenant &t, const Json &orderId)
{
    return idOf(orderId) ? t.store(kOrders).find(idOf(orderId)) : std::nullopt;
}

// The account of the first role the tenant has one for.
Json firstAccount(FakeTenant &t, std::initializer_list<const char *> roles)
{
    for (const char *role : roles) {
        const Json account = defaultAccount(t, role);
        if (!account.is_null())
            return account;
    }
    return Json();
}

Json line(const Json &account, double debit, double credit)
{
    return Json{{"account_id", account}, {"debit", debit}, {"credit", credit}};
}

// The contact a sale names, when the tenant holds it.
Json customerOf(FakeTenant &t, const Json &sale)
{
    const qint64 id = idOf(member(sale, "user_id")) ? idOf(sale["user_id"]) : idOf(member(sale, "customer_id"));
    return id && t.store(QStringLiteral("contacts")).find(id) ? Json(id) : Json();
}

// The receipt of a sale, as the till books its own: what was paid to the money account of the
// payment method (a cash sale's own till when it names one), the rest to the receivable, the
// revenue and output tax, and the goods' cost from stock.
Json saleVoucherLines(FakeTenant &t, const Json &sale, const SaleBook &book)
{
    const double total = roundMoney(t, book.total);
    if (total <= 0)
        return Json::array();
    const QString method = text(member(sale, "payment_method"));
    Json payment;
    if (method == QLatin1String("bank_transfer"))
        payment = firstAccount(t, {"main_bank", "bank", "main_cash"});
    else if (method == QLatin1String("card"))
        payment = firstAccount(t, {"card", "main_bank", "bank", "main_cash"});
    else if (t.store(QStringLiteral("accounts")).find(idOf(member(sale, "type"))))
        payment = idOf(sale["type"]);
    else
        payment = defaultAccount(t, "main_cash");
    const Json revenue = defaultAccount(t, "sales_revenue");
    const Json receivable = defaultAccount(t, "accounts_receivable");
    const Json vat = defaultAccount(t, "vat_output");
    const Json cogs = defaultAccount(t, "cogs");
    const Json inventory = defaultAccount(t, "inventory");
    if (payment.is_null() || revenue.is_null())
        return Json::array();
    const double paid = std::clamp(roundMoney(t, number(sale, "paid_amount")), 0.0, total);
    const double remaining = roundMoney(t, total - paid);
    // A sale part-paid with nowhere to book the rest books nothing, as the till does.
    if (remaining > 0 && receivable.is_null())
        return Json::array();
    const double tax = roundMoney(t, book.tax);
    const double taxApplied = tax > 0 && tax < total && !vat.is_null() ? tax : 0.0;
    const double cost = roundMoney(t, book.cost);
    Json lines = Json::array();
    if (paid > 0)
        lines.push_back(line(payment, paid, 0.0));
    if (remaining > 0)
        lines.push_back(line(receivable, remaining, 0.0));
    lines.push_back(line(revenue, 0.0, roundMoney(t, total - taxApplied)));
    if (taxApplied > 0)
        lines.push_back(line(vat, 0.0, taxApplied));
    if (cost > 0 && !cogs.is_null() && !inventory.is_null()) {
        lines.push_back(line(cogs, cost, 0.0));
        lines.push_back(line(inventory, 0.0, cost));
    }
    return lines;
}

// A refund's own figures from the sale's lines: each line's share of what was paid for it for the
// units given back, after what came back of the line before.
struct RefundFigures {
    double amount = 0.0;
    double tax = 0.0;
};

RefundFigures refundFigures(FakeTenant &t, const SaleBook &book, GivenBack before, const Json &refund)
{
    RefundFigures out;
    for (const Json &item : listAt(refund, "items")) {
        double base = std::fabs(number(item, "quantity")) * refundFactor(book, item);
        const QString key = goodsKey(member(item, "product_id"), member(item, "variant_id"));
        for (size_t i = 0; i < book.lines.size() && units(base) > 0; ++i) {
            const SaleLineBook &l = book.lines[i];
            if (goodsKey(l.productId, l.variantId) != key)
                continue;
            const double taken = std::min(base, before.left(i, book));
            const double had = before.refunded[i] + before.returned[i];
            out.amount += shareOf(t, l, l.gross, had + taken) - shareOf(t, l, l.gross, had);
            out.tax += shareOf(t, l, l.tax, had + taken) - shareOf(t, l, l.tax, had);
            before.refunded[i] += taken;
            base = fromUnits(units(base) - units(taken));
        }
    }
    out.amount = roundMoney(t, out.amount);
    out.tax = roundMoney(t, out.tax);
    return out;
}

// The refunds of a sale as its answer lists them, each with its lines and figures.
Json refundsOf(FakeTenant &t, qint64 orderId)
{
    Json out = Json::array();
    for (const Json &refund : t.store(kRefunds).records()) {
        if (idOf(member(refund, "order_id")) != orderId)
            continue;
        out.push_back(Json{{"id", refund["id"]},
                           {"idempotency_key", member(refund, "idempotency_key")},
                           {"refund_order_id", member(refund, "refund_order_id")},
                           {"reason", member(refund, "reason")},
                           {"note", member(refund, "note")},
                           {"amount", member(refund, "amount")},
                           {"tax", member(refund, "tax")},
                           {"created_at", member(refund, "created_at")},
                           {"items", withProductNames(t, Json{{"items", listAt(refund, "items")}})["items"]}});
    }
    return out;
}

// The day a sale is booked on: the day of its time where the shop is (a time in UTC late in the
// evening is the next morning there).
std::string saleDay(const Json &order)
{
    const Json time = member(order, "order_date").is_null() ? member(order, "created_at") : member(order, "order_date");
    const QDateTime at = QDateTime::fromString(text(time), Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime().date().toString(Qt::ISODate).toStdString() : text(time).left(10).toStdString();
}

} // namespace

SaleBook saleBook(FakeTenant &t, const Json &sale)
{
    SaleBook book;
    const bool cart = member(sale, "cart").is_array();
    const Json lines = cart ? sale["cart"] : listAt(sale, "order_details");
    for (const Json &l : lines) {
        if (!l.is_object())
            continue;
        SaleLineBook b;
        b.productId = cart ? member(l, "id") : member(l, "product_id");
        b.variantId = member(l, "variant_id");
        b.warehouseId = member(l, "warehouse_id").is_null() ? member(sale, "warehouse_id") : l["warehouse_id"];
        b.unitId = member(l, "unit_id");
        b.name = productName(t, b.productId);
        b.quantity = number(l, "quantity");
        const double factor = number(l, "conversion_factor", 1.0);
        b.factor = factor > 0 ? factor : 1.0;
        b.price = number(l, "price");
        b.cost = number(l, "purchase_price");
        b.tax = roundMoney(t, cart ? number(l, "tax") : number(l, "total_tax"));
        b.discount = roundMoney(t, cart ? number(l, "discount") : number(l, "total_discount"));
        b.taxInclusive = flag(l, "tax_inclusive") || flag(sale, "prices_include_tax");
        b.net = roundMoney(t, b.price * b.quantity - b.discount);
        b.gross = b.taxInclusive ? b.net : roundMoney(t, b.net + b.tax);
        book.total += b.gross;
        book.tax += b.tax;
        book.discount += b.discount;
        book.cost += roundMoney(t, b.cost * b.quantity * b.factor);
        book.lines.push_back(std::move(b));
    }
    book.total = std::max(0.0, roundMoney(t, book.total));
    book.tax = roundMoney(t, book.tax);
    book.discount = roundMoney(t, book.discount);
    book.cost = roundMoney(t, book.cost);
    return book;
}

std::optional<QString> statedFigureRefusal(FakeTenant &t, const Json &document, const char *field, double own)
{
    const Json stated = member(document, field);
    if (stated.is_null())
        return std::nullopt;
    const double half = 0.5 / std::pow(10.0, moneyPlaces(t));
    const double value = number(document, field, std::nan(""));
    if (std::isnan(value) || std::fabs(value - own) > half + 1e-9)
        return QString::fromLatin1(field) + QStringLiteral(": stated ") + text(stated) + QStringLiteral(", the lines make ")
               + numberText(roundMoney(t, own));
    return std::nullopt;
}

Json presentSale(FakeTenant &t, const Json &record)
{
    if (!record.is_object() || record.contains("order_details") || !member(record, "cart").is_array())
        return record;
    Json order = record;
    const SaleBook book = saleBook(t, record);
    const qint64 id = idOf(member(record, "id"));
    const GivenBack given = givenBackOf(t, id, book, {});
    Json details = Json::array();
    for (size_t i = 0; i < book.lines.size(); ++i) {
        const SaleLineBook &l = book.lines[i];
        Json detail{{"product_id", l.productId},
                    {"variant_id", l.variantId},
                    {"warehouse_id", l.warehouseId},
                    {"quantity", l.quantity},
                    {"price", l.price},
                    {"purchase_price", l.cost},
                    {"total_tax", l.tax},
                    {"total_discount", l.discount},
                    {"unit_id", l.unitId},
                    {"conversion_factor", l.factor},
                    {"tax_inclusive", l.taxInclusive},
                    // What came back of the line so far, in base units.
                    {"refunded_quantity", given.refunded[i]},
                    {"returned_quantity", given.returned[i]}};
        if (const std::optional<Json> product = t.store(QStringLiteral("products")).find(idOf(l.productId))) {
            const Json title = member(*product, "title");
            const Json name = title.is_object() ? member(title, "en") : member(*product, "name");
            if (!name.is_null())
                detail["name"] = name.is_object() ? member(name, "en") : name;
        }
        details.push_back(std::move(detail));
    }
    order["order_amount"] = book.total;
    order["order_tax"] = book.tax;
    order["discount"] = book.discount;
    if (!order.contains("order_status"))
        order["order_status"] = "completed";
    order["order_details"] = std::move(details);
    order["refunds"] = refundsOf(t, id);
    return order;
}

std::variant<Json, QString> createSale(FakeTenant &t, const Json &body)
{
    if (listAt(body, "cart").empty())
        return QStringLiteral("The cart is empty.");
    const SaleBook book = saleBook(t, body);
    if (const std::optional<QString> refused = statedFigureRefusal(t, body, "order_amount", book.total))
        return *refused;
    Json fields = body;
    fields.erase("local_id");
    fields["order_amount"] = book.total;
    fields["order_tax"] = book.tax;
    fields["discount"] = book.discount;
    // What the till says was paid stays as said (the receipt books no more than the total of it).
    fields["paid_amount"] = roundMoney(t, number(body, "paid_amount"));
    if (!fields.contains("order_status"))
        fields["order_status"] = "completed";
    if (!fields.contains("return_status"))
        fields["return_status"] = "none";
    // A sale rung up offline reaches the server later: it is the sale of the time the till made
    // it, on that day's books, while the record's own times are the server's.
    const QString saleTime = text(member(body, "created_at"));
    if (QDateTime::fromString(saleTime, Qt::ISODateWithMs).isValid())
        fields["order_date"] = saleTime.toStdString();
    const Json order = t.store(kOrders).create(std::move(fields));
    for (const SaleLineBook &l : book.lines)
        moveStock(t, l.productId, l.variantId, l.warehouseId, -l.quantity * l.factor);
    const Json lines = saleVoucherLines(t, order, book);
    if (!lines.empty())
        bookVoucher(t,
                    Json{{"type", "POS_RV"},
                         {"order_id", order["id"]},
                         {"contact_id", customerOf(t, order)},
                         {"total_amount", book.total},
                         {"voucher_date", saleDay(order)},
                         {"description", "Sale " + std::to_string(order["id"].get<qint64>())}},
                    lines);
    return order;
}

std::variant<Json, QString> createSaleRefund(FakeTenant &t, Json body)
{
    const qint64 orderId = idOf(member(body, "order_id")) ? idOf(body["order_id"]) : idOf(member(body, "original_order_id"));
    const std::optional<Json> order = orderId ? t.store(kOrders).find(orderId) : std::nullopt;
    if (!order)
        return QStringLiteral("Order not found");
    body.erase("local_id");
    body["order_id"] = orderId;
    // A key is answered once whichever way it comes (a request of its own or an operation of a
    // batch): the refund it made is the answer again, and nothing is given back twice.
    const QString key = text(member(body, "idempotency_key"));
    if (!key.isEmpty()) {
        for (const Json &made : t.store(kRefunds).records()) {
            if (text(member(made, "idempotency_key")) == key)
                return made;
        }
    }
    if (listAt(body, "items").empty())
        return QStringLiteral("items are required");
    const SaleBook book = saleBook(t, *order);
    // A draft return holds its units, as it does on the till that made it and against a second
    // return: a refund past them would give the same goods back twice once the draft is approved.
    const GivenBack before = givenBackOf(t, orderId, book, {.approvedOnly = false});
    std::vector<AskedLine> asked;
    for (const Json &item : listAt(body, "items")) {
        const double factor = refundFactor(book, item);
        asked.push_back({member(item, "product_id"), member(item, "variant_id"), std::fabs(number(item, "quantity")) * factor, factor});
    }
    if (const std::optional<QString> refused = refusalPastLeft(t, book, before, asked, "items", &GivenBack::refunded))
        return *refused;
    const RefundFigures figures = refundFigures(t, book, before, body);
    body["amount"] = figures.amount;
    body["tax"] = figures.tax;
    const Json refund = t.store(kRefunds).create(std::move(body));
    // The units come back where the till that gave them back put them, else where the sale took
    // them from, in base units.
    for (const Json &item : listAt(refund, "items")) {
        const QString goods = goodsKey(member(item, "product_id"), member(item, "variant_id"));
        Json warehouse = member(item, "warehouse_id");
        if (warehouse.is_null()) {
            warehouse = member(*order, "warehouse_id");
            for (const SaleLineBook &l : book.lines) {
                if (goodsKey(l.productId, l.variantId) == goods) {
                    warehouse = l.warehouseId;
                    break;
                }
            }
        }
        moveStock(t, member(item, "product_id"), member(item, "variant_id"), warehouse,
                  std::fabs(number(item, "quantity")) * refundFactor(book, item));
    }
    // Every unit of every line refunded: the sale is refunded.
    const GivenBack after = givenBackOf(t, orderId, book, {});
    bool whole = !book.lines.empty();
    for (size_t i = 0; i < book.lines.size(); ++i)
        whole = whole && units(after.refunded[i]) >= units(book.lines[i].soldBase());
    Json changes{{"refund_count", int(refundsOf(t, orderId).size())}};
    if (whole)
        changes["order_status"] = "refunded";
    t.store(kOrders).update(orderId, changes);
    markSaleGivenBack(t, Json(orderId));
    return refund;
}

void applySaleReceipt(FakeTenant &t, const Json &receipt)
{
    const std::optional<Json> order = saleOf(t, member(receipt, "order_id"));
    if (!order)
        return;
    const double total = number(presentSale(t, *order), "order_amount");
    const double paid = std::clamp(roundMoney(t, number(*order, "paid_amount") + number(receipt, "total_amount")), 0.0, total);
    t.store(kOrders).update((*order)["id"].get<qint64>(), Json{{"paid_amount", paid}});
}

std::optional<QString> salesReturnRefusal(FakeTenant &t, const Json &salesReturn, std::optional<qint64> except, bool approvedOnly)
{
    const std::optional<Json> order = saleOf(t, member(salesReturn, "order_id"));
    if (!order)
        return std::nullopt; // a return of no sale the tenant holds has nothing to weigh against
    const SaleBook book = saleBook(t, *order);
    const GivenBack before = givenBackOf(t, idOf(member(salesReturn, "order_id")), book,
                                         {.exceptReturn = except, .approvedOnly = approvedOnly});
    std::vector<AskedLine> asked;
    for (const Json &item : listAt(salesReturn, "items"))
        asked.push_back({member(item, "product_id"), member(item, "variant_id"), std::fabs(number(item, "quantity")), 1.0});
    return refusalPastLeft(t, book, before, asked, "items", &GivenBack::returned);
}

Json salesReturnVoucherLines(FakeTenant &t, const Json &salesReturn, double total, double tax)
{
    const QString method = text(member(salesReturn, "refund_method"));
    const Json money = method == QLatin1String("bank")         ? firstAccount(t, {"bank", "main_bank", "main_cash"})
                       : method == QLatin1String("receivable") ? firstAccount(t, {"accounts_receivable", "receivable", "main_cash"})
                                                               : defaultAccount(t, "main_cash");
    const Json revenue = defaultAccount(t, "sales_revenue");
    const Json vat = tax > 0 ? defaultAccount(t, "vat_output") : Json();
    const Json cogs = defaultAccount(t, "cogs");
    const Json inventory = defaultAccount(t, "inventory");
    total = roundMoney(t, total);
    tax = std::clamp(roundMoney(t, tax), 0.0, std::max(total, 0.0));
    if (money.is_null() || revenue.is_null() || total <= 0)
        return Json::array();
    double cost = 0.0;
    for (const Json &item : listAt(salesReturn, "items"))
        cost += number(item, "purchase_price") * number(item, "quantity");
    cost = roundMoney(t, cost);
    Json lines = Json::array();
    const double revenueDebit = vat.is_null() ? total : roundMoney(t, total - tax);
    if (revenueDebit > 0)
        lines.push_back(line(revenue, revenueDebit, 0.0));
    if (!vat.is_null() && tax > 0)
        lines.push_back(line(vat, tax, 0.0));
    lines.push_back(line(money, 0.0, total));
    if (cost > 0 && !cogs.is_null() && !inventory.is_null()) {
        lines.push_back(line(inventory, cost, 0.0));
        lines.push_back(line(cogs, 0.0, cost));
    }
    return lines;
}

void markSaleGivenBack(FakeTenant &t, const Json &orderId)
{
    const std::optional<Json> order = saleOf(t, orderId);
    if (!order)
        return;
    const SaleBook book = saleBook(t, *order);
    const GivenBack given = givenBackOf(t, idOf(orderId), book, {});
    bool any = false;
    bool whole = !book.lines.empty();
    bool anyReturned = false;
    for (size_t i = 0; i < book.lines.size(); ++i) {
        const qint64 back = units(given.refunded[i]) + units(given.returned[i]);
        any = any || back > 0;
        anyReturned = anyReturned || units(given.returned[i]) > 0;
        whole = whole && back >= units(book.lines[i].soldBase());
    }
    // A sale only refunded keeps "none": its order status says it; once a return takes part, the
    // refunds count beside it.
    const QString status = !anyReturned ? QStringLiteral("none") : whole ? QStringLiteral("full") : any ? QStringLiteral("partial")
                                                                                                       : QStringLiteral("none");
    t.store(kOrders).update(idOf(orderId), Json{{"return_status", status.toStdString()}});
}

} // namespace velmora::test::tenant_routes
