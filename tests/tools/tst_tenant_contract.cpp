// The tenant of the tests and of the demo answers as a server must, not as the program happens to
// read it: every record a create makes is listed (and shown by its detail route, where it has one)
// with the keys and the shapes the device's pulls read, each holding the value that was typed, and
// every document's totals are the ones worked out by hand from its lines (quantity × factor, the
// line's discount and tax, rounded once at the currency's places). A name the program sends and no
// pull reads, or a total the tenant takes from the device instead of its lines, fails here.
#include "core/api/http_client.h"
#include "demo_tenant.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_routes.h"
#include "support/test_main.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// What a key of an answer holds.
enum class Kind {
    // The one kind with two JSON types: 12 and "12" both pass, so ids are compared through sameId
    // and not with ==, which would hold an integer and a text apart.
    Id,       // an integer, or a text of digits
    Text,     // a text
    Number,   // a JSON number
    Integer,  // a whole JSON number
    Flag,     // true, false, 1 or 0
    Name,     // a text, or an object of texts by language ("en", "ar")
    Date,     // a text that reads as an ISO 8601 date or date-time
    ObjectId, // an object with an "id"
    List,     // a list
};

// One key the pulls read, under the names they try in turn (the first present wins).
struct Key {
    // A name whose value is null counts as not present, so the search goes on to the next name;
    // with "title|name" a record holding a null "title" and a "name" is judged on its "name".
    QStringList names;
    // Checked before the typed value, because holdsTyped reads the value as this kind without
    // testing it again.
    Kind kind;
    // The value typed into the request (compared when not null): for an ObjectId the id, for a
    // Name the text or the object of languages.
    Json typed = nullptr;
    // What the pulls read an absent key as, where that is a value of its own: an absent key
    // then holds it.
    Json absentMeans = nullptr;
};

// One request a row makes before its own create; its record's id fills "$<bind>" of the bodies.
struct Step {
    // Left empty in a contract's own create, whose id the test binds under the name "id" instead.
    // A step in Contract::before needs a name here, or later bodies have nothing to refer to.
    QString bind;
    QByteArray method;
    QString path;
    // Texts such as "$product" may stand at any depth; bodyWith puts the bound ids in their place
    // just before the request is sent.
    Json body;
};

// One row of the contract table. The rows are filled by position, so a field added or moved here
// shifts the meaning of each initialiser after it; new fields belong at the end with a default.
// Trailing fields may be left out: a record without lines stops after its keys, and a row that
// needs basePlaces or stockAfter first spells out the empty fields before it.
struct Contract {
    const char *name;
    // Sent in order, and each one's id is bound before the next is sent, so a later step may refer
    // to an earlier one.
    std::vector<Step> before;
    Step create;
    QString list;          // the list a pull reads
    QStringList listKeys;  // where the list answer carries the rows, tried in turn
    // Judged on the row of the list and, where there is a detail route, on its answer as well. A
    // key with no typed value is checked for its presence and kind alone, as is done for numbers
    // and statuses the tenant makes up itself.
    std::vector<Key> keys; // of the record
    QStringList linesKeys; // where a record carries its lines, tried in turn; none for a record without lines
    // Line n of the answer is compared with entry n here, so the tenant has to keep the order the
    // lines were typed in, and a different count of lines is a failure of its own.
    std::vector<std::vector<Key>> lines; // of each line, in order
    QString detail;        // a detail route ("/purchase/invoice/details?id=$id"), or none
    // Passed to seedShop as the base currency's decimal_places; 3 makes the base KWD and other
    // values make it SAR. Rows whose amounts need a third decimal, such as 333.335, set it to 3.
    int basePlaces = 2;    // the places of the tenant's base currency
    // The stock of products after the create, in base units (each starts with 100 in the main
    // warehouse): on the product and summed over its warehouses.
    std::vector<std::pair<QString, double>> stockAfter = {};
};

// Words for the failure messages of differences. The switch has no default, which lets a compiler
// warn when a new Kind is left out; the return after it is reached by no listed kind.
QString kindName(Kind k)
{
    switch (k) {
    case Kind::Id: return QStringLiteral("an id");
    case Kind::Text: return QStringLiteral("a text");
    case Kind::Number: return QStringLiteral("a number");
    case Kind::Integer: return QStringLiteral("a whole number");
    case Kind::Flag: return QStringLiteral("a flag");
    case Kind::Name: return QStringLiteral("a name");
    case Kind::Date: return QStringLiteral("a date");
    case Kind::ObjectId: return QStringLiteral("an object with an id");
    case Kind::List: return QStringLiteral("a list");
    }
    return {};
}

// Accepts a JSON integer, or a text of one or more digits from its start to its end: 12 and "12"
// pass, while 12.0, "", "-3" and "A12" do not. The expression is static so that it is compiled
// once and not for each value.
bool isId(const Json &v)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return v.is_number_integer() || (v.is_string() && digits.match(QString::fromStdString(v.get<std::string>())).hasMatch());
}

// Tests the JSON type alone and never what was typed. Callers rely on it to make the later reads
// in holdsTyped valid, so loosening a case here means looking at the same case there.
bool hasKind(const Json &v, Kind k)
{
    switch (k) {
    case Kind::Id: return isId(v);
    case Kind::Text: return v.is_string();
    case Kind::Number: return v.is_number();
    // A float without a fraction passes too: 48 and 48.0 are both whole, 2.5 is not. JSON writers
    // differ in whether they keep the ".0", so the spelling is not held against the tenant.
    case Kind::Integer: return v.is_number_integer() || (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>());
    // Texts are refused: "1" and "true" are no flags here, nor is a number such as 2.
    case Kind::Flag: return v.is_boolean() || v == Json(0) || v == Json(1);
    case Kind::Name:
        if (v.is_string())
            return true;
        // A language may be null, for a name not translated yet: {"en": "Base", "ar": null}
        // passes. A number or a nested object under a language does not.
        return v.is_object() && std::all_of(v.begin(), v.end(), [](const Json &t) { return t.is_string() || t.is_null(); });
    // Reads the first ten characters alone, so "2026-02-03T09:15:00Z" is judged as "2026-02-03"
    // and the time after it plays no part. QDate also refuses days that do not exist, such as
    // "2026-02-30".
    case Kind::Date: {
        if (!v.is_string())
            return false;
        const QString t = QString::fromStdString(v.get<std::string>());
        return QDate::fromString(t.left(10), Qt::ISODate).isValid();
    }
    // The order of the tests matters: the const [] may not be asked for a key the object lacks, so
    // contains comes first.
    case Kind::ObjectId: return v.is_object() && v.contains("id") && isId(v["id"]);
    case Kind::List: return v.is_array();
    }
    return false;
}

// Dumped as JSON so that a text keeps its quotes: a message then tells "12" from 12, which is
// often the whole difference.
QString shown(const Json &v)
{
    return QString::fromStdString(v.dump());
}

// Brings the two spellings of a flag together, so that a typed true is held by an answered 1.
// Anything that is neither true nor 1 reads as off, so the value should have passed hasKind first.
bool flagValue(const Json &v)
{
    return v == Json(true) || v == Json(1);
}

