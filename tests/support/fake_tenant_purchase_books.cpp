/*
 * Works out purchase documents from their lines, weighs a return against the stock held, and
 * computes net pay. Each booking function takes its JSON by value, derives line figures through
 * one shared helper, compares them with what the sender stated, and writes document totals only
 * after every check has passed. Lines are rounded first and then summed, so a document's totals
 * agree exactly with its lines. No record is saved here: the caller receives either the booked
 * JSON or the refusal text.
 */
#include "support/fake_tenant_purchase_books.h"

#include "core/utils/money.h"
#include "support/fake_tenant_routes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace velmora::test::tenant_routes {

// A named namespace: the tenant's files are compiled together, where two unnamed ones would meet.
namespace purchase_books {

// An amount outside Money's range becomes zero instead of an exception, so an absurd input still
// gets booked or refused like any other.
Money moneyAt(double amount, int places)
{
    try {
        return Money::fromDouble(amount, places);
    } catch (const MoneyRangeError &) {
        return Money::zero(places);
    }
}

// quantity × price, rounded once.
Money netOf(double quantity, double price, int places)
{
    // The price keeps Money's finest scale until after the multiplication. At two places, 3 ×
    // 0.333 gives 0.999 and then 1.00; rounding the price first would give 0.99.
    try {
        return Money::fromDouble(price, Money::kMaxScale).times(quantity, places);
    } catch (const MoneyRangeError &) {
        return Money::zero(places);
    }
}

// The first of the keys the object holds as a number.
std::optional<double> stated(const Json &object, std::initializer_list<const char *> keys)
{
    // Key order is priority. Numeric text such as "12.50" counts too, while null or unparsable
    // text falls through to the next key.
    for (const char *key : keys) {
        const Json value = member(object, key);
        if (value.is_number())
            return value.get<double>();
        if (value.is_string()) {
            bool ok = false;
            const double parsed = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
            if (ok)
                return parsed;
        }
    }
    return std::nullopt;
}

// A stated figure further from the booked one than half a unit of the last place: the message that
// names the field, else none.
std::optional<QString> mismatch(const QString &field, std::optional<double> given, Money booked)
{
    if (!given)
        return std::nullopt;
    // At two places half a unit is 0.005, so 10.004 stated against 10.00 passes and 10.006 is
    // refused. The 1e-9 absorbs binary floating-point error right at the boundary.
    const double half = 0.5 * std::pow(10.0, -booked.scale());
    if (std::abs(*given - booked.toDouble()) <= half + 1e-9)
        return std::nullopt;
    // The stated figure shows at least two decimals, so at zero places a stated 10.6 reads 10.60
    // rather than a rounded 11.
    return QStringLiteral("The %1 does not match the lines: %2 booked, %3 stated.")
        .arg(field, booked.toString(), QString::number(*given, 'f', std::max(booked.scale(), 2)));
}

struct LineFigures {
    Money net, tax, discount, total;
};

// One purchase line: its net, its tax (the amount stated, else its rate of the net), its discount
// (an amount of the whole line) and its total, each at the places.
LineFigures lineFigures(const Json &line, int places, bool discounts)
{
    LineFigures f;
    f.net = netOf(number(line, "quantity"), number(line, "unit_price"), places);
    // Presence decides, not value: a stated tax of 0 stands, and the rate applies only when
    // neither key holds a number.
    if (const std::optional<double> tax = stated(line, {"tax_amount", "tax"}))
        f.tax = moneyAt(*tax, places);
    else
        f.tax = f.net.percent(number(line, "tax_rate"), places);
    f.discount = discounts ? moneyAt(number(line, "discount"), places) : Money::zero(places);
    // Adds parts that are already rounded: 100.00 + 15.00 − 5.00 gives exactly 110.00, with no
    // further rounding.
    f.total = f.net + f.tax - f.discount;
    return f;
}

// The index is zero-based, so the third line's total is refused as "items.2.total".
QString lineField(size_t index, const char *key)
{
    return QStringLiteral("items.%1.%2").arg(index).arg(QLatin1String(key));
}

} // namespace purchase_books

using namespace purchase_books;

