/*
 * Checks what a user typed against the tenant's record and the rows of two devices, and returns
 * the mismatches as lines of text, an empty list meaning agreement. start() seeds the tenant and
 * syncs A; b() starts B on that same tenant, so A has to be started first. A comparison goes from
 * the type's field description to the tenant's JSON through remoteOf, then to plain text through
 * typedForm, and sameTyped judges the two texts by the field's kind. _compare does the same with a
 * device's row, read by SQL. differences() and lineDifferences() find the tenant's record by A's
 * server id, so A must have pushed it beforehand.
 */
#include "support/field_round_trip.h"

#include "core/db/database_test_support.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/push/sync_notices.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::test {

namespace {

// The value under a name or path ("category.id") of a record.
const Json *at(const Json &record, const char *name)
{
    // The pointer returned outlives row, so it has to point into record, and callers must keep
    // record alive while they use it.
    const WireRow row(record);
    return row.find({name});
}

// The tenant's value of a field: under the name it is sent and stored by, else under the names
// its answers give it.
const Json *remoteOf(const Json &record, const SyncRecordField &f)
{
    // The sent name goes first, so a name from reads counts only when the record has nothing under
    // the sent one.
    if (f.wire) {
        if (const Json *v = at(record, f.wire))
            return v;
    }
    for (const char *name : f.reads) {
        if (const Json *v = at(record, name))
            return v;
    }
    return nullptr;
}

// A JSON value as the text a user would have typed for it.
std::optional<QString> typedForm(const Json &value, WireKind kind)
{
    // nullopt stands for "holds nothing", which is kept apart from an empty text.
    if (value.is_null())
        return std::nullopt;
    // A server names no record by 0 or an empty text.
    if (kind == WireKind::Link && (value == Json(0) || value == Json("")))
        return std::nullopt;
    // A flag may arrive as true, as 1 or as a word: the first two become "true" here, while a word
    // such as "active" falls through to the string case and is judged in sameTyped.
    if (kind == WireKind::Flag) {
        if (value.is_boolean())
            return QString::fromLatin1(value.get<bool>() ? "true" : "false");
        if (value.is_number())
            return QString::fromLatin1(value.get<double>() != 0 ? "true" : "false");
    }
    // Floats are tested before numbers in general, since is_number() accepts them too and
    // get<qint64>() would cut 12.345 to 12. The shortest form that reads back to the same double
    // keeps 0.307 as "0.307".
    if (value.is_number_float())
        return QString::number(value.get<double>(), 'g', QLocale::FloatingPointShortest);
    if (value.is_number())
        return QString::number(value.get<qint64>());
    if (value.is_boolean())
        return QString::fromLatin1(value.get<bool>() ? "true" : "false");
    if (value.is_string()) {
        const QString text = jsonString(value);
        // A date sent with a time, "2024-03-05T00:00:00Z", is cut to the typed day "2024-03-05".
        return kind == WireKind::Date ? text.left(10) : text;
    }
    // A name the server keeps in both languages reads as its English one.
    if (value.is_object() && (kind == WireKind::Text || kind == WireKind::Code)) {
        // The order matters: Arabic is taken only when there is no English text.
        for (const char *language : {"en", "ar"}) {
            if (value.contains(language) && value[language].is_string())
                return jsonString(value[language]);
        }
    }
    // A shape not expected for the kind comes back as its raw JSON, so a mismatch shows what was
    // really held.
    return toJsonText(value);
}

// Compares values and not spellings, so "12.5" equals "12.500". The tolerance is 1e-9 up to a
// magnitude of 1 and grows with b after that: for 1000000 it is 0.001. A text that is not a number
// equals nothing, not even itself.
bool sameNumber(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB && std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y));
}