// Whether the value holds what was typed, by the key's kind.
bool holdsTyped(const Json &v, Kind k, const Json &typed)
{
    // The value must already be of kind k: the get calls throw on another type, and v["id"] needs
    // an object that has the key. A key's absentMeans comes here without that check, so the table
    // has to write it in the key's own kind.
    switch (k) {
    case Kind::Id: return tenant_routes::sameId(v, typed);
    case Kind::ObjectId: return tenant_routes::sameId(v["id"], typed);
    case Kind::Number:
    // Compared with a tolerance because some typed totals are sums of doubles: 3.375 + 0.506 +
    // 55.0 + 8.25 + 5.18 - 0.125 need not be the same double as 72.186. The tolerance lies far
    // below a third decimal, so an amount rounded to the wrong places still fails.
    case Kind::Integer: return std::abs(v.get<double>() - typed.get<double>()) < 1e-9;
    case Kind::Flag: return flagValue(v) == flagValue(typed);
    // Compares the day and drops the time on both sides, so a typed "2026-02-03" is held by an
    // answered "2026-02-03T09:15:00Z".
    case Kind::Date: return QString::fromStdString(v.get<std::string>()).left(10) == QString::fromStdString(typed.get<std::string>()).left(10);
    case Kind::Name:
        // A name typed in several languages asks for an object back with each typed language
        // unchanged; a plain text fails even if it equals one of them. Languages the tenant adds
        // of its own are not held against it.
        if (typed.is_object()) {
            for (auto it = typed.begin(); it != typed.end(); ++it) {
                if (!v.is_object() || v.value(it.key(), Json()) != it.value())
                    return false;
            }
            return true;
        }
        // A name typed as one text may come back as that text or as the "en" entry of an object,
        // whatever language it is written in. Other entries of the object are not looked at.
        return v == typed || (v.is_object() && v.value("en", Json()) == typed);
    default: return v == typed;
    }
}

// The differences of one record (or line) from the keys, each naming the key.
QStringList differences(const Json &record, const std::vector<Key> &keys, const QString &where)
{
    // Collects instead of stopping at the first difference, so one run shows everything that is
    // wrong with a record. An empty list means the record agrees with its keys.
    QStringList out;
    for (const Key &key : keys) {
        // Asks contains before reading the value, since the const [] must not be used on a key the
        // record lacks. The names are tried in the order the table gives them, and the first one
        // holding something other than null is judged, even if a later name would have matched.
        const auto found = std::find_if(key.names.begin(), key.names.end(),
                                        [&record](const QString &n) { return record.contains(n.toStdString()) && !record[n.toStdString()].is_null(); });
        // An absent key passes when its absence already says what was typed. For has_variants,
        // typed false and absent meaning false, a missing key is fine; had true been typed, the
        // row would go on to be reported as missing.
        if (found == key.names.end() && !key.absentMeans.is_null() && (key.typed.is_null() || holdsTyped(key.absentMeans, key.kind, key.typed)))
            continue;
        // Reached when no name was found and the absence could not be excused. The message gives
        // the names tried, the kind and the typed value, if there was one.
        if (found == key.names.end()) {
            out << where + QStringLiteral(": no ") + key.names.join(QStringLiteral(" or ")) + QStringLiteral(" (") + kindName(key.kind)
                       + (key.typed.is_null() ? QString() : QStringLiteral(", typed ") + shown(key.typed)) + QLatin1Char(')');
            continue;
        }
        const Json &v = record[found->toStdString()];
        // One message for each key: a value of the wrong kind is reported as that and not compared
        // further, because holdsTyped could not read it.
        if (!hasKind(v, key.kind))
            out << where + QLatin1Char(' ') + *found + QStringLiteral(" is ") + shown(v) + QStringLiteral(", not ") + kindName(key.kind);
        else if (!key.typed.is_null() && !holdsTyped(v, key.kind, key.typed))
            out << where + QLatin1Char(' ') + *found + QStringLiteral(" is ") + shown(v) + QStringLiteral(", typed ") + shown(key.typed);
    }
    return out;
}

// Short form for the table. The names are split at '|', so "title|name" becomes two names tried in
// that order. A typed value left out is null and means "do not compare"; a typed false or 0.0 is
// not null and so is compared like other values.
Key key(const char *names, Kind kind, Json typed = nullptr, Json absentMeans = nullptr)
{
    return Key{QString::fromLatin1(names).split(QLatin1Char('|')), kind, std::move(typed), std::move(absentMeans)};
}

// The rows a list answer carries, under the first of the keys that holds a list (or an object
// holding one under the same key, as "data": {"products": [...]}).
Json rowsOf(const Json &body, const QStringList &keys)
{
    // The body has to be an object, as value() throws on other types. Given {"data": {"products":
    // [...]}} and the keys "products" and "data", the first key finds nothing at the top, the
    // second finds an object, and the inner loop then finds "products" inside it. An empty list
    // counts as found.
    for (const QString &k : keys) {
        const Json v = body.value(k.toStdString(), Json());
        if (v.is_array())
            return v;
        if (v.is_object()) {
            for (const QString &inner : keys) {
                if (v.value(inner.toStdString(), Json()).is_array())
                    return v[inner.toStdString()];
            }
        }
    }
    // Null and not an empty list, so that callers can tell "no such key" from "no rows" with
    // is_array().
    return Json();
}

// Replaces the "$name" texts of a body by the ids bound to them, going down through lists and
// objects. The test uses it both for the requests and for the typed values of the keys, so the two
// refer to the same record.
Json bodyWith(const Json &body, const std::map<QString, Json> &bound)
{
    if (body.is_string()) {
        // A placeholder has to be the whole text; one inside a longer text is left as it is. The
        // bound Json goes in with its own type, so an integer id stays an integer. A name that is
        // not bound is sent as typed, which means a misspelt "$prodct" shows up as a refused
        // create or as a difference and not as an error here.
        const QString t = QString::fromStdString(body.get<std::string>());
        if (t.startsWith(QLatin1Char('$')) && bound.count(t.mid(1)))
            return bound.at(t.mid(1));
        return body;
    }
    if (body.is_array() || body.is_object()) {
        // Works on a copy, so the contract's own body keeps its placeholders. For an object the
        // iterator yields the values, so the keys themselves are never replaced.
        Json out = body;
        for (auto it = out.begin(); it != out.end(); ++it)
            *it = bodyWith(*it, bound);
        return out;
    }
    return body;
}

// ---- the shop every contract row starts from ----

