// The tenant's books of a sale and of what comes back of it, against figures worked out by hand:
// a price that holds its tax, a discounted line in boxes, a three-decimal base currency, the
// receipt of a part-paid sale on the customer's account, and the refusals (422, naming the field
// or the line) of a stated total the lines do not make and of a refund or return past what a line
// has left.
#include "core/api/http_client.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_routes.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
namespace tr = velmora::test::tenant_routes;

namespace {

Json bodyOf(const HttpOutcome &o)
{
    if (o.response)
        return o.response->data;
    return o.failure ? o.failure->responseData() : Json();
}

int statusOf(const HttpOutcome &o)
{
    return o.response ? o.response->statusCode : o.failure ? o.failure->statusCode() : 0;
}

QString messageOf(const HttpOutcome &o)
{
    return tr::text(tr::member(bodyOf(o), "message"));
}

} // namespace

class FakeTenantSalesBooksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<HttpClient> _client;
    qint64 _cash = 0, _receivable = 0, _sales = 0, _vat = 0, _cogs = 0, _inventory = 0, _customer = 0, _tea = 0;

    FakeTenant &tenant() { return *_tenant; }
    HttpOutcome post(const QString &path, const Json &body) { return sendAndWait(_client, HttpRequest::post(path, body)); }
    qint64 account(const char *code, const char *role, const char *nature)
    {
        return tenant().store(QStringLiteral("accounts"))
            .create({{"code", code}, {"name", code}, {"nature", nature}, {"default_for", role}, {"current_balance", 0}})["id"]
            .get<qint64>();
    }
    // The lines of the voucher booked for the order, "account debit credit", in booking order.
    QStringList voucherOf(qint64 order)
    {
        QStringList out;
        for (const Json &v : tenant().store(QStringLiteral("vouchers")).records()) {
            if (tr::idOf(tr::member(v, "order_id")) != order)
                continue;
            for (const Json &l : v["items"])
                out << tr::text(l["account_id"]) + QLatin1Char(' ') + QString::number(tr::number(l, "debit"), 'f', 3) + QLatin1Char(' ')
                           + QString::number(tr::number(l, "credit"), 'f', 3);
        }
        return out;
    }
    QString line(qint64 accountId, double debit, double credit)
    {
        return QString::number(accountId) + QLatin1Char(' ') + QString::number(debit, 'f', 3) + QLatin1Char(' ') + QString::number(credit, 'f', 3);
    }
    qint64 sell(const Json &sale)
    {
        const HttpOutcome placed = post(QStringLiteral("/pos/place/order"), sale);
        return statusOf(placed) == 201 ? tr::idOf(bodyOf(placed)["order_id"]) : 0;
    }