// Judges two texts by the field's kind, so that a difference in form alone is not reported. A
// field that holds nothing never matches, even when the typed text is empty.
bool sameTyped(WireKind kind, const QString &typed, const std::optional<QString> &held)
{
    if (!held)
        return false;
    switch (kind) {
    case WireKind::Money:
    case WireKind::Quantity:
    case WireKind::Number:
    case WireKind::Whole:
        return sameNumber(typed, *held);
    case WireKind::Flag: {
        // A status that stands for the flag ("active") reads as it.
        const auto truth = [](const QString &t) {
            // Any other text counts as false, so "0" and "inactive" both agree with "false".
            return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("active");
        };
        return truth(typed) == truth(*held);
    }
    case WireKind::Date:
    case WireKind::Moment:
        // Only the day is compared, also for a Moment, whose time of day is ignored.
        return held->left(10) == typed.left(10);
    default:
        return *held == typed;
    }
}

// The quotes let a report tell an empty text, shown as "", from no value at all.
QString shown(const std::optional<QString> &value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("nothing");
}

} // namespace

// Creates the records in order of dependence: the accounts and the product refer to the ids of
// currencies, category and brand, which must be in s by then. Each create answers the stored
// record, and its id is what the shop keeps.
FieldShop seedFieldShop(FakeTenant &t)
{
    const auto names = [](const char *en, const char *ar) { return Json{{"en", en}, {"ar", ar}}; };
    const auto idOf = [](const Json &record) { return record["id"].get<qint64>(); };
    FieldShop s;
    auto &currencies = t.store(QStringLiteral("currencies"));
    s.kwd = idOf(currencies.create({{"currency_code", "KWD"}, {"currency_symbol", "KD"}, {"name", names("Kuwaiti Dinar", "دينار كويتي")},
                                    {"exchange_rate", 1.0}, {"is_base", true}, {"decimal_places", 3}, {"is_active", true}}));
    s.usd = idOf(currencies.create({{"currency_code", "USD"}, {"currency_symbol", "$"}, {"name", names("US Dollar", "دولار أمريكي")},
                                    {"exchange_rate", 0.307}, {"is_base", false}, {"decimal_places", 2}, {"is_active", true}}));
    s.drinks = idOf(t.store(QStringLiteral("categories")).create({{"name", names("Drinks", "مشروبات")}, {"parent_id", 0}, {"position", 1}}));
    s.acme = idOf(t.store(QStringLiteral("brands")).create({{"name", names("Acme", "أكمي")}, {"status", 1}}));
    auto &units = t.store(QStringLiteral("units"));
    s.piece = idOf(units.create({{"name", names("Piece", "قطعة")}, {"short_name", "pc"}, {"status", 1}}));
    s.box = idOf(units.create({{"name", names("Box", "كرتونة")}, {"short_name", "box"}, {"status", 1}}));
    s.mainStore = idOf(t.store(QStringLiteral("warehouses")).create({{"name", names("Main shop", "المحل الرئيسي")}, {"code", "WH-MAIN"},
                                                                     {"is_default", true}, {"is_active", true}, {"sort_order", 1}}));
    auto &accounts = t.store(QStringLiteral("accounts"));
    // Reads s.kwd by reference when called, so the currency has to be created before the first
    // account.
    const auto account = [&](const char *code, const char *en, const char *ar, const char *type, const char *role, const char *subType) {
        // The nature follows from the type: an asset or expense is "debit", so cash and rent are,
        // while payable, capital and sales become "credit". The std::string makes == compare the
        // text and not the pointers.
        const bool debit = std::string(type) == "asset" || std::string(type) == "expense";
        return idOf(accounts.create({{"code", code}, {"name", names(en, ar)}, {"type", type}, {"nature", debit ? "debit" : "credit"},
                                     {"parent_id", nullptr}, {"is_parent", false}, {"is_system", role != nullptr},
                                     {"default_for", role ? Json(role) : Json()}, {"sub_type", subType}, {"currency_id", s.kwd},
                                     {"current_balance", 0.0}, {"opening_balance", 0.0}, {"status", 1}}));
    };
    s.cash = account("1101", "Main cash", "الصندوق الرئيسي", "asset", "main_cash", "asset_cash");
    s.bank = account("1103", "Bank account", "الحساب البنكي", "asset", "bank", "asset_bank");
    s.receivable = account("1105", "Accounts receivable", "الذمم المدينة", "asset", "accounts_receivable", "asset_receivable");
    s.payable = account("2101", "Accounts payable", "الذمم الدائنة", "liability", "accounts_payable", "liability_payable");
    s.capital = account("3101", "Capital", "رأس المال", "equity", "capital", "equity");
    s.sales = account("4101", "Sales", "المبيعات", "revenue", "sales_revenue", "income");
    // Without a role the account is no system account and its default_for is null, which makes
    // rent the one ordinary account here.
    s.rent = account("5102", "Rent", "الإيجار", "expense", nullptr, "expense");
    auto &contacts = t.store(QStringLiteral("contacts"));
    s.customer = idOf(contacts.create({{"type", "customer"}, {"is_customer", true}, {"name", names("Ahmed Al-Harbi", "أحمد الحربي")},
                                       {"phone", "+965 5555 0100"}, {"balance", 0.0}}));
    s.supplier = idOf(contacts.create({{"type", "supplier"}, {"is_supplier", true}, {"name", names("Gulf Foods Co.", "شركة أغذية الخليج")},
                                       {"phone", "+965 5555 0200"}, {"balance", 0.0}}));
    s.salesCentre = idOf(t.store(QStringLiteral("cost_centers")).create({{"name", names("Sales floor", "صالة المبيعات")}, {"code", "CC-01"},
                                                                         {"type", "cost_center"}, {"is_active", true}}));
    // The category and brand are nested objects holding an id, so a field description reaches them
    // by a path such as "category.id". The selling price equals the price in the pricing currency
    // because that is the base currency, with rate 1.
    s.tea = idOf(t.store(QStringLiteral("products")).create({{"title", names("Tea", "شاي")}, {"product_code", "6281000000017"},
                                                            {"selling_price", 1.25}, {"purchase_price", 0.75}, {"quantity", 40},
                                                            {"tax", 0}, {"discount", 0}, {"discount_type", "flat"}, {"unit_type", "Piece"},
                                                            {"item_type", "product"}, {"has_variants", false}, {"multi_unit_enabled", false},
                                                            {"category", Json{{"id", s.drinks}}}, {"brand", Json{{"id", s.acme}}},
                                                            {"pricing_currency_id", s.kwd}, {"price_in_pricing_currency", 1.25}}));
    return s;
}