// A small shop the Parts' way: two currencies (the base one with the row's places), a chart with
// its default accounts, two warehouses, a category, a brand, the piece and the box of 12, a
// supplier, a customer, an employee and two products in stock.
std::map<QString, Json> seedShop(FakeTenant &t, int basePlaces)
{
    // Names to ids, the same names the contracts write after "$". The records go straight into the
    // tenant's stores without a request, and their order matters: a record can refer only to ids
    // made above it, so the category and the brand come before the products, and the products
    // before the variant.
    std::map<QString, Json> ids;
    const auto made = [&ids](const char *bind, const Json &record) { ids[QString::fromLatin1(bind)] = record["id"]; };
    // The base currency has the rate 1.0, and its places come from the row. Its code and symbol
    // follow from the places, so that a three-decimal shop holds a currency that really has three
    // decimals.
    made("base", t.store(QStringLiteral("currencies"))
                     .create({{"currency_code", basePlaces == 3 ? "KWD" : "SAR"}, {"currency_symbol", basePlaces == 3 ? "KD" : "SR"},
                              {"name", Json{{"en", "Base"}, {"ar", "أساسي"}}}, {"exchange_rate", 1.0}, {"is_base", true},
                              {"decimal_places", basePlaces}, {"is_active", true}}));
    made("usd", t.store(QStringLiteral("currencies"))
                    .create({{"currency_code", "USD"}, {"currency_symbol", "$"}, {"name", Json{{"en", "Dollar"}, {"ar", "دولار"}}},
                             {"exchange_rate", 3.75}, {"is_base", false}, {"decimal_places", 2}, {"is_active", true}}));
    // The names after "$" for the chart of accounts are these binds, and each also serves as the
    // account's English name. An empty role is stored as a null default_for, as for "rent", which
    // is an ordinary expense account and the default for nothing.
    struct Account {
        const char *bind, *code, *type, *role;
    };
    for (const Account &a : {Account{"cash", "1101", "asset", "main_cash"}, Account{"receivable", "1105", "asset", "accounts_receivable"},
                             Account{"inventory", "1106", "asset", "inventory"}, Account{"payable", "2101", "liability", "accounts_payable"},
                             Account{"vat_out", "2102", "liability", "vat_output"}, Account{"vat_in", "1107", "asset", "vat_input"},
                             Account{"capital", "3101", "equity", "capital"}, Account{"sales", "4101", "revenue", "sales_revenue"},
                             Account{"cogs", "5101", "expense", "cogs"}, Account{"rent", "5102", "expense", ""}}) {
        // Made a std::string so that the comparisons below compare the text; on the const char*
        // they would compare addresses. Assets and expenses get the nature "debit", the
        // liabilities, equity and revenue "credit".
        const std::string type = a.type;
        made(a.bind, t.store(QStringLiteral("accounts"))
                         .create({{"code", a.code}, {"name", Json{{"en", a.bind}, {"ar", "حساب"}}}, {"type", type},
                                  {"nature", type == "asset" || type == "expense" ? "debit" : "credit"}, {"is_parent", false},
                                  {"default_for", *a.role ? Json(a.role) : Json()}, {"current_balance", 0.0}, {"opening_balance", 0.0},
                                  {"status", 1}}));
    }
    // The default warehouse, and the one that holds the seeded stock. The second one is made
    // without a stock row, so goods reach it only through what a contract does.
    made("warehouse", t.store(QStringLiteral("warehouses"))
                          .create({{"name", "Main"}, {"code", "W1"}, {"is_default", true}, {"is_active", true}, {"sort_order", 1}}));
    made("warehouse2", t.store(QStringLiteral("warehouses"))
                           .create({{"name", "Back"}, {"code", "W2"}, {"is_default", false}, {"is_active", true}, {"sort_order", 2}}));
    made("category", t.store(QStringLiteral("categories")).create({{"name", "Drinks"}, {"name_ar", "مشروبات"}, {"sort_order", 3}, {"status", 1}}));
    made("brand", t.store(QStringLiteral("brands")).create({{"name", "Nabeel"}, {"name_ar", "نبيل"}, {"status", 1}}));
    made("piece", t.store(QStringLiteral("units")).create({{"name", "Piece"}, {"short_name", "pc"}, {"status", 1}}));
    made("box", t.store(QStringLiteral("units")).create({{"name", "Box"}, {"short_name", "box"}, {"status", 1}}));
    // Both units have to be bound before this line. It states the factor 12 that the box lines of
    // the documents repeat as their conversion_factor; the two should be changed together.
    t.store(QStringLiteral("unit_conversions")).create({{"from_unit_id", ids["piece"]}, {"to_unit_id", ids["box"]}, {"conversion_factor", 12}});
    made("supplier", t.store(QStringLiteral("contacts")).create({{"name", "Gulf Foods"}, {"type", "supplier"}, {"balance", 0.0}}));
    made("customer", t.store(QStringLiteral("contacts")).create({{"name", "Huda"}, {"type", "customer"}, {"balance", 0.0}}));
    made("employee", t.store(QStringLiteral("contacts")).create({{"name", "Omar"}, {"type", "employee"}, {"balance", 0.0}}));
    // The bind is also the product's English title and the end of its code, as in "C-product". The
    // price 5.18 is the one the sale and return rows type, and 1.125 gives the three-decimal sale
    // a line whose tax does not end within three places: 3 × 1.125 × 0.15 = 0.50625.
    for (const auto &[bind, price] : {std::pair{"product", 5.18}, std::pair{"product2", 1.125}}) {
        // The quantity of 100 on the product must equal the sum of its warehouse rows made below.
        // The stock check compares both with one number, so a change to one of them alone fails
        // rows that have nothing wrong.
        const Json p = t.store(QStringLiteral("products"))
                           .create({{"title", Json{{"en", bind}, {"ar", "صنف"}}}, {"product_code", std::string("C-") + bind},
                                    {"selling_price", price}, {"purchase_price", 2.0}, {"quantity", 100.0}, {"tax", 15},
                                    {"discount", 0}, {"discount_type", "flat"}, {"unit_type", "Piece"}, {"item_type", "product"},
                                    {"has_variants", false}, {"multi_unit_enabled", true}, {"status", 1},
                                    {"category", Json{{"id", ids["category"]}}}, {"brand", Json{{"id", ids["brand"]}}}});
        made(bind, p);
        // The null variant_id marks this as the stock of the product itself. With 100 here and
        // nothing in the second warehouse, the sum over the warehouses starts at 100.
        t.store(QStringLiteral("warehouse_stocks"))
            .create({{"warehouse_id", ids["warehouse"]}, {"product_id", p["id"]}, {"variant_id", nullptr}, {"quantity", 100.0}});
    }
    // Starts at quantity 0 and without a warehouse row. The stock check adds up rows by
    // product_id, so a stock row for this variant under its product would change the sums the
    // contracts expect.
    made("variant", t.store(QStringLiteral("product_variants"))
                        .create({{"product_id", ids["product"]}, {"name", "Red"}, {"product_code", "C-RED"}, {"selling_price", 6.0},
                                 {"quantity", 0.0}, {"status", 1}}));
    return ids;
}

// ---- the contracts ----

using K = Kind;

