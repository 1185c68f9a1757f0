// The demo tenant a new user signs in to, driven by the program's own clients over HTTPS on
// 127.0.0.1: its certificate is trusted only once handed over, the owner signs in with the password
// made on first start, the catalogue pull brings the seeded shop down, a sale pushed twice under
// one key is stored once, and all of it survives a restart from the state folder.
#include "../core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/api/trusted_certificate.h"
#include "core/auth/auth_repository.h"
#include "core/auth/auth_state.h"
#include "core/auth/current_user_profile.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/engine/sync_providers.h"
#include "demo_tenant.h"
#include "support/fake_tenant_routes.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr int kSlowMs = 30000;

std::shared_ptr<HttpClient> plainClient(const QString &domain)
{
    HttpClientOptions o;
    o.baseUrl = Endpoints::tenantBase(domain);
    o.headers = {qMakePair(QByteArray("Accept"), QByteArray("application/json"))};
    o.connectTimeout = std::chrono::seconds(15);
    o.receiveTimeout = std::chrono::seconds(15);
    return HttpClient::create(std::move(o));
}

} // namespace

class DemoTenantTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _stateDir;
    std::unique_ptr<demo::DemoTenant> _demo;
    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;
    QStringList _log;

    bool startDemo()
    {
        _demo = std::make_unique<demo::DemoTenant>(_stateDir->path());
        _demo->log = [this](const QString &line) { _log << line; };
        QString error;
        if (!_demo->start(0, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }
    // A program run: a fresh database and a scope with the production settings, so the tenant's
    // address is made from the domain as the program makes it.
    void startProgram()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>())),
        });
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
    }
    LoginResult signIn(const QString &email, const QString &password)
    {
        auto login = _scope->read(authRepositoryProvider)->login(email, password, _demo->domain());
        return QCoro::waitFor(std::move(login));
    }
    // The sale as the order service sends it, under its key.
    HttpOutcome pushSale(const QByteArray &key)
    {
        const Json sale{{"paid_amount", 26.45},
                        {"payment_method", "cash"},
                        {"idempotency_key", key.toStdString()},
                        {"cart", Json::array({Json{{"id", 1000}, {"quantity", 2.0}, {"price", 11.5}, {"tax", 3.45}, {"discount", 0.0}}})}};
        return sendAndWait(_scope->read(tenantClientProvider),
                           HttpRequest::post(QStringLiteral("/pos/place/order"), sale).withHeader("Idempotency-Key", key));
    }
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const QueryRow &row : result(_scope->read(appDatabaseProvider)->customSelect(sql).get()))
            out << (row.at(0).isText() ? row.at(0).text() : row.at(0).toSqlLiteral());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        _stateDir = std::make_unique<QTemporaryDir>();
        QVERIFY(_stateDir->isValid());
        QVERIFY(startDemo());
    }

    void cleanup()
    {
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        _scope.reset();
        _env.reset();
        _demo.reset();
        _stateDir.reset();
    }

    // Runs first: before any certificate is handed over, the demo's own is refused like any
    // unknown one; once trusted it is accepted, and certificate checks stay on.
    void certificateIsTrustedOnlyOnceHandedOver()
    {
        const HttpOutcome before = sendAndWait(plainClient(_demo->domain()), HttpRequest::get(QStringLiteral("/profile")));
        QVERIFY2(!before.response && before.failure, "an unknown certificate was accepted");
        QCOMPARE(before.failure->kind(), HttpFailureKind::BadCertificate);
        QVERIFY(_demo->tenant().requests().isEmpty());

        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        const HttpOutcome after = sendAndWait(plainClient(_demo->domain()), HttpRequest::get(QStringLiteral("/profile")));
        // Through TLS now, and refused for want of a token.
        QCOMPARE(after.status(), 401);
    }

    void signInChecksTheGeneratedPassword_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("owner") << QString::fromLatin1(demo::DemoTenant::kOwnerEmail) << true << true;
        QTest::newRow("owner, upper case") << QStringLiteral("OWNER@demo.shop") << true << true;
        QTest::newRow("wrong password") << QString::fromLatin1(demo::DemoTenant::kOwnerEmail) << false << false;
        QTest::newRow("unknown user") << QStringLiteral("someone@demo.shop") << true << false;
        QTest::newRow("cashier") << QString::fromLatin1(demo::DemoTenant::kCashierEmail) << true << true;
        QTest::newRow("cashier with the owner's password") << QString::fromLatin1(demo::DemoTenant::kCashierEmail) << false << false;
    }
    void signInChecksTheGeneratedPassword()
    {
        QFETCH(QString, email);
        QFETCH(bool, rightPassword);
        QFETCH(bool, succeeds);
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY2(_demo->ownerPassword().size() >= 12, "the owner's password is too short to be made at random");

        QVERIFY2(_demo->cashierPassword().size() >= 12 && _demo->cashierPassword() != _demo->ownerPassword(),
                 "the cashier's password is not one of its own");
        const bool cashier = email == QLatin1String(demo::DemoTenant::kCashierEmail);
        const QString right = cashier ? _demo->cashierPassword() : _demo->ownerPassword();
        const QString wrong = cashier ? _demo->ownerPassword() : QString(_demo->ownerPassword() + QStringLiteral("x"));
        const LoginResult result = signIn(email, rightPassword ? right : wrong);
        QCOMPARE(result.success, succeeds);
        if (succeeds) {
            const AuthState state = _scope->read(authStateProvider);
            QCOMPARE(state.tenantDomain, std::optional<QString>(_demo->domain()));
            QVERIFY(state.token && !state.token->isEmpty());
        } else {
            QCOMPARE(result.errorMessage, std::optional<QString>(QStringLiteral("These credentials do not match our records.")));
        }
    }

    // Sign-in, then the catalogue pull: every seeded product arrives with both names, a barcode,
    // its category and unit; then a sale sent twice under one key is stored once.
    void signedInProgramPullsTheShopAndSaleIsStoredOnce()
    {
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(QString::fromLatin1(demo::DemoTenant::kOwnerEmail), _demo->ownerPassword()).success);

        auto service = std::dynamic_pointer_cast<EntityPullService>(_scope->read(dataSyncServiceProvider));
        QVERIFY(service);
        for (auto pull : {&EntityPullService::syncUnits, &EntityPullService::syncCategories,
                           &EntityPullService::syncTaxConfigurations, &EntityPullService::syncProducts,
                           &EntityPullService::syncCostCenters}) {
            const auto o = outcome(((*service).*pull)());
            QVERIFY2(!o.failed(), qPrintable(o.message));
        }

        const qsizetype seeded = _demo->tenant().store(QStringLiteral("products")).size();
        QVERIFY2(seeded >= 200, qPrintable(QString::number(seeded)));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products WHERE server_id IS NOT NULL AND name <> '' AND "
                                       "name_ar IS NOT NULL AND length(code) = 13 AND category_id IS NOT NULL AND "
                                       "unit_id IS NOT NULL")),
                 QStringList{QString::number(seeded)});
        QVERIFY(column(QStringLiteral("SELECT COUNT(DISTINCT category_id) FROM products")).first().toInt() >= 5);
        QCOMPARE(column(QStringLiteral("SELECT name_ar FROM products WHERE server_id = '")
                        + QString::number(_demo->tenant().store(QStringLiteral("products")).records().front()["id"].get<qint64>())
                        + QStringLiteral("'")),
                 QStringList{QStringLiteral("عصير برتقال 250 مل")});
        QVERIFY(column(QStringLiteral("SELECT COUNT(*) FROM tax_configurations")).first().toInt() >= 2);
        // The shop's cost centre is offered on journal lines: it is active on the device.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM cost_centers WHERE is_active = 1")),
                 QStringList{QString::number(_demo->tenant().store(QStringLiteral("cost_centers")).size())});
        QVERIFY(_demo->tenant().store(QStringLiteral("cost_centers")).size() >= 1);

        _log.clear();
        const qsizetype seededOrders = _demo->tenant().store(QStringLiteral("orders")).size();
        const HttpOutcome first = pushSale("sale-key-1");
        const HttpOutcome again = pushSale("sale-key-1");
        // The log tells the first from the repeat: one stored the order, the other nothing.
        QTRY_COMPARE(_log.filter(QStringLiteral("nothing stored")).size(), 1);
        QCOMPARE(_log.filter(QStringLiteral("stored orders (created)")).size(), 1);
        QVERIFY2(_log.filter(QStringLiteral("stored orders (created)")).first().contains(QStringLiteral("idempotency_key=sale-key-1")),
                 qPrintable(_log.join(QLatin1Char('\n'))));
        QCOMPARE(first.status(), 201);
        QCOMPARE(again.status(), 201);
        QVERIFY2(first.response->data == again.response->data, "the repeat got another answer");
        QCOMPARE(_demo->tenant().store(QStringLiteral("orders")).size(), seededOrders + 1);
        QCOMPARE(pushSale("sale-key-2").status(), 201);
        QCOMPARE(_demo->tenant().store(QStringLiteral("orders")).size(), seededOrders + 2);

        // The order list answers with what the tenant worked out of the cart, so a pulled sale
        // keeps its amounts and its line.
        const auto pulled = outcome(service->syncOrders());
        QVERIFY2(!pulled.failed(), qPrintable(pulled.message));
        QCOMPARE(column(QStringLiteral("SELECT order_amount || '/' || total_tax || '/' || paid_amount FROM orders "
                                       "WHERE source = 'pos' ORDER BY server_id")),
                 (QStringList{QStringLiteral("26.45/3.45/26.45"), QStringLiteral("26.45/3.45/26.45")}));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) || '/' || SUM(i.quantity) || '/' || MIN(i.product_name <> '') FROM order_items i "
                                       "JOIN orders o ON o.id = i.order_id WHERE o.source = 'pos'")),
                 QStringList{QStringLiteral("2/4.0/1")});
        // The web shop's open orders come down as they stand, for the refund to find them.
        QCOMPARE(column(QStringLiteral("SELECT order_status FROM orders WHERE source = 'web' ORDER BY server_id")),
                 (QStringList{QStringLiteral("delivered"), QStringLiteral("confirmed")}));
    }

    // The owner may open every module; the cashier the counter, sales, returns and customers, and
    // none of the back office, so the route guards have something to refuse.
    void eachUserSignsInWithTheirOwnRole_data()
    {
        QTest::addColumn<bool>("cashier");
        QTest::addColumn<bool>("backOffice");
        QTest::newRow("owner") << false << true;
        QTest::newRow("cashier") << true << false;
    }
    void eachUserSignsInWithTheirOwnRole()
    {
        QFETCH(bool, cashier);
        QFETCH(bool, backOffice);
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(cashier ? _demo->cashierEmail() : _demo->ownerEmail(), cashier ? _demo->cashierPassword() : _demo->ownerPassword())
                    .success);
        const CurrentUserProfile profile = _scope->read(currentUserProfileProvider);
        for (ModulePermission p : {ModulePermission::pos, ModulePermission::order, ModulePermission::returns, ModulePermission::customer})
            QVERIFY2(profile.hasPermission(p), qPrintable(modulePermissionKey(p)));
        for (ModulePermission p : {ModulePermission::report, ModulePermission::purchase, ModulePermission::account, ModulePermission::setting})
            QCOMPARE(profile.hasPermission(p), backOffice);
        // The profile pull answers for the user signed in, not for the owner.
        const HttpOutcome asked = sendAndWait(_scope->read(tenantClientProvider), HttpRequest::get(QStringLiteral("/profile")));
        QCOMPARE(jsonString(asked.response->data["email"]), cashier ? _demo->cashierEmail() : _demo->ownerEmail());
    }

    // The tenant checks the role of the sign-in each request comes with, whatever the program's
    // own guard let through: the cashier sells, gives back, keeps service items and reads the
    // catalogue, and is refused (403, nothing stored) a contact edit, a journal voucher, a product,
    // an exchange rate and every read of the payroll side; the owner may do all of it.
    void theTenantRefusesWhatTheRoleMayNotDo_data()
    {
        QTest::addColumn<bool>("cashier");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        const QByteArray voucher = R"({"type":"JV","voucher_date":"2026-02-01","description":"Rent",
            "items":[{"account_id":"{cash}","debit":0,"credit":50},{"account_id":"{cash}","debit":50,"credit":0}]})";
        const QByteArray sale = R"({"paid_amount":11.5,"payment_method":"cash","cart":[{"id":"{product}","quantity":1,"price":11.5,"tax":0,"discount":0}]})";
        for (const bool cashier : {true, false}) {
            const char *who = cashier ? "cashier: " : "owner: ";
            const auto row = [who, cashier](const char *name, QByteArray method, QString path, QByteArray body, bool refusedToCashier) {
                QTest::newRow(qPrintable(QString::fromLatin1(who) + QLatin1String(name)))
                    << cashier << method << path << body << (cashier && refusedToCashier);
            };
            row("contact update", "PUT", QStringLiteral("/contacts/{contact}"), R"({"phone":"+966 50 999"})", true);
            row("journal voucher", "POST", QStringLiteral("/vouchers"), voucher, true);
            row("product", "POST", QStringLiteral("/product/store"), R"({"name":"Tea","selling_price":3,"item_type":"product"})", true);
            row("exchange rate", "POST", QStringLiteral("/currency/update-rate/{currency}"), R"({"exchange_rate":3.8})", true);
            row("salaries", "GET", QStringLiteral("/hr/salary/list"), QByteArray(), true);
            row("attendance", "GET", QStringLiteral("/hr/attendance/list"), QByteArray(), true);
            row("payroll", "GET", QStringLiteral("/hr/payroll/list"), QByteArray(), true);
            row("a batch of products", "POST", QStringLiteral("/sync/batch"),
                R"({"operations":[{"entity_type":"product","operation":"create","data":{"name":"Tea"},"local_id":"p1"}]})", true);
            row("sale", "POST", QStringLiteral("/pos/place/order"), sale, false);
            row("service item", "POST", QStringLiteral("/product/store"), R"({"name":"Gift wrap","selling_price":2,"item_type":"service"})", false);
            row("catalogue", "GET", QStringLiteral("/product/list"), QByteArray(), false);
            row("customers", "GET", QStringLiteral("/contacts"), QByteArray(), false);
        }
    }
    void theTenantRefusesWhatTheRoleMayNotDo()
    {
        QFETCH(bool, cashier);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(cashier ? _demo->cashierEmail() : _demo->ownerEmail(), cashier ? _demo->cashierPassword() : _demo->ownerPassword())
                    .success);
        test::FakeTenant &t = _demo->tenant();
        const auto firstId = [&t](const char *store) { return QString::number(t.store(QString::fromLatin1(store)).records().front()["id"].get<qint64>()); };
        const auto cash = test::tenant_routes::defaultAccount(t, "main_cash");
        t.store(QStringLiteral("salaries")).create({{"admin_id", 1000}, {"basic_salary", 4000.0}});
        t.store(QStringLiteral("payrolls")).create({{"month", 1}, {"year", 2026}, {"total_amount", 4000.0}});
        const auto filled = [&](QString text) {
            text.replace(QStringLiteral("{contact}"), firstId("contacts"));
            text.replace(QStringLiteral("{currency}"), firstId("currencies"));
            text.replace(QStringLiteral("{product}"), firstId("products"));
            text.replace(QStringLiteral("{cash}"), test::tenant_routes::text(cash));
            return text;
        };
        HttpRequest request;
        request.method = method;
        request.path = filled(path);
        if (!body.isEmpty())
            request.body = *parseJson(filled(QString::fromUtf8(body)).toUtf8());
        const Json before = t.state()["stores"];
        const HttpOutcome answer = sendAndWait(_scope->read(tenantClientProvider), request);
        const bool batch = path == QLatin1String("/sync/batch");
        const int status = batch && answer.response ? answer.response->data["results"][0].value("status_code", 200) : answer.status();
        if (refused) {
            QCOMPARE(status, 403);
            QVERIFY2(t.state()["stores"] == before, "a refused request changed what the tenant holds");
        } else {
            QVERIFY2(status >= 200 && status < 300, qPrintable(QString::number(status)));
            if (method == "GET")
                QVERIFY2(!answer.response->data.dump().empty(), "no answer");
        }
    }

    // A cashier's device is served no salaries, attendance or payroll, by their pulls or by the
    // unified pull, so the till stores none; the owner's device stores them.
    void aCashiersDeviceStoresNoPayroll_data()
    {
        QTest::addColumn<bool>("cashier");
        QTest::newRow("cashier") << true;
        QTest::newRow("owner") << false;
    }
    void aCashiersDeviceStoresNoPayroll()
    {
        QFETCH(bool, cashier);
        test::FakeTenant &t = _demo->tenant();
        const auto employee = test::tenant_routes::findRecord(t, QStringLiteral("contacts"), [](const Json &) { return true; });
        QVERIFY(employee);
        t.store(QStringLiteral("contacts")).update((*employee)["id"].get<qint64>(), {{"type", "employee"}});
        t.store(QStringLiteral("salaries")).create({{"admin_id", (*employee)["id"]}, {"basic_salary", 4000.125}, {"status", "active"}});
        t.store(QStringLiteral("attendance")).create({{"admin_id", (*employee)["id"]}, {"date", "2026-01-05"}, {"status", "present"}});
        t.store(QStringLiteral("payrolls"))
            .create({{"month", 1}, {"year", 2026}, {"status", "draft"}, {"total_amount", 4000.125},
                     {"items", Json::array({Json{{"admin_id", (*employee)["id"]}, {"basic_salary", 4000.125}, {"net_salary", 4000.125}}})}});
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(cashier ? _demo->cashierEmail() : _demo->ownerEmail(), cashier ? _demo->cashierPassword() : _demo->ownerPassword())
                    .success);
        auto service = std::dynamic_pointer_cast<EntityPullService>(_scope->read(dataSyncServiceProvider));
        QVERIFY(service);
        for (const char *entity : {"contacts", "salaries", "attendance", "payrolls"})
            finish(service->syncEntityByName(QString::fromLatin1(entity)));
        const QString held = cashier ? QStringLiteral("0") : QStringLiteral("1");
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM employee_salaries")), QStringList{held});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM attendances")), QStringList{held});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM payrolls")), QStringList{held});

        const HttpOutcome unified = sendAndWait(_scope->read(tenantClientProvider),
                                                HttpRequest::post(QStringLiteral("/sync/unified-pull"),
                                                                  Json{{"timestamps", Json{{"salaries", nullptr}, {"attendance", nullptr},
                                                                                           {"payrolls", nullptr}, {"products", nullptr}}}}));
        QCOMPARE(unified.status(), 200);
        const Json &data = unified.response->data["data"];
        QVERIFY(data.contains("products"));
        for (const char *store : {"salaries", "attendance", "payrolls"})
            QVERIFY2(data.contains(store) != cashier, store);
    }

    // The shop has what a shop has: juice bought by the box of 12 pieces (the factor counts the
    // pieces in a box), products in variants, a second currency, open purchase orders, customers
    // who owe, approved vouchers that moved their accounts, and stock in two warehouses.
    void theShopIsStockedAndTrading()
    {
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(_demo->ownerEmail(), _demo->ownerPassword()).success);
        auto service = std::dynamic_pointer_cast<EntityPullService>(_scope->read(dataSyncServiceProvider));
        QVERIFY(service);
        for (auto pull : {&EntityPullService::syncUnits, &EntityPullService::syncUnitConversions, &EntityPullService::syncProducts,
                          &EntityPullService::syncProductVariants, &EntityPullService::syncCurrencies}) {
            const auto o = outcome(((*service).*pull)());
            QVERIFY2(!o.failed(), qPrintable(o.message));
        }
        QCOMPARE(column(QStringLiteral("SELECT f.name || '>' || t.name || ':' || c.conversion_factor FROM unit_conversions c "
                                       "JOIN units f ON f.id = c.from_unit_id JOIN units t ON t.id = c.to_unit_id")),
                 QStringList{QStringLiteral("Piece>Box:12.0")});
        QVERIFY(column(QStringLiteral("SELECT COUNT(*) FROM products WHERE multi_unit_enabled = 1")).first().toInt() >= 12);
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products WHERE has_variants = 1")), QStringList{QStringLiteral("2")});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM product_variants")), QStringList{QStringLiteral("6")});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM currencies WHERE active = 1")), QStringList{QStringLiteral("2")});

        test::FakeTenant &t = _demo->tenant();
        const auto count = [&t](const char *store, const std::function<bool(const Json &)> &test) {
            const std::vector<Json> all = t.store(QString::fromLatin1(store)).records();
            return std::count_if(all.begin(), all.end(), test);
        };
        QCOMPARE(count("purchase_orders", [](const Json &o) { return o.value("status", std::string()) == "approved"; }), 1);
        QVERIFY(count("contacts", [](const Json &c) { return c.value("type", std::string()) == "customer" && c.value("balance", 0.0) > 0; }) >= 3);
        // The three of the month's books, the receipts of the two open web orders, and the opening
        // balance of each party that owes or is owed.
        const auto owing = count("contacts", [](const Json &c) { return c.value("balance", 0.0) > 0; });
        QCOMPARE(count("vouchers", [](const Json &v) { return v.value("status", std::string()) == "approved" && v.contains("voucher_number"); }),
                 5 + owing);
        QCOMPARE(count("vouchers", [](const Json &v) { return v.value("description", std::string()) == "Opening balance"; }), owing);
        QCOMPARE(count("orders", [](const Json &o) { return o.value("source", std::string()) == "web"; }), 2);
        QCOMPARE(count("warehouses", [](const Json &) { return true; }), 2);
        QCOMPARE(count("warehouse_stocks", [](const Json &s) { return s.value("quantity", 0.0) > 0 && s.value("warehouse_id", 0) == 1001; }) > 0,
                 true);
        // Rent paid from the bank: 25000 less 3000, plus the 1500 moved in from the till.
        const auto bank = test::tenant_routes::findRecord(t, QStringLiteral("accounts"),
                                                          [](const Json &a) { return a.value("code", std::string()) == "1103"; });
        QVERIFY(bank);
        QCOMPARE(bank->value("current_balance", 0.0), 23500.0);
    }

    // A sale is stamped with the time it is made: stocking the shop does not run the server's
    // clock ahead of the wall, nor does a pause leave it behind.
    void aSaleCarriesTheTimeItWasMade()
    {
        const auto stamped = [](const Json &record) {
            return QDateTime::fromString(QString::fromStdString(record.value("created_at", std::string())).left(19), Qt::ISODate)
                .toSecsSinceEpoch();
        };
        const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
        for (const Json &product : _demo->tenant().store(QStringLiteral("products")).records())
            QVERIFY2(stamped(product) <= now + 2, qPrintable(QString::fromStdString(product.value("created_at", std::string()))));
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(_demo->ownerEmail(), _demo->ownerPassword()).success);
        QTest::qWait(2100);
        const qint64 before = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
        QCOMPARE(pushSale("sale-on-time").status(), 201);
        const qint64 after = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
        const auto sale = test::tenant_routes::findRecord(_demo->tenant(), QStringLiteral("orders"), [](const Json &o) {
            return o.value("idempotency_key", std::string()) == "sale-on-time";
        });
        QVERIFY(sale);
        QVERIFY2(stamped(*sale) >= before && stamped(*sale) <= after + 2,
                 qPrintable(QString::fromStdString(sale->value("created_at", std::string()))));
    }

    // The state folder keeps the shop, the password, the certificate, signed-in tokens and the
    // keys already answered: after a restart a sale pushed again is still not stored twice.
    void restartKeepsTheState()
    {
        QVERIFY(trustCertificateFile(_demo->certificatePath()));
        startProgram();
        QVERIFY(signIn(QString::fromLatin1(demo::DemoTenant::kOwnerEmail), _demo->ownerPassword()).success);
        QCOMPARE(pushSale("sale-before-restart").status(), 201);
        const qsizetype orders = _demo->tenant().store(QStringLiteral("orders")).size();
        const QString password = _demo->ownerPassword();
        const qsizetype products = _demo->tenant().store(QStringLiteral("products")).size();
        QFile cert(_demo->certificatePath());
        QVERIFY(cert.open(QIODevice::ReadOnly));
        const QByteArray certificate = cert.readAll();
        cert.close();
        const QFile::Permissions statePermissions = QFile::permissions(_demo->statePath());
        QVERIFY2(!(statePermissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther)),
                 "the state file, which holds the password, is readable by others");

        _demo.reset();
        QVERIFY(startDemo());
        // The restarted tenant listens on another port: the stored sign-in follows it there.
        finish(_scope->notifier(authStateProvider)->setAuth(_demo->domain(), *_scope->read(authStateProvider).token));

        QCOMPARE(_demo->ownerPassword(), password);
        QVERIFY(cert.open(QIODevice::ReadOnly));
        QCOMPARE(cert.readAll(), certificate);
        QCOMPARE(_demo->tenant().store(QStringLiteral("products")).size(), products);
        QCOMPARE(_demo->tenant().store(QStringLiteral("orders")).size(), orders);

        QCOMPARE(pushSale("sale-before-restart").status(), 201);
        QCOMPARE(_demo->tenant().store(QStringLiteral("orders")).size(), orders);
        QCOMPARE(pushSale("sale-after-restart").status(), 201);
        QCOMPARE(_demo->tenant().store(QStringLiteral("orders")).size(), orders + 1);
        // Numbers reserved before the restart are never handed out again.
        const auto reserve = [this] {
            return sendAndWait(_scope->read(tenantClientProvider),
                               HttpRequest::post(QStringLiteral("/number-pool/reserve"), Json{{"entity", "order"}, {"count", 50}}));
        };
        const HttpOutcome one = reserve();
        QCOMPARE(one.status(), 200);
        _demo.reset();
        QVERIFY(startDemo());
        finish(_scope->notifier(authStateProvider)->setAuth(_demo->domain(), *_scope->read(authStateProvider).token));
        const HttpOutcome two = reserve();
        QCOMPARE(two.status(), 200);
        QVERIFY2(two.response->data["reserved_range"]["start"].get<qint64>()
                     > one.response->data["reserved_range"]["end"].get<qint64>(),
                 "a range was reserved twice");
    }
};

VELMORA_TEST_GUILESS_MAIN(DemoTenantTest)
#include "tst_demo_tenant.moc"