// The shop is seeded before the caller's seed, so that seed can refer to the shop's records. The
// result is also false when the running test has already failed, whether in this sync or earlier.
bool FieldRoundTrip::start(std::function<void(FakeTenant &tenant)> seed)
{
    if (!_a.start({.serve = [this, seed = std::move(seed)](FakeTenant &t) {
            _shop = seedFieldShop(t);
            // The default argument is an empty function, and calling that would throw.
            if (seed)
                seed(t);
        }}))
        return false;
    _a.syncOnce();
    return !QTest::currentTestFailed();
}

// Stops B first, because it runs on the tenant that A's fixture holds. Clearing _bStarted lets a
// later b() start the device again.
void FieldRoundTrip::stop()
{
    if (_bStarted)
        _b.stop();
    _bStarted = false;
    _a.stop();
}

SyncFixture &FieldRoundTrip::b()
{
    if (!_bStarted) {
        // Set before the start is tried, so a failed start is reported once and not repeated on
        // each later call.
        _bStarted = true;
        if (_b.start({.sharedTenant = &_a.tenant()}))
            _b.syncOnce();
        else
            QTest::qFail("device B did not start", __FILE__, __LINE__);
    }
    return _b;
}

// Forces a conflict by order: A edits while offline, B pushes its edit first, and A then sends an
// update based on the older copy. The last sync of B fetches the merged record, so both devices
// can be compared afterwards.
bool FieldRoundTrip::editOnBoth(const std::function<void()> &editOnA, const std::function<void()> &editOnB)
{
    _a.setOnline(false);
    editOnA();
    // If this is the first use of b(), B starts and pulls the record here, before its edit is
    // made.
    editOnB();
    b().syncOnce();
    _a.setOnline(true);
    const bool sent = sendAll(_a);
    b().syncOnce();
    return sent;
}