// Builds the whole table anew at each call. The data slot hands out indexes into one copy and the
// test slot looks them up in another, so the rows and their order may not depend on anything that
// can change between two calls.
std::vector<Contract> contracts()
{
    std::vector<Contract> out;
    // Products: their names in both languages, their code, prices, category and brand as objects
    // with an id, the unit by name, flags and version.
    out.push_back({"product",
                   {},
                   {"", "POST", "/product/store",
                    Json{{"name", "Orange juice"}, {"name_ar", "عصير برتقال"}, {"product_code", "6281000000017"},
                         {"selling_price", 4.35}, {"purchase_price", 2.125}, {"quantity", 0}, {"tax", 15}, {"discount", 0.25},
                         {"discount_type", "flat"}, {"category_id", "$category"}, {"brand_id", "$brand"}, {"unit_type", "Box"},
                         {"item_type", "product"}, {"multi_unit_enabled", true}, {"reorder_level", 6}, {"expiry_date", "2027-03-01"}}},
                   "/product/list",
                   {"products", "data"},
                   {key("id", K::Id), key("title|name", K::Name, "Orange juice"), key("product_code|code", K::Text, "6281000000017"),
                    key("selling_price", K::Number, 4.35), key("purchase_price", K::Number, 2.125), key("tax", K::Number, 15),
                    key("discount", K::Number, 0.25), key("discount_type", K::Text, "flat"), key("category", K::ObjectId, "$category"),
                    key("brand", K::ObjectId, "$brand"), key("unit_type", K::Text, "Box"), key("item_type", K::Text, "product"),
                    key("multi_unit_enabled", K::Flag, true), key("has_variants", K::Flag, false, false), key("reorder_level", K::Integer, 6),
                    key("expiry_date", K::Date, "2027-03-01"), key("version", K::Integer), key("updated_at", K::Date)}});
    // A variant made by the device: active from the start, whatever its create said of it.
    out.push_back({"product variant",
                   {},
                   {"", "POST", "/product-variant/store",
                    Json{{"product_id", "$product"}, {"name", "Large"}, {"name_ar", "كبير"}, {"product_code", "C-L"}, {"barcode", "C-L"},
                         {"selling_price", 6.5}, {"purchase_price", 3.0}, {"sort_order", 2}}},
                   "/product-variant/list",
                   {"variants"},
                   {key("id", K::Id), key("product_id", K::Id, "$product"), key("name", K::Text, "Large"), key("name_ar", K::Text, "كبير"),
                    key("product_code", K::Text, "C-L"), key("barcode", K::Text, "C-L"), key("selling_price", K::Number, 6.5),
                    key("purchase_price", K::Number, 3.0), key("sort_order", K::Integer, 2), key("status", K::Flag, true),
                    key("version", K::Integer)}});
    // The order typed as "sort_order" is read back as "position", so this row fails if the tenant
    // merely echoes the request. The Arabic name is sent but not compared.
    out.push_back({"category",
                   {},
                   {"", "POST", "/category/store", Json{{"name", "Juices"}, {"name_ar", "عصائر"}, {"sort_order", 4}}},
                   "/category/list",
                   {"categories", "data"},
                   {key("id", K::Id), key("name", K::Name, "Juices"), key("position", K::Integer, 4), key("version", K::Integer)}});
    // The name may be answered as a plain text or as an object with "Almarai" under "en". The
    // version must be there as a whole number, though the request sends none.
    out.push_back({"brand",
                   {},
                   {"", "POST", "/brand/store", Json{{"name", "Almarai"}, {"name_ar", "المراعي"}}},
                   "/brand/list",
                   {"brands", "data"},
                   {key("id", K::Id), key("name", K::Name, "Almarai"), key("version", K::Integer)}});
    // Two keys have a second name the pull falls back to: a unit answered as "unit_type" and
    // "unit_short_name" is read just as well. No version is asked of a unit.
    out.push_back({"unit",
                   {},
                   {"", "POST", "/unit/store", Json{{"name", "Carton"}, {"name_ar", "كرتون"}, {"short_name", "ctn"}}},
                   "/unit/list",
                   {"units", "data"},
                   {key("id", K::Id), key("name|unit_type", K::Name, "Carton"), key("short_name|unit_short_name", K::Text, "ctn")}});
    // is_default is typed false and has no absentMeans, so an answer that leaves the key out
    // fails, unlike has_variants of the product, where a missing key stands for false.
    out.push_back({"warehouse",
                   {},
                   {"", "POST", "/warehouses/store",
                    Json{{"name", "Store 3"}, {"code", "W3"}, {"address", "King Fahd Rd"}, {"phone", "+966 11 000"}, {"is_default", false},
                         {"is_active", true}, {"sort_order", 3}}},
                   "/warehouses/list",
                   {"warehouses", "data"},
                   {key("id", K::Id), key("name", K::Name, "Store 3"), key("code", K::Text, "W3"), key("address", K::Text, "King Fahd Rd"),
                    key("phone", K::Text, "+966 11 000"), key("is_default", K::Flag, false), key("is_active", K::Flag, true),
                    key("sort_order", K::Integer, 3)}});
    // A third currency beside the two seeded ones, with three decimals of its own in a shop whose
    // base has two. The decimal_places asked for are those of the new currency and not the base's.
    out.push_back({"currency",
                   {},
                   {"", "POST", "/currency/store",
                    Json{{"currency_code", "BHD"}, {"currency_symbol", "BD"}, {"name", "Dinar"}, {"exchange_rate", 9.95}, {"decimal_places", 3},
                         {"is_active", true}}},
                   "/currency/list",
                   {"currencies", "data"},
                   {key("id", K::Id), key("currency_code|code", K::Text, "BHD"), key("currency_symbol|symbol", K::Text, "BD"),
                    key("exchange_rate", K::Number, 9.95), key("decimal_places", K::Integer, 3)}});
    // A tax the device sets up, active: the pull reads an absent flag as off, so the answer
    // carries it.
    out.push_back({"tax configuration",
                   {},
                   {"", "POST", "/tax-configurations",
                    Json{{"name", "VAT"}, {"type", "vat"}, {"rate", 15.0}, {"scope", "all"}, {"is_default", true}, {"is_active", true},
                         {"is_inclusive", true},
                         {"output_account_id", "$vat_out"}, {"input_account_id", "$vat_in"}}},
                   "/tax-configurations",
                   {"data", "tax_configurations"},
                   {key("id", K::Id), key("name", K::Name, "VAT"), key("rate", K::Number, 15.0), key("is_default", K::Flag, true),
                    key("is_inclusive", K::Flag, true), key("is_active", K::Flag, true), key("output_account_id", K::Id, "$vat_out"),
                    key("input_account_id", K::Id, "$vat_in")}});
    // The Arabic name is typed as one text, so it has to come back as that text or under "en". The
    // phone and the tax number are texts: a tenant that turned the digits of "300000000000003"
    // into a JSON number would fail on the kind.
    out.push_back({"contact",
                   {},
                   {"", "POST", "/contacts",
                    Json{{"name", "سارة"}, {"type", "customer"}, {"phone", "+966 55 100"}, {"email", "sara@shop.test"},
                         {"address", "Riyadh"}, {"tax_number", "300000000000003"}}},
                   "/contacts",
                   {"contacts", "data"},
                   {key("id", K::Id), key("name|contact_name", K::Name, "سارة"), key("type", K::Text, "customer"),
                    key("phone|mobile", K::Text, "+966 55 100"), key("email", K::Text, "sara@shop.test"), key("address", K::Text, "Riyadh"),
                    key("tax_number|vat_number", K::Text, "300000000000003"), key("version", K::Integer)}});
    // The name is typed as an object, so both languages must come back under their own keys. The
    // current balance is asked for as a number without a value, while the opening balance has to
    // be the 12.5 typed.
    out.push_back({"account",
                   {},
                   {"", "POST", "/accounts",
                    Json{{"code", "5103"}, {"name", Json{{"en", "Utilities"}, {"ar", "مرافق"}}}, {"type", "expense"}, {"nature", "debit"},
                         {"opening_balance", 12.5}}},
                   "/accounts",
                   {"accounts", "data"},
                   {key("id", K::Id), key("code|account_code", K::Text, "5103"), key("name", K::Name, Json{{"en", "Utilities"}, {"ar", "مرافق"}}),
                    key("type|account_type", K::Text, "expense"), key("nature", K::Text, "debit"), key("current_balance", K::Number),
                    key("opening_balance", K::Number, 12.5)}});
    // The name is of the kind Text here, so an object of languages is refused where a category's
    // would pass. The status is not part of the request, yet the answer must carry one as a text.
    out.push_back({"partner",
                   {},
                   {"", "POST", "/partner/store",
                    Json{{"name", "خالد"}, {"email", "k@shop.test"}, {"phone", "+966 50 3"}, {"ownership_percentage", 33.33}, {"join_date", "2024-03-05"}}},
                   "/partner/list",
                   {"partners", "data"},
                   {key("id", K::Id), key("name", K::Text, "خالد"), key("email", K::Text, "k@shop.test"), key("phone", K::Text, "+966 50 3"),
                    key("ownership_percentage", K::Number, 33.33), key("join_date", K::Date, "2024-03-05"), key("status", K::Text)}});
    // current_value and status are not typed; the tenant has to supply them, and only their kinds
    // are checked. The category is a plain text here and not an object with an id, as it is for a
    // product.
    out.push_back({"fixed asset",
                   {},
                   {"", "POST", "/asset/store",
                    Json{{"name", "Shelves"}, {"asset_code", "FA-1"}, {"category", "Furniture"}, {"purchase_date", "2025-06-01"},
                         {"purchase_price", 1200.5}, {"salvage_value", 100.0}, {"useful_life_months", 48}, {"location", "Back store"},
                         {"notes", "Steel"}}},
                   "/asset/list",
                   {"assets", "data"},
                   {key("id", K::Id), key("name", K::Name, "Shelves"), key("asset_code", K::Text, "FA-1"), key("category", K::Text, "Furniture"),
                    key("purchase_date", K::Date, "2025-06-01"), key("purchase_price", K::Number, 1200.5), key("salvage_value", K::Number, 100.0),
                    key("useful_life_months", K::Integer, 48), key("current_value", K::Number), key("status", K::Text),
                    key("location", K::Text, "Back store"), key("notes", K::Text, "Steel")}});
    // The amounts have three decimals although the shop's base currency has two: 99.999 must come
    // back as typed, and a tenant that rounded it to 100.00 would fail. The employee is sent as
    // "admin_id" and may be answered under that name or as "contact_id".
    out.push_back({"salary",
                   {},
                   {"", "POST", "/hr/salary/store",
                    Json{{"admin_id", "$employee"}, {"basic_salary", 4000.125}, {"allowances", 250.5}, {"deductions", 99.999},
                         {"payment_frequency", "monthly"}}},
                   "/hr/salary/list",
                   {"salaries", "data"},
                   {key("id", K::Id), key("admin_id|contact_id", K::Id, "$employee"), key("basic_salary|base_salary", K::Number, 4000.125),
                    key("allowances", K::Number, 250.5), key("deductions", K::Number, 99.999), key("payment_frequency", K::Text, "monthly")}});
    // The employee is sent as "contact_id" here, where the salary sends "admin_id", and the pull
    // tries "admin_id" first in both. The times are compared as texts, so "08:00" may not come
    // back as "8:00" or "08:00:00".
    out.push_back({"attendance",
                   {},
                   {"", "POST", "/hr/attendance/store",
                    Json{{"contact_id", "$employee"}, {"date", "2026-01-05"}, {"status", "present"}, {"check_in", "08:00"}, {"check_out", "16:30"},
                         {"hours_worked", 8.5}, {"notes", "On time"}}},
                   "/hr/attendance/list",
                   {"attendance", "data"},
                   {key("id", K::Id), key("admin_id|contact_id", K::Id, "$employee"), key("date", K::Date, "2026-01-05"),
                    key("status", K::Text, "present"), key("check_in", K::Text, "08:00"), key("check_out", K::Text, "16:30"),
                    key("hours_worked", K::Number, 8.5), key("notes", K::Text, "On time")}});

    // ---- documents, with totals worked out by hand ----

    // A sale of three lines in a three-decimal shop: 3 × 1.125 at 15 % (tax 0.50625, kept as the
    // till rounds it, 0.506), a box of 12 of the other product at its box price 55.000, and one
    // piece with a discount of 0.125; each line's total as the Parts' order answer reads it.
    out.push_back({"sale in a three-decimal currency",
                   {},
                   {"", "POST", "/pos/place/order",
                    Json{{"user_id", "$customer"}, {"type", "$cash"}, {"paid_amount", 72.186}, {"collected_cash", 72.186},
                         {"payment_method", "cash"}, {"source", "pos"}, {"created_at", "2026-02-03T09:15:00Z"}, {"idempotency_key", "contract-sale"},
                         {"cart", Json::array({Json{{"id", "$product2"}, {"quantity", 3}, {"price", 1.125}, {"purchase_price", 0.5}, {"tax", 0.506},
                                                    {"discount", 0.0}},
                                               Json{{"id", "$product"}, {"quantity", 1}, {"price", 55.0}, {"purchase_price", 24.0}, {"tax", 8.25},
                                                    {"discount", 0.0}, {"unit_id", "$box"}, {"conversion_factor", 12}},
                                               Json{{"id", "$product"}, {"quantity", 1}, {"price", 5.18}, {"purchase_price", 2.0}, {"tax", 0.0},
                                                    {"discount", 0.125}}})}}},
                   "/order/list",
                   {"orders", "data"},
                   {key("id|order_id", K::Id), key("order_total|order_amount", K::Number, 3.375 + 0.506 + 55.0 + 8.25 + 5.18 - 0.125),
                    key("order_tax", K::Number, 8.756), key("paid_amount|collected_cash", K::Number, 72.186), key("order_status", K::Text, "completed"),
                    key("payment_method", K::Text, "cash"), key("order_date|created_at", K::Date, "2026-02-03")},
                   {"order_details"},
                   {{key("product_id", K::Id, "$product2"), key("quantity", K::Number, 3), key("base_price|price", K::Number, 1.125),
                     key("total_tax|base_tax", K::Number, 0.506), key("total_discount|base_discount", K::Number, 0.0)},
                    {key("product_id", K::Id, "$product"), key("quantity", K::Number, 1), key("base_price|price", K::Number, 55.0),
                     key("total_tax|base_tax", K::Number, 8.25)},
                    {key("product_id", K::Id, "$product"), key("quantity", K::Number, 1), key("base_price|price", K::Number, 5.18),
                     key("total_discount|base_discount", K::Number, 0.125)}},
                   "",
                   3,
                   {{"product", 100 - 12 - 1}, {"product2", 100 - 3}}});
    // A sale at prices that hold their tax: 2 × 5.18 at 15 % inside is 10.36 paid, of which
    // 10.36 − 10.36 / 1.15 = 1.35 is tax; the tenant adds nothing on top.
    out.push_back({"tax-inclusive sale",
                   {},
                   {"", "POST", "/pos/place/order",
                    Json{{"type", "$cash"}, {"paid_amount", 10.36}, {"collected_cash", 10.36}, {"payment_method", "cash"}, {"source", "pos"},
                         {"idempotency_key", "contract-inclusive"},
                         {"cart", Json::array({Json{{"id", "$product"}, {"quantity", 2}, {"price", 5.18}, {"purchase_price", 2.0}, {"tax", 1.35},
                                                    {"discount", 0.0}, {"tax_inclusive", true}}})}}},
                   "/order/list",
                   {"orders", "data"},
                   {key("id|order_id", K::Id), key("order_total|order_amount", K::Number, 10.36), key("order_tax", K::Number, 1.35),
                    key("paid_amount|collected_cash", K::Number, 10.36)},
                   {"order_details"},
                   {{key("product_id", K::Id, "$product"), key("quantity", K::Number, 2), key("base_price|price", K::Number, 5.18),
                     key("total_tax|base_tax", K::Number, 1.35)}},
                   "",
                   2,
                   {{"product", 98}}});
    // A journal voucher: both lines with their accounts, the total its debits.
    out.push_back({"voucher",
                   {},
                   {"", "POST", "/vouchers",
                    Json{{"type", "JV"}, {"voucher_date", "2026-02-01"}, {"description", "إيجار"}, {"idempotency_key", "contract-voucher"},
                         {"items", Json::array({Json{{"account_id", "$rent"}, {"debit", 1500.75}, {"credit", 0.0}, {"description", "Rent"}},
                                                Json{{"account_id", "$cash"}, {"debit", 0.0}, {"credit", 1500.75}, {"description", "Cash"}}})}}},
                   "/vouchers",
                   {"vouchers", "data"},
                   {key("id", K::Id), key("voucher_no|voucher_number|reference_no", K::Text), key("type|voucher_type", K::Text, "JV"),
                    key("status", K::Text), key("description|notes", K::Text, "إيجار"), key("amount|total|total_amount", K::Number, 1500.75),
                    key("voucher_date|date", K::Date, "2026-02-01")},
                   {"voucher_items", "items", "lines"},
                   {{key("account_id", K::Id, "$rent"), key("debit", K::Number, 1500.75), key("credit", K::Number, 0.0), key("description", K::Text, "Rent")},
                    {key("account_id", K::Id, "$cash"), key("debit", K::Number, 0.0), key("credit", K::Number, 1500.75)}}});
    // A purchase order of a box line (4 boxes of 12 at 18.00) and a discounted piece line
    // (7 × 2.50 − 1.50 + tax 2.40): 72.00 + 18.40 = 90.40.
    out.push_back({"purchase order",
                   {},
                   {"", "POST", "/purchase/order/store",
                    Json{{"supplier_id", "$supplier"}, {"date", "2026-12-08"}, {"expected_date", "2026-12-31"}, {"notes", "Weekly"},
                         {"idempotency_key", "contract-po"},
                         {"items", Json::array({Json{{"product_id", "$product"}, {"quantity", 4}, {"unit_price", 18.0}, {"tax", 0.0}, {"discount", 0.0},
                                                     {"total", 72.0}, {"unit_id", "$box"}, {"conversion_factor", 12}},
                                                Json{{"product_id", "$product2"}, {"quantity", 7}, {"unit_price", 2.5}, {"tax", 2.4},
                                                     {"discount", 1.5}, {"total", 18.4}}})}}},
                   "/purchase/order/list",
                   {"purchase_orders", "orders", "data"},
                   {key("id", K::Id), key("po_number|reference_no", K::Text), key("supplier|supplier_id", K::Id, "$supplier"),
                    key("status", K::Text), key("date", K::Date, "2026-12-08"), key("expected_date", K::Date, "2026-12-31"),
                    key("notes", K::Text, "Weekly"), key("total|total_amount", K::Number, 90.4)},
                   {"items"},
                   {{key("product_id", K::Id, "$product"), key("quantity", K::Number, 4), key("unit_price", K::Number, 18.0),
                     key("total", K::Number, 72.0)},
                    {key("product_id", K::Id, "$product2"), key("quantity", K::Number, 7), key("unit_price", K::Number, 2.5),
                     key("tax", K::Number, 2.4), key("discount", K::Number, 1.5), key("total", K::Number, 18.4)}}});
    // A direct invoice with a discounted line: 4 × 18.00 − 2.00 = 70.00, no tax, and a taxed one:
    // 3 × 10.00 at 15 % = 34.50. Subtotal 102.00, tax 4.50, discount 2.00, total 104.50.
    out.push_back({"purchase invoice with a discounted line",
                   {},
                   {"", "POST", "/purchase/invoice/store",
                    Json{{"supplier_id", "$supplier"}, {"status", "approved"}, {"warehouse_id", "$warehouse"}, {"paid_amount", 50.0},
                         {"payment_method", "cash"}, {"notes", "Direct"}, {"invoice_date", "2026-02-10"}, {"due_date", "2026-03-10"},
                         {"idempotency_key", "contract-invoice"},
                         {"items", Json::array({Json{{"product_id", "$product"}, {"quantity", 4}, {"unit_price", 18.0}, {"tax_rate", 0.0},
                                                     {"tax_amount", 0.0}, {"discount", 2.0}, {"line_total", 70.0}},
                                                Json{{"product_id", "$product2"}, {"quantity", 3}, {"unit_price", 10.0}, {"tax_rate", 15.0},
                                                     {"tax_amount", 4.5}, {"discount", 0.0}, {"line_total", 34.5}}})}}},
                   "/purchase/invoice/list",
                   {"invoices", "purchase_invoices", "data"},
                   {key("id", K::Id), key("invoice_number", K::Text), key("supplier_id", K::Id, "$supplier"), key("status", K::Text, "approved"),
                    key("invoice_date|created_at", K::Date, "2026-02-10"), key("due_date", K::Date, "2026-03-10"),
                    key("subtotal", K::Number, 102.0), key("tax", K::Number, 4.5), key("discount", K::Number, 2.0),
                    key("total", K::Number, 104.5), key("paid_amount", K::Number, 50.0), key("notes", K::Text, "Direct")},
                   {"items"},
                   {{key("product_id", K::Id, "$product"), key("quantity", K::Number, 4), key("unit_price", K::Number, 18.0),
                     key("discount", K::Number, 2.0), key("total", K::Number, 70.0)},
                    {key("product_id", K::Id, "$product2"), key("quantity", K::Number, 3), key("unit_price", K::Number, 10.0),
                     key("tax_rate", K::Number, 15.0), key("total", K::Number, 34.5)}},
                   "/purchase/invoice/details?id=$id",
                   2,
                   {{"product", 104}, {"product2", 103}}});
    // A payment has no lines and no detail route, so the empty fields only lead up to the places
    // at the end. They have to be 3: the amount 333.335 does not fit a currency of two decimals
    // and must come back unrounded.
    out.push_back({"supplier payment",
                   {},
                   {"", "POST", "/purchase/payment/store",
                    Json{{"supplier_id", "$supplier"}, {"account_id", "$cash"}, {"amount", 333.335}, {"payment_method", "bank_transfer"},
                         {"check_number", "CHK-9"}, {"payment_date", "2026-02-11"}, {"notes", "February"}, {"idempotency_key", "contract-payment"}}},
                   "/purchase/payment/list",
                   {"payments", "data"},
                   {key("id", K::Id), key("contact_id|supplier_id", K::Id, "$supplier"), key("account_id|payment_account_id", K::Id, "$cash"),
                    key("payment_number", K::Text), key("amount", K::Number, 333.335), key("payment_method", K::Text, "bank_transfer"),
                    key("check_number", K::Text, "CHK-9"), key("payment_date", K::Date, "2026-02-11"), key("notes", K::Text, "February")},
                   {},
                   {},
                   "",
                   3});
    // A sales return of one line of a sale: 2 × 5.18 with tax 1.55, total 11.91.
    out.push_back({"sales return",
                   {{"order", "POST", "/pos/place/order",
                     Json{{"paid_amount", 23.83}, {"payment_method", "cash"}, {"idempotency_key", "contract-return-sale"},
                          {"cart", Json::array({Json{{"id", "$product"}, {"quantity", 4}, {"price", 5.18}, {"tax", 3.11}, {"discount", 0.0}}})}}}},
                   {"", "POST", "/sales-returns",
                    Json{{"order_id", "$order"}, {"contact_id", "$customer"}, {"return_date", "2026-02-12"}, {"reason", "Damaged"},
                         {"notes", "Two cans"}, {"refund_method", "cash"},
                         {"items", Json::array({Json{{"product_id", "$product"}, {"quantity", 2}, {"unit_price", 5.18}, {"tax", 1.55},
                                                     {"discount", 0.0}, {"total", 11.91}}})}}},
                   "/sales-return/list",
                   {"sales_returns", "returns", "data"},
                   {key("id", K::Id), key("return_number", K::Text), key("order_id", K::Id, "$order"), key("return_date|created_at", K::Date, "2026-02-12"),
                    key("status", K::Text), key("total_amount|total", K::Number, 11.91), key("tax_amount", K::Number, 1.55),
                    key("reason", K::Text, "Damaged"), key("notes", K::Text, "Two cans"), key("refund_method", K::Text, "cash")},
                   {"items"},
                   {{key("product_id", K::Id, "$product"), key("quantity", K::Number, 2), key("unit_price|price", K::Number, 5.18),
                     key("tax", K::Number, 1.55), key("total", K::Number, 11.91)}}});
    // The quantity of 2.5 shows that stock need not move in whole units; a tenant that cut it to 2
    // would fail on the line. The stock itself is not compared in this row, as it has no
    // stockAfter.
    out.push_back({"stock transfer",
                   {},
                   {"", "POST", "/stock-transfers/store",
                    Json{{"from_warehouse_id", "$warehouse"}, {"to_warehouse_id", "$warehouse2"}, {"transfer_date", "2026-02-13"},
                         {"notes", "To the back"}, {"idempotency_key", "contract-transfer"},
                         {"items", Json::array({Json{{"product_id", "$product"}, {"quantity", 2.5}, {"unit_cost", 2.0}}})}}},
                   "/stock-transfers/list",
                   {"transfers", "stock_transfers", "data"},
                   {key("id", K::Id), key("from_warehouse_id", K::Id, "$warehouse"), key("to_warehouse_id", K::Id, "$warehouse2"),
                    key("transfer_number", K::Text), key("status", K::Text), key("transfer_date|created_at", K::Date, "2026-02-13"),
                    key("notes", K::Text, "To the back")},
                   {"items"},
                   {{key("product_id", K::Id, "$product"), key("quantity", K::Number, 2.5), key("unit_cost", K::Number, 2.0)}}});
    // 25 × 4.321 = 108.025, which is both the line's total_cost and, with one line, the document's
    // total_value. The result needs the third decimal, hence the 3 at the end; in a shop of two
    // places it would be rounded.
    out.push_back({"opening inventory",
                   {},
                   {"", "POST", "/opening-inventory/store",
                    Json{{"inventory_date", "2026-01-02"}, {"description", "First count"}, {"currency_id", "$base"}, {"exchange_rate", 1.0},
                         {"items", Json::array({Json{{"product_id", "$product"}, {"quantity", 25}, {"unit_cost", 4.321}, {"total_cost", 108.025},
                                                     {"warehouse_id", "$warehouse"}, {"notes", "Shelf A"}}})}}},
                   "/opening-inventory/list",
                   {"opening_inventories", "inventories", "data"},
                   {key("id", K::Id), key("inventory_date|created_at", K::Date, "2026-01-02"),
                    key("description", K::Text, "First count"), key("total_value", K::Number, 108.025), key("status", K::Text),
                    key("currency_id", K::Id, "$base")},
                   {"items"},
                   {{key("product_id", K::Id, "$product"), key("quantity", K::Number, 25), key("unit_cost", K::Number, 4.321),
                     key("total_cost", K::Number, 108.025), key("warehouse_id", K::Id, "$warehouse"), key("notes", K::Text, "Shelf A")}},
                   "",
                   3});
    return out;
}

