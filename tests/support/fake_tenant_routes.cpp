/*
 * Stands in for the server a sales program talks to, answering its HTTP requests for session,
 * catalogue, contacts and ledger. Handlers read a recorded request through the lenient readers
 * near the top, change records in the tenant's named stores and answer JSON. What they share lives
 * in the FakeTenant (stores, bookkeeping, test script), reached through a captured pointer. Writes
 * carry their consequences with them: a stock move reaches product, variant and warehouse row, and
 * a voucher's lines move account balances when it is approved. Statements are not stored but
 * worked out from the vouchers on request.
 */
#include "support/fake_tenant_routes.h"
#include "support/fake_tenant_sales_books.h"

#include "core/utils/money.h"

#include "support/fake_tenant_fields.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace velmora::test {

// The handlers installed below keep a pointer to the tenant, so it must stay alive and at the same
// address for as long as its routes can be called.
void installTenantRoutes(FakeTenant &tenant)
{
    using namespace tenant_routes;
    installSession(tenant);
    installCatalogue(tenant);
    installParties(tenant);
    installLedger(tenant);
    installReports(tenant);
    installSales(tenant);
    installPurchasing(tenant);
    installStock(tenant);
    installPeople(tenant);
    installRegisters(tenant);
}

ScriptedResponse reportAnswer(Json report, QDateTime computedAt)
{
    // The time is converted to UTC first, so the text ends in "Z" and a client in another time
    // zone reads the same instant. This ISO form carries whole seconds.
    return ScriptedResponse::json(200, Json{{"data", std::move(report)},
                                            {"computed_at", computedAt.toUTC().toString(Qt::ISODate).toStdString()}});
}

ScriptedResponse reportPage(Json rows, std::optional<Json> meta, std::optional<Json> summary)
{
    // "meta" and "summary" are left out altogether when not given, rather than sent as null, so a
    // client that tests for the key sees a difference.
    Json body = Json::object();
    body["data"] = std::move(rows);
    if (meta)
        body["meta"] = std::move(*meta);
    if (summary)
        body["summary"] = std::move(*summary);
    return ScriptedResponse::json(200, body);
}

namespace tenant_routes {

// ---- reading what arrives ----

QString text(const Json &value)
{
    // A string is taken as it is, because dump() would wrap it in quotes. Thus 12 and "12" both
    // read as 12, which is what lets ids be compared whichever way they were sent.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Null reads as an empty string, not as the word "null", so callers test for an absent or null
    // field with isEmpty().
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// Looks a key up without ever throwing: a value that is not an object and a key that is not there
// both give null. Indexing a const object by an absent key is undefined in this JSON library, so
// reads of optional fields go through here. The caller cannot tell an absent key from an explicit
// null.
Json member(const Json &object, const char *key)
{
    if (!object.is_object())
        return Json();
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// Reads an id sent as an integer or as decimal text; 0 stands for "no id" throughout these routes.
// So 42 and " 42 " give 42, while "42a", null, true and 42.0 give 0.
qint64 idOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 id = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? id : 0;
    }
    return 0;
}

// Reads a figure sent as a number or as text, since amounts may arrive either way: 12.5 and
// "12.50" both give 12.5. Anything else, such as null, a boolean or "abc", gives the fallback.
double number(const Json &object, const char *key, double fallback)
{
    const Json value = member(object, key);
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? parsed : fallback;
    }
    return fallback;
}

// Compares ids by their text, so 7 matches "7". Null matches nothing but null; without the first
// test it would also match an empty string, as both read as empty text.
bool sameId(const Json &a, const Json &b)
{
    if (a.is_null() || b.is_null())
        return a.is_null() && b.is_null();
    return text(a) == text(b);
}