void FieldRoundTrip::expectBothEdits(const QString &type, const QString &localIdOnA, Typed typed, const QString &onA,
                                     const QString &valueA, const QString &onB, const QString &valueB)
{
    // B's value is put in first and A's second, so when both name one field A's stays: with "3"
    // from B and "2.5" from A, "2.5" is expected. Only columns already in typed are replaced; a
    // name missing there adds no check.
    for (auto &[column, value] : typed) {
        if (column == onB)
            value = valueB;
        if (column == onA)
            value = valueA;
    }
    // A failure in expectNone returns from that function alone, so the notice below is still
    // checked.
    expectNone(differences(type, localIdOnA, typed));
    _a.activate(); // the notice is kept among A's preferences
    const std::optional<QString> notice = SyncNotices::of(type, localIdOnA);
    // For one shared field the notice must contain both values, the kept one and the lost one; for
    // two different fields there must be no notice.
    if (onA == onB) {
        QVERIFY2(notice && notice->contains(valueA) && notice->contains(valueB), qPrintable(notice.value_or(QStringLiteral("no notice"))));
    } else {
        QCOMPARE(notice, std::nullopt);
    }
}

void FieldRoundTrip::expectTheTenantsVersion(const QString &type, const QString &localIdOnA)
{
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    QVERIFY2(fields && fields->table, qPrintable(QStringLiteral("no description of the fields of ") + type));
    const QString table = QString::fromLatin1(fields->table);
    const qint64 serverId = _a.serverIdOf(table, localIdOnA);
    const EntityEndpoint *endpoint = tenant().endpointFor(type);
    QVERIFY(endpoint);
    // A server id of 0 means A's row has none yet, so the store is not asked and the check below
    // reports the record as never sent.
    const std::optional<Json> record = serverId ? tenant().store(endpoint->store).find(serverId) : std::nullopt;
    QVERIFY2(record, qPrintable(QStringLiteral("the ") + type + QStringLiteral(" never reached the tenant")));
    // A record without a version counts as version 0.
    const QString version = QString::number(record->value("version", qint64(0)));
    const QString sql = QStringLiteral("SELECT version FROM ") + table + QStringLiteral(" WHERE server_id = ?");
    // Comparing with a list of one also fails when the device has no row, or several, for this
    // server id.
    QCOMPARE(_a.column(sql, {QString::number(serverId)}), QStringList{version});
    QCOMPARE(b().column(sql, {QString::number(serverId)}), QStringList{version});
}

// Makes at most eight syncs, moving the clock ten minutes after each one that leaves work behind,
// so entries waiting for a retry fall due without real waiting. A failure recorded in the running
// test ends it at once with false.
bool FieldRoundTrip::sendAll(SyncFixture &device)
{
    for (int round = 0; round < 8; ++round) {
        device.syncOnce();
        if (QTest::currentTestFailed())
            return false;
        const QStringList left = device.column(
            QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'in_progress', 'failed')"));
        // value(0) gives an empty text for an empty answer, so a query that returns nothing is not
        // mistaken for a count of zero. Entries with a status outside the three in the query are
        // not counted.
        if (left.value(0) == QLatin1String("0"))
            return true;
        device.clock().advance(std::chrono::minutes(10));
    }
    return false;
}