// Points a client at the tenant's own address, so the requests go over HTTP as a device's do and
// do not call into the tenant directly. The test calls it after start(), when the server is
// listening.
std::shared_ptr<HttpClient> clientFor(FakeTenant &t)
{
    HttpClientOptions options;
    options.baseUrl = t.apiSettings().tenantBase(t.hostAndPort());
    options.headers = {qMakePair(QByteArray("Accept"), QByteArray("application/json"))};
    return HttpClient::create(options);
}

// The id of the record an accepted create made.
Json createdId(const Json &answer)
{
    // Looks at the answer itself and then at its "data", each only if it is an object with a
    // usable id. The pointer is null when there is no "data", hence the test for v. So {"id": 7}
    // and {"data": {"id": "7"}} both give the id, with the type it had.
    for (const Json *v : {&answer, answer.contains("data") ? &answer["data"] : nullptr}) {
        if (v && v->is_object() && v->contains("id") && isId((*v)["id"]))
            return (*v)["id"];
    }
    // An order's create may name its record "order_id". This and the next case do not test the
    // value with isId; the caller does so for the contract's own create.
    if (answer.contains("data") && answer["data"].is_object() && answer["data"].contains("order_id"))
        return answer["data"]["order_id"];
    if (answer.contains("order_id"))
        return answer["order_id"];
    // A document's create answers it under its own name ({"invoice": {...}}).
    for (const Json &member : answer) {
        // The last resort, after the plain places have been tried. The first member that is an
        // object with an id wins, so {"invoice": {"id": 12}} gives 12, while an answer with two
        // such members gives whichever is iterated first.
        if (member.is_object() && member.contains("id") && isId(member["id"]))
            return member["id"];
    }
    // Null when the answer names no id; isId refuses it, so the test can report the whole answer.
    return Json();
}

} // namespace