int currencyPlaces(FakeTenant &t, const Json &currencyId)
{
    const qint64 id = idOf(currencyId);
    if (const std::optional<Json> currency = id ? t.store(QStringLiteral("currencies")).find(id) : std::nullopt) {
        // The null test keeps a currency without this field from passing for one with zero places.
        // Values outside 0 to 6 also fall back to the base currency.
        const Json places = member(*currency, "decimal_places");
        const qint64 n = idOf(places);
        if (!places.is_null() && n >= 0 && n <= 6)
            return int(n);
    }
    return moneyPlaces(t);
}

double atPlaces(double amount, int places)
{
    return moneyAt(amount, places).toDouble();
}

std::variant<Json, QString> bookPurchaseInvoice(FakeTenant &t, Json body)
{
    const int places = currencyPlaces(t, member(body, "currency_id"));
    Money subtotal = Money::zero(places), tax = Money::zero(places), discount = Money::zero(places);
    Json lines = Json::array();
    size_t index = 0;
    // The conditional yields a copy of the array, so the loop edits its own lines and the body's
    // items stay as sent until they are replaced below.
    for (Json line : member(body, "items").is_array() ? body["items"] : Json::array()) {
        if (!line.is_object())
            continue;
        const LineFigures f = lineFigures(line, places, true);
        // Must run before line["total"] is overwritten, since that key may be holding the stated
        // figure.
        if (const auto off = mismatch(lineField(index, "line_total"), stated(line, {"line_total", "total"}), f.total))
            return *off;
        line["net"] = f.net.toDouble();
        line["tax_amount"] = f.tax.toDouble();
        line["discount"] = f.discount.toDouble();
        line["total"] = f.total.toDouble();
        subtotal += f.net;
        tax += f.tax;
        discount += f.discount;
        lines.push_back(std::move(line));
        ++index;
    }
    const Money total = subtotal + tax - discount;
    // The order decides which field a refusal names when several are off: subtotal first, total
    // last.
    for (const auto &[field, given, booked] :
         {std::tuple{QStringLiteral("subtotal"), stated(body, {"subtotal"}), subtotal},
          std::tuple{QStringLiteral("tax_amount"), stated(body, {"tax_amount", "tax"}), tax},
          std::tuple{QStringLiteral("discount"), stated(body, {"discount"}), discount},
          std::tuple{QStringLiteral("total"), stated(body, {"total"}), total}}) {
        if (const auto off = mismatch(field, given, booked))
            return *off;
    }
    body["items"] = std::move(lines);
    body["subtotal"] = subtotal.toDouble();
    body["tax"] = tax.toDouble();
    body["tax_amount"] = tax.toDouble();
    body["discount"] = discount.toDouble();
    body["total"] = total.toDouble();
    // A payment of 150 against a total of 115.00 is booked as 115.00. When none is stated, the key
    // is left as it was.
    if (const std::optional<double> paid = stated(body, {"paid_amount"}))
        body["paid_amount"] = std::clamp(moneyAt(*paid, places), Money::zero(places), total).toDouble();
    return body;
}

std::variant<Json, QString> bookPurchaseOrder(FakeTenant &t, Json fields)
{
    const int places = moneyPlaces(t);
    Money total = Money::zero(places);
    Json lines = Json::array();
    size_t index = 0;
    for (Json line : member(fields, "items").is_array() ? fields["items"] : Json::array()) {
        if (!line.is_object())
            continue;
        const LineFigures f = lineFigures(line, places, true);
        // Here "total" is preferred over "line_total", the reverse of the invoice, so a line
        // carrying both is checked against "total".
        if (const auto off = mismatch(lineField(index, "total"), stated(line, {"total", "line_total"}), f.total))
            return *off;
        line["tax"] = f.tax.toDouble();
        line["discount"] = f.discount.toDouble();
        line["total"] = f.total.toDouble();
        total += f.total;
        lines.push_back(std::move(line));
        ++index;
    }
    if (const auto off = mismatch(QStringLiteral("total_amount"), stated(fields, {"total_amount"}), total))
        return *off;
    fields["items"] = std::move(lines);
    fields["total_amount"] = total.toDouble();
    return fields;
}