// Compares one row twice: first with the typed values, then with what the tenant holds. One wrong
// field can therefore give two lines, which tells a value lost on the device from one that differs
// on the tenant.
QStringList FieldRoundTrip::_compare(SyncFixture &device, const QString &name, const SyncRecordFields &fields,
                                     const QString &localId, const Json &record, const Typed &typed, const QStringList &serverForm)
{
    QStringList out;
    const QString table = QString::fromLatin1(fields.table);
    // A device's value of a field in the form a user types it: a link as the server id of the row
    // it names, a day as yyyy-MM-dd.
    const auto localValue = [&](const SyncRecordField &f) -> std::optional<QString> {
        const QString column = QString::fromLatin1(f.column);
        // Column and table names cannot be bound as SQL parameters, so they are joined in from the
        // field description; the id is bound.
        const QStringList values =
            device.column(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"), {localId});
        // The device's column() gives SQL NULL as the text "<null>", which is turned back into "no
        // value" here.
        if (values.isEmpty() || values.front() == QLatin1String("<null>"))
            return std::nullopt;
        const QString value = values.front();
        if (f.kind == WireKind::Link) {
            const qint64 server = device.serverIdOf(QString::fromLatin1(f.linkTable), value);
            // A linked row that has no server id yet reads as "local 7", say, which can equal no
            // server id and shows in the report which row it was.
            return server ? QString::number(server) : QStringLiteral("local ") + value;
        }
        // The column holds seconds since the epoch, and the day is taken in the local time zone,
        // as the user typed it.
        if (f.kind == WireKind::Date || f.kind == WireKind::Moment)
            return QDateTime::fromSecsSinceEpoch(value.toLongLong()).toLocalTime().date().toString(Qt::ISODate);
        if (f.kind == WireKind::Flag)
            return QString::fromLatin1(value == QLatin1String("1") ? "true" : "false");
        // A name kept in both languages as one object reads as its English one.
        if (value.startsWith(QLatin1Char('{'))) {
            // Text that starts with a brace but does not parse as an object is compared as it
            // stands.
            if (const std::optional<Json> names = parseJson(value); names && names->is_object()) {
                if (const std::optional<QString> english = typedForm(*names, f.kind))
                    return english;
            }
        }
        return value;
    };
    for (const auto &[column, value] : typed) {
        const SyncRecordField *f = fields.field(column);
        // Both callers report an unknown column themselves, so it is only passed over here.
        if (!f)
            continue;
        // A field the server holds none of is the device's own: only the device that typed it
        // has it.
        if (f->pull == SyncRecordField::Never && name != QLatin1String("A"))
            continue;
        const std::optional<QString> held = localValue(*f);
        if (!sameTyped(f->kind, value, held))
            out << name + QStringLiteral(": ") + column + QStringLiteral(" holds ") + shown(held) + QStringLiteral(", typed \"")
                       + value + QLatin1Char('"');
    }
    // Local with remote: every field the tenant holds of the record and the pull reads.
    for (const SyncRecordField &f : fields.fields) {
        if (f.pull == SyncRecordField::Never || serverForm.contains(QLatin1String(f.column)))
            continue;
        const Json *remote = remoteOf(record, f);
        // A field absent from the tenant's record is not compared, unlike one that is present and
        // null, which the device must hold as nothing or as an empty text.
        if (!remote)
            continue;
        const std::optional<QString> server = typedForm(*remote, f.kind);
        const std::optional<QString> held = localValue(f);
        // With no value on the tenant's side, NULL and "" on the device both count as equal. The
        // same goes for a link the tenant gives as 0.
        const bool same = server ? sameTyped(f.kind, *server, held) : !held || held->isEmpty();
        if (!same)
            out << name + QStringLiteral(": ") + QString::fromLatin1(f.column) + QStringLiteral(" holds ") + shown(held)
                       + QStringLiteral(", the tenant ") + shown(server);
    }
    return out;
}

// Checks in order the description, the tenant, A and B. It returns early only when a later step
// has nothing to work on: no description, no record on the tenant, or no row on B.
QStringList FieldRoundTrip::differences(const QString &type, const QString &localIdOnA, const Typed &typed,
                                        const QStringList &serverForm)
{
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields)
        return {QStringLiteral("no description of the fields of ") + type};
    QStringList out;
    for (const auto &[column, value] : typed) {
        if (!fields->field(column))
            out << QStringLiteral("the description of ") + type + QStringLiteral(" has no field ") + column;
    }
    const QString table = QString::fromLatin1(fields->table);
    const qint64 serverId = _a.serverIdOf(table, localIdOnA);
    const EntityEndpoint *endpoint = tenant().endpointFor(type);
    const std::optional<Json> record =
        serverId && endpoint ? tenant().store(endpoint->store).find(serverId) : std::optional<Json>();
    if (!record)
        return out << QStringLiteral("the ") + type + QStringLiteral(" never reached the tenant");

    // A field the server computes rather than stores (a contact's balance) is read in its answer.
    const Json answer = tenant().present(endpoint->store, *record);
    for (const auto &[column, value] : typed) {
        const SyncRecordField *f = fields->field(column);
        // Skips what the tenant cannot be asked for: an unknown column, one that is never pulled,
        // and one with neither a sent name nor a name to read.
        if (!f || f->pull == SyncRecordField::Never || (!f->wire && f->reads.empty()))
            continue;
        // Stored fields are read from the record and computed ones from the answer. Both are const
        // Json objects of this function, so nothing is copied and the pointer stays valid.
        const Json *remote = remoteOf(f->wire ? *record : answer, *f);
        const std::optional<QString> held = remote ? typedForm(*remote, f->kind) : std::nullopt;
        if (!sameTyped(f->kind, value, held))
            out << QStringLiteral("tenant: ") + column + QStringLiteral(" holds ") + shown(held) + QStringLiteral(", typed \"")
                       + value + QLatin1Char('"');
    }
    // The stored record lacks the computed fields, so their values from the answer are added to a
    // copy, under the first name remoteOf tries for them. _compare then needs just one record: a
    // field read as "balance" is found there like a stored one.
    Json held = *record;
    for (const SyncRecordField &f : fields->fields) {
        if (!f.wire && !f.reads.empty()) {
            if (const Json *v = remoteOf(answer, f))
                held[f.reads.front()] = *v;
        }
    }
    out << _compare(_a, QStringLiteral("A"), *fields, localIdOnA, held, typed, serverForm);
    // b() syncs only when it starts the device. If B is already running, the test must have synced
    // it after A's push, or its older row is compared.
    SyncFixture &second = b();
    // The server id joins the two devices, since A's local id need not name the same row on B.
    const QString onB = second.localIdOf(table, serverId);
    if (onB.isEmpty())
        return out << QStringLiteral("B: no ") + type + QStringLiteral(" with server id ") + QString::number(serverId);
    out << _compare(second, QStringLiteral("B"), *fields, onB, held, typed, serverForm);
    return out;
}

