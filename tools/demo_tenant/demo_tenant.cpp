#include "demo_tenant.h"

#include "demo_shop.h"

#include "core/auth/current_user_profile.h"
#include "core/platform/json.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace velmora::demo {

using test::EntityEndpoint;
using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

// A session is kept by this many tokens at most; the oldest go first.
constexpr int kMaxTokens = 50;
// The largest range one reservation may ask for.
constexpr qint64 kMaxReserve = 1000;

QString randomText(int length)
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return value.is_null() ? QString() : QString::fromStdString(value.dump());
}

ScriptedResponse message(int status, const char *text)
{
    return ScriptedResponse::json(status, Json{{"message", text}});
}

// What the log shows of a stored record: its id and the fields a person recognises it by.
QString summary(const Json &record)
{
    QStringList parts;
    for (const char *key : {"id", "order_number", "invoice_number", "reference_no", "code", "product_code", "name",
                            "title", "total", "total_amount", "amount", "idempotency_key"}) {
        if (record.is_object() && record.contains(key) && !record[key].is_null())
            parts << QString::fromLatin1(key) + QLatin1Char('=') + text(record[key]).left(60);
    }
    return parts.join(QLatin1Char(' '));
}

// The list endpoints every pull reads, and where the program sends creates, updates and deletes.
const std::vector<EntityEndpoint> &endpoints()
{
    static const std::vector<EntityEndpoint> all = [] {
        std::vector<EntityEndpoint> e;
        const auto add = [&e](const char *store, const char *path, const char *listKey, QStringList types,
                              const char *listPath = "") {
            e.push_back({.store = QString::fromLatin1(store), .path = QString::fromLatin1(path),
                         .listKey = QString::fromLatin1(listKey), .entityTypes = std::move(types),
                         .listPath = QString::fromLatin1(listPath)});
        };
        add("products", "/products", "products", {"product"}, "/product/list");
        add("product_variants", "/product-variants", "variants", {"product_variant", "variant"}, "/product-variant/list");
        add("categories", "/categories", "categories", {"category"}, "/category/list");
        add("sub_categories", "/sub-categories", "subCategories", {"sub_category"}, "/sub/category/list");
        add("brands", "/brands", "brands", {"brand"}, "/brand/list");
        add("units", "/units", "units", {"unit"}, "/unit/list");
        add("unit_conversions", "/unit-conversions", "conversions", {"unit_conversion"}, "/unit/conversions");
        add("tax_configurations", "/tax-configurations", "", {"tax_configuration", "tax"});
        add("warehouses", "/warehouses", "warehouses", {"warehouse"}, "/warehouses/list");
        add("warehouse_stocks", "/warehouse-stocks", "stocks", {"warehouse_stock", "stock"});
        add("product_batches", "/product-batches", "", {"product_batch"});
        add("opening_inventories", "/opening-inventories", "", {"opening_inventory"}, "/opening-inventory/list");
        add("currencies", "/currencies", "", {"currency"}, "/currency/list");
        add("roles", "/roles", "role", {"role"}, "/role/list");
        add("contacts", "/contacts", "", {"contact", "customer", "supplier"});
        add("accounts", "/accounts", "", {"account"}, "/accounts/tree");
        add("cost_centers", "/cost-centers", "", {"cost_center"}, "/cost-centers/list");
        add("partners", "/partners", "", {"partner"}, "/partner/list");
        add("fixed_assets", "/assets", "", {"fixed_asset", "asset"}, "/asset/list");
        add("employees", "/employees", "employees", {"employee", "user"}, "/employee/list");
        add("salaries", "/hr/salaries", "", {"salary"}, "/hr/salary/list");
        add("attendance", "/hr/attendance", "", {"attendance"}, "/hr/attendance/list");
        add("subscription_types", "/subscription-types", "", {"subscription_type"}, "/subscriptions/types");
        add("customer_subscriptions", "/subscriptions", "", {"customer_subscription"});
        add("subscription_invoices", "/subscription-invoices", "", {"subscription_invoice"}, "/subscriptions/invoices");
        add("orders", "/pos/place/order", "orders", {"order"}, "/order/list");
        add("vouchers", "/vouchers", "vouchers", {"voucher", "mc_receipt"});
        add("purchase_orders", "/purchase/orders", "", {"purchase_order"}, "/purchase/order/list");
        add("goods_received_notes", "/purchase/grn", "", {"goods_received_note"}, "/purchase/grn/list");
        add("purchase_invoices", "/purchase/invoices", "", {"purchase_invoice"}, "/purchase/invoice/list");
        add("sales_returns", "/sales-returns", "sales_returns", {"sales_return"}, "/sales-return/list");
        add("purchase_returns", "/purchase-returns", "purchase_returns", {"purchase_return"}, "/purchase-return/list");
        add("stock_takes", "/stock-takes", "", {"stock_take"}, "/stock-take/list");
        add("stock_transfers", "/stock-transfers", "", {"stock_transfer"}, "/stock-transfers/list");
        add("supplier_payments", "/purchase/payments", "", {"supplier_payment"}, "/purchase/payment/list");
        add("payrolls", "/hr/payrolls", "", {"payroll"}, "/hr/payroll/list");
        return e;
    }();
    return all;
}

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
    return it == formats.end() ? QStringLiteral("{n}") : it->second;
}

} // namespace