// Two data-driven tests. The first creates a record over HTTP for each contract and reads it back
// as a pull would; the second asks the demo tenant for its seeded lists without a client. Qt Test
// pairs each slot with the one of the same name ending in "_data" and runs it once for each row,
// so the two names must be changed together.
class TenantContractTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachRecordIsServedInThePartsShape_data()
    {
        // The column is an index because an int is known to Qt's meta-type system, which a
        // Contract would first have to be declared to. Each row still carries the contract's name,
        // which can be used to run that one alone.
        QTest::addColumn<int>("index");
        const std::vector<Contract> all = contracts();
        for (size_t i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << int(i);
    }
    // Seeds a shop, sends the steps and the create, then finds the new record in the list and
    // compares it, its lines, its detail answer and the stock with the contract. A failed request
    // ends the row at once; differences in content are gathered and reported together at the end.
    void eachRecordIsServedInThePartsShape()
    {
        QFETCH(int, index);
        const Contract c = contracts()[size_t(index)];
        // A new tenant for each row, so that ids, idempotency keys and stock left by one contract
        // cannot reach the next. The quantities in stockAfter count from 100 and depend on it.
        FakeTenant tenant;
        QVERIFY(tenant.start());
        // Grows as the row goes on: the seeded names first, then the ids of the earlier steps, and
        // at last "id" for the record under test.
        std::map<QString, Json> bound = seedShop(tenant, c.basePlaces);
        const auto client = clientFor(tenant);
        // Holds bound by reference, so each request sees the ids of the steps before it. Gives the
        // answer's JSON for a status from 200 to 299 and nothing otherwise.
        const auto send = [&](const Step &s) -> std::optional<Json> {
            HttpRequest request;
            request.method = s.method;
            request.path = s.path;
            const Json body = bodyWith(s.body, bound);
            request.body = body;
            // The key is typed once, in the body, and copied to the header, so the two cannot
            // differ. Bodies without one, such as a category's, are sent without the header.
            if (const std::string key = body.value("idempotency_key", std::string()); !key.empty())
                request.headers.append(qMakePair(QByteArray("Idempotency-Key"), QByteArray::fromStdString(key)));
            const HttpOutcome o = sendAndWait(client, request);
            if (!o.response || o.status() < 200 || o.status() > 299) {
                // Written out here because the check in the caller knows only that the request
                // failed; the status and the tenant's own words would otherwise be lost.
                qWarning("%s %s answered %d: %s", s.method.constData(), qPrintable(s.path), o.status(),
                         o.failure && o.failure->hasResponse() ? o.failure->response()->rawBody.constData() : "");
                return std::nullopt;
            }
            return o.response->data;
        };
        // For the sales return this makes the sale and binds its id as "order", which "$order" in
        // the return's body and keys then stands for.
        for (const Step &s : c.before) {
            const std::optional<Json> made = send(s);
            QVERIFY2(made, qPrintable(s.path));
            bound[s.bind] = createdId(*made);
        }
        const std::optional<Json> made = send(c.create);
        QVERIFY2(made, "the create was refused");
        const Json id = createdId(*made);
        // Without an id the record could not be told from the seeded ones in the list, so the row
        // ends here and shows the answer.
        QVERIFY2(isId(id), qPrintable(QStringLiteral("the create's answer names no id: ") + shown(*made)));
        // Has to come before the typed values are bound below, so that they too may refer to the
        // new record as "$id".
        bound[QStringLiteral("id")] = id;

        // Copies, since the contract is const and its placeholders have to be replaced. With the
        // same map as the request, a key typed "$product" expects the very id that was sent.
        std::vector<Key> keys = c.keys;
        for (Key &k : keys)
            k.typed = bodyWith(k.typed, bound);
        std::vector<std::vector<Key>> lines = c.lines;
        for (auto &line : lines)
            for (Key &k : line)
                k.typed = bodyWith(k.typed, bound);

        QStringList found;
        // The list row and the detail answer are judged by the same keys and lines, so a route
        // that leaves out a field the other carries is reported under its own name, "list" or
        // "detail".
        const auto judge = [&](const Json &record, const QString &where) {
            found << differences(record, keys, where);
            // A contract without linesKeys has no lines to look for; going on would report them as
            // missing.
            if (c.linesKeys.isEmpty())
                return;
            const Json items = rowsOf(record, c.linesKeys);
            if (!items.is_array()) {
                found << where + QStringLiteral(": no lines under ") + c.linesKeys.join(QStringLiteral(" or "));
                return;
            }
            // A wrong count is noted and the comparison still goes on over the lines both sides
            // have, so a dropped line does not hide a wrong value in the others. The messages
            // count lines from 1.
            if (items.size() != lines.size())
                found << where + QStringLiteral(": %1 lines, %2 typed").arg(items.size()).arg(lines.size());
            for (size_t i = 0; i < std::min(items.size(), lines.size()); ++i)
                found << differences(items[i], lines[i], where + QStringLiteral(" line %1").arg(i + 1));
        };

        // Reads the record through the list route a pull uses and not from the store, since it is
        // the served shape that counts. The limit of 500 lies far above the few seeded records, so
        // that the new one is not left to a later page.
        HttpRequest list = HttpRequest::get(c.list);
        list.query = {{QStringLiteral("limit"), QStringLiteral("500")}};
        const HttpOutcome listed = sendAndWait(client, list);
        QVERIFY2(listed.response, qPrintable(c.list));
        const Json rows = rowsOf(listed.response->data, c.listKeys);
        QVERIFY2(rows.is_array(), qPrintable(QStringLiteral("the list carries no rows under ") + c.listKeys.join(QStringLiteral(", "))));
        // A list of orders may name its records "order_id" where others use "id", so a row matches
        // on either.
        const auto record = std::find_if(rows.begin(), rows.end(), [&id](const Json &r) {
            return tenant_routes::sameId(r.value("id", Json()), id) || tenant_routes::sameId(r.value("order_id", Json()), id);
        });
        QVERIFY2(record != rows.end(), "the list does not carry the record made");
        judge(*record, QStringLiteral("list"));

        if (!c.detail.isEmpty()) {
            // The route is filled by a text replacement, as bodyWith replaces only a placeholder
            // that is a whole text.
            QString path = c.detail;
            path.replace(QStringLiteral("$id"), tenant_routes::text(id));
            // The path and the query travel in separate fields of the request:
            // "/purchase/invoice/details?id=12" becomes that path and the pair id, 12. Without a
            // '?' the index is -1, for which left() gives the whole path, and the query stays
            // empty.
            const qsizetype q = path.indexOf(QLatin1Char('?'));
            HttpRequest detail = HttpRequest::get(path.left(q));
            for (const auto &[name, value] : QUrlQuery(q >= 0 ? path.mid(q + 1) : QString()).queryItems())
                detail.query.append(qMakePair(name, value));
            const HttpOutcome shownDetail = sendAndWait(client, detail);
            QVERIFY2(shownDetail.response, qPrintable(path));
            const Json &body = shownDetail.response->data;
            // The record may be wrapped in "data" or be the body itself; a "data" that is not an
            // object is taken as part of the record.
            judge(body.contains("data") && body["data"].is_object() ? body["data"] : body, QStringLiteral("detail"));
        }
        // Quantities are in base units, so the three-decimal sale takes a box and a piece off the
        // first product: 100 - 12 - 1 = 87. Counting the box as one piece would leave 98 and fail.
        for (const auto &[product, quantity] : c.stockAfter) {
            // Read from the stores and not from a route. A product that is no longer there counts
            // as 0, which shows up as a difference unless 0 is expected.
            const std::optional<Json> held = tenant.store(QStringLiteral("products")).find(tenant_routes::idOf(bound[product]));
            const double onProduct = held ? tenant_routes::number(*held, "quantity") : 0.0;
            double inWarehouses = 0.0;
            // Added up over the warehouses, so the check does not say which of them the goods left
            // or entered, only that the sum agrees with the product's own quantity.
            for (const Json &s : tenant.store(QStringLiteral("warehouse_stocks")).records())
                inWarehouses += tenant_routes::sameId(s.value("product_id", Json()), bound[product]) ? tenant_routes::number(s, "quantity") : 0.0;
            if (std::abs(onProduct - quantity) > 1e-9 || std::abs(inWarehouses - quantity) > 1e-9)
                found << QStringLiteral("stock of %1: %2 on the product, %3 in its warehouses, %4 worked out")
                             .arg(product)
                             .arg(onProduct)
                             .arg(inWarehouses)
                             .arg(quantity);
        }
        // The one verdict on the content: differences from the list, the detail and the stock are
        // shown together, one to a line.
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    // The demo shop is seeded the Parts' way too: every record of these lists carries what a pull
    // reads where its absence would mean something else (an inactive cost centre, a variant off
    // sale, a tax out of use, a product without its category).
    void theDemoShopIsSeededInThePartsShape_data()
    {
        // Each row names a store, the keys its list may come under and the keys each record must
        // carry. As in the contracts, '|' parts the names that will do in place of each other.
        QTest::addColumn<QString>("store");
        QTest::addColumn<QStringList>("listKeys");
        QTest::addColumn<QStringList>("required");
        QTest::newRow("products") << "products" << QStringList{"products"}
                                  << QStringList{"title|name", "product_code|code", "selling_price", "category", "brand", "unit_type"};
        // "status" is asked for here because a pull that finds none would take the variant as off
        // sale; "is_active" plays the same part in the rows for cost centres and taxes.
        QTest::newRow("variants") << "product_variants" << QStringList{"variants"} << QStringList{"product_id", "name", "selling_price", "status"};
        QTest::newRow("cost centres") << "cost_centers" << QStringList{"cost_centers", "data"} << QStringList{"name", "code", "is_active"};
        QTest::newRow("taxes") << "tax_configurations" << QStringList{"data", "tax_configurations"} << QStringList{"name", "rate", "is_active"};
        QTest::newRow("warehouses") << "warehouses" << QStringList{"warehouses", "data"} << QStringList{"name", "code", "is_active"};
        QTest::newRow("currencies") << "currencies" << QStringList{"currencies", "data"}
                                    << QStringList{"currency_code|code", "exchange_rate", "decimal_places"};
        QTest::newRow("accounts") << "accounts" << QStringList{"accounts", "data"}
                                  << QStringList{"code|account_code", "name", "type", "nature", "current_balance"};
        QTest::newRow("contacts") << "contacts" << QStringList{"contacts", "data"} << QStringList{"name|contact_name", "type"};
    }
    // Checks presence and not values: the demo's data may change freely as long as each record
    // still carries the keys.
    void theDemoShopIsSeededInThePartsShape()
    {
        QFETCH(QString, store);
        QFETCH(QStringList, listKeys);
        QFETCH(QStringList, required);
        // Declared before the demo tenant, so it is destroyed after it; the folder is removed only
        // once the tenant that was given its path is gone.
        QTemporaryDir folder;
        demo::DemoTenant demo(folder.path());
        // Set before start, so that the demo's messages from its start on stay out of the test's
        // output.
        demo.log = [](const QString &) {};
        QString error;
        QVERIFY2(demo.start(0, &error), qPrintable(error));
        FakeTenant &t = demo.tenant();
        // Looked up by the store's name, so the path comes from the tenant's own table and is not
        // repeated here. The pointer is checked before it is used below, as a misspelt store would
        // have no endpoint.
        const EntityEndpoint *e = t.endpointFor(store);
        QVERIFY(e);
        // The request is put together by hand and given to listAnswer, which makes the answer a
        // device would get without a client or a round trip.
        RecordedRequest r;
        r.method = "GET";
        r.path = e->path;
        // Asks for up to 1000 rows, as the check is meant for the whole list and not for its first
        // page.
        r.query = QUrlQuery(QStringLiteral("limit=1000"));
        const ScriptedResponse answer = t.listAnswer(*e, r);
        const Json rows = rowsOf(parseJson(answer.body).value_or(Json()), listKeys);
        // An empty list is a failure too: the loop below would have nothing to look at and the row
        // would pass without a check. The message shows the first 200 bytes of the answer.
        QVERIFY2(rows.is_array() && !rows.empty(), qPrintable(QString::fromUtf8(answer.body.left(200))));
        QStringList found;
        for (const Json &row : rows) {
            for (const QString &names : required) {
                const QStringList alternatives = names.split(QLatin1Char('|'));
                // A null counts as absent, as it does in differences. One of the alternatives is
                // enough: a product with a "name" and no "title" passes.
                if (std::none_of(alternatives.begin(), alternatives.end(),
                                 [&row](const QString &n) { return row.contains(n.toStdString()) && !row[n.toStdString()].is_null(); }))
                    found << QStringLiteral("%1 %2: no %3").arg(store, tenant_routes::text(row.value("id", Json())), names);
            }
        }
        // Shows the first 20 differences at most, since one key missing from the seed is missing
        // from every record of a long list.
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.mid(0, 20).join(QLatin1Char('\n'))));
    }
};

// The include after this line brings in the code moc generates, which is needed because the class
// with Q_OBJECT is defined in a source file and not in a header.
VELMORA_TEST_GUILESS_MAIN(TenantContractTest)
#include "tst_tenant_contract.moc"