QStringList FieldRoundTrip::lineDifferences(const QString &type, const QString &lineType, const QString &localIdOnA,
                                            const char *linesKey, const char *parentColumn, const std::vector<Typed> &lines)
{
    const SyncRecordFields *parent = SyncEntityRegistry::recordFields(type);
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(lineType);
    if (!parent || !fields)
        return {QStringLiteral("no description of the fields of ") + (parent ? lineType : type)};
    const QString table = QString::fromLatin1(parent->table);
    const QString lineTable = QString::fromLatin1(fields->table);
    const qint64 serverId = _a.serverIdOf(table, localIdOnA);
    const EntityEndpoint *endpoint = tenant().endpointFor(type);
    const std::optional<Json> record =
        serverId && endpoint ? tenant().store(endpoint->store).find(serverId) : std::optional<Json>();
    if (!record)
        return {QStringLiteral("the ") + type + QStringLiteral(" never reached the tenant")};
    // A record without this key counts as having no lines, which is right only when none were
    // typed.
    const Json remote = record->value(linesKey, Json::array());
    QStringList out;
    if (!remote.is_array() || remote.size() != lines.size())
        return {QStringLiteral("tenant: ") + QString::number(remote.is_array() ? remote.size() : 0) + QStringLiteral(" lines, typed ")
                + QString::number(lines.size())};
    const auto localLines = [&](SyncFixture &device, const QString &parentId) {
        return device.column(QStringLiteral("SELECT id FROM ") + lineTable + QStringLiteral(" WHERE ") + QString::fromLatin1(parentColumn)
                                 + QStringLiteral(" = ? ORDER BY rowid"),
                             {parentId});
    };
    SyncFixture &second = b();
    const QString onB = second.localIdOf(table, serverId);
    const QStringList onA = localLines(_a, localIdOnA);
    const QStringList linesOfB = localLines(second, onB);
    if (onA.size() != qsizetype(lines.size()))
        out << QStringLiteral("A: ") + QString::number(onA.size()) + QStringLiteral(" lines");
    if (linesOfB.size() != qsizetype(lines.size()))
        out << QStringLiteral("B: ") + QString::number(linesOfB.size()) + QStringLiteral(" lines");
    // The loop below indexes both lists by the position of the typed line, so it must not run when
    // either has another length.
    if (!out.isEmpty())
        return out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Gives the position in each report, so the second line on A appears as "A[1]".
        const QString at = QStringLiteral("[") + QString::number(i) + QStringLiteral("]");
        for (const auto &[column, value] : lines[i]) {
            const SyncRecordField *f = fields->field(column);
            if (!f) {
                out << QStringLiteral("the description of ") + lineType + QStringLiteral(" has no field ") + column;
                continue;
            }
            const Json *held = remoteOf(remote[i], *f);
            const std::optional<QString> shownValue = held ? typedForm(*held, f->kind) : std::nullopt;
            if (!sameTyped(f->kind, value, shownValue))
                out << QStringLiteral("tenant") + at + QStringLiteral(": ") + column + QStringLiteral(" holds ") + shown(shownValue)
                           + QStringLiteral(", typed \"") + value + QLatin1Char('"');
        }
        for (const QString &line : _compare(_a, QStringLiteral("A") + at, *fields, onA[qsizetype(i)], remote[i], lines[i]))
            out << line;
        for (const QString &line : _compare(second, QStringLiteral("B") + at, *fields, linesOfB[qsizetype(i)], remote[i], lines[i]))
            out << line;
    }
    return out;
}