std::variant<Json, QString> bookPurchaseReturn(FakeTenant &t, Json body)
{
    const int places = moneyPlaces(t);
    Money total = Money::zero(places), tax = Money::zero(places);
    Json lines = Json::array();
    size_t index = 0;
    for (Json line : member(body, "items").is_array() ? body["items"] : Json::array()) {
        // Entries that are not objects stay in the list, where the invoice and the order drop
        // them.
        if (!line.is_object()) {
            lines.push_back(std::move(line));
            continue;
        }
        // A purchase return's discount is sent for the record and never taken off.
        const LineFigures f = lineFigures(line, places, false);
        if (const auto off = mismatch(lineField(index, "total"), stated(line, {"total"}), f.total))
            return *off;
        line["tax"] = f.tax.toDouble();
        line["total"] = f.total.toDouble();
        total += f.total;
        tax += f.tax;
        lines.push_back(std::move(line));
        ++index;
    }
    for (const auto &[field, given, booked] : {std::tuple{QStringLiteral("total_amount"), stated(body, {"total_amount"}), total},
                                               std::tuple{QStringLiteral("tax_amount"), stated(body, {"tax_amount"}), tax}}) {
        if (const auto off = mismatch(field, given, booked))
            return *off;
    }
    body["items"] = std::move(lines);
    body["total_amount"] = total.toDouble();
    body["tax_amount"] = tax.toDouble();
    return body;
}

std::optional<QString> refusePastStock(FakeTenant &t, const Json &record, const std::function<Json(const Json &line)> &warehouseOf)
{
    // Stays null when no warehouse is marked as default; lines that name no warehouse then have no
    // stock to be checked against.
    Json fallback;
    if (const auto found = findRecord(t, QStringLiteral("warehouses"), [](const Json &w) { return member(w, "is_default") == Json(true); }))
        fallback = (*found)["id"];
    // What the return takes of each product (and variant) out of each warehouse, its lines summed.
    std::map<std::tuple<qint64, qint64, qint64>, double> taken;
    for (const Json &line : member(record, "items").is_array() ? record["items"] : Json::array()) {
        // Converts to stock units: 2 cartons with a factor of 12 take 24. A missing, zero or
        // negative factor counts as 1.
        const double factor = number(line, "conversion_factor", 1.0) > 0 ? number(line, "conversion_factor", 1.0) : 1.0;
        const Json named = warehouseOf(line);
        const qint64 warehouse = idOf(named.is_null() ? fallback : named);
        // Summing first matters: lines of 3 and 4 of one product take 7, which a stock of 5
        // refuses although each line alone would pass.
        taken[{idOf(member(line, "product_id")), idOf(member(line, "variant_id")), warehouse}] += number(line, "quantity") * factor;
    }
    for (const auto &[key, quantity] : taken) {
        const auto &[product, variant, warehouse] = key;
        // A tenant that keeps no warehouses has nothing to weigh the goods against.
        if (!product || !warehouse)
            continue;
        double held = 0.0;
        // Several rows for the same goods add up, and no row at all means nothing is held.
        for (const Json &row : t.store(QStringLiteral("warehouse_stocks")).records()) {
            if (idOf(member(row, "product_id")) == product && idOf(member(row, "variant_id")) == variant
                && idOf(member(row, "warehouse_id")) == warehouse)
                held += number(row, "quantity");
        }
        if (quantity > held + 1e-9)
            return QStringLiteral("Only ") + QString::number(std::max(0.0, held), 'g', 12) + QStringLiteral(" in stock");
    }
    return std::nullopt;
}

double payrollNet(FakeTenant &t, double base, double allowances, double deductions, int absentDays)
{
    const int places = moneyPlaces(t);
    const Money baseSalary = moneyAt(base, places);
    Money absence = Money::zero(places);
    try {
        // Multiplies before dividing so that rounding happens once: 1000 × 3 / 30 is 100.00, while
        // three daily shares of 33.33 would make 99.99. If the arithmetic throws, the absence
        // stays zero.
        absence = baseSalary.times(absentDays, Money::kMaxScale).dividedBy(30, places);
    } catch (const std::exception &) {
    }
    const Money net = baseSalary + moneyAt(allowances, places) - moneyAt(deductions, places) - absence;
    return net.isPositive() ? net.toDouble() : 0.0;
}

} // namespace velmora::test::tenant_routes