private Q_SLOTS:
    void init()
    {
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _cash = account("1101", "main_cash", "debit");
        _receivable = account("1105", "accounts_receivable", "debit");
        _inventory = account("1106", "inventory", "debit");
        _vat = account("2102", "vat_output", "credit");
        _sales = account("4101", "sales_revenue", "credit");
        _cogs = account("5101", "cogs", "debit");
        _customer = tenant().store(QStringLiteral("contacts")).create({{"name", "Ahmed"}, {"is_customer", true}})["id"].get<qint64>();
        _tea = tenant().store(QStringLiteral("products")).create({{"title", "Tea"}, {"quantity", 100}})["id"].get<qint64>();
        HttpClientOptions o;
        o.baseUrl = tenant().baseUrl().toString() + QStringLiteral("/api/v1");
        _client = HttpClient::create(std::move(o));
    }
    void cleanup()
    {
        _client.reset();
        _tenant.reset();
    }

    // Each sale worked out by hand: its total, its tax, the stock it takes, and its receipt.
    void aSaleIsBookedFromItsLines_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<QByteArray>("cartLine");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("stockLeft");
        QTest::addColumn<QStringList>("voucher"); // account roles: cash, receivable, sales, vat, cogs, inventory
        // 2 × 5.18 with 15 % inside: 10.36 paid, of it 1.35 tax (10.36 − 10.36 / 1.15 = 1.3513).
        QTest::newRow("tax inside the price")
            << 2 << QByteArray(R"({"quantity": 2, "price": 5.18, "purchase_price": 3, "tax": 1.35, "tax_inclusive": true})") << 10.36 << 10.36 << 1.35
            << 98.0 << QStringList{"cash 10.36 0", "sales 0 9.01", "vat 0 1.35", "cogs 6 0", "inventory 0 6"};
        // 2 boxes of 12 at 62.16 a box, 6.00 off the line, 15 % on top: 124.32 − 6 = 118.32, tax
        // 17.75, total 136.07; half of it paid, the rest owed; 24 pieces out at 3.00 each.
        QTest::newRow("a discounted line in boxes, half paid")
            << 2
            << QByteArray(R"({"quantity": 2, "price": 62.16, "purchase_price": 3, "tax": 17.75, "discount": 6, "conversion_factor": 12})")
            << 68.04 << 136.07 << 17.75 << 76.0
            << QStringList{"cash 68.04 0", "receivable 68.03 0", "sales 0 118.32", "vat 0 17.75", "cogs 72 0", "inventory 0 72"};
        // Three places: 3 × 1.234 = 3.702, nothing paid.
        QTest::newRow("a three-decimal currency, on account")
            << 3 << QByteArray(R"({"quantity": 3, "price": 1.234, "purchase_price": 0.5})") << 0.0 << 3.702 << 0.0 << 97.0
            << QStringList{"receivable 3.702 0", "sales 0 3.702", "cogs 1.5 0", "inventory 0 1.5"};
    }
    void aSaleIsBookedFromItsLines()
    {
        QFETCH(int, places);
        QFETCH(QByteArray, cartLine);
        QFETCH(double, paid);
        QFETCH(double, total);
        QFETCH(double, tax);
        QFETCH(double, stockLeft);
        QFETCH(QStringList, voucher);
        tenant().store(QStringLiteral("currencies")).create({{"currency_code", "XXX"}, {"is_base", true}, {"decimal_places", places}});
        Json cart = Json::parse(cartLine.toStdString());
        cart["id"] = _tea;
        const qint64 order = sell(Json{{"user_id", _customer}, {"type", _cash}, {"payment_method", "cash"}, {"paid_amount", paid},
                                       {"cart", Json::array({cart})}});
        QVERIFY(order);
        const Json stored = *tenant().store(QStringLiteral("orders")).find(order);
        QCOMPARE(tr::number(stored, "order_amount"), total);
        QCOMPARE(tr::number(stored, "order_tax"), tax);
        QCOMPARE(tr::number(*tenant().store(QStringLiteral("products")).find(_tea), "quantity"), stockLeft);
        const std::map<QString, qint64> roles{{"cash", _cash}, {"receivable", _receivable}, {"sales", _sales}, {"vat", _vat},
                                              {"cogs", _cogs}, {"inventory", _inventory}};
        QStringList expected;
        for (const QString &l : voucher) {
            const QStringList parts = l.split(u' ');
            expected << line(roles.at(parts[0]), parts[1].toDouble(), parts[2].toDouble());
        }
        QCOMPARE(voucherOf(order), expected);
        for (const Json &v : tenant().store(QStringLiteral("vouchers")).records())
            QCOMPARE(tr::idOf(tr::member(v, "contact_id")), _customer);
    }

    // A stated total the lines do not make is refused, naming the field, past half a unit of the
    // last place; within it the sale stands.
    void aStatedTotalTheLinesDoNotMakeIsRefused_data()
    {
        QTest::addColumn<double>("stated");
        QTest::addColumn<bool>("refused");
        QTest::newRow("as the lines make it") << 10.36 << false;
        QTest::newRow("within half a cent") << 10.364 << false;
        QTest::newRow("a cent off") << 10.37 << true;
        QTest::newRow("the tax counted twice") << 11.71 << true;
    }
    void aStatedTotalTheLinesDoNotMakeIsRefused()
    {
        QFETCH(double, stated);
        QFETCH(bool, refused);
        const HttpOutcome placed = post(QStringLiteral("/pos/place/order"),
                                        Json{{"order_amount", stated},
                                             {"cart", Json::array({Json{{"id", _tea}, {"quantity", 2}, {"price", 5.18}, {"tax", 1.35},
                                                                        {"tax_inclusive", true}}})}});
        QCOMPARE(statusOf(placed), refused ? 422 : 201);
        QCOMPARE(tenant().store(QStringLiteral("orders")).size(), qsizetype(refused ? 0 : 1));
        if (refused)
            QVERIFY2(messageOf(placed).startsWith(QLatin1String("order_amount: ")), qPrintable(messageOf(placed)));
    }

    // What a line has left is what it sold less its refunds and returns: a refund or a return past
    // it is refused naming the line; one within it is taken.
    void aGiveBackPastWhatIsLeftIsRefused_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<double>("quantity"); // asked after one of the three went back by a refund
        QTest::addColumn<bool>("refused");
        QTest::newRow("refund within") << false << 2.0 << false;
        QTest::newRow("refund past") << false << 3.0 << true;
        QTest::newRow("return within") << true << 2.0 << false;
        QTest::newRow("return past") << true << 3.0 << true;
    }
    void aGiveBackPastWhatIsLeftIsRefused()
    {
        QFETCH(bool, byReturn);
        QFETCH(double, quantity);
        QFETCH(bool, refused);
        const qint64 order = sell(Json{{"cart", Json::array({Json{{"id", _tea}, {"quantity", 3}, {"price", 4}}})}});
        QVERIFY(order);
        const QString refundPath = QStringLiteral("/order/refund/") + QString::number(order);
        QCOMPARE(statusOf(post(refundPath, Json{{"items", Json::array({Json{{"product_id", _tea}, {"quantity", 1}}})}})), 200);
        const Json item{{"product_id", _tea}, {"quantity", quantity}, {"unit_price", 4}};
        const HttpOutcome asked = byReturn ? post(QStringLiteral("/sales-returns"), Json{{"order_id", order}, {"items", Json::array({item})}})
                                           : post(refundPath, Json{{"items", Json::array({item})}});
        QCOMPARE(statusOf(asked), refused ? 422 : (byReturn ? 201 : 200));
        if (refused)
            QCOMPARE(messageOf(asked), QStringLiteral("items.0.quantity: Tea: only 2 left to give back"));
        QCOMPARE(tr::number(*tenant().store(QStringLiteral("products")).find(_tea), "quantity"), refused || byReturn ? 98.0 : 100.0);
    }
};

VELMORA_TEST_GUILESS_MAIN(FakeTenantSalesBooksTest)

#include "tst_fake_tenant_sales_books.moc"