// A field counts as sent when at least one of the three flags is set. Only the column name is
// looked for, so an empty typed value also counts as given.
QStringList FieldRoundTrip::untyped(const QString &type, const Typed &typed, const QStringList &notOnForm)
{
    QStringList out;
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields)
        return {QStringLiteral("no description of the fields of ") + type};
    for (const SyncRecordField &f : fields->fields) {
        const QString column = QString::fromLatin1(f.column);
        if (!(f.inCreate || f.inUpdate || f.updateWhenChanged) || notOnForm.contains(column))
            continue;
        const bool given = std::any_of(typed.begin(), typed.end(), [&](const auto &t) { return t.first == column; });
        if (!given)
            out << column;
    }
    return out;
}

// Works in the opposite direction to untyped(): it starts from the payload's members and looks for
// each among the names the description sends.
QStringList FieldRoundTrip::undescribed(const QString &type, const Json &payload, const QStringList &keptNowhere,
                                        const char *linesKey, const QString &lineType, const QStringList &lineKeptNowhere)
{
    // A column may go out under several names, so the main one, the additional ones and those used
    // for a status are all accepted.
    const auto sentNames = [](const SyncRecordFields &fields) {
        QStringList names;
        for (const SyncRecordField &f : fields.fields) {
            if (f.wire)
                names << QString::fromLatin1(f.wire);
            for (const char *name : f.sentAlso)
                names << QString::fromLatin1(name);
            for (const char *name : f.sentAsStatus)
                names << QString::fromLatin1(name);
        }
        return names;
    };
    const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type);
    if (!fields)
        return {QStringLiteral("no description of the fields of ") + type};
    // Member names exist only on an object, and asking an iterator over an array for its key would
    // fail.
    if (!payload.is_object())
        return {QStringLiteral("the payload is no object")};
    const QStringList sent = sentNames(*fields);
    QStringList out;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QString member = QString::fromStdString(it.key());
        // linesKey is tested first because comparing a string with a null pointer is undefined;
        // without it, a list of lines is checked like an ordinary member.
        if (linesKey && it.key() == linesKey) {
            const SyncRecordFields *lines = SyncEntityRegistry::recordFields(lineType);
            if (!lines) {
                out << QStringLiteral("no description of the fields of ") + lineType;
                continue;
            }
            const QStringList lineSent = sentNames(*lines);
            for (const Json &line : it.value()) {
                for (auto m = line.begin(); m != line.end(); ++m) {
                    const QString name = QString::fromStdString(m.key());
                    const QString shownName = member + QStringLiteral("[].") + name;
                    // The name carries no line index, so a member found in ten lines is reported
                    // once.
                    if (!lineSent.contains(name) && !lineKeptNowhere.contains(name) && !out.contains(shownName))
                        out << shownName;
                }
            }
            // The lines' own key is not looked up among the record's names; only the members
            // inside the lines are judged.
            continue;
        }
        if (!sent.contains(member) && !keptNowhere.contains(member))
            out << member;
    }
    return out;
}

} // namespace velmora::test
