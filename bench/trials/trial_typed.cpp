#include "trial_typed.h"

#include "support/fake_tenant.h"
#include "support/fake_tenant_routes.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace velmora::trials {

namespace tr = test::tenant_routes;

void appendTyped(const QString &folder, Json entry)
{
    if (!entry.contains("at"))
        entry["at"] = QDateTime::currentMSecsSinceEpoch();
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kTypedLog));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        qFatal("trials: cannot open the typed log");
    const QByteArray bytes = QByteArray::fromStdString(entry.dump()) + '\n';
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        qFatal("trials: cannot write the typed log");
    ::close(fd);
}

std::vector<Json> readTyped(const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(kTypedLog));
    std::vector<Json> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (std::optional<Json> entry = parseJson(line); entry && entry->is_object())
            out.push_back(std::move(*entry));
    }
    return out;
}

namespace {

// How a field is judged.
enum class Rule {
    Money,    // an amount at the places of the entry's currency: equal once rounded, and holding no more places
    Quantity, // a quantity or a rate, exact
    Text,     // a text; none and the empty text are the same
    Date,     // the same day
    Link,     // the same record: the typing till's local id, the server's id, each other till's local id
    Flag,
};

struct Field {
    const char *name;   // in the entry (and in what the check works out)
    const char *column; // the local column; null when the device keeps none
    const char *server; // the server's keys, "a|b" the first present; null when the server keeps none
    Rule rule;
    const char *linkTable = nullptr; // for a link: the local table of the record linked to
};

struct KindSpec {
    const char *kind;
    const char *table;
    const char *store;
    std::vector<Field> fields;
    const char *lineTable = nullptr;
    const char *lineParent = nullptr;
    const char *serverLines = nullptr; // "a|b"
    std::vector<Field> lineFields = {};
};

const std::vector<KindSpec> &kinds()
{
    using R = Rule;
    static const std::vector<KindSpec> k{
        {"order",
         "orders",
         "orders",
         {{"customer", "customer_id", "user_id|customer_id", R::Link, "contacts"},
          {"payment_method", "payment_method", "payment_method", R::Text},
          {"order_amount", "order_amount", "order_total|order_amount", R::Money},
          {"total_tax", "total_tax", "order_tax", R::Money},
          {"total_discount", "total_discount", "discount|order_extra_discount", R::Money}},
         "order_items",
         "order_id",
         "order_details",
         {{"product", "product_id", "product_id", R::Link, "products"},
          {"variant", "variant_id", "variant_id", R::Link, "product_variants"},
          {"quantity", "quantity", "quantity", R::Quantity},
          {"unit_factor", "conversion_factor", nullptr, R::Quantity},
          {"warehouse", "warehouse_id", "warehouse_id", R::Link, "warehouses"},
          {"price", "price", "base_price|price", R::Money},
          {"tax", "tax", "total_tax|base_tax|tax", R::Money},
          {"discount", "discount", "total_discount|base_discount|discount", R::Money}}},
        {"voucher",
         "vouchers",
         "vouchers",
         {{"type", "type", "type|voucher_type", R::Text},
          {"description", "description", "description|notes", R::Text},
          {"date", "voucher_date", "voucher_date|date", R::Date},
          {"status", "status", "status", R::Text},
          {"total_amount", "total_amount", "amount|total|total_amount", R::Money}},
         "voucher_items",
         "voucher_id",
         "voucher_items|items|lines",
         {{"account", "account_id", "account_id", R::Link, "accounts"},
          {"debit", "debit", "debit", R::Money},
          {"credit", "credit", "credit", R::Money},
          {"description", "description", "description", R::Text},
          {"cost_center", "cost_center_id", "cost_center_id|cost_center", R::Link, "cost_centers"}}},
        {"purchase_order",
         "purchase_orders",
         "purchase_orders",
         {{"supplier", "supplier_id", "supplier|supplier_id", R::Link, "contacts"},
          {"date", "date", "date", R::Date},
          {"expected_date", "expected_date", "expected_date", R::Date},
          {"notes", "notes", "notes", R::Text},
          {"total_amount", "total_amount", "total|total_amount", R::Money}},
         "purchase_order_items",
         "purchase_order_id",
         "items",
         {{"product", "product_id", "product_id", R::Link, "products"},
          {"quantity", "quantity", "quantity", R::Quantity},
          {"unit_price", "unit_price", "unit_price", R::Money},
          {"tax", "tax", "tax", R::Money},
          {"discount", "discount", "discount", R::Money},
          {"total", "total", "total", R::Money}}},
        {"purchase_invoice",
         "purchase_invoices",
         "purchase_invoices",
         {{"supplier", "supplier_id", "supplier_id", R::Link, "contacts"},
          {"notes", "notes", "notes", R::Text},
          {"currency", "currency_id", "currency_id", R::Link, "currencies"},
          {"exchange_rate", "exchange_rate", "exchange_rate", R::Quantity},
          {"warehouse", "warehouse_id", "warehouse_id", R::Link, "warehouses"},
          {"paid_amount", "paid_amount", "paid_amount", R::Money},
          {"subtotal", "subtotal", "subtotal", R::Money},
          {"tax_amount", "tax_amount", "tax|tax_amount", R::Money},
          {"discount", "discount", "discount", R::Money},
          {"total", "total", "total", R::Money}},
         "purchase_invoice_items",
         "purchase_invoice_id",
         "items",
         {{"product", "product_id", "product_id", R::Link, "products"},
          {"quantity", "quantity", "quantity", R::Quantity},
          {"unit_price", "unit_price", "unit_price", R::Money},
          {"tax_rate", "tax_rate", "tax_rate", R::Quantity},
          {"discount", "discount", "discount", R::Money},
          {"total", "total", "total|line_total", R::Money},
          {"batch_number", "batch_number", "batch_number", R::Text},
          {"expiry_date", "expiry_date", "expiry_date", R::Date}}},
        {"supplier_payment",
         "supplier_payments",
         "supplier_payments",
         {{"supplier", "supplier_id", "contact_id|supplier_id", R::Link, "contacts"},
          {"account", "payment_account_id", "account_id|payment_account_id", R::Link, "accounts"},
          {"invoice", "purchase_invoice_id", "purchase_invoice_id", R::Link, "purchase_invoices"},
          {"amount", "amount", "amount", R::Money},
          {"payment_method", "payment_method", "payment_method", R::Text},
          {"check_number", "check_number", "check_number", R::Text},
          {"date", "payment_date", "payment_date", R::Date},
          {"notes", "notes", "notes", R::Text}}},
        {"contact",
         "contacts",
         "contacts",
         {{"name", "name", "name|contact_name", R::Text},
          {"phone", "phone", "phone|mobile", R::Text},
          {"email", "email", "email", R::Text},
          {"address", "address", "address", R::Text},
          {"tax_number", "tax_number", "tax_number|vat_number", R::Text},
          {"is_customer", "is_customer", nullptr, R::Flag},
          {"is_supplier", "is_supplier", nullptr, R::Flag}}},
        {"product",
         "products",
         "products",
         {{"selling_price", "selling_price", "selling_price", R::Money},
          {"name_ar", "name_ar", "title|name_ar", R::Text},
          {"product_code", "code", "product_code", R::Text},
          {"tax", "tax", "tax", R::Quantity}}},
        {"currency", "currencies", "currencies", {{"exchange_rate", "exchange_rate", "exchange_rate", R::Quantity}}},
        {"stock_transfer",
         "stock_transfers",
         "stock_transfers",
         {{"from", "from_warehouse_id", "from_warehouse_id", R::Link, "warehouses"},
          {"to", "to_warehouse_id", "to_warehouse_id", R::Link, "warehouses"},
          {"notes", "notes", "notes", R::Text}},
         "stock_transfer_items",
         "stock_transfer_id",
         "items",
         {{"product", "product_id", "product_id", R::Link, "products"},
          {"variant", "variant_id", "variant_id", R::Link, "product_variants"},
          {"quantity", "quantity", "quantity", R::Quantity}}},
        {"sales_return",
         "sales_returns",
         "sales_returns",
         {{"order", "order_id", "order_id", R::Link, "orders"}, {"notes", "notes", "notes", R::Text}},
         "sales_return_items",
         "sales_return_id",
         "items",
         {{"product", "product_id", "product_id", R::Link, "products"},
          {"variant", "variant_id", "variant_id", R::Link, "product_variants"},
          {"quantity", "quantity", "quantity", R::Quantity}}},
    };
    return k;
}

const KindSpec *specOf(const QString &kind)
{
    for (const KindSpec &k : kinds()) {
        if (kind == QLatin1String(k.kind))
            return &k;
    }
    return nullptr;
}

QString shown(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// A SQL value as JSON: NULL as null, numbers as numbers, text as text.
Json fromSql(const SqlValue &v)
{
    if (v.isNull())
        return nullptr;
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return v.real();
    return v.text().toStdString();
}

// The first of the server's keys the record holds (not null).
Json serverValue(const Json &record, const char *keys)
{
    for (const QString &k : QString::fromLatin1(keys).split(QLatin1Char('|'))) {
        const Json v = record.value(k.toStdString(), Json());
        if (!v.is_null())
            return v.is_object() && v.contains("id") ? v["id"] : v;
    }
    return nullptr;
}

double asNumber(const Json &v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        return ok ? d : std::nan("");
    }
    return std::nan("");
}

// Money rounds a decimal amount, half away from zero: the binary noise of a product such as
// 31.50 × 15 % (4.72499999…) is taken off at six places further down first.
qint64 minor(double amount, int places)
{
    const double scaled = amount * std::pow(10.0, places);
    return std::llround(std::round(scaled * 1e6) / 1e6);
}

// Rounded once to the places, as money is.
double money(double amount, int places)
{
    return double(minor(amount, places)) / std::pow(10.0, places);
}

QString dayOf(const Json &v)
{
    if (v.is_number()) {
        const qint64 n = v.get<qint64>();
        return QDateTime::fromSecsSinceEpoch(n > 100000000000LL ? n / 1000 : n).toString(QStringLiteral("yyyy-MM-dd"));
    }
    const QString t = shown(v);
    const QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    return parsed.isValid() && t.size() > 10 ? parsed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : t.left(10);
}

// The links of every till resolved through server ids.
class Links {
public:
    Links(const std::vector<TillView> &tills) : _tills(tills) {}
    std::optional<QString> serverIdOf(const QString &till, const QString &table, const QString &localId)
    {
        if (localId.isEmpty())
            return std::nullopt;
        const TillView *t = _till(till);
        if (!t)
            return std::nullopt;
        // The names come from the kinds' table above.
        const auto rows = t->rows(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ?"), {localId});
        if (rows.empty() || rows.front().at(0).isNull())
            return std::nullopt;
        return rows.front().at(0).text().isEmpty() ? QString::number(rows.front().at(0).integer()) : rows.front().at(0).text();
    }
    std::optional<QString> localIdOf(const QString &till, const QString &table, const QString &serverId)
    {
        const TillView *t = _till(till);
        if (!t || serverId.isEmpty())
            return std::nullopt;
        const auto rows = t->rows(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ?"), {serverId});
        if (rows.empty())
            return std::nullopt;
        return rows.front().at(0).text();
    }

private:
    const TillView *_till(const QString &name) const
    {
        for (const TillView &t : _tills) {
            if (t.name == name)
                return &t;
        }
        return nullptr;
    }
    const std::vector<TillView> &_tills;
};

// One record as the users left it: its fields and lines merged in the order they were typed, the
// till whose ids its links hold per field, and what follows from them.
struct Expected {
    QString kind;
    QString serverId;
    QString madeOn; // the till that made it ("server" for the server's users)
    int places = 2;
    std::map<std::string, std::pair<Json, QString>> fields; // name → (value, till of its links)
    // A field an edit was about to change when its run may have been killed: the value it had
    // before stands as well.
    std::map<std::string, std::pair<Json, QString>> orElse;
    std::vector<Json> lines;
    QString linesTill;
    bool created = false; // a confirmed create names it, or a step cut short after its write
    QString cutShort;     // that step, for the record's name
};

// What the kind's rules make of the typed lines: the lines' prices, taxes, discounts and totals
// and the document's, each rounded once at the places.
void deriveTotals(Expected &e)
{
    const int p = e.places;
    if (e.kind == QLatin1String("order")) {
        double total = 0.0, tax = 0.0, discount = 0.0;
        for (Json &line : e.lines) {
            const double factor = line.value("unit_factor", 1.0);
            // A unit of the line is priced as that many base units, unless the line says its own.
            const double price = line.contains("price") ? line["price"].get<double>() : money(line.value("list_price", 0.0) * factor, p);
            const double perUnitDiscount = line.value("discount_each", 0.0);
            const double quantity = line.value("quantity", 1.0);
            const double net = (price - perUnitDiscount) * quantity;
            const double lineTax = money(net * line.value("tax_rate", 0.0) / 100.0, p);
            const double lineDiscount = money(perUnitDiscount * quantity, p);
            line["price"] = price;
            line["tax"] = lineTax;
            line["discount"] = lineDiscount;
            total += money(net, p) + lineTax;
            tax += lineTax;
            discount += lineDiscount;
        }
        e.fields["order_amount"] = {money(total, p), e.linesTill};
        e.fields["total_tax"] = {money(tax, p), e.linesTill};
        e.fields["total_discount"] = {money(discount, p), e.linesTill};
    } else if (e.kind == QLatin1String("voucher")) {
        double debit = 0.0;
        for (const Json &line : e.lines)
            debit += line.value("debit", 0.0);
        e.fields["total_amount"] = {money(debit, p), e.linesTill};
    } else if (e.kind == QLatin1String("purchase_order")) {
        double total = 0.0;
        for (Json &line : e.lines) {
            const double t = money(line.value("quantity", 0.0) * line.value("unit_price", 0.0) + line.value("tax", 0.0) - line.value("discount", 0.0), p);
            line["total"] = t;
            total += t;
        }
        e.fields["total_amount"] = {money(total, p), e.linesTill};
    } else if (e.kind == QLatin1String("purchase_invoice")) {
        double subtotal = 0.0, tax = 0.0, discount = 0.0;
        for (Json &line : e.lines) {
            const double gross = money(line.value("quantity", 0.0) * line.value("unit_price", 0.0), p);
            const double d = line.value("discount", 0.0);
            const double t = money((gross - d) * line.value("tax_rate", 0.0) / 100.0, p);
            line["total"] = money(gross - d + t, p);
            subtotal += gross;
            tax += t;
            discount += d;
        }
        e.fields["subtotal"] = {money(subtotal, p), e.linesTill};
        e.fields["tax_amount"] = {money(tax, p), e.linesTill};
        e.fields["discount"] = {money(discount, p), e.linesTill};
        e.fields["total"] = {money(subtotal + tax - discount, p), e.linesTill};
    }
}

class Judge {
public:
    Judge(const std::vector<TillView> &tills, test::FakeTenant &tenant) : _tills(tills), _tenant(tenant), _links(tills) {}

    // The first field of the record that differs on the side, or none.
    std::optional<QString> firstDifference(const KindSpec &spec, const Expected &e, const QString &side, const Json &record,
                                           const std::vector<Json> &lines)
    {
        const Json &held = _withoutReversalMark(e, side, record);
        for (const Field &f : spec.fields) {
            const auto typed = e.fields.find(f.name);
            if (typed == e.fields.end())
                continue;
            if (std::optional<QString> d = _differs(f, typed->second.first, typed->second.second, side, held, e.places)) {
                const auto before = e.orElse.find(f.name);
                // Before it nothing was typed: the record's own earlier value is not known here.
                if (before != e.orElse.end()
                    && (before->second.first.is_null() || !_differs(f, before->second.first, before->second.second, side, held, e.places)))
                    continue;
                return QString::fromLatin1(f.name) + QLatin1Char(' ') + *d;
            }
        }
        if (!spec.lineTable)
            return std::nullopt;
        if (lines.size() != e.lines.size())
            return QStringLiteral("%1 lines, %2 typed").arg(lines.size()).arg(e.lines.size());
        std::vector<bool> used(lines.size(), false);
        for (size_t i = 0; i < e.lines.size(); ++i) {
            // The line of the same product (and variant), the first not yet matched.
            std::optional<size_t> match;
            std::optional<QString> firstDiff;
            for (size_t j = 0; j < lines.size() && !match; ++j) {
                if (used[j])
                    continue;
                std::optional<QString> diff;
                for (const Field &f : spec.lineFields) {
                    if (!e.lines[i].contains(f.name))
                        continue;
                    if ((diff = _differs(f, e.lines[i][f.name], e.linesTill, side, lines[j], e.places))) {
                        diff = QStringLiteral("line %1 %2 %3").arg(i + 1).arg(QLatin1String(f.name), *diff);
                        break;
                    }
                }
                if (!diff)
                    match = j;
                else if (!firstDiff)
                    firstDiff = diff;
            }
            if (!match)
                return firstDiff.value_or(QStringLiteral("line %1 missing").arg(i + 1));
            used[*match] = true;
        }
        return std::nullopt;
    }

private:
    // A till marks the notes of a payment it reversed, " [REVERSED]" when the server took the
    // reversal at once and " [REVERSED-QUEUED]" while it waited; a pull after the reversal reached
    // the server brings the notes as typed again. Either is what the user typed.
    const Json &_withoutReversalMark(const Expected &e, const QString &side, const Json &record)
    {
        const auto reversed = e.fields.find("reversed");
        if (e.kind != QLatin1String("supplier_payment") || side == QLatin1String("tenant") || reversed == e.fields.end()
            || reversed->second.first != Json(true) || !record.value("notes", Json()).is_string())
            return record;
        QString notes = shown(record["notes"]);
        for (const QLatin1String mark : {QLatin1String(" [REVERSED]"), QLatin1String(" [REVERSED-QUEUED]")}) {
            if (notes.endsWith(mark)) {
                notes.chop(mark.size());
                _unmarked = record;
                _unmarked["notes"] = notes.isEmpty() ? Json() : Json(notes.toStdString());
                return _unmarked;
            }
        }
        return record;
    }

    // side: a till's name, or "tenant".
    std::optional<QString> _differs(const Field &f, const Json &typed, const QString &typedOn, const QString &side, const Json &record,
                                    int places)
    {
        const bool server = side == QLatin1String("tenant");
        const char *key = server ? f.server : f.column;
        if (!key)
            return std::nullopt;
        const Json held = server ? serverValue(record, key) : record.value(key, Json());
        switch (f.rule) {
        case Rule::Money: {
            const double want = asNumber(typed);
            const double have = asNumber(held);
            if (std::isnan(have))
                return QStringLiteral("is %1, typed %2").arg(shown(held), shown(typed));
            if (std::abs(have * std::pow(10.0, places) - std::round(have * std::pow(10.0, places))) > 1e-6)
                return QStringLiteral("is %1, more places than %2").arg(shown(held)).arg(places);
            if (minor(have, places) != minor(want, places))
                return QStringLiteral("is %1, typed %2").arg(shown(held), shown(typed));
            return std::nullopt;
        }
        case Rule::Quantity: {
            const double want = typed.is_null() ? 1.0 : asNumber(typed);
            // A factor the device keeps none of is 1.
            const double have = held.is_null() && QLatin1String(f.name) == QLatin1String("unit_factor") ? 1.0 : asNumber(held);
            if (std::isnan(have) || std::abs(have - want) > 1e-9)
                return QStringLiteral("is %1, typed %2").arg(shown(held), shown(typed));
            return std::nullopt;
        }
        case Rule::Text: {
            QString want = typed.is_null() ? QString() : shown(typed);
            QString have = held.is_null() ? QString() : shown(held);
            if (held.is_object()) // a name in both languages holds the one typed
                have = held.value("ar", Json()) == typed || held.value("en", Json()) == typed ? want : shown(held);
            if (want != have)
                return QStringLiteral("is \"%1\", typed \"%2\"").arg(have, want);
            return std::nullopt;
        }
        case Rule::Date:
            if (typed.is_null())
                return std::nullopt;
            if (held.is_null() || dayOf(held) != dayOf(typed))
                return QStringLiteral("is %1, typed %2").arg(held.is_null() ? QStringLiteral("none") : dayOf(held), dayOf(typed));
            return std::nullopt;
        case Rule::Flag: {
            const bool want = typed == Json(true) || typed == Json(1);
            const bool have = held == Json(true) || held == Json(1);
            if (want != have)
                return QStringLiteral("is %1, typed %2").arg(shown(held), shown(typed));
            return std::nullopt;
        }
        case Rule::Link: {
            const QString typedId = typed.is_null() ? QString() : shown(typed);
            std::optional<QString> serverId;
            if (!typedId.isEmpty())
                serverId = typedOn == QLatin1String("server") ? std::optional<QString>(typedId)
                                                               : _links.serverIdOf(typedOn, QString::fromLatin1(f.linkTable), typedId);
            const QString haveText = held.is_null() || held == Json(0) ? QString() : shown(held);
            if (typedId.isEmpty())
                return haveText.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("is %1, typed none").arg(haveText));
            if (server) {
                if (!serverId)
                    return QStringLiteral("links a record the server never got");
                return tr::sameId(held, Json(serverId->toStdString())) ? std::nullopt
                                                                        : std::optional<QString>(QStringLiteral("is %1, typed server id %2").arg(haveText, *serverId));
            }
            if (side == typedOn)
                return haveText == typedId ? std::nullopt : std::optional<QString>(QStringLiteral("is %1, typed %2").arg(haveText, typedId));
            const std::optional<QString> local = serverId ? _links.localIdOf(side, QString::fromLatin1(f.linkTable), *serverId) : std::nullopt;
            if (!local)
                return QStringLiteral("links a record this till does not hold (server id %1)").arg(serverId.value_or(QStringLiteral("none")));
            return haveText == *local ? std::nullopt : std::optional<QString>(QStringLiteral("is %1, typed %2").arg(haveText, *local));
        }
        }
        return std::nullopt;
    }

    const std::vector<TillView> &_tills;
    test::FakeTenant &_tenant;
    Links _links;
    Json _unmarked;
};

Json rowJson(const QueryRow &row)
{
    Json out = Json::object();
    for (int i = 0; i < row.size(); ++i)
        out[row.columnNames().at(i).toStdString()] = fromSql(row.at(i));
    return out;
}

} // namespace

QStringList checkTyped(const std::vector<Json> &entries, const std::vector<TillView> &tills, test::FakeTenant &tenant)
{
    QStringList out;
    Links links(tills);
    std::vector<Json> ordered = entries;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Json &a, const Json &b) { return a.value("at", qint64(0)) < b.value("at", qint64(0)); });

    // A create is logged as begun before its write and as typed after it, both naming the step and
    // the attempt at it; a begun attempt with no typed line was cut short, before its write or
    // after it.
    const auto attemptOf = [](const Json &entry) {
        return std::make_tuple(shown(entry.value("till", Json())), entry.value("step", qint64(-1)), entry.value("attempt", qint64(1)));
    };
    const auto isCreate = [](const Json &entry) { return entry.value("op", Json()) == Json("create"); };
    std::set<std::tuple<QString, qint64, qint64>> finished;
    for (const Json &entry : ordered) {
        if (isCreate(entry) && entry.contains("step") && !entry.value("tentative", false))
            finished.insert(attemptOf(entry));
    }
    std::vector<const Json *> cutShort;
    for (const Json &entry : ordered) {
        if (isCreate(entry) && entry.value("tentative", false) && entry.contains("step") && !finished.count(attemptOf(entry)))
            cutShort.push_back(&entry);
    }

    // One record per kind and server id, in the order first typed.
    std::vector<Expected> records;
    std::map<std::pair<QString, QString>, size_t> index;
    for (const Json &entry : ordered) {
        const QString kind = shown(entry.value("kind", Json()));
        const KindSpec *spec = specOf(kind);
        if (!spec || (isCreate(entry) && entry.value("tentative", false)))
            continue;
        const QString till = shown(entry.value("till", Json()));
        std::optional<QString> serverId;
        if (till == QLatin1String("server"))
            serverId = shown(entry.value("server_id", Json()));
        else
            serverId = links.serverIdOf(till, QString::fromLatin1(spec->table), shown(entry.value("id", Json())));
        if (!serverId) {
            // Documents the server never got are named by the shop's own check.
            continue;
        }
        const auto key = std::make_pair(kind, *serverId);
        auto at = index.find(key);
        if (at == index.end()) {
            Expected e;
            e.kind = kind;
            e.serverId = *serverId;
            e.madeOn = till;
            at = index.emplace(key, records.size()).first;
            records.push_back(std::move(e));
        }
        Expected &e = records[at->second];
        e.created = e.created || isCreate(entry);
        if (entry.contains("places"))
            e.places = entry["places"].get<int>();
        const Json fields = entry.value("fields", Json::object());
        const bool tentative = entry.value("tentative", false);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (tentative) {
                // A field still tentative keeps what it held before the first try: a second try
                // that also failed leaves that value standing, not the first try's.
                const auto held = e.fields.find(it.key());
                if (!e.orElse.contains(it.key()))
                    e.orElse[it.key()] = held != e.fields.end() ? held->second : std::pair<Json, QString>{Json(), till};
            } else {
                e.orElse.erase(it.key());
            }
            e.fields[it.key()] = {it.value(), till};
        }
        if (entry.contains("lines")) {
            e.lines = entry["lines"].get<std::vector<Json>>();
            e.linesTill = till;
        }
    }

    Judge judge(tills, tenant);
    const auto tillLines = [](const TillView &till, const KindSpec &spec, const Json &record) {
        std::vector<Json> lines;
        if (spec.lineTable) {
            for (const QueryRow &l : till.rows(QStringLiteral("SELECT * FROM ") + QLatin1String(spec.lineTable) + QStringLiteral(" WHERE ")
                                                   + QLatin1String(spec.lineParent) + QStringLiteral(" = ? ORDER BY rowid"),
                                               {shown(record["id"])}))
                lines.push_back(rowJson(l));
        }
        return lines;
    };

    // A step killed after its write and before its typed line was made again when its run
    // resumed, as a user who pressed twice gets two: the record of the first attempt, which no
    // typed create names, is typed all the same. It is the one on the step's till of the same
    // kind that holds every field the attempt was to type (a paid figure aside, which payments
    // made against it since have changed) and that nothing else accounts for; from then on it is
    // judged, and counted in the figures that follow from it, like any other.
    for (const Json *begun : cutShort) {
        const QString kind = shown(begun->value("kind", Json()));
        const KindSpec *spec = specOf(kind);
        const QString tillName = shown(begun->value("till", Json()));
        const auto till = std::find_if(tills.begin(), tills.end(), [&tillName](const TillView &t) { return t.name == tillName; });
        if (!spec || till == tills.end())
            continue;
        Expected typed;
        typed.kind = kind;
        typed.madeOn = tillName;
        typed.created = true;
        typed.cutShort = QStringLiteral("step %1 cut short").arg(begun->value("step", qint64(-1)));
        typed.places = begun->value("places", 2);
        const Json fields = begun->value("fields", Json::object());
        for (auto it = fields.begin(); it != fields.end(); ++it)
            typed.fields[it.key()] = {it.value(), tillName};
        if (begun->contains("lines")) {
            typed.lines = (*begun)["lines"].get<std::vector<Json>>();
            typed.linesTill = tillName;
        }
        // The names come from the kinds' table above.
        for (const QueryRow &row : till->rows(QStringLiteral("SELECT * FROM ") + QLatin1String(spec->table)
                                                  + QStringLiteral(" WHERE server_id IS NOT NULL ORDER BY rowid"),
                                              {})) {
            const Json record = rowJson(row);
            const QString serverId = shown(record["server_id"]);
            const auto known = index.find({kind, serverId});
            if (known != index.end() && records[known->second].created)
                continue;
            // The record's later edits stand over what the attempt typed.
            Expected candidate = typed;
            if (known != index.end()) {
                const Expected &edited = records[known->second];
                for (const auto &[name, value] : edited.fields)
                    candidate.fields[name] = value;
                candidate.orElse = edited.orElse;
            }
            candidate.fields.erase("paid_amount");
            if (judge.firstDifference(*spec, candidate, tillName, record, tillLines(*till, *spec, record)))
                continue;
            typed.serverId = serverId;
            if (known == index.end()) {
                index.emplace(std::make_pair(kind, serverId), records.size());
                records.push_back(std::move(typed));
            } else {
                // Typed first, edited after.
                Expected &e = records[known->second];
                for (auto &[name, value] : typed.fields)
                    e.fields.emplace(name, value);
                if (e.lines.empty()) {
                    e.lines = typed.lines;
                    e.linesTill = typed.linesTill;
                }
                e.places = typed.places;
                e.created = true;
                e.madeOn = tillName;
                e.cutShort = typed.cutShort;
            }
            break;
        }
    }

    // An invoice's paid figure is what was paid with it and by each payment made against it
    // since, less the payments reversed.
    for (const Expected &payment : records) {
        if (payment.kind != QLatin1String("supplier_payment"))
            continue;
        const auto invoice = payment.fields.find("invoice");
        const auto amount = payment.fields.find("amount");
        const auto reversed = payment.fields.find("reversed");
        if (invoice == payment.fields.end() || invoice->second.first.is_null() || amount == payment.fields.end()
            || (reversed != payment.fields.end() && reversed->second.first == Json(true)))
            continue;
        const std::optional<QString> invoiceServerId =
            links.serverIdOf(invoice->second.second, QStringLiteral("purchase_invoices"), shown(invoice->second.first));
        for (Expected &e : records) {
            if (e.kind == QLatin1String("purchase_invoice") && invoiceServerId && e.serverId == *invoiceServerId) {
                auto paid = e.fields.find("paid_amount");
                if (paid != e.fields.end())
                    paid->second.first = money(asNumber(paid->second.first) + asNumber(amount->second.first), e.places);
            }
        }
    }

    for (Expected &e : records) {
        const KindSpec &spec = *specOf(e.kind);
        deriveTotals(e);
        const QString name = QStringLiteral("%1 %2 (made on %3%4)").arg(e.kind, e.serverId, e.madeOn,
                                                                       e.cutShort.isEmpty() ? QString() : QStringLiteral(", ") + e.cutShort);
        // The tenant, as its lists serve the record.
        const std::optional<Json> stored = tenant.store(QString::fromLatin1(spec.store)).find(e.serverId.toLongLong());
        if (!stored) {
            out << name + QStringLiteral(": the tenant does not hold it");
        } else {
            const Json record = tenant.present(QString::fromLatin1(spec.store), *stored);
            std::vector<Json> lines;
            if (spec.serverLines) {
                for (const QString &k : QString::fromLatin1(spec.serverLines).split(QLatin1Char('|'))) {
                    if (record.value(k.toStdString(), Json()).is_array()) {
                        lines = record[k.toStdString()].get<std::vector<Json>>();
                        break;
                    }
                }
            }
            if (const std::optional<QString> d = judge.firstDifference(spec, e, QStringLiteral("tenant"), record, lines))
                out << name + QStringLiteral(" on the tenant: ") + *d;
        }
        for (const TillView &till : tills) {
            const auto rows = till.rows(QStringLiteral("SELECT * FROM ") + QLatin1String(spec.table) + QStringLiteral(" WHERE server_id = ?"), {e.serverId});
            if (rows.empty()) {
                out << name + QStringLiteral(" on till ") + till.name + QStringLiteral(": not held");
                continue;
            }
            const Json record = rowJson(rows.front());
            if (const std::optional<QString> d = judge.firstDifference(spec, e, till.name, record, tillLines(till, spec, record)))
                out << name + QStringLiteral(" on till ") + till.name + QStringLiteral(": ") + *d;
        }
    }
    return out;
}

} // namespace velmora::trials