DemoTenant::DemoTenant(QString stateDir, QObject *parent) : QObject(parent), _dir(std::move(stateDir))
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(0);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { save(); });
}

DemoTenant::~DemoTenant()
{
    if (_saveTimer.isActive())
        save();
}

QString DemoTenant::domain() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

QString DemoTenant::certificatePath() const
{
    return QDir(_dir).filePath(QString::fromLatin1(kCertificateFile));
}

QString DemoTenant::statePath() const
{
    return QDir(_dir).filePath(QString::fromLatin1(kStateFile));
}

void DemoTenant::_log(const QString &line)
{
    if (log) {
        log(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

bool DemoTenant::start(quint16 port, QString *error)
{
    if (!QDir().mkpath(_dir)) {
        *error = QStringLiteral("cannot make the state folder ") + _dir;
        return false;
    }
    _addEndpoints();
    _addSignIn();
    _addNumberPool();
    _addCentral();
    _addWarehouseStock();
    if (!_loadOrSeed(error) || !_ensureCertificate(error))
        return false;

    QFile certFile(certificatePath());
    QFile keyFile(QDir(_dir).filePath(QString::fromLatin1(kKeyFile)));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate or its key in ") + _dir;
        return false;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        *error = QStringLiteral("the certificate or its key in ") + _dir + QStringLiteral(" does not load");
        return false;
    }
    _tenant.sslSetup(certificate, key);

    _tenant.onWrite = [this](const QString &store, const QString &change, const Json &record) {
        ++_writes;
        _log(QStringLiteral("  stored ") + store + QStringLiteral(" (") + change + QStringLiteral("): ") + summary(record));
        _scheduleSave();
    };
    connect(&_tenant, &test::FakeTenantServer::requestReceived, this, [this](const RecordedRequest &r) {
        const QString query = r.query.isEmpty() ? QString() : QString(QLatin1Char('?') + r.query.toString(QUrl::FullyDecoded));
        _log(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + QString::fromLatin1(r.method)
             + QLatin1Char(' ') + r.path + query);
        // The request is handled right after this signal: a write it made has counted by the
        // next turn of the event loop, so a repeated key or a refusal shows as nothing stored.
        const bool reads = r.method == "GET" || r.path.endsWith(QLatin1String("/sync/unified-pull"))
                           || r.path.endsWith(QLatin1String("/broadcasting/auth"));
        if (!reads) {
            QTimer::singleShot(0, this, [this, before = _writes] {
                if (_writes == before)
                    _log(QStringLiteral("  nothing stored"));
            });
        }
        // A long run would otherwise keep every request it ever answered.
        if (_tenant.requests().size() > 1000)
            _tenant.clearRequests();
    });
    if (!_tenant.start(port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:") + QString::number(port);
        return false;
    }
    return true;
}

// A sale arrives as the cart the point of sale sends; the order list answers with what a tenant
// works out of it (totals and lines), so a pulled order keeps its amounts.
Json DemoTenant::_presentOrder(const Json &record)
{
    if (!record.is_object() || record.contains("order_details") || !record.contains("cart")
        || !record["cart"].is_array())
        return record;
    const auto number = [](const Json &line, const char *key) { return jsonNumberAt(line, key).value_or(0.0); };
    Json order = record;
    Json details = Json::array();
    double gross = 0.0;
    double tax = 0.0;
    double discount = 0.0;
    for (const Json &line : record["cart"]) {
        if (!line.is_object())
            continue;
        const double quantity = number(line, "quantity");
        const double price = number(line, "price");
        gross += price * quantity;
        tax += number(line, "tax");
        discount += number(line, "discount");
        Json detail{{"product_id", line.value("id", Json())},
                    {"variant_id", line.value("variant_id", Json())},
                    {"quantity", quantity},
                    {"price", price},
                    {"purchase_price", number(line, "purchase_price")},
                    {"total_tax", number(line, "tax")},
                    {"total_discount", number(line, "discount")}};
        if (line.contains("id") && line["id"].is_number_integer()) {
            const std::optional<Json> product = _tenant.store(QStringLiteral("products")).find(line["id"].get<qint64>());
            // The English title, as the order list of a tenant names its lines.
            if (product && product->contains("title") && (*product)["title"].is_object())
                detail["name"] = (*product)["title"].value("en", Json());
        }
        details.push_back(std::move(detail));
    }
    // Cents, as a tenant keeps money: a sum of doubles would carry a trailing fraction.
    order["order_amount"] = Money::fromDouble(gross + tax - discount).toDouble();
    order["order_tax"] = Money::fromDouble(tax).toDouble();
    order["discount"] = Money::fromDouble(discount).toDouble();
    if (!order.contains("order_status"))
        order["order_status"] = "completed";
    order["order_details"] = std::move(details);
    return order;
}

void DemoTenant::_addEndpoints()
{
    for (EntityEndpoint e : endpoints()) {
        if (e.store == QLatin1String("orders"))
            e.present = [this](const Json &record) { return _presentOrder(record); };
        _tenant.addEntity(std::move(e));
    }
    // The multi-currency receipt of a sale is a voucher too.
    _tenant.addEntity({.store = QStringLiteral("vouchers"), .path = QStringLiteral("/vouchers/multi-currency-receipt")});
    // Users and roles are created where the program's user screens send them.
    for (const auto &[path, store] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("/employee/store"), QStringLiteral("employees")},
             {QStringLiteral("/role/store"), QStringLiteral("roles")}}) {
        _tenant.route("POST", path, [this, store = store](const RecordedRequest &r) {
            const auto body = r.json();
            if (!body || !body->is_object())
                return message(422, "The body must be a JSON object");
            Json fields = *body;
            // A password the program sends for a new user is not kept in the demo's state file.
            fields.erase("password");
            fields.erase("password_confirmation");
            const Json record = _tenant.store(store).create(std::move(fields));
            return ScriptedResponse::json(201, Json{{"success", true}, {"data", record}});
        });
    }
    _tenant.route("GET", QStringLiteral("/product-variant/by-product/{id}"), [this](const RecordedRequest &r) {
        const QString product = r.params.value(QStringLiteral("id"));
        Json rows = Json::array();
        for (const Json &v : _tenant.store(QStringLiteral("product_variants")).records()) {
            if (text(v.value("product_id", Json())) == product)
                rows.push_back(v);
        }
        return ScriptedResponse::json(200, Json{{"data", rows}});
    });
    // No live channel: change polling brings other devices' changes (see the features answer).
    _tenant.route("GET", QStringLiteral("/tenant/features"), [](const RecordedRequest &) {
        return ScriptedResponse::json(200, Json{{"websocket_enabled", false}});
    });
    _tenant.route("POST", QStringLiteral("/sync/log"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
}

void DemoTenant::_addWarehouseStock()
{
    _tenant.route("GET", QStringLiteral("/warehouses/{id}/stock"), [this](const RecordedRequest &r) {
        const QString warehouse = r.params.value(QStringLiteral("id"));
        if (!_tenant.store(QStringLiteral("warehouses")).find(warehouse.toLongLong()))
            return message(404, "Warehouse not found");
        bool ok = false;
        int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0)
            limit = 200;
        int page = r.query.queryItemValue(QStringLiteral("offset")).toInt(&ok);
        if (!ok || page <= 0)
            page = 1;
        std::vector<Json> rows;
        for (const Json &s : _tenant.store(QStringLiteral("warehouse_stocks")).records()) {
            if (text(s.value("warehouse_id", Json())) == warehouse)
                rows.push_back(s);
        }
        Json items = Json::array();
        for (size_t i = size_t(page - 1) * size_t(limit); i < rows.size() && items.size() < size_t(limit); ++i)
            items.push_back(rows[i]);
        return ScriptedResponse::json(200, Json{{"stocks", items}, {"total_size", rows.size()}, {"total", rows.size()}});
    });
}

void DemoTenant::_addSignIn()
{
    const auto profile = [this]() -> Json {
        Json modules = Json::array();
        for (ModulePermission p : allModulePermissions())
            modules.push_back(modulePermissionKey(p).toStdString());
        return Json{{"id", 1},
                    {"name", "Demo Owner"},
                    {"email", kOwnerEmail},
                    {"role_id", 1},
                    {"role", Json{{"id", 1}, {"name", "Owner"}, {"modules", modules}}}};
    };
    _tenant.setProfile(profile());
    const auto issue = [this]() -> QString {
        const QString token = randomText(40);
        _tokens.append(token);
        ++_writes;
        while (_tokens.size() > kMaxTokens)
            _tokens.removeFirst();
        _scheduleSave();
        return token;
    };
    _tenant.route("POST", QStringLiteral("/login"), [this, issue, profile](const RecordedRequest &r) {
        const auto body = r.json();
        const QString email = body && body->is_object() ? text(body->value("email", Json())).trimmed() : QString();
        const QString password = body && body->is_object() ? text(body->value("password", Json())) : QString();
        if (email.compare(ownerEmail(), Qt::CaseInsensitive) != 0 || password != _password) {
            _log(QStringLiteral("  sign-in refused for ") + email);
            return message(401, "These credentials do not match our records.");
        }
        _log(QStringLiteral("  signed in ") + email);
        return ScriptedResponse::json(200, Json{{"token", issue().toStdString()}, {"user", profile()}});
    });
    _tenant.route("POST", QStringLiteral("/refresh-token"), [issue](const RecordedRequest &) {
        return ScriptedResponse::json(200, Json{{"token", issue().toStdString()}});
    });
    _tenant.route("POST", QStringLiteral("/logout"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
    // Every tenant request but the sign-in needs a token this tenant gave.
    const QString tenantPrefix = QString::fromLatin1(test::FakeTenant::kApiPrefix) + QLatin1Char('/');
    const QString login = QString::fromLatin1(test::FakeTenant::kApiPrefix) + QStringLiteral("/login");
    _tenant.setGate([this, tenantPrefix, login](const RecordedRequest &r) -> std::optional<ScriptedResponse> {
        if (!r.path.startsWith(tenantPrefix) || r.path == login)
            return std::nullopt;
        const QByteArray authorization = r.header("Authorization");
        if (authorization.startsWith("Bearer ") && _tokens.contains(QString::fromUtf8(authorization.mid(7))))
            return std::nullopt;
        return message(401, "Unauthenticated.");
    });
}

void DemoTenant::_addNumberPool()
{
    _tenant.route("POST", QStringLiteral("/number-pool/reserve"), [this](const RecordedRequest &r) { return _reserve(r); });
}

ScriptedResponse DemoTenant::_reserve(const RecordedRequest &r)
{
    const auto body = r.json();
    if (!body || !body->is_object())
        return message(422, "The body must be a JSON object");
    const QString entity = text(body->value("entity", Json()));
    static const QRegularExpression name(QStringLiteral("^[a-z_]{1,40}$"));
    if (!name.match(entity).hasMatch())
        return message(422, "The entity is not known");
    const Json count = body->value("count", Json(100));
    const qint64 n = count.is_number_integer() ? std::clamp<qint64>(count.get<qint64>(), 1, kMaxReserve) : 100;
    const std::string key = entity.toStdString();
    const Json next = _pools.value(key, Json(1));
    const qint64 start = next.is_number_integer() ? std::max<qint64>(1, next.get<qint64>()) : 1;
    _pools[key] = start + n;
    ++_writes;
    _scheduleSave();
    const QString expires =
        QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate);
    _log(QStringLiteral("  reserved ") + entity + QStringLiteral(" numbers ") + QString::number(start) + QStringLiteral("..")
         + QString::number(start + n - 1));
    return ScriptedResponse::json(200, Json{{"reserved_range", Json{{"start", start}, {"end", start + n - 1}}},
                                            {"format", numberFormat(entity).toStdString()},
                                            {"reservation_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                            {"expires_at", expires.toStdString()}});
}

void DemoTenant::_addCentral()
{
    // The central interface lives on the service's own host; the program reaches these only when
    // built with that host pointed here.
    _tenant.onHandler("GET", QStringLiteral("/api/central/check-subdomain"), [this](const RecordedRequest &r) {
        const QString sub = r.query.queryItemValue(QStringLiteral("subdomain")).trimmed().toLower();
        const bool available = !sub.isEmpty() && sub != QStringLiteral("demo");
        return ScriptedResponse::json(200, Json{{"available", available}});
    });
    _tenant.onHandler("POST", QStringLiteral("/api/central/register"), [this](const RecordedRequest &r) {
        const auto body = r.json();
        if (!body || !body->is_object())
            return message(422, "The body must be a JSON object");
        _log(QStringLiteral("  registration asked for ") + text(body->value("subdomain", Json())) +
             QStringLiteral(" (not kept: this tenant serves one demo shop)"));
        return ScriptedResponse::json(201, Json{{"success", true},
                                                {"message", "Registration received"},
                                                {"data", Json{{"domain", domain().toStdString()}}}});
    });
}

bool DemoTenant::_loadOrSeed(QString *error)
{
    QFile file(statePath());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + statePath();
            return false;
        }
        const auto state = parseJson(file.readAll());
        if (!state || !state->is_object() || !state->value("owner_password", Json()).is_string()) {
            *error = statePath() + QStringLiteral(" is not a demo tenant state (move it away to start afresh)");
            return false;
        }
        _password = text((*state)["owner_password"]);
        for (const Json &t : state->value("tokens", Json::array()))
            if (t.is_string())
                _tokens.append(text(t));
        _pools = state->value("pools", Json::object());
        if (!_pools.is_object())
            _pools = Json::object();
        _tenant.restoreState(state->value("tenant", Json::object()));
    } else {
        _password = randomText(12);
    }
    // The server's clock is never behind the wall clock, so new records carry today's date.
    const qint64 behind = QDateTime::fromString(_tenant.serverTime(), Qt::ISODateWithMs).secsTo(QDateTime::currentDateTimeUtc());
    if (behind > 0)
        _tenant.advanceTime(int(std::min<qint64>(behind, std::numeric_limits<int>::max())));
    if (!file.exists()) {
        seedShop(_tenant);
        _log(QStringLiteral("seeded the demo shop in ") + statePath());
        if (!save()) {
            *error = QStringLiteral("cannot write ") + statePath();
            return false;
        }
    }
    return true;
}

bool DemoTenant::save()
{
    _saveTimer.stop();
    Json tokens = Json::array();
    for (const QString &t : _tokens)
        tokens.push_back(t.toStdString());
    const Json state{{"owner_email", kOwnerEmail},
                     {"owner_password", _password.toStdString()},
                     {"tokens", tokens},
                     {"pools", _pools},
                     {"tenant", _tenant.state()}};
    QSaveFile file(statePath());
    // The file holds the owner's password and live tokens: for this user only.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(toJsonBytes(state)) < 0 || !file.commit()) {
        _log(QStringLiteral("DemoTenant: cannot write ") + statePath() + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

void DemoTenant::_scheduleSave()
{
    _saveTimer.start();
}

bool DemoTenant::_ensureCertificate(QString *error)
{
    const QString cert = certificatePath();
    const QString key = QDir(_dir).filePath(QString::fromLatin1(kKeyFile));
    if (QFile::exists(cert) && QFile::exists(key))
        return true;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-sha256"), QStringLiteral("-days"), QStringLiteral("825"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1/O=velmora demo tenant"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl could not make the certificate: ")
                 + QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed() + openssl.errorString();
        QFile::remove(cert);
        QFile::remove(key);
        return false;
    }
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    _log(QStringLiteral("made the certificate ") + cert);
    return true;
}

} // namespace velmora::demo