std::optional<Json> objectBody(const RecordedRequest &r)
{
    std::optional<Json> body = r.json();
    // An array or a bare value is valid JSON but has no fields to read, so it is turned away like
    // an unreadable body. Callers may then use the result as an object.
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// Gives the body with its idempotency key in it, wherever the key was sent. A key already in the
// body wins; the header fills in when the body's is absent, null or empty.
std::optional<Json> keyedBody(const RecordedRequest &r)
{
    std::optional<Json> body = objectBody(r);
    const QByteArray key = r.header("Idempotency-Key");
    if (body && !key.isEmpty() && text(member(*body, "idempotency_key")).isEmpty())
        (*body)["idempotency_key"] = key.toStdString();
    return body;
}

qint64 bodyId(const RecordedRequest &r, const char *key)
{
    if (const std::optional<Json> body = objectBody(r)) {
        // An id of 0 counts as not given, so a body without a usable id falls through to the query
        // parameter of the same name. That serves the deletes sent as a GET, which name their
        // record in the query.
        if (const qint64 id = idOf(member(*body, key)))
            return id;
    }
    const QString query = r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    return idOf(Json(query.toStdString()));
}

qint64 pathId(const RecordedRequest &r, const char *name)
{
    // A segment arrives as sent; a server decodes it once.
    const QString segment = QUrl::fromPercentEncoding(r.params.value(QString::fromLatin1(name)).toUtf8());
    // A segment that is no whole number gives 0, which the handlers answer as not found. For
    // example "%37" decodes to "7" and gives 7.
    return idOf(Json(segment.toStdString()));
}

// The decimal places of the base currency, by which the tenant's amounts are rounded. It is looked
// up at each call, so a change to the currency record takes effect at once.
int moneyPlaces(FakeTenant &t)
{
    const auto base = findRecord(t, QStringLiteral("currencies"), [](const Json &c) {
        const Json flag = member(c, "is_base");
        // The flag may be kept as true, 1 or "1". The boolean needs a test of its own because idOf
        // gives 0 for it.
        return flag == Json(true) || idOf(flag) == 1;
    });
    const Json places = base ? member(*base, "decimal_places") : Json();
    const qint64 n = idOf(places);
    // Two places are assumed when there is no base currency, when it names no places, or when they
    // fall outside 0 to 6. An explicit 0 is kept, so a currency without minor units rounds to
    // whole numbers.
    return places.is_null() || n < 0 || n > 6 ? 2 : int(n);
}

double roundMoney(FakeTenant &t, double amount)
{
    // Rounded as the decimal the figure reads as, the way the tills round it: 18.115 is 18.12,
    // though its nearest double times a hundred falls just short of 1,811.5.
    if (!std::isfinite(amount))
        return amount;
    // Infinity and NaN have already gone back unchanged, as neither has a decimal form to round.
    try {
        return Money::fromDouble(amount, moneyPlaces(t)).toDouble();
    } catch (const MoneyRangeError &) {
        // A figure beyond what Money can hold is rounded as a double instead, so the caller still
        // gets a number. With two places the unit is 100: multiply, round to a whole number,
        // divide back.
        const double unit = std::pow(10.0, moneyPlaces(t));
        return std::round(amount * unit) / unit;
    }
}

// Drops the ids the device gave its own record, so that a create or an update cannot write them
// over the server's id.
Json withoutDeviceIds(Json body)
{
    // Anything that is not an object becomes an empty one, so callers can set fields on the result
    // without checking.
    if (!body.is_object())
        return Json::object();
    body.erase("id");
    body.erase("local_id");
    return body;
}

// ---- answering ----

ScriptedResponse refusal(int status, const QString &message)
{
    return ScriptedResponse::json(status, Json{{"success", false}, {"message", message.toStdString()}});
}

ScriptedResponse accepted(int status, Json members)
{
    if (!members.is_object())
        members = Json::object();
    // Set after the caller's members are in, so none of them can override it. The members sit at
    // the top level of the answer here, where withData puts its record under "data".
    members["success"] = true;
    return ScriptedResponse::json(status, members);
}

ScriptedResponse withData(int status, const Json &record)
{
    return ScriptedResponse::json(status, Json{{"success", true}, {"data", record}});
}

// ---- what a write does beside itself ----

std::optional<Json> findRecord(FakeTenant &t, const QString &store, const std::function<bool(const Json &)> &test)
{
    // Walks the store and stops at the first match, in the order the store lists its records. The
    // result is a copy: it does not follow later updates, so callers that change the record read
    // it again.
    for (const Json &record : t.store(store).records()) {
        if (test(record))
            return record;
    }
    return std::nullopt;
}

namespace {

// Accepts the flag as true or as the number 1; text such as "1" does not count.
bool isDefaultWarehouse(const Json &w)
{
    const Json flag = member(w, "is_default");
    return (flag.is_boolean() && flag.get<bool>()) || (flag.is_number() && flag.get<double>() == 1.0);
}

} // namespace

// Adds delta to the three places stock is kept: the product's quantity, the variant's quantity,
// and the row of that product and variant in one warehouse. A negative delta takes stock away, and
// nothing here stops a quantity from falling below zero. Callers pass the change, never the new
// total.
void moveStock(FakeTenant &t, const Json &productId, const Json &variantId, const Json &warehouseId, double delta)
{
    // A move of nothing returns early, so it neither rewrites records nor creates an empty
    // warehouse row.
    if (delta == 0.0)
        return;
    const qint64 product = idOf(productId);
    // The quantity is read just before it is written, as the update stores a total and not a
    // change: 10 with a delta of -3 is stored as 7. An unknown product is passed over.
    if (const std::optional<Json> record = product ? t.store(QStringLiteral("products")).find(product) : std::nullopt)
        t.store(QStringLiteral("products")).update(product, Json{{"quantity", number(*record, "quantity") + delta}});
    const qint64 variant = idOf(variantId);
    if (const std::optional<Json> record = variant ? t.store(QStringLiteral("product_variants")).find(variant) : std::nullopt)
        t.store(QStringLiteral("product_variants")).update(variant, Json{{"quantity", number(*record, "quantity") + delta}});
    // A warehouse row is keyed by product, so without a product id there is no row to find or
    // make.
    if (!product)
        return;
    // Reduced to a plain integer or null, so that "3" and 3 lead to the same row and a new row
    // stores a number.
    Json warehouse = idOf(warehouseId) ? Json(idOf(warehouseId)) : Json();
    // A move that names no warehouse lands in the default one.
    if (warehouse.is_null()) {
        if (const auto fallback = findRecord(t, QStringLiteral("warehouses"), isDefaultWarehouse))
            warehouse = (*fallback)["id"];
    }
    // With no warehouse named and no default set, the totals above have moved but there is no row
    // to write.
    if (warehouse.is_null())
        return;
    EntityStore &stocks = t.store(QStringLiteral("warehouse_stocks"));
    const Json variantKey = variant ? Json(variant) : Json();
    // Finds the row of this exact warehouse, product and variant. For a product without a variant,
    // a row whose "variant_id" is absent, null or 0 matches, while one belonging to a variant does
    // not, so variant stock is never mixed with the plain product's.
    const auto row = findRecord(t, QStringLiteral("warehouse_stocks"), [&](const Json &s) {
        return sameId(member(s, "warehouse_id"), warehouse) && sameId(member(s, "product_id"), Json(product))
               && (variant ? sameId(member(s, "variant_id"), variantKey) : idOf(member(s, "variant_id")) == 0);
    });
    // The first move into a warehouse creates its row with delta as the quantity: five received
    // make a row of 5, and two sold from nothing make a row of -2.
    if (row)
        stocks.update((*row)["id"].get<qint64>(), Json{{"quantity", number(*row, "quantity") + delta}});
    else
        stocks.create(Json{{"warehouse_id", warehouse}, {"product_id", product}, {"variant_id", variantKey}, {"quantity", delta}});
}

// Finds the account that plays a role such as "accounts_receivable" by its "default_for" field.
// Null means no account has that role, and callers must allow for it.
Json defaultAccount(FakeTenant &t, const char *role)
{
    const auto account = findRecord(t, QStringLiteral("accounts"),
                                    [role](const Json &a) { return text(member(a, "default_for")) == QLatin1String(role); });
    return account ? (*account)["id"] : Json();
}

// Joins prefix and id without padding, so "JV" and 12 give "JV-12". The id must be known first,
// which is why vouchers are created and then updated with their number.
std::string documentNumber(const char *prefix, qint64 id)
{
    return std::string(prefix) + "-" + std::to_string(id);
}

// Moves the balance of the account each line names. A sign of 1.0 books the lines and -1.0 would
// take them off again. Nothing records that a voucher was posted, so calling this twice counts it
// twice; callers guard against that by the voucher's status.
void postVoucherLines(FakeTenant &t, const Json &lines, double sign)
{
    if (!lines.is_array())
        return;
    EntityStore &accounts = t.store(QStringLiteral("accounts"));
    for (const Json &line : lines) {
        const qint64 id = idOf(member(line, "account_id"));
        // Read afresh for each line, so two lines on the same account add up instead of the second
        // overwriting the first. A line whose account is unknown is skipped.
        const std::optional<Json> account = id ? accounts.find(id) : std::nullopt;
        if (!account)
            continue;
        const double debit = number(line, "debit");
        const double credit = number(line, "credit");
        // A debit raises an account of debit nature and lowers any other. On a credit account
        // standing at 100, a line with credit 30 leaves 130 and one with debit 30 leaves 70.
        const double change = text(member(*account, "nature")) == QLatin1String("debit") ? debit - credit : credit - debit;
        accounts.update(id, Json{{"current_balance", roundMoney(t, number(*account, "current_balance") + sign * change)}});
    }
}

void postContactBalance(FakeTenant &t, const Json &voucher, const Json &lines)
{
    // The routes of payments and receipts keep their contacts' balances themselves; a journal
    // entry naming a contact (its opening balance, say) moves it here.
    const QString type = text(member(voucher, "type"));
    // A voucher without a type counts as a journal entry. Any other type returns here, since
    // moving the contact again would count the amount twice.
    if (!(type.isEmpty() || type == QLatin1String("JV")) || !lines.is_array())
        return;
    EntityStore &contacts = t.store(QStringLiteral("contacts"));
    const qint64 id = idOf(member(voucher, "contact_id"));
    const std::optional<Json> contact = id ? contacts.find(id) : std::nullopt;
    if (!contact)
        return;
    const Json customer = member(*contact, "is_customer");
    // A contact flagged as a customer is treated as one even if it is also a supplier. It counts
    // as a supplier when that flag is not set and either the supplier flag or the type says so.
    const bool supplier = !(customer == Json(true) || customer == Json(1))
                          && (member(*contact, "is_supplier") == Json(true) || member(*contact, "is_supplier") == Json(1)
                              || text(member(*contact, "type")) == QLatin1String("supplier"));
    double moved = 0.0;
    // Kept apart from the sum because lines may cancel out to zero: this tells whether any line
    // was on a control account, and without one the contact is not written at all.
    bool touched = false;
    for (const Json &line : lines) {
        const auto account = t.store(QStringLiteral("accounts")).find(idOf(member(line, "account_id")));
        const QString role = account ? text(member(*account, "default_for")) : QString();
        // Lines on the receivable and the payable account both count, whichever kind of contact it
        // is. The other side of the entry, such as cash or equity, says nothing about what is
        // owed.
        if (role != QLatin1String("accounts_receivable") && role != QLatin1String("accounts_payable"))
            continue;
        touched = true;
        // The balance grows with what is owed: for a customer a receivable debit of 50 adds 50,
        // for a supplier a payable credit of 50 adds 50, and the opposite side takes it off.
        moved += supplier ? number(line, "credit") - number(line, "debit") : number(line, "debit") - number(line, "credit");
    }
    if (touched)
        contacts.update(id, Json{{"balance", roundMoney(t, number(*contact, "balance") + moved)}});
}

// Returns a copy of the lines with their accounts' names filled in from the store as it is now.
// The result is an array whatever came in; entries that are not objects are dropped.
Json namedLines(FakeTenant &t, const Json &lines)
{
    Json out = Json::array();
    if (!lines.is_array())
        return out;
    // Taken by value, so the caller's lines stay as they were while the copy is changed and moved
    // out.
    for (Json line : lines) {
        if (!line.is_object())
            continue;
        const qint64 id = idOf(member(line, "account_id"));
        // A line whose account cannot be found is kept unnamed, so the voucher's totals still
        // agree with its lines.
        if (const std::optional<Json> account = id ? t.store(QStringLiteral("accounts")).find(id) : std::nullopt) {
            const Json name = member(*account, "name");
            // The flat name is the English one when both languages are kept, while the nested
            // account below carries the name in full.
            line["account_name"] = name.is_object() ? member(name, "en") : name;
            line["account"] = Json{{"id", id}, {"name", name}, {"code", member(*account, "code")}};
        }
        out.push_back(std::move(line));
    }
    return out;
}

namespace {

// A name as a line shows it: the English of a name given in both languages.
Json plainName(const Json &name)
{
    return name.is_object() ? member(name, "en") : name;
}

} // namespace

// Fills in product and variant names on the lines under the given key, for showing. The record is
// a copy, so what is stored does not change, and a line whose product is unknown stays as it is.
Json withProductNames(FakeTenant &t, Json record, const char *key)
{
    if (!record.is_object() || !member(record, key).is_array())
        return record;
    for (Json &line : record[key]) {
        if (!line.is_object())
            continue;
        const qint64 productId = idOf(member(line, "product_id"));
        const std::optional<Json> product = productId ? t.store(QStringLiteral("products")).find(productId) : std::nullopt;
        if (!product)
            continue;
        // The title holds both languages, so it is preferred; a product that has none gives its
        // plain name.
        const Json title = member(*product, "title");
        const Json name = plainName(title.is_null() ? member(*product, "name") : title);
        // A name the line already carries is kept, even if the product has been renamed since.
        if (member(line, "product_name").is_null())
            line["product_name"] = name;
        // Here the key's presence decides, not its value: a line that came with "product" set to
        // null keeps that null.
        if (!line.contains("product"))
            line["product"] = Json{{"id", productId}, {"name", name}};
        const qint64 variantId = idOf(member(line, "variant_id"));
        const std::optional<Json> variant = variantId ? t.store(QStringLiteral("product_variants")).find(variantId) : std::nullopt;
        if (variant && !line.contains("variant"))
            line["variant"] = Json{{"id", variantId}, {"name", plainName(member(*variant, "name"))}};
    }
    return record;
}

// Books a voucher that is approved from the start: stores it, moves the account balances and gives
// it its number. It does not check that debits equal credits, nor does it touch a contact's
// balance, so both are up to the caller.
Json bookVoucher(FakeTenant &t, Json fields, const Json &lines)
{
    double total = 0.0;
    for (const Json &line : lines.is_array() ? lines : Json::array())
        total += number(line, "debit");
    fields["status"] = "approved";
    fields["items"] = namedLines(t, lines);
    // A total the caller set is kept, because the sum of debits can be larger than what the
    // voucher is for, as when change is paid out within the same receipt.
    if (!fields.contains("total_amount"))
        fields["total_amount"] = roundMoney(t, total);
    EntityStore &vouchers = t.store(QStringLiteral("vouchers"));
    const Json created = vouchers.create(std::move(fields));
    const qint64 id = created["id"].get<qint64>();
    postVoucherLines(t, lines, 1.0);
    const std::string type = text(member(created, "type")).toStdString();
    // The number is made of the id the store has just given, so it needs this second write. The
    // result is the record after it, with the number in place.
    return *vouchers.update(id, Json{{"voucher_number", documentNumber(type.empty() ? "JV" : type.c_str(), id)}});
}

// ---- session, sync extras and the central interface ----

namespace {

// The number format the program is given per document type.
QString numberFormat(const QString &entity)
{
    static const std::map<QString, QString> formats{
        {QStringLiteral("order"), QStringLiteral("POS-{n:06d}")},
        {QStringLiteral("voucher"), QStringLiteral("VCH-{year}-{n:05d}")},
        {QStringLiteral("sales_return"), QStringLiteral("SR-{n:05d}")},
        {QStringLiteral("purchase_return"), QStringLiteral("PR-{n:05d}")},
        {QStringLiteral("purchase_order"), QStringLiteral("PO-{n:05d}")},
        {QStringLiteral("goods_received_note"), QStringLiteral("GRN-{n:05d}")},
        {QStringLiteral("stock_transfer"), QStringLiteral("TR-{n:05d}")},
        {QStringLiteral("stock_take"), QStringLiteral("ST-{n:05d}")},
    };
    const auto it = formats.find(entity);
    // The formats are handed over as text and not expanded here. An entity without one of its own
    // gets the bare number.
    return it == formats.end() ? QStringLiteral("{n}") : it->second;
}

// The largest range one reservation may ask for.
constexpr qint64 kMaxReserve = 1000;

} // namespace

void installSession(FakeTenant &t)
{
    // The handlers run long after this function has returned, so they capture this pointer by
    // value rather than the reference parameter.
    FakeTenant *tenant = &t;
    t.route("POST", QStringLiteral("/login"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // Any email and password that are not empty will log in. The email is trimmed first, the
        // password is not, as spaces may be part of it.
        if (!body || text(member(*body, "email")).trimmed().isEmpty() || text(member(*body, "password")).isEmpty())
            return refusal(422, QStringLiteral("The email and password fields are required."));
        // A new random token for each login, so two sessions can be told apart.
        const QString token = QStringLiteral("tenant-token-") + QUuid::createUuid().toString(QUuid::Id128);
        return ScriptedResponse::json(200, Json{{"token", token.toStdString()}, {"user", tenant->profile()}});
    });
    t.route("POST", QStringLiteral("/refresh-token"), [](const RecordedRequest &) {
        const QString token = QStringLiteral("tenant-token-") + QUuid::createUuid().toString(QUuid::Id128);
        return ScriptedResponse::json(200, Json{{"token", token.toStdString()}});
    });
    t.route("POST", QStringLiteral("/logout"), [](const RecordedRequest &) { return accepted(200, Json::object()); });
    // What the registration probes on a would-be tenant: one that answers exists.
    t.route("GET", QStringLiteral("/config"), [](const RecordedRequest &) {
        return withData(200, Json{{"name", "velmora tenant"}, {"websocket_enabled", true}});
    });
    t.route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) { return accepted(200, Json::object()); });

    // Hands out ranges of document numbers that do not overlap, so a device can number documents
    // offline. Each entity has a counter of its own in the bookkeeping, holding the next free
    // number.
    t.route("POST", QStringLiteral("/number-pool/reserve"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be a JSON object"));
        const QString entity = text(member(*body, "entity"));
        // Checks the shape of the name, not whether the entity exists: lower-case letters and
        // underscores, 1 to 40 of them. Static, so the pattern is compiled once.
        static const QRegularExpression name(QStringLiteral("^[a-z_]{1,40}$"));
        if (!name.match(entity).hasMatch())
            return refusal(422, QStringLiteral("The entity is not known"));
        const Json count = member(*body, "count");
        // A count below 1 becomes 1 and one above the limit becomes the limit: 0 gives 1 and 5000
        // gives 1000. When the count is absent or not an integer, 100 numbers are reserved.
        const qint64 n = count.is_number_integer() ? std::clamp<qint64>(count.get<qint64>(), 1, kMaxReserve) : 100;
        // A reference into the tenant's bookkeeping, so the counter written below is there for the
        // next request. It starts out as null and is made an object on first use.
        Json &pools = tenant->bookkeeping()["number_pools"];
        if (!pools.is_object())
            pools = Json::object();
        const std::string key = entity.toStdString();
        const Json next = pools.value(key, Json(1));
        // A counter a test has set to something that is not an integer, or to less than 1, starts
        // again at 1.
        const qint64 start = next.is_number_integer() ? std::max<qint64>(1, next.get<qint64>()) : 1;
        // The counter moves past the range at once. A first request for 100 gets 1 to 100 and
        // leaves 101; the next one starts there. Both ends of the range belong to it.
        pools[key] = start + n;
        // Thirty days on from the tenant's own clock, so a test that sets that clock can tell the
        // date in advance.
        const QString expires = QDateTime::fromString(tenant->serverTime(), Qt::ISODateWithMs).addDays(30).toString(Qt::ISODate);
        return ScriptedResponse::json(200, Json{{"reserved_range", Json{{"start", start}, {"end", start + n - 1}}},
                                                {"format", numberFormat(entity).toStdString()},
                                                {"reservation_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                                {"expires_at", expires.toStdString()}});
    });

    // The central interface: the same server stands for the service's own host.
    t.onHandler("POST", QStringLiteral("/api/central/check-subdomain"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // Trimmed and lower-cased as the registration stores it, so " Shop " and "shop" are the
        // same name. Without a body the name is empty and is answered as not available.
        const QString sub = body ? text(member(*body, "subdomain")).trimmed().toLower() : QString();
        Json &taken = tenant->bookkeeping()["registered_subdomains"];
        // Before the first registration the entry is null, so the search runs only once it is an
        // array.
        const bool known = taken.is_array() && std::find(taken.begin(), taken.end(), Json(sub.toStdString())) != taken.end();
        // "demo" is answered as taken from the start, which gives a test a refused name without
        // registering one.
        return ScriptedResponse::json(200, Json{{"available", !sub.isEmpty() && sub != QLatin1String("demo") && !known}});
    });
    t.onHandler("POST", QStringLiteral("/api/central/register"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // The errors of all the fields are gathered before answering, so the client can mark each
        // one in its form. Without a body, each of the five is reported.
        Json errors = Json::object();
        for (const char *key : {"company_name", "subdomain", "name", "email", "password"}) {
            if (!body || text(member(*body, key)).trimmed().isEmpty())
                errors[key] = Json::array({QStringLiteral("The %1 field is required.").arg(QLatin1String(key)).toStdString()});
        }
        if (!errors.empty())
            return ScriptedResponse::json(422, Json{{"message", "The given data was invalid."}, {"errors", errors}});
        // From here on the body is known to exist, as without it the errors above would not have
        // been empty.
        Json &taken = tenant->bookkeeping()["registered_subdomains"];
        if (!taken.is_array())
            taken = Json::array();
        // Stored in the same trimmed, lower-case form the availability check compares with; stored
        // as typed, "Shop" would still be answered as available.
        taken.push_back(text(member(*body, "subdomain")).trimmed().toLower().toStdString());
        return ScriptedResponse::json(201, Json{{"success", true}, {"message", "Registration received"}});
    });
}

// ---- catalogue ----

namespace {

// The default preparation of a write: the device's ids go, everything else is stored as sent.
Json deviceFields(Json body)
{
    return withoutDeviceIds(std::move(body));
}

// A product as the server keeps its names: the device sends "name" and "name_ar", the product
// list serves both languages under "title", which the pull reads before a plain "name".
Json productFields(Json body)
{
    body = withoutDeviceIds(std::move(body));
    const Json name = member(body, "name");
    const Json arabic = member(body, "name_ar");
    // A write that sends neither name, such as a price change, gets no "title", so merging it
    // leaves the stored names alone.
    if (name.is_string() || arabic.is_string()) {
        Json title = Json::object();
        if (name.is_string())
            title["en"] = name;
        // An empty Arabic name is left out rather than stored as a blank: "Tea" with an empty
        // "name_ar" gives a title with "en" alone.
        if (arabic.is_string() && !text(arabic).isEmpty())
            title["ar"] = arabic;
        body["title"] = std::move(title);
    }
    return body;
}

bool isRootCategory(const Json &record)
{
    // An absent parent, null, 0 and "0" all mean a root, as each of them reads as id 0.
    const Json parent = member(record, "parent_id");
    return idOf(parent) == 0;
}

// POST <path> with the record's "id" in the body: the body's other fields merged in.
FakeTenantServer::Handler updateById(FakeTenant *t, QString store, std::function<Json(Json)> prepare = deviceFields)
{
    // The handler keeps its own copies of the store name and the preparation, since the arguments
    // are gone by the time a request arrives.
    return [t, store, prepare](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be a JSON object"));
        // Asked before anything is written: when the tenant answers that the device's update is
        // stale, that answer goes out and the record is left as it is.
        if (std::optional<ScriptedResponse> stale = t->staleUpdate(store, bodyId(r), *body))
            return *stale;
        // The id is read from the raw body, as the preparation removes it. An id the store does
        // not know gives no record and so a 404.
        const std::optional<Json> updated = t->store(store).update(bodyId(r), prepare(*body));
        return updated ? withData(200, t->present(store, *updated)) : refusal(404, QStringLiteral("Not found"));
    };
}

// The record named by "id" (in the body, or in the query of a delete sent as a GET) removed.
FakeTenantServer::Handler removeById(FakeTenant *t, QString store)
{
    return [t, store](const RecordedRequest &r) {
        const qint64 id = bodyId(r);
        // Removing the same record a second time answers 404, so a test sees a repeated delete.
        return t->store(store).remove(id) ? accepted(200, Json{{"id", id}}) : refusal(404, QStringLiteral("Not found"));
    };
}

// A create at a path of its own, made as the entity's creates are.
FakeTenantServer::Handler createAt(FakeTenant *t, QString entity, int status = 201)
{
    return [t, entity, status](const RecordedRequest &r) {
        std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be a JSON object"));
        const QByteArray key = r.header("Idempotency-Key");
        // The header's key goes into the body, so that createRecord finds it in the same place
        // whichever way it was sent. A key already in the body is left alone.
        if (!key.isEmpty() && !body->contains("idempotency_key"))
            (*body)["idempotency_key"] = key.toStdString();
        const std::variant<Json, QString> made = t->createRecord(entity, std::move(*body));
        // The create gives either the record or the reason it was refused; the reason becomes the
        // message of a 422.
        if (const QString *why = std::get_if<QString>(&made))
            return refusal(422, *why);
        return withData(status, t->present(entity, std::get<Json>(made)));
    };
}

} // namespace

void installCatalogue(FakeTenant &t)
{
    // Captured by the handlers below, which outlive this call. The helper that follows may hold
    // the reference instead, as it is used during the installation alone.
    FakeTenant *tenant = &t;
    // Each record is answered in the server's shape of its kind (its described fields under the
    // names the server's answers give them).
    const auto list = [&t](const char *store, const char *path, const char *key, QStringList types, const char *listPath = "",
                           std::function<Json(Json)> prepare = deviceFields) {
        // Copied out before the list of types is moved into the endpoint, because the presenting
        // function needs it afterwards.
        const QString first = types.value(0);
        t.addEntity({.store = QString::fromLatin1(store),
                     .path = QString::fromLatin1(path),
                     .listKey = QString::fromLatin1(key),
                     .entityTypes = std::move(types),
                     .present = [first](const Json &record) { return answered(first, record); },
                     .listPath = QString::fromLatin1(listPath),
                     .listOnly = true,
                     .prepare = std::move(prepare)});
    };
    // A product made with stock holds it in the warehouse the create names, else in the default
    // one, so its warehouses add up to it, whether it comes alone or in a batch.
    t.addEntity({.store = QStringLiteral("products"),
                 .path = QStringLiteral("/product/list"),
                 .listKey = QStringLiteral("products"),
                 .entityTypes = {QStringLiteral("product")},
                 .present = [](const Json &record) { return answered(QStringLiteral("product"), record); },
                 .listOnly = true,
                 .prepare = productFields,
                 .create = [tenant](const Json &body) -> std::variant<Json, QString> {
                     Json fields = body;
                     // The warehouse says where the opening stock goes; it is not a field of the
                     // product, so it is not stored with it.
                     fields.erase("warehouse_id");
                     const double opening = number(body, "quantity");
                     const bool variants = member(body, "has_variants") == Json(true) || member(body, "has_variants") == Json(1);
                     // The product starts at zero because moveStock adds the opening quantity to
                     // it. Left at 10, an opening stock of 10 would end up as 20 on the product
                     // against 10 in the warehouse.
                     if (opening != 0.0 && !variants)
                         fields["quantity"] = 0.0;
                     const Json made = tenant->store(QStringLiteral("products")).create(std::move(fields));
                     // Nothing to move. A product with variants also stops here and keeps its
                     // quantity as sent, since no warehouse row of its own is made for it.
                     if (opening == 0.0 || variants)
                         return made;
                     moveStock(*tenant, made["id"], Json(), member(body, "warehouse_id"), opening);
                     // Read again, as the record returned by the create still shows the zero from
                     // before the stock was moved.
                     return *tenant->store(QStringLiteral("products")).find(made["id"].get<qint64>());
                 }});
    t.route("POST", QStringLiteral("/product/store"), createAt(tenant, QStringLiteral("products")));
    t.route("POST", QStringLiteral("/product/update"), updateById(tenant, QStringLiteral("products"), productFields));
    t.route("GET", QStringLiteral("/product/delete"), removeById(tenant, QStringLiteral("products")));
    t.route("POST", QStringLiteral("/product/stock-adjustment"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        const qint64 id = body ? idOf(member(*body, "product_id")) : 0;
        // Checked first, because moveStock passes over an unknown product in silence and the
        // record is read without a test below.
        if (!id || !tenant->store(QStringLiteral("products")).find(id))
            return refusal(404, QStringLiteral("Product not found"));
        // The body carries a change, not a count: a "quantity_delta" of -2 takes two away. The
        // warehouse is the default one when none is named.
        moveStock(*tenant, Json(id), member(*body, "variant_id"), member(*body, "warehouse_id"), number(*body, "quantity_delta"));
        const Json product = *tenant->store(QStringLiteral("products")).find(id);
        // The quantity answered is the product's total over its warehouses, not that of the
        // warehouse just adjusted.
        return accepted(200, Json{{"product", Json{{"id", id}, {"quantity", member(product, "quantity")}}}});
    });

    // A variant is sold from its create on: the server gives it "status" 1 when the create names none.
    t.addEntity({.store = QStringLiteral("product_variants"),
                 .path = QStringLiteral("/product-variant/list"),
                 .listKey = QStringLiteral("variants"),
                 .entityTypes = {QStringLiteral("product_variant"), QStringLiteral("variant")},
                 .present = answeredAs("product_variant"),
                 .listOnly = true,
                 .prepare = deviceFields,
                 .create = [tenant](const Json &body) -> std::variant<Json, QString> {
                     Json record = body;
                     // Tested by presence, so a variant created with a status of 0 stays at 0.
                     if (!record.contains("status"))
                         record["status"] = 1;
                     return tenant->store(QStringLiteral("product_variants")).create(std::move(record));
                 }});
    t.route("POST", QStringLiteral("/product-variant/store"), createAt(tenant, QStringLiteral("product_variants")));
    t.route("POST", QStringLiteral("/product-variant/update"), updateById(tenant, QStringLiteral("product_variants")));
    t.route("GET", QStringLiteral("/product-variant/by-product/{id}"), [tenant](const RecordedRequest &r) {
        const Json product(pathId(r));
        Json rows = Json::array();
        for (const Json &v : tenant->store(QStringLiteral("product_variants")).records()) {
            // Compared by text, so variants that keep their product id as a string are found too.
            // The rows go out as stored.
            if (sameId(member(v, "product_id"), product))
                rows.push_back(v);
        }
        return ScriptedResponse::json(200, Json{{"variants", rows}});
    });
    t.addEntity({.store = QStringLiteral("product_batches"), .entityTypes = {QStringLiteral("product_batch")}});

    // The roots at "/category/list", their children at "/sub/category/list" (of one root when
    // "category_id" names it). The children's list answers under "data", the key both the pull and
    // the divergence scan take.
    t.addEntity({.store = QStringLiteral("categories"),
                 .path = QStringLiteral("/category/list"),
                 .listKey = QStringLiteral("categories"),
                 .entityTypes = {QStringLiteral("category")},
                 .present = answeredAs("category"),
                 .listOnly = true,
                 .filter = [](const Json &record, const RecordedRequest &) { return isRootCategory(record); },
                 .prepare = deviceFields});
    // A second endpoint over the same store. Its filter is the opposite of the one above, so a
    // category shows up in exactly one of the two lists, and moves to the other when its parent is
    // set or cleared.
    t.addEntity({.store = QStringLiteral("categories"),
                 .path = QStringLiteral("/sub/category/list"),
                 .listKey = QStringLiteral("data"),
                 .entityTypes = {QStringLiteral("category")},
                 .present = answeredAs("category"),
                 .listOnly = true,
                 .filter =
                     [](const Json &record, const RecordedRequest &r) {
                         if (isRootCategory(record))
                             return false;
                         // Without a parent in the query the children of all roots are listed.
                         const QString parent = r.query.queryItemValue(QStringLiteral("category_id"));
                         return parent.isEmpty() || text(member(record, "parent_id")) == parent;
                     },
                 .prepare = deviceFields});
    t.route("POST", QStringLiteral("/category/store"), createAt(tenant, QStringLiteral("categories")));
    t.route("POST", QStringLiteral("/category/update"), updateById(tenant, QStringLiteral("categories")));
    t.route("GET", QStringLiteral("/category/delete"), removeById(tenant, QStringLiteral("categories")));

    list("brands", "/brand/list", "brands", {QStringLiteral("brand")});
    t.route("POST", QStringLiteral("/brand/store"), createAt(tenant, QStringLiteral("brands")));
    t.route("POST", QStringLiteral("/brand/update"), updateById(tenant, QStringLiteral("brands")));
    t.route("GET", QStringLiteral("/brand/delete"), removeById(tenant, QStringLiteral("brands")));

    list("units", "/unit/list", "units", {QStringLiteral("unit")});
    t.route("POST", QStringLiteral("/unit/store"), createAt(tenant, QStringLiteral("units")));
    t.route("PUT", QStringLiteral("/unit/update"), updateById(tenant, QStringLiteral("units")));
    t.route("GET", QStringLiteral("/unit/delete"), removeById(tenant, QStringLiteral("units")));

    // A conversion's factor is the number of from-units that make one to-unit: from piece to box
    // with 12, a box is 12 pieces.
    list("unit_conversions", "/unit/conversions", "conversions", {QStringLiteral("unit_conversion")});
    t.route("POST", QStringLiteral("/unit/conversions/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // Written as "not greater than zero" so that NaN is refused along with zero and negative
        // factors.
        if (!body || !idOf(member(*body, "from_unit_id")) || !idOf(member(*body, "to_unit_id")) || !(number(*body, "conversion_factor") > 0))
            return refusal(422, QStringLiteral("Both units and a positive factor are required."));
        // Built from the three known fields, so anything else in the body is dropped and the ids
        // are stored as integers even if they were sent as text.
        const Json record = tenant->store(QStringLiteral("unit_conversions"))
                                .create(Json{{"from_unit_id", idOf((*body)["from_unit_id"])},
                                             {"to_unit_id", idOf((*body)["to_unit_id"])},
                                             {"conversion_factor", number(*body, "conversion_factor")}});
        return accepted(201, Json{{"conversion", record}});
    });
    t.route("DELETE", QStringLiteral("/unit/conversions/delete/{id}"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        return tenant->store(QStringLiteral("unit_conversions")).remove(id) ? accepted(200, Json{{"id", id}})
                                                                             : refusal(404, QStringLiteral("Not found"));
    });

    t.addEntity({.store = QStringLiteral("tax_configurations"),
                 .path = QStringLiteral("/tax-configurations"),
                 .listKey = QStringLiteral("data"),
                 .entityTypes = {QStringLiteral("tax_configuration"), QStringLiteral("tax")},
                 .prepare = deviceFields});

    // The warehouses, and each one's stock (paged by "limit" and the page number in "offset").
    t.addEntity({.store = QStringLiteral("warehouses"),
                 .path = QStringLiteral("/warehouses/list"),
                 .listKey = QStringLiteral("warehouses"),
                 .entityTypes = {QStringLiteral("warehouse")},
                 .listOnly = true,
                 .prepare = deviceFields});
    t.addEntity({.store = QStringLiteral("warehouse_stocks"), .entityTypes = {QStringLiteral("warehouse_stock")}});
    // Not registered as an endpoint: it only describes store, list key and filter, so that the
    // route below can have listAnswer build its answer. The filter takes the warehouse from the
    // path.
    const EntityEndpoint stockOfOne{.store = QStringLiteral("warehouse_stocks"),
                                    .listKey = QStringLiteral("stocks"),
                                    .filter = [](const Json &record, const RecordedRequest &r) {
                                        return text(member(record, "warehouse_id")) == r.params.value(QStringLiteral("id"));
                                    }};
    t.route("GET", QStringLiteral("/warehouses/{id}/stock"), [tenant, stockOfOne](const RecordedRequest &r) {
        // An unknown warehouse is a 404, which sets it apart from one that exists and holds
        // nothing, whose list is empty.
        if (!tenant->store(QStringLiteral("warehouses")).find(pathId(r)))
            return refusal(404, QStringLiteral("Warehouse not found"));
        return tenant->listAnswer(stockOfOne, r);
    });
    t.route("POST", QStringLiteral("/warehouses/store"), [tenant](const RecordedRequest &r) {
        std::optional<Json> body = objectBody(r);
        if (!body || text(member(*body, "code")).isEmpty())
            return refusal(422, QStringLiteral("The code field is required."));
        const QString code = text((*body)["code"]);
        // Codes must be unique; the comparison is exact, so "main" and "MAIN" are two codes.
        if (findRecord(*tenant, QStringLiteral("warehouses"), [&](const Json &w) { return text(member(w, "code")) == code; }))
            return refusal(422, QStringLiteral("The code has already been taken."));
        const Json record = tenant->store(QStringLiteral("warehouses")).create(deviceFields(std::move(*body)));
        return accepted(201, Json{{"warehouse", record}});
    });
    t.route("POST", QStringLiteral("/warehouses/update"), updateById(tenant, QStringLiteral("warehouses")));
    t.route("POST", QStringLiteral("/warehouses/delete"), [tenant](const RecordedRequest &r) {
        const qint64 id = bodyId(r);
        const std::optional<Json> warehouse = tenant->store(QStringLiteral("warehouses")).find(id);
        if (!warehouse)
            return refusal(404, QStringLiteral("Warehouse not found"));
        // The default warehouse has to stay, as moveStock puts stock there when no warehouse is
        // named. To delete it, another one must be made the default first.
        if (isDefaultWarehouse(*warehouse))
            return refusal(422, QStringLiteral("The default warehouse cannot be deleted."));
        tenant->store(QStringLiteral("warehouses")).remove(id);
        return accepted(200, Json{{"id", id}});
    });
    t.route("POST", QStringLiteral("/warehouses/{id}/set-default"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        EntityStore &warehouses = tenant->store(QStringLiteral("warehouses"));
        if (!warehouses.find(id))
            return refusal(404, QStringLiteral("Warehouse not found"));
        for (const Json &w : warehouses.records()) {
            const bool chosen = w["id"].get<qint64>() == id;
            // Writes a warehouse only when its flag is not what it should be: the former default
            // loses it, the chosen one gains it, the others are not touched. Choosing the current
            // default again changes nothing.
            if (isDefaultWarehouse(w) != chosen)
                warehouses.update(w["id"].get<qint64>(), Json{{"is_default", chosen}});
        }
        // Read again, so the answer shows the flag as it now stands.
        return accepted(200, Json{{"warehouse", *warehouses.find(id)}});
    });
}

// ---- contacts and their statements ----

namespace {

// A contact as the server keeps it: the device sends its name as "name_en" and "name_ar", the
// server serves it as "name" (both languages), and its roles from the three flags as "type" too.
Json contactFields(Json body)
{
    body = withoutDeviceIds(std::move(body));
    // An update that sends neither name leaves the stored one as it is.
    if (body.contains("name_en") || body.contains("name_ar")) {
        const Json en = member(body, "name_en");
        const Json ar = member(body, "name_ar");
        // When one language is missing it takes the other's text, so both can be shown: "Nile"
        // with no Arabic name is kept as "Nile" in both.
        body["name"] = Json{{"en", en.is_null() ? ar : en}, {"ar", ar.is_null() ? en : ar}};
    }
    return body;
}

bool flagged(const Json &record, const char *key)
{
    const Json value = member(record, key);
    // True and the number 1 set the flag; text does not, nor does any other number.
    return (value.is_boolean() && value.get<bool>()) || (value.is_number() && value.get<double>() == 1.0);
}

// The vouchers of the tenant that touch the filter, oldest first, with what each moved, as a
// statement lists them. Amounts are money at the base currency's places, each line's taken there
// once, so a running balance is the exact sum of the lines shown and the closing balance the
// difference of the totals.
struct StatementLine {
    // Filled in by statementLines; the callback that works out the amounts leaves it empty.
    Json voucher;
    Money debit;
    Money credit;
    // A contact's statement only: "invoice", "payment" or "other", and the unsigned amount.
    QString effect;
    Money amount;
};

// Turns a figure into Money at the base currency's places, so that sums of such figures are exact
// and do not gather the errors of doubles.
Money placed(FakeTenant &t, double amount)
{
    return Money::fromDouble(amount, moneyPlaces(t));
}

// `withReversed`: an account's statement lists a reversed voucher (cancelled) beside its mirror;
// a contact's leaves both out, as the contact's dues and balance do.
std::vector<StatementLine> statementLines(FakeTenant &t, const std::function<std::optional<StatementLine>(const Json &voucher)> &amounts,
                                          const RecordedRequest &r, bool withReversed)
{
    // Both ends of the period belong to it, and an empty one leaves that side open.
    const QString from = r.query.queryItemValue(QStringLiteral("from"));
    const QString to = r.query.queryItemValue(QStringLiteral("to"));
    std::vector<StatementLine> out;
    for (const Json &v : t.store(QStringLiteral("vouchers")).records()) {
        const QString status = text(member(v, "status"));
        // With withReversed, approved and cancelled vouchers are taken, so an original and its
        // mirror both show and offset each other. Without it, approved and posted ones are taken
        // unless they are mirrors; the reversed original drops out by its cancelled status. Both
        // must go together, or half of a reversal would be left in the balance.
        if (withReversed ? status != QLatin1String("approved") && status != QLatin1String("cancelled")
                         : (status != QLatin1String("approved") && status != QLatin1String("posted")) || !member(v, "reverse_of_id").is_null())
            continue;
        // The first ten characters are the day of an ISO date. Days written this way sort as text
        // in the order of the calendar, so strings are compared, and a voucher at 15:00 on the
        // last day is still inside the period.
        const QString date = text(member(v, "voucher_date")).left(10);
        if ((!from.isEmpty() && date < from) || (!to.isEmpty() && date > to))
            continue;
        // The callback decides what the voucher moved for this statement; no value means it has no
        // place on it.
        if (std::optional<StatementLine> moved = amounts(v)) {
            moved->voucher = v;
            out.push_back(std::move(*moved));
        }
    }
    // Stable, so vouchers with the same date keep the store's order and the running balance comes
    // out the same each time.
    std::stable_sort(out.begin(), out.end(), [](const StatementLine &a, const StatementLine &b) {
        return text(member(a.voucher, "voucher_date")) < text(member(b.voucher, "voucher_date"));
    });
    return out;
}

// Written in full by statementEntries, whatever it held before. The closing balance includes the
// opening one; debits and credits cover the listed lines alone.
struct StatementTotals {
    Money closing;
    Money debits;
    Money credits;
};

// The lines as the statement serves them, each with the running balance after it: the opening
// plus each line's debit less its credit (the other way round on an account of credit nature).
Json statementEntries(FakeTenant &t, const std::vector<StatementLine> &lines, Money opening, bool debitNature, StatementTotals *totals)
{
    Json entries = Json::array();
    const int places = moneyPlaces(t);
    // Brought to the same places as the lines, so the balance shown stays at the precision of the
    // amounts beside it.
    Money balance = opening.rounded(places);
    totals->debits = Money::zero(places);
    totals->credits = Money::zero(places);
    for (const StatementLine &l : lines) {
        // On a credit account that opens at 100, a credit of 30 gives 130 and a debit of 50 then
        // gives 80.
        balance += debitNature ? l.debit - l.credit : l.credit - l.debit;
        totals->debits += l.debit;
        totals->credits += l.credit;
        Json entry{{"id", l.voucher["id"]},
                   {"date", text(member(l.voucher, "voucher_date")).left(10).toStdString()},
                   {"voucher_date", member(l.voucher, "voucher_date")},
                   {"voucher_number", member(l.voucher, "voucher_number")},
                   {"voucher_type", member(l.voucher, "type")},
                   {"type", member(l.voucher, "type")},
                   {"description", member(l.voucher, "description").is_string() ? l.voucher["description"] : Json("")},
                   {"debit", l.debit.toDouble()},
                   {"credit", l.credit.toDouble()},
                   {"balance", balance.toDouble()}};
        // Set on a contact's statement alone, so an account's entries go out without these two
        // fields.
        if (!l.effect.isEmpty()) {
            entry["effect"] = l.effect.toStdString();
            entry["effect_amount"] = l.amount.toDouble();
        }
        entries.push_back(std::move(entry));
    }
    totals->closing = balance;
    return entries;
}

// What a voucher did to a contact's balance: its lines on the contact's control account (a
// customer's receivable, a supplier's payable), an "invoice" when they raised it (nothing counts
// as raising it) and a "payment" when they lowered it. A voucher with lines that miss that
// account moves nothing ("other", its total as its amount); one with no lines at all is named by
// its type.
StatementLine contactEffect(FakeTenant &t, const Json &voucher, bool supplier, qint64 control)
{
    // Works from the voucher's lines when there are any and from its type when there are none. The
    // result goes into the debit column if the contact owes or is owed more by it, and into the
    // credit column if less.
    StatementLine line;
    const int places = moneyPlaces(t);
    line.debit = line.credit = line.amount = Money::zero(places);
    const Json items = member(voucher, "items").is_array() ? voucher["items"] : Json::array();
    Money debit = Money::zero(places);
    Money credit = Money::zero(places);
    bool touches = false;
    for (const Json &item : items) {
        // A control id of 0 means no account has that role; then no line matches, and a voucher
        // with lines ends up as "other".
        if (!control || idOf(member(item, "account_id")) != control)
            continue;
        touches = true;
        debit += placed(t, number(item, "debit"));
        credit += placed(t, number(item, "credit"));
    }
    std::optional<Money> change;
    if (touches) {
        // A supplier's payable grows by credits, a customer's receivable by debits. With a debit
        // of 80 and a credit of 30 on the receivable, the change is 50, an "invoice" of 50.
        change = supplier ? credit - debit : debit - credit;
        line.effect = change->isNegative() ? QStringLiteral("payment") : QStringLiteral("invoice");
        // The amount carries no sign; the effect tells the direction.
        line.amount = change->abs();
    } else {
        line.amount = placed(t, number(voucher, "total_amount"));
        line.effect = QStringLiteral("other");
        // Lines that miss the control account are proof that the balance did not move, so the type
        // is consulted only when the voucher has no lines at all.
        if (items.empty()) {
            // A voucher tied to an order is read as "POS_RV" whatever its own type says. For a
            // customer that is a sale and raises the balance, although a plain "RV" lowers it.
            const QString type = member(voucher, "order_id").is_null() ? text(member(voucher, "type")).toUpper() : QStringLiteral("POS_RV");
            const QStringList raising = supplier ? QStringList{QStringLiteral("PURCHASE_PV"), QStringLiteral("DN")}
                                                 : QStringList{QStringLiteral("POS_RV"), QStringLiteral("DN")};
            const QStringList lowering = supplier ? QStringList{QStringLiteral("PV"), QStringLiteral("CN")}
                                                  : QStringList{QStringLiteral("RV"), QStringLiteral("CN")};
            if (raising.contains(type))
                line.effect = QStringLiteral("invoice");
            else if (lowering.contains(type))
                line.effect = QStringLiteral("payment");
        }
    }
    // Raising goes to debit for suppliers as well as customers, which is why the statement is then
    // summed as one of debit nature for both. An "other" voucher leaves both columns at zero: it
    // is listed but does not move the balance.
    if (line.effect == QLatin1String("invoice"))
        line.debit = line.amount;
    else if (line.effect == QLatin1String("payment"))
        line.credit = line.amount;
    return line;
}

} // namespace

void installParties(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    // Customers and suppliers are contacts told apart by their fields, so the three entity types
    // share one store.
    t.addEntity({.store = QStringLiteral("contacts"),
                 .path = QStringLiteral("/contacts"),
                 .listKey = QStringLiteral("contacts"),
                 .entityTypes = {QStringLiteral("contact"), QStringLiteral("customer"), QStringLiteral("supplier")},
                 .present = answeredAs("contact"),
                 .prepare = contactFields});
    t.route("GET", QStringLiteral("/contacts/{id}/statement"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        const std::optional<Json> contact = id ? tenant->store(QStringLiteral("contacts")).find(id) : std::nullopt;
        if (!contact)
            return refusal(404, QStringLiteral("Contact not found"));
        // A statement the test has scripted for this contact is answered as it is, in place of the
        // computed one. The contact itself must still exist.
        const auto scripted = tenant->script().contactStatements.find(QString::number(id));
        if (scripted != tenant->script().contactStatements.end())
            return withData(200, scripted->second);
        // A contact that is a supplier (also when it is a customer too) is measured on what the
        // business owes it, any other on what it owes the business.
        const bool supplier = flagged(*contact, "is_supplier") || text(member(*contact, "type")) == QLatin1String("supplier");
        // Null when no account has the role. It then reads as id 0, and contactEffect falls back
        // on the voucher's type where there are no lines.
        const Json controlId = defaultAccount(*tenant, supplier ? "accounts_payable" : "accounts_receivable");
        const qint64 control = idOf(controlId);
        const auto lines = statementLines(*tenant, [id, tenant, supplier, control](const Json &v) -> std::optional<StatementLine> {
            if (idOf(member(v, "contact_id")) != id)
                return std::nullopt;
            return contactEffect(*tenant, v, supplier, control);
        }, r, false);
        StatementTotals totals;
        // Summed as a debit account even for a supplier, because contactEffect has already put
        // what raises the balance in the debit column.
        const Json entries = statementEntries(*tenant, lines, Money::zero(), true, &totals);
        return withData(200, Json{{"entries", entries},
                                  {"opening_balance", 0},
                                  {"closing_balance", totals.closing.toDouble()},
                                  {"total_debit", totals.debits.toDouble()},
                                  {"total_credit", totals.credits.toDouble()}});
    });
}

// ---- chart of accounts, vouchers and currencies ----

namespace {

// A voucher as the server makes it of the device's create: a draft unless the create asks for its
// approval, numbered by the server ("JV-01000"), its lines under "items" with each account named;
// the two-sided forms of a receipt or a payment ("amount", "account_id", "contra_account_id")
// become their two lines.
std::variant<Json, QString> createVoucher(FakeTenant &t, const Json &body)
{
    Json fields = body;
    // A voucher without a type is a journal entry.
    const QString type = text(member(body, "type")).isEmpty() ? QStringLiteral("JV") : text(body["type"]);
    Json lines = member(body, "items").is_array() ? body["items"] : Json::array();
    // The two-sided form is used only when no lines were sent; lines that came with the voucher
    // take precedence.
    if (lines.empty() && !member(body, "account_id").is_null()) {
        // The amount is in the voucher's currency: its lines are booked in the base currency at the
        // voucher's rate, each saying what it was in that currency. Both carry the description.
        const double stated = number(body, "amount");
        const std::optional<Json> currency = idOf(member(body, "currency_id")) ? t.store(QStringLiteral("currencies")).find(idOf(body["currency_id"]))
                                                                                : std::nullopt;
        // Foreign means the currency is known, is not the base one and came with a positive rate.
        // Otherwise the amount is taken to be in the base currency already, and the lines carry no
        // currency fields.
        const bool foreign = currency && member(*currency, "is_base") != Json(true) && idOf(member(*currency, "is_base")) != 1
                             && number(body, "exchange_rate") > 0;
        // A stated 10 at a rate of 3.75 is booked as 37.50, and the lines keep the 10 in
        // "amount_currency". Both sides take this one rounded figure, so rounding cannot unbalance
        // them.
        const double amount = foreign ? roundMoney(t, stated * number(body, "exchange_rate")) : stated;
        // For these two types "account_id" is debited and the other account credited; for the rest
        // it is the other way round, with the money leaving "account_id".
        const bool moneyIn = type == QLatin1String("RV") || type == QLatin1String("DN");
        // The expense account stands in when no contra account is named.
        const Json other = !member(body, "contra_account_id").is_null() ? body["contra_account_id"] : member(body, "expense_account_id");
        // The debit first.
        const Json money = body["account_id"];
        lines = Json::array({Json{{"account_id", moneyIn ? money : other}, {"debit", amount}, {"credit", 0.0}},
                             Json{{"account_id", moneyIn ? other : money}, {"debit", 0.0}, {"credit", amount}}});
        for (Json &line : lines) {
            line["description"] = member(body, "description");
            if (foreign) {
                line["currency_id"] = body["currency_id"];
                line["exchange_rate"] = body["exchange_rate"];
                line["amount_currency"] = stated;
            }
        }
    }
    double debits = 0.0;
    double credits = 0.0;
    for (const Json &line : lines) {
        debits += number(line, "debit");
        credits += number(line, "credit");
    }
    if (lines.empty())
        return QStringLiteral("The voucher has no lines.");
    // The sums are doubles, so a difference of up to 0.001 is allowed; an exact comparison could
    // refuse a voucher that balances on paper.
    if (std::fabs(debits - credits) > 0.001)
        return QStringLiteral("The voucher is not balanced.");
    // Only a boolean true approves; the number 1 leaves the voucher a draft.
    const bool approve = member(body, "auto_approve").is_boolean() && body["auto_approve"].get<bool>();
    // An instruction for this create and not a property of the voucher, so it is not stored.
    fields.erase("auto_approve");
    fields["type"] = type.toStdString();
    fields["items"] = namedLines(t, lines);
    fields["status"] = approve ? "approved" : "draft";
    fields["total_amount"] = roundMoney(t, debits);
    EntityStore &vouchers = t.store(QStringLiteral("vouchers"));
    const Json created = vouchers.create(std::move(fields));
    const qint64 id = created["id"].get<qint64>();
    // Balances move with the approval. A draft leaves them alone until its approve route posts the
    // same lines, so a voucher is counted once either way.
    if (approve) {
        postVoucherLines(t, lines, 1.0);
        postContactBalance(t, created, lines);
    }
    return *vouchers.update(id, Json{{"voucher_number", documentNumber(type.toStdString().c_str(), id)}});
}

// The receipt of a sale paid in several currencies: each tender into its cash account at its
// currency's rate, the change paid out the same way, against the receivable account.
std::variant<Json, QString> createMultiCurrencyReceipt(FakeTenant &t, const Json &body)
{
    Json lines = Json::array();
    double total = 0.0;
    // Adds one line per tender, on the debit side for money received and on the credit side for
    // change paid out, and keeps the net in total.
    const auto add = [&](const Json &tenders, double side) {
        for (const Json &tender : tenders.is_array() ? tenders : Json::array()) {
            const std::optional<Json> currency = t.store(QStringLiteral("currencies")).find(idOf(member(tender, "currency_id")));
            // The rate is the one on the server's currency record, not one sent with the tender. A
            // currency that is not found counts at 1.
            const double rate = currency ? number(*currency, "exchange_rate", 1.0) : 1.0;
            // Each tender is rounded by itself, so the net below is the sum of the amounts
            // actually booked.
            const double base = roundMoney(t, number(tender, "amount") * rate);
            lines.push_back(Json{{"account_id", member(tender, "account_id")},
                                 {"debit", side > 0 ? base : 0.0},
                                 {"credit", side > 0 ? 0.0 : base},
                                 {"currency_id", member(tender, "currency_id")},
                                 {"amount_currency", number(tender, "amount")},
                                 {"exchange_rate", rate}});
            total += side * base;
        }
    };
    add(member(body, "lines"), 1.0);
    // Say 10 is tendered at a rate of 3.75 and 2.50 of change is given in the base currency: the
    // debit is 37.50, the credit 2.50 and the total 35.00.
    add(member(body, "change_lines"), -1.0);
    if (lines.empty())
        return QStringLiteral("The receipt has no lines.");
    Json counter = defaultAccount(t, "accounts_receivable");
    // Without a receivable account the receipt is booked against the sales revenue.
    if (counter.is_null())
        counter = defaultAccount(t, "sales_revenue");
    // This line balances the voucher: in the example, credits of 2.50 and 35.00 against the debit
    // of 37.50. When change equals the money received there is nothing left to balance, and no
    // empty line is added.
    if (!counter.is_null() && roundMoney(t, total) != 0.0)
        lines.push_back(Json{{"account_id", counter}, {"debit", 0.0}, {"credit", roundMoney(t, total)}});
    // The total is given here as the net amount; left to bookVoucher it would be the sum of the
    // debits, 37.50 instead of 35.00.
    Json fields{{"type", "RV"},
                {"contact_id", member(body, "contact_id")},
                {"order_id", member(body, "order_id")},
                {"voucher_date", t.serverTime().left(10).toStdString()},
                {"description", "Multi-currency receipt"},
                {"idempotency_key", member(body, "idempotency_key")},
                {"total_amount", roundMoney(t, total)}};
    const Json receipt = bookVoucher(t, std::move(fields), lines);
    // Called after the booking, so it is handed the receipt with its id and number.
    applySaleReceipt(t, receipt);
    return receipt;
}

// The mirror of an approved voucher: the same lines with the sides swapped.
Json mirrorLines(const Json &lines)
{
    Json out = Json::array();
    for (Json line : lines.is_array() ? lines : Json::array()) {
        // Kept aside, as the next line overwrites it. Posting the swapped lines with the usual
        // sign moves the balances back: a debit of 50 on an account is met by a credit of 50.
        const Json debit = member(line, "debit");
        line["debit"] = member(line, "credit");
        line["credit"] = debit;
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace

void installLedger(FakeTenant &t)
{
    FakeTenant *tenant = &t;
    t.addEntity({.store = QStringLiteral("accounts"),
                 .path = QStringLiteral("/accounts"),
                 .listKey = QStringLiteral("accounts"),
                 .entityTypes = {QStringLiteral("account")},
                 .listPath = QStringLiteral("/accounts/tree"),
                 .prepare = deviceFields,
                 // A new account's balance is its opening balance, never none.
                 .create = [tenant](const Json &body) -> std::variant<Json, QString> {
                     Json fields = body;
                     // A balance sent with the account is kept; an absent or null one takes the
                     // opening balance, so later postings add to it and not to zero.
                     if (member(fields, "current_balance").is_null())
                         fields["current_balance"] = roundMoney(*tenant, number(fields, "opening_balance"));
                     return tenant->store(QStringLiteral("accounts")).create(std::move(fields));
                 }});
    t.route("GET", QStringLiteral("/accounts/{id}/statement"), [tenant](const RecordedRequest &r) {
        // Decoded but kept as text, because the scripted statements are found by text, and a test
        // may script one for an account that is not in the store.
        const QString key = QUrl::fromPercentEncoding(r.params.value(QStringLiteral("id")).toUtf8());
        TenantScript &script = tenant->script();
        // What a test has scripted comes first: a whole answer, whose status may be an error, then
        // the data for a normal answer. Only when there is neither is the statement computed.
        if (const auto answer = script.accountStatementAnswers.find(key); answer != script.accountStatementAnswers.end())
            return answer->second;
        if (const auto set = script.accountStatements.find(key); set != script.accountStatements.end())
            return withData(200, set->second);
        const qint64 id = idOf(Json(key.toStdString()));
        const std::optional<Json> account = id ? tenant->store(QStringLiteral("accounts")).find(id) : std::nullopt;
        if (!account)
            return refusal(404, QStringLiteral("Account not found"));
        // Takes the voucher's lines on this account and sums them per side, so a voucher with two
        // such lines makes one entry. The filter's last argument keeps reversed vouchers in beside
        // their mirrors.
        const auto lines = statementLines(*tenant, [id, tenant](const Json &v) -> std::optional<StatementLine> {
            StatementLine moved;
            moved.debit = moved.credit = Money::zero(moneyPlaces(*tenant));
            bool touches = false;
            for (const Json &line : member(v, "items").is_array() ? v["items"] : Json::array()) {
                if (idOf(member(line, "account_id")) != id)
                    continue;
                touches = true;
                moved.debit += placed(*tenant, number(line, "debit"));
                moved.credit += placed(*tenant, number(line, "credit"));
            }
            // A voucher with no line on the account is left out. One whose lines cancel out is
            // still listed, as it did touch the account.
            return touches ? std::optional(moved) : std::nullopt;
        }, r, true);
        // Decides which side raises the running balance, by the same rule postVoucherLines uses,
        // where any nature other than "debit" counts as credit.
        const bool debitNature = text(member(*account, "nature")) == QLatin1String("debit");
        const Money opening = placed(*tenant, number(*account, "opening_balance"));
        StatementTotals totals;
        const Json entries = statementEntries(*tenant, lines, opening, debitNature, &totals);
        return withData(200, Json{{"account", Json{{"id", id}, {"code", member(*account, "code")}, {"name", member(*account, "name")},
                                                   {"nature", member(*account, "nature")}, {"type", member(*account, "type")}}},
                                  {"opening_balance", opening.toDouble()},
                                  {"entries", entries},
                                  {"total_debit", totals.debits.toDouble()},
                                  {"total_credit", totals.credits.toDouble()},
                                  {"closing_balance", totals.closing.toDouble()}});
    });
    t.addEntity({.store = QStringLiteral("cost_centers"),
                 .path = QStringLiteral("/cost-centers/list"),
                 .listKey = QStringLiteral("data"),
                 .entityTypes = {QStringLiteral("cost_center")},
                 .listOnly = true});

    // Lines name their accounts as the chart names them now, and the amount is served under the
    // key the voucher list gives it ("amount"), whichever way the voucher was made.
    const auto presentVoucher = [tenant](const Json &record) {
        // Works on a copy, so the names are renewed for the answer while the stored lines keep
        // those they were booked with.
        Json out = record;
        if (member(record, "items").is_array())
            out["items"] = namedLines(*tenant, record["items"]);
        // "amount" is added beside "total_amount", which stays in the record.
        if (!member(record, "total_amount").is_null())
            out["amount"] = record["total_amount"];
        return out;
    };
    t.addEntity({.store = QStringLiteral("vouchers"),
                 .path = QStringLiteral("/vouchers"),
                 .listKey = QStringLiteral("vouchers"),
                 .entityTypes = {QStringLiteral("voucher")},
                 .present = presentVoucher,
                 .prepare = deviceFields,
                 .create = [tenant](const Json &body) { return createVoucher(*tenant, body); }});
    // The receipt of a sale in several currencies: a voucher the server books approved.
    t.addEntity({.store = QStringLiteral("vouchers"),
                 .path = QStringLiteral("/vouchers/multi-currency-receipt"),
                 .listKey = QStringLiteral("vouchers"),
                 .entityTypes = {QStringLiteral("mc_receipt")},
                 .present = presentVoucher,
                 .prepare = deviceFields,
                 .create = [tenant](const Json &body) -> std::variant<Json, QString> { return createMultiCurrencyReceipt(*tenant, body); }});
    t.route("POST", QStringLiteral("/vouchers/{id}/approve"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        EntityStore &vouchers = tenant->store(QStringLiteral("vouchers"));
        const std::optional<Json> voucher = id ? vouchers.find(id) : std::nullopt;
        if (!voucher)
            return refusal(404, QStringLiteral("Voucher not found"));
        // A scripted refusal comes before the status check and before any posting, so the voucher
        // and the balances stay as they were and the approval can be tried again.
        if (const auto &refused = tenant->script().voucherApprovalRefusal)
            return ScriptedResponse::json(refused->status, Json{{"message", refused->message.toStdString()}});
        // This check keeps a voucher from being posted twice: once approved, it is no longer a
        // draft.
        if (text(member(*voucher, "status")) != QLatin1String("draft"))
            return refusal(422, QStringLiteral("Only draft vouchers can be approved"));
        postVoucherLines(*tenant, member(*voucher, "items"), 1.0);
        postContactBalance(*tenant, *voucher, member(*voucher, "items"));
        return withData(200, *vouchers.update(id, Json{{"status", "approved"}}));
    });
    t.route("POST", QStringLiteral("/vouchers/{id}/reverse"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        EntityStore &vouchers = tenant->store(QStringLiteral("vouchers"));
        const std::optional<Json> voucher = id ? vouchers.find(id) : std::nullopt;
        if (!voucher)
            return refusal(404, QStringLiteral("Voucher not found"));
        // A draft has moved no balance, so there is nothing to reverse. The check also stops a
        // second reversal, because the first one sets the original to cancelled.
        if (text(member(*voucher, "status")) != QLatin1String("approved"))
            return refusal(422, QStringLiteral("Only approved vouchers can be reversed"));
        if (!member(*voucher, "reverse_of_id").is_null())
            return refusal(422, QStringLiteral("Cannot reverse a reversal voucher"));
        // The stored voucher is not emptied or rewritten; its effect is undone by a second voucher
        // with the sides swapped, so both remain in the books.
        const Json lines = mirrorLines(member(*voucher, "items"));
        // The mirror keeps the key the reversal came with, as a create keeps its own: a device
        // whose reversal was queued finds its local mirror by it.
        const std::optional<Json> body = objectBody(r);
        Json key = body ? member(*body, "idempotency_key") : Json();
        if (key.is_null() && !r.header("Idempotency-Key").isEmpty())
            key = r.header("Idempotency-Key").toStdString();
        // The mirror is dated today by the tenant's clock, not with the original's date, and is
        // stored as approved at once. Its "reverse_of_id" is what marks it as a mirror for the
        // contact statements and for the check above.
        const Json reversal = vouchers.create(Json{{"type", member(*voucher, "type")},
                                                   {"idempotency_key", key},
                                                   {"contact_id", member(*voucher, "contact_id")},
                                                   {"total_amount", member(*voucher, "total_amount")},
                                                   {"description", "Reversal of " + text(member(*voucher, "voucher_number")).toStdString()},
                                                   {"voucher_date", tenant->serverTime().left(10).toStdString()},
                                                   {"status", "approved"},
                                                   {"reverse_of_id", id},
                                                   {"items", lines}});
        const qint64 reversalId = reversal["id"].get<qint64>();
        // Posted with the normal sign, as the lines are already swapped; a sign of -1.0 would book
        // the original a second time.
        postVoucherLines(*tenant, lines, 1.0);
        // The mirror keeps the original's type, so the contact moves back only if the original was
        // a journal entry, the case in which it was moved here to begin with.
        postContactBalance(*tenant, reversal, lines);
        const std::string type = text(member(*voucher, "type")).toStdString();
        const Json mirror = *vouchers.update(reversalId, Json{{"voucher_number", documentNumber(type.empty() ? "JV" : type.c_str(), reversalId)}});
        // The original points to its mirror as the mirror points to it, so either can be found
        // from the other.
        const Json original = *vouchers.update(
            id, Json{{"status", "cancelled"}, {"reversed_by_voucher_id", reversalId}, {"reversed_at", tenant->serverTime().toStdString()}});
        return accepted(200, Json{{"original", original}, {"data", mirror}});
    });
    t.route("POST", QStringLiteral("/vouchers/{id}/cancel"), [tenant](const RecordedRequest &r) {
        const qint64 id = pathId(r);
        EntityStore &vouchers = tenant->store(QStringLiteral("vouchers"));
        const std::optional<Json> voucher = id ? vouchers.find(id) : std::nullopt;
        if (!voucher)
            return refusal(404, QStringLiteral("Voucher not found"));
        // Cancelling moves no balances, so it must not be used on a voucher that has been posted;
        // an approved one goes through the reversal instead.
        if (text(member(*voucher, "status")) == QLatin1String("approved"))
            return refusal(422, QStringLiteral("An approved voucher is reversed, not cancelled"));
        return withData(200, *vouchers.update(id, Json{{"status", "cancelled"}}));
    });

    // Currencies, through the queue, and the direct change of a rate.
    t.addEntity({.store = QStringLiteral("currencies"),
                 .path = QStringLiteral("/currency/list"),
                 .listKey = QStringLiteral("currencies"),
                 .entityTypes = {QStringLiteral("currency")},
                 .listOnly = true,
                 .prepare = deviceFields});
    t.route("POST", QStringLiteral("/currency/store"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        if (!body)
            return refusal(422, QStringLiteral("The body must be an object"));
        const QString code = text(member(*body, "currency_code"));
        // One record per currency code, compared exactly as sent.
        if (findRecord(*tenant, QStringLiteral("currencies"), [&](const Json &c) { return text(member(c, "currency_code")) == code; }))
            return refusal(422, QStringLiteral("The currency code has already been taken."));
        Json fields = deviceFields(*body);
        // A new currency starts with a fresh rate by the tenant's clock; the freshness route
        // measures from this time.
        fields["rate_updated_at"] = tenant->serverTime().toStdString();
        return withData(201, tenant->store(QStringLiteral("currencies")).create(std::move(fields)));
    });
    t.route("PUT", QStringLiteral("/currency/update"), updateById(tenant, QStringLiteral("currencies")));
    t.route("POST", QStringLiteral("/currency/delete"), removeById(tenant, QStringLiteral("currencies")));
    t.route("POST", QStringLiteral("/currency/update-rate/{id}"), [tenant](const RecordedRequest &r) {
        const std::optional<Json> body = objectBody(r);
        // The fallback of -1 makes an absent or unreadable rate fail the same test as zero or a
        // negative one.
        if (!body || !(number(*body, "exchange_rate", -1.0) > 0.0))
            return refusal(422, QStringLiteral("The exchange rate must be a positive number."));
        // The time is written together with the rate, so changing a rate here also makes it count
        // as fresh.
        const std::optional<Json> updated = tenant->store(QStringLiteral("currencies"))
                                                .update(pathId(r), Json{{"exchange_rate", number(*body, "exchange_rate")},
                                                                        {"rate_updated_at", tenant->serverTime().toStdString()}});
        return updated ? withData(200, *updated) : refusal(404, QStringLiteral("Not found"));
    });
    // The rates are stale a day after the oldest rate of a foreign currency was set.
    t.route("GET", QStringLiteral("/currency/rate-freshness"), [tenant](const RecordedRequest &) {
        constexpr double kThresholdHours = 24.0;
        // The tenant's clock and not the machine's, so a test can make rates go stale by moving
        // it.
        const QDateTime now = QDateTime::fromString(tenant->serverTime(), Qt::ISODateWithMs);
        Json foreign = Json::array();
        double hours = 0.0;
        for (const Json &c : tenant->store(QStringLiteral("currencies")).records()) {
            // The base currency has no rate to go stale, and a currency switched off is ignored.
            // One without "is_active" counts as active.
            if (flagged(c, "is_base") || member(c, "is_active") == Json(false))
                continue;
            foreign.push_back(member(c, "currency_code"));
            const QDateTime set = QDateTime::fromString(text(member(c, "rate_updated_at")), Qt::ISODateWithMs);
            // A currency whose rate time is absent or unreadable is judged by its last update;
            // with neither, it is listed but adds no age.
            const QDateTime since = set.isValid() ? set : QDateTime::fromString(text(member(c, "updated_at")), Qt::ISODateWithMs);
            // The largest age wins, so a single old rate makes the whole set stale. A time in the
            // future gives a negative age and leaves the figure at zero or above.
            if (since.isValid())
                hours = std::max(hours, double(since.secsTo(now)) / 3600.0);
        }
        // Stale means more than the threshold, so exactly 24 hours is still fresh. The test uses
        // the exact age, while the figure shown is cut to one decimal: at 24.05 hours the answer
        // is stale and says 24.0.
        return withData(200, Json{{"stale", !foreign.empty() && hours > kThresholdHours},
                                  {"hours_since_last", std::floor(hours * 10.0) / 10.0},
                                  {"threshold", kThresholdHours},
                                  {"foreign_currencies", foreign}});
    });
}

} // namespace tenant_routes

} // namespace velmora::test
