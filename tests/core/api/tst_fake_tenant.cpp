// The stateful fake tenant that the sync tests run against, driven through the real HTTP client:
// creates stored once per idempotency key, answers held until released, injected failures, paged
// lists with cursors, the deletions feed, the batch, the change check with entity tags, the
// unified pull, and the comparison of local tables with the server's store.
#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_routes.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

Q_DECLARE_METATYPE(velmora::test::InjectedFailure::Kind)

namespace {

// The base address already ends in /api/v1, so requests in these tests name their path without it,
// while holdReplies(), waitForRequest() and failNext() are given the full path as the server sees
// it.
std::shared_ptr<HttpClient> clientFor(const FakeTenant &tenant)
{
    HttpClientOptions o;
    o.baseUrl = tenant.baseUrl().toString() + QStringLiteral("/api/v1");
    return HttpClient::create(std::move(o));
}

// An empty key sends no Idempotency-Key header at all, which makes the request a create of its own
// however often it is sent.
HttpRequest create(const Json &body, const QByteArray &key = {})
{
    HttpRequest r = HttpRequest::post(QStringLiteral("/products"), body);
    if (!key.isEmpty())
        r.withHeader("Idempotency-Key", key);
    return r;
}

// A refusal such as 422 comes as a failure and not as a response, yet its body still holds the
// message to check. Reading both places lets the tests look at either; with neither, the result is
// a null value.
Json bodyOf(const HttpOutcome &o)
{
    if (o.response)
        return o.response->data;
    return o.failure ? o.failure->responseData() : Json();
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the content.
// A row must have a string under name, as get() throws on another type.
QStringList namesOf(const Json &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << QString::fromStdString(r["name"].get<std::string>());
    return out;
}

} // namespace

class FakeTenantTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<HttpClient> _client;

    FakeTenant &tenant() { return *_tenant; }
    // Waits for the outcome before it returns, so it cannot be used while an answer is held back;
    // that test calls the client itself.
    HttpOutcome send(HttpRequest request) { return sendAndWait(_client, std::move(request)); }

private Q_SLOTS:
    // QTest calls this before every test function and again for every row of a table, so each run
    // starts with a new tenant, whose ids count from 1000 again.
    void init()
    {
        _tenant = std::make_unique<FakeTenant>();
        // The server must run before the client is made, because clientFor() reads its address
        // from baseUrl().
        QVERIFY(_tenant->start());
        // Lists answer their rows under listKey, and a batch operation finds this store by an
        // entry of entityTypes: the store is products, the type product.
        _tenant->addEntity({.store = QStringLiteral("products"),
                            .path = QStringLiteral("/products"),
                            .listKey = QStringLiteral("products"),
                            .entityTypes = {QStringLiteral("product")}});
        _client = clientFor(*_tenant);
    }

    void cleanup()
    {
        _client.reset();
        _tenant.reset();
    }

    void aRepeatedIdempotencyKeyAnswersWithTheFirstResult()
    {
        const auto first = send(create(Json{{"name", "Tea"}}, "key-1"));
        QCOMPARE(first.status(), 201);
        // The name differs on purpose: an answer replayed from the first request equals the first
        // one, while an update or a new create would show the second name.
        const auto again = send(create(Json{{"name", "Tea, sent again"}}, "key-1"));
        QCOMPARE(again.status(), 201);
        QCOMPARE(toJsonText(bodyOf(again)), toJsonText(bodyOf(first)));
        QCOMPARE(bodyOf(first)["data"]["id"].get<qint64>(), qint64(1000));
        QCOMPARE(toJsonText(bodyOf(first)["data"]["idempotency_key"]), toJsonText(Json("key-1")));
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 1);

        // Without a key, or under another one, each request is a create of its own.
        const Json coffee{{"name", "Coffee"}};
        // The replay above used up no id, so the next create gets 1001, directly after 1000.
        QCOMPARE(bodyOf(send(create(coffee)))["data"]["id"].get<qint64>(), qint64(1001));
        QCOMPARE(bodyOf(send(create(coffee, "key-2")))["data"]["id"].get<qint64>(), qint64(1002));

        // A batch create carrying a key already used by a batch is answered with its first result.
        const Json op{{"entity_type", "product"}, {"operation", "create"},
                      {"data", {{"name", "Juice"}, {"idempotency_key", "batch-1"}}}, {"local_id", "L1"}};
        // The same operation twice in one request: the second must find the key that the first
        // stored a moment earlier.
        const auto batch = send(HttpRequest::post(QStringLiteral("/sync/batch"), Json{{"operations", {op, op}}}));
        const Json results = bodyOf(batch)["results"];
        QCOMPARE(results.size(), size_t(2));
        QCOMPARE(toJsonText(results[0]["success"]), toJsonText(Json(true)));
        QCOMPARE(toJsonText(results[1]), toJsonText(results[0]));
        // One tea, two coffees and one juice: six creates were sent, and two of them were replays.
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 4);
    }

    void aHeldReplyIsSentOnlyWhenReleased()
    {
        tenant().holdReplies(QStringLiteral("/api/v1/products"));
        // Sent through the client and not through send(), which would wait for an answer that
        // comes only after releaseNext().
        auto pending = _client->send(create(Json{{"name", "Tea"}}, "key-1"));
        // Runs the event loop until the server has the request; without this wait the checks below
        // could look before it arrived.
        const RecordedRequest arrived = QCoro::waitFor(tenant().waitForRequest(QStringLiteral("/api/v1/products")));
        QCOMPARE(arrived.header("idempotency-key"), QByteArray("key-1"));
        // Handled and stored, but the answer has not gone out.
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 1);
        QCOMPARE(tenant().heldCount(), 1);
        QVERIFY(!pending.isReady());

        QVERIFY(tenant().releaseNext());
        const auto answered = waitForOutcome(std::move(pending));
        QCOMPARE(answered.status(), 201);
        QCOMPARE(bodyOf(answered)["data"]["id"].get<qint64>(), qint64(1000));
        QCOMPARE(tenant().heldCount(), 0);
        QVERIFY(!tenant().releaseNext());
    }

    // Here status is the code to inject, stored the number of products right after the failed
    // create, and failure the kind the client reports.
    void theNextRequestFailsOnCommand_data()
    {
        QTest::addColumn<InjectedFailure::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("stored");
        QTest::addColumn<HttpFailureKind>("failure");
        QTest::newRow("a status before handling") << InjectedFailure::Kind::Status << 503 << 0 << HttpFailureKind::BadResponse;
        // The create is stored and then the connection closes without an answer, so the client
        // cannot tell it from a lost request. The 0 is a filler, as a dropped connection has no
        // status.
        QTest::newRow("a dropped connection after storing")
            << InjectedFailure::Kind::DropAfterHandling << 0 << 1 << HttpFailureKind::Other;
    }

    void theNextRequestFailsOnCommand()
    {
        QFETCH(InjectedFailure::Kind, kind);
        QFETCH(int, status);
        QFETCH(int, stored);
        QFETCH(HttpFailureKind, failure);
        // Only a request to the pattern meets the failure; one to another path is answered. (It
        // goes through a client of its own: the network layer sends a request again by itself when
        // a connection it has used before closes under it.)
        tenant().failNext(InjectedFailure{kind, status}, QStringLiteral("/api/v1/products"));
        QCOMPARE(sendAndWait(clientFor(tenant()), HttpRequest::get(QStringLiteral("/sync/deletions"))).status(), 200);

        const auto failed = send(create(Json{{"name", "Tea"}}, "key-1"));
        QVERIFY2(failed.failure, "the request was answered");
        QCOMPARE(failed.failure->kind(), failure);
        // A connection that closed gives no status, and the client reports 0 for it.
        QCOMPARE(failed.failure->statusCode(), kind == InjectedFailure::Kind::Status ? status : 0);
        QCOMPARE(int(tenant().store(QStringLiteral("products")).size()), stored);

        // The failure was for one request: a repeat under the same key gets the stored create.
        const auto repeated = send(create(Json{{"name", "Tea"}}, "key-1"));
        QCOMPARE(repeated.status(), 201);
        // Both rows end with one product by different ways: after the 503 the repeat is the first
        // create to be stored, and after the drop it meets the one stored already.
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 1);
    }

    void aMalformedBodyArrivesAsTextAfterStoring()
    {
        tenant().failNext(InjectedFailure::malformedBody());
        const auto answered = send(create(Json{{"name", "Tea"}}, "key-1"));
        // The spoiled answer has status 200 in place of the create's 201, and the client hands its
        // unreadable body over as a string instead of reporting a failure. A caller that looks at
        // the status alone would take it for a result.
        QCOMPARE(answered.status(), 200);
        QVERIFY2(answered.response->data.is_string(), answered.response->rawBody.constData());
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 1);
    }

    // Failures that come after the create was stored: the answer arrives spoiled or too late, and
    // a repeat under the same key gets the stored create's own answer.
    void anAnswerSpoiledAfterStoring_data()
    {
        QTest::addColumn<InjectedFailure>("fault");
        QTest::addColumn<QString>("arrives"); // "text", "wrong id" or "time-out"
        QTest::newRow("truncated JSON") << InjectedFailure::truncatedBody() << "text";
        QTest::newRow("the id as an object") << InjectedFailure::wrongType("/data/id") << "wrong id";
        // The answer waits 400 ms, well past the receive time-out of 100 ms that the test sets, so
        // the client gives up first.
        QTest::newRow("an answer past the time-out") << InjectedFailure::lateAnswer(400) << "time-out";
    }
    void anAnswerSpoiledAfterStoring()
    {
        QFETCH(InjectedFailure, fault);
        QFETCH(QString, arrives);
        tenant().failNext(fault, QStringLiteral("/api/v1/products"));
        HttpRequest request = create(Json{{"name", "Tea"}}, "key-1");
        // Set on this request alone; the repeat further down is built anew and does not carry the
        // short limit.
        request.withReceiveTimeout(std::chrono::milliseconds(100));
        const auto spoiled = send(request);
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 1);
        if (arrives == QLatin1String("time-out")) {
            QVERIFY2(spoiled.failure, "the late answer was taken");
            QCOMPARE(spoiled.failure->kind(), HttpFailureKind::ReceiveTimeout);
        } else if (arrives == QLatin1String("text")) {
            QCOMPARE(spoiled.status(), 201);
            QVERIFY2(spoiled.response->data.is_string(), spoiled.response->rawBody.constData());
        } else {
            QCOMPARE(spoiled.status(), 201);
            // The body is valid JSON and the status is right; just the id has turned from 1000
            // into an object holding 1000. Code that reads it as a number would throw.
            QVERIFY2(bodyOf(spoiled)["data"]["id"] == Json({{"value", 1000}}), spoiled.response->rawBody.constData());
        }

        const auto repeated = send(create(Json{{"name", "Tea"}}, "key-1"));
        QCOMPARE(repeated.status(), 201);
        // The plain id 1000 comes back, so the fault was applied to the answer sent and not to the
        // result kept under the key.
        QCOMPARE(bodyOf(repeated)["data"]["id"].get<qint64>(), qint64(1000));
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 1);
    }

    // The picker chooses the failures of requests no failNext() is waiting for; an endpoint's
    // refusal stores nothing and can be sent again under its key.
    void aPickerFailsRequestsAndAnEndpointRefuses()
    {
        // The refuse function looks at the body of a create: a text refuses it with 422 and that
        // message, and nullopt lets it be stored.
        tenant().addEntity({.store = QStringLiteral("orders"),
                            .path = QStringLiteral("/orders"),
                            .refuse = [](const Json &body) -> std::optional<QString> {
                                if (body.value("coupon", "") == "EXPIRED")
                                    return QStringLiteral("The coupon has expired");
                                return std::nullopt;
                            }});
        int asked = 0;
        // Counts how often it is asked, which shows later that failNext() goes before it. Holding
        // asked by reference ties the picker to this function's lifetime.
        tenant().setFailurePicker([&asked](const RecordedRequest &r) -> std::optional<InjectedFailure> {
            ++asked;
            if (r.path.endsWith(QLatin1String("/products")))
                return InjectedFailure::withStatus(503);
            return std::nullopt;
        });
        tenant().failNext(InjectedFailure::withStatus(500), QStringLiteral("/api/v1/products"));
        QCOMPARE(send(create(Json{{"name", "Tea"}}, "key-1")).status(), 500);
        QCOMPARE(send(create(Json{{"name", "Tea"}}, "key-1")).status(), 503);
        QCOMPARE(asked, 1);

        // Both orders use the same key. If a refusal were kept under it, the second order would
        // get the old 422 back instead of 201.
        const auto order = [this](const char *coupon) {
            HttpRequest r = HttpRequest::post(QStringLiteral("/orders"), Json{{"coupon", coupon}});
            r.withHeader("Idempotency-Key", "order-1");
            return send(r);
        };
        const auto refused = order("EXPIRED");
        QCOMPARE(refused.status(), 422);
        QCOMPARE(bodyOf(refused)["message"].get<std::string>(), std::string("The coupon has expired"));
        QCOMPARE(tenant().store(QStringLiteral("orders")).size(), 0);
        QCOMPARE(order("NONE").status(), 201);
        QCOMPARE(tenant().store(QStringLiteral("orders")).size(), 1);
        QCOMPARE(tenant().store(QStringLiteral("products")).size(), 0);
        // The tenant lives on until cleanup(), longer than the local counter the picker refers to,
        // so the picker is taken off here.
        tenant().setFailurePicker(nullptr);
    }

    // The server keeps money at its base currency's places, not at two whatever the currency.
    // A half is rounded up as the figure reads, not as its nearest double falls: the till rounds a
    // refund's share of 18.115 to 18.12, and so must the books it is held to.
    void aHalfRoundsAsItsDecimalReads_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("rounded");
        QTest::newRow("a refund's share") << 2 << 36.23 / 2 << 18.12;
        // The double nearest to 2.675 lies a little under it, so rounding the binary value would
        // give 2.67.
        QTest::newRow("below the half in binary") << 2 << 2.675 << 2.68;
        QTest::newRow("three places") << 3 << 1.0005 << 1.001;
        // Halves go away from zero: -18.115 becomes -18.12, where rounding halves towards plus
        // infinity would give -18.11.
        QTest::newRow("a negative half") << 2 << -18.115 << -18.12;
        // Guards the other side: a correction that lifts halves must not lift 18.1149, which is
        // truly below.
        QTest::newRow("below the half") << 2 << 18.1149 << 18.11;
    }
    void aHalfRoundsAsItsDecimalReads()
    {
        QFETCH(int, places);
        QFETCH(double, amount);
        QFETCH(double, rounded);
        tenant().store(QStringLiteral("currencies")).create({{"currency_code", "XXX"}, {"is_base", true}, {"decimal_places", places}});
        // QCOMPARE takes doubles as equal within a tiny relative difference, far less than the
        // 0.01 or 0.001 that separates a wrong rounding.
        QCOMPARE(tenant_routes::roundMoney(tenant(), amount), rounded);
    }

    // The cart is 3 × 1.2344 = 3.7032, which gives 3.70, 3.703 and 4 at two, three and no places.
    // Rounding the price first would give 3 × 1.23 = 3.69, 3 × 1.234 = 3.702 and 3 × 1 = 3, so the
    // rows also prove that the product is rounded and not the price.
    void amountsKeepTheBaseCurrencysPlaces_data()
    {
        QTest::addColumn<int>("places"); // -1: no base currency
        QTest::addColumn<double>("total");
        QTest::newRow("no base currency: two places") << -1 << 3.70;
        QTest::newRow("three places") << 3 << 3.703;
        QTest::newRow("none") << 0 << 4.0;
    }
    void amountsKeepTheBaseCurrencysPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, total);
        // With -1 no currency is stored here, and the tenant has to fall back to two places.
        if (places >= 0)
            tenant().store(QStringLiteral("currencies")).create({{"currency_code", "XXX"}, {"is_base", true}, {"decimal_places", places}});
        const HttpOutcome placed = send(HttpRequest::post(QStringLiteral("/pos/place/order"),
                                                          Json{{"cart", Json::array({Json{{"id", 1}, {"quantity", 3}, {"price", 1.2344}}})}}));
        QVERIFY(placed.response);
        const std::vector<Json> orders = tenant().store(QStringLiteral("orders")).records();
        QCOMPARE(orders.size(), size_t(1));
        QCOMPARE(orders[0]["order_amount"].get<double>(), total);
    }

    // A purchase invoice is booked from its lines: quantity × price, each line's tax and discount,
    // rounded once at the currency's places; the supplier then owes that. A stated total further
    // from it than half a unit of the last place is refused, naming the field, and nothing is kept.
    void aPurchaseInvoiceIsBookedFromItsLines_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<Json>("line");
        QTest::addColumn<double>("stated"); // the total the device states
        QTest::addColumn<double>("booked"); // 0: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a discount comes off") << 2 << Json{{"quantity", 2}, {"unit_price", 36}, {"discount", 2}} << 70.0 << 70.0 << "";
        // The device states 2 × 36 = 72 and leaves out the discount of 2; the gap of 2.00 is far
        // over the half cent allowed.
        QTest::newRow("the discount left out of the total") << 2 << Json{{"quantity", 2}, {"unit_price", 36}, {"discount", 2}} << 72.0
                                                            << 0.0 << "The total does not match the lines: 70.00 booked, 72.00 stated.";
        // A share of an order's tax and discount sent unrounded: 129.36 + 19.41 − 3.33.
        QTest::newRow("six places stated") << 2 << Json{{"quantity", 4}, {"unit_price", 32.34}, {"tax_amount", 19.406667}, {"discount", 3.333333}}
                                           << 145.433334 << 0.0 << "The total does not match the lines: 145.44 booked, 145.43 stated.";
        // 3 × 1.333 + 0.2 = 4.199: at two places this would be 4.20, so the row needs the third.
        QTest::newRow("three places") << 3 << Json{{"quantity", 3}, {"unit_price", 1.333}, {"tax_amount", 0.2}} << 4.199 << 4.199 << "";
    }
    void aPurchaseInvoiceIsBookedFromItsLines()
    {
        QFETCH(int, places);
        QFETCH(Json, line);
        QFETCH(double, stated);
        QFETCH(double, booked);
        QFETCH(QString, refusal);
        tenant().store(QStringLiteral("currencies")).create({{"currency_code", "XXX"}, {"is_base", true}, {"decimal_places", places}});
        const qint64 supplier = tenant().store(QStringLiteral("contacts")).create({{"name", "Supplier"}, {"balance", 0.0}})["id"].get<qint64>();
        Json item = line;
        item["product_id"] = 1;
        const HttpOutcome sent = send(HttpRequest::post(QStringLiteral("/purchase/invoice/store"),
                                                        Json{{"supplier_id", supplier}, {"items", Json::array({item})}, {"total", stated}}));
        if (!refusal.isEmpty()) {
            QVERIFY(!sent.response);
            QCOMPARE(sent.failure->statusCode(), 422);
            QCOMPARE(QString::fromStdString(bodyOf(sent)["message"].get<std::string>()), refusal);
            QCOMPARE(tenant().store(QStringLiteral("purchase_invoices")).size(), qsizetype(0));
            return;
        }
        QVERIFY(sent.response);
        const std::vector<Json> invoices = tenant().store(QStringLiteral("purchase_invoices")).records();
        QCOMPARE(invoices.size(), size_t(1));
        QCOMPARE(invoices[0]["total"].get<double>(), booked);
        // With a single line, the line's total and the invoice's are the same figure, tax and
        // discount included.
        QCOMPARE(invoices[0]["items"][0]["total"].get<double>(), booked);
        QCOMPARE((*tenant().store(QStringLiteral("contacts")).find(supplier))["balance"].get<double>(), booked);
    }

    // Goods sent back to a supplier leave the warehouse they are in, and no more than it holds: a
    // return's approval past it is refused with what it holds, and the stock stays.
    void aPurchaseReturnPastTheStockIsRefused()
    {
        // The returns below name no warehouse, so the stock they draw on is that of the default
        // one.
        const qint64 store = tenant().store(QStringLiteral("warehouses")).create({{"name", "Shop"}, {"is_default", true}})["id"].get<qint64>();
        const qint64 product = tenant().store(QStringLiteral("products")).create({{"title", "Rice"}, {"quantity", 151}})["id"].get<qint64>();
        const qint64 stock = tenant().store(QStringLiteral("warehouse_stocks"))
                                 .create({{"warehouse_id", store}, {"product_id", product}, {"variant_id", nullptr}, {"quantity", 151}})["id"]
                                 .get<qint64>();
        // Creates a return and gives its id, or 0 when the create got no response, so that QVERIFY
        // on the id catches it.
        const auto returnOf = [&](double quantity) {
            const HttpOutcome made = send(HttpRequest::post(
                QStringLiteral("/purchase-returns"),
                Json{{"return_date", "2026-03-01"}, {"items", Json::array({Json{{"product_id", product}, {"quantity", quantity}, {"unit_price", 3.53}}})}}));
            return made.response ? bodyOf(made)["data"]["id"].get<qint64>() : 0;
        };
        // Making a return of 1000 succeeds although 151 are held: the stock is checked on approval
        // and not on creation.
        const qint64 tooMany = returnOf(1000);
        QVERIFY(tooMany);
        const HttpOutcome refused = send(HttpRequest::post(QStringLiteral("/purchase-returns/") + QString::number(tooMany) + QStringLiteral("/approve"), Json()));
        QVERIFY(!refused.response);
        QCOMPARE(refused.failure->statusCode(), 422);
        QCOMPARE(QString::fromStdString(bodyOf(refused)["message"].get<std::string>()), QStringLiteral("Only 151 in stock"));
        QCOMPARE((*tenant().store(QStringLiteral("warehouse_stocks")).find(stock))["quantity"].get<double>(), 151.0);
        // The limit is inclusive: 151 out of 151 may go back, which leaves exactly 0. It also
        // shows that the refused approval took nothing.
        const qint64 all = returnOf(151);
        QVERIFY(send(HttpRequest::post(QStringLiteral("/purchase-returns/") + QString::number(all) + QStringLiteral("/approve"), Json())).response);
        QCOMPARE((*tenant().store(QStringLiteral("warehouse_stocks")).find(stock))["quantity"].get<double>(), 0.0);
    }

    // A product made with its opening stock holds it in the default warehouse, once however often
    // the create is sent, alone or in a batch: the warehouses add up to the product.
    void aNewProductsStockIsInTheDefaultWarehouse_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("named");
        QTest::newRow("alone") << false << false;
        QTest::newRow("in a batch") << true << false;
        QTest::newRow("into the warehouse it names") << false << true;
    }
    void aNewProductsStockIsInTheDefaultWarehouse()
    {
        QFETCH(bool, batch);
        QFETCH(bool, named);
        // The tenant's own products, not this test's shape of them.
        FakeTenant shop;
        QVERIFY(shop.start());
        const std::shared_ptr<HttpClient> client = clientFor(shop);
        // Made before the default warehouse, so taking the first one in the store instead of the
        // one with is_default would fail the test.
        const qint64 back = shop.store(QStringLiteral("warehouses")).create({{"name", "Back"}, {"is_default", false}})["id"].get<qint64>();
        const qint64 main = shop.store(QStringLiteral("warehouses")).create({{"name", "Shop"}, {"is_default", true}})["id"].get<qint64>();
        // The body carries the key because a batch operation has no header of its own; the single
        // create sends the same key as a header too.
        Json product{{"name", "Dates"}, {"product_code", "D-1"}, {"selling_price", 9.5}, {"quantity", 24}, {"idempotency_key", "create-product-1"}};
        if (named)
            product["warehouse_id"] = back;
        // The same create goes out twice; a stock booking repeated with it would show as a second
        // row or as 48.
        for (int sent = 0; sent < 2; ++sent) {
            HttpRequest request = batch ? HttpRequest::post(QStringLiteral("/sync/batch"),
                                                            Json{{"operations", Json::array({Json{{"entity_type", "product"}, {"operation", "create"},
                                                                                                  {"data", product}, {"local_id", "L1"}}})}})
                                        : HttpRequest::post(QStringLiteral("/product/store"), product).withHeader("Idempotency-Key", "create-product-1");
            QVERIFY(sendAndWait(client, std::move(request)).response);
        }
        QCOMPARE(shop.store(QStringLiteral("products")).size(), 1);
        const std::vector<Json> stocks = shop.store(QStringLiteral("warehouse_stocks")).records();
        QCOMPARE(stocks.size(), size_t(1));
        QCOMPARE(stocks[0]["warehouse_id"].get<qint64>(), named ? back : main);
        // The warehouse steers where the stock goes and is not kept as a field of the product.
        QVERIFY(!shop.store(QStringLiteral("products")).records().at(0).contains("warehouse_id"));
        QCOMPARE(stocks[0]["quantity"].get<double>(), 24.0);
        QCOMPARE(shop.store(QStringLiteral("products")).records().at(0)["quantity"].get<double>(), 24.0);
    }

    // A payroll's net is money at the currency's places: the absent days' share of the salary is
    // rounded once, and the total is the sum of the nets.
    void aPayrollsNetIsAtTheCurrencysPlaces()
    {
        tenant().store(QStringLiteral("currencies")).create({{"currency_code", "XXX"}, {"is_base", true}, {"decimal_places", 3}});
        tenant().store(QStringLiteral("salaries")).create({{"contact_id", 7}, {"basic_salary", 4444.444}, {"allowances", 0}, {"deductions", 0}});
        // One absent day in the month of the payroll, worth a thirtieth of the salary: 4444.444 /
        // 30 = 148.148133, although March has 31 days.
        tenant().store(QStringLiteral("attendance")).create({{"contact_id", 7}, {"date", "2026-03-04"}, {"status", "absent"}});
        QVERIFY(send(HttpRequest::post(QStringLiteral("/hr/payroll/generate"), Json{{"month", 3}, {"year", 2026}, {"period", "2026-03"}})).response);
        const std::vector<Json> payrolls = tenant().store(QStringLiteral("payrolls")).records();
        QCOMPARE(payrolls.size(), size_t(1));
        // 4444.444 less a day of it (148.148133…, taken as 148.148).
        QCOMPARE(payrolls[0]["items"][0]["net_salary"].get<double>(), 4296.296);
        QCOMPARE(payrolls[0]["total_amount"].get<double>(), 4296.296);
    }

    // A server gives a new account its opening balance as its balance, never none: the device
    // keeps a figure for it and compares the two.
    void aNewAccountsBalanceIsItsOpeningBalance_data()
    {
        // The body stays raw JSON text in the table and is parsed in the test, so a new row must
        // hold valid JSON.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("balance");
        QTest::newRow("no opening balance") << QByteArray(R"({"name_en": "USD cash", "code": "11011"})") << 0.0;
        QTest::newRow("an opening balance") << QByteArray(R"({"name_en": "Bank", "code": "1102", "opening_balance": 12.5})") << 12.5;
    }
    void aNewAccountsBalanceIsItsOpeningBalance()
    {
        QFETCH(QByteArray, body);
        QFETCH(double, balance);
        const HttpOutcome made = send(HttpRequest::post(QStringLiteral("/accounts"), *parseJson(body)));
        QVERIFY(made.response);
        const std::vector<Json> accounts = tenant().store(QStringLiteral("accounts")).records();
        QCOMPARE(accounts.size(), size_t(1));
        // Checked before reading, because get<double>() on a null would throw and end the test
        // with an exception instead of a plain failure.
        QVERIFY(accounts[0]["current_balance"].is_number());
        QCOMPARE(accounts[0]["current_balance"].get<double>(), balance);
    }

    // The inventory report tells each active product's stock against its threshold, and a status
    // keeps the products in it.
    void theInventoryReportReadsTheStock_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("names");
        // An empty status is left out of the query, and the names come in the order of creation.
        QTest::newRow("all") << "" << QStringList{"Full", "Few", "None"};
        QTest::newRow("low") << "low" << QStringList{"Few"};
        QTest::newRow("out") << "out" << QStringList{"None"};
    }
    void theInventoryReportReadsTheStock()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, names);
        auto &products = tenant().store(QStringLiteral("products"));
        products.create(Json{{"name", "Full"}, {"quantity", 40}});
        products.create(Json{{"name", "Few"}, {"quantity", 4}, {"reorder_level", 5}});
        // Out of stock is a state of its own: this product does not count as low, so low_stock
        // stays at 1.
        products.create(Json{{"name", "None"}, {"quantity", 0}});
        // Status 0 makes it inactive, so its 9 pieces appear neither in the rows nor in the three
        // counted products.
        products.create(Json{{"name", "Gone"}, {"quantity", 9}, {"status", 0}});
        HttpRequest r = HttpRequest::get(QStringLiteral("/report/inventory"));
        if (!status.isEmpty())
            r.withQuery(QStringLiteral("status"), status);
        const Json report = bodyOf(send(r));
        QCOMPARE(namesOf(report["data"]), names);
        // The summary covers the active products whatever the status asks for: with low, one row
        // comes back but total_products is still 3.
        QCOMPARE(report["summary"]["total_products"].get<int>(), 3);
        QCOMPARE(report["summary"]["low_stock"].get<int>(), 1);
        QCOMPARE(report["summary"]["out_of_stock"].get<int>(), 1);
        QCOMPARE(report["meta"]["last_page"].get<int>(), 1);
    }

    void listsPageAndFollowTheCursor()
    {
        auto &products = tenant().store(QStringLiteral("products"));
        for (const char *name : {"a", "b", "c", "d", "e"})
            products.create(Json{{"name", name}});

        // The cursor a pull keeps after the first four rows.
        const QString cursor = QString::fromStdString((*products.find(1003))["updated_at"].get<std::string>());
        QStringList names;
        Json last;
        for (int page = 1; page <= 3; ++page) {
            HttpRequest r = HttpRequest::get(QStringLiteral("/products"));
            // The parameter called offset carries the page number, from 1, and not a count of rows
            // to skip.
            r.withQuery(QStringLiteral("limit"), qint64(2)).withQuery(QStringLiteral("offset"), qint64(page));
            last = bodyOf(send(r));
            names << namesOf(last["products"]);
        }
        QCOMPARE(names, (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(last["total"].get<int>(), 5);
        // Five rows at two a page make 2 + 2 + 1, so three pages.
        QCOMPARE(last["last_page"].get<int>(), 3);

        // After the cursor: the newest row, and the one changed since, oldest change first.
        products.update(1000, Json{{"name", "a2"}});
        HttpRequest since = HttpRequest::get(QStringLiteral("/products"));
        since.withQuery(QStringLiteral("updated_since"), cursor);
        const Json changed = bodyOf(send(since));
        // The row d, whose own time is the cursor, is not sent again: a change must be strictly
        // later to count. The row a2 follows e because its change is newer, though its id is
        // lower.
        QCOMPARE(namesOf(changed["products"]), (QStringList{"e", "a2"}));
        QCOMPARE(changed["total"].get<int>(), 2);
        QCOMPARE(changed["products"][1]["version"].get<int>(), 2);
    }

    void deletionsAreFedSinceTheServerTime()
    {
        auto &products = tenant().store(QStringLiteral("products"));
        products.create(Json{{"name", "a"}});
        products.create(Json{{"name", "b"}});
        QCOMPARE(send(HttpRequest::del(QStringLiteral("/products/1000"))).status(), 200);
        // Deleting again finds nothing, and the feed below still has one entry for the row, not
        // two.
        QCOMPARE(send(HttpRequest::del(QStringLiteral("/products/1000"))).status(), 404);

        const Json first = bodyOf(send(HttpRequest::get(QStringLiteral("/sync/deletions"))));
        QCOMPARE(first["deletions"].size(), size_t(1));
        // The feed names the store, products, where a batch operation names the type, product.
        QCOMPARE(toJsonText(first["deletions"][0]["entity_type"]), toJsonText(Json("products")));
        QCOMPARE(toJsonText(first["deletions"][0]["entity_id"]), toJsonText(Json(1000)));
        const QString cursor = QString::fromStdString(first["server_time"].get<std::string>());

        HttpRequest since = HttpRequest::get(QStringLiteral("/sync/deletions"), {{QStringLiteral("since"), cursor}});
        QCOMPARE(bodyOf(send(since))["deletions"].size(), size_t(0));
        products.remove(1001);
        const Json later = bodyOf(send(since));
        QCOMPARE(later["deletions"].size(), size_t(1));
        QCOMPARE(toJsonText(later["deletions"][0]["entity_id"]), toJsonText(Json(1001)));
    }

    void theChangeCheckAnswers304UntilSomethingChanges()
    {
        tenant().store(QStringLiteral("products")).create(Json{{"name", "a"}});
        const auto first = send(HttpRequest::get(QStringLiteral("/sync/last-change")));
        QCOMPARE(first.status(), 200);
        const QByteArray etag = first.response->header("ETag");
        QVERIFY(!etag.isEmpty());
        QVERIFY(bodyOf(first)["changes"].contains("products"));

        HttpRequest conditional = HttpRequest::get(QStringLiteral("/sync/last-change"));
        conditional.withHeader("If-None-Match", etag);
        QCOMPARE(send(conditional).status(), 304);

        tenant().store(QStringLiteral("products")).update(1000, Json{{"name", "b"}});
        // The request still has the old tag, which no longer fits after the update, so a full
        // answer with a new tag comes back.
        const auto changed = send(conditional);
        QCOMPARE(changed.status(), 200);
        QVERIFY(changed.response->header("ETag") != etag);
        // Products is the one store this test changed, so the overall last change equals its time.
        QCOMPARE(toJsonText(bodyOf(changed)["last_change"]), toJsonText(bodyOf(changed)["changes"]["products"]));
    }

    void theUnifiedPullNamesWhatChangedSinceEachCursor()
    {
        auto &products = tenant().store(QStringLiteral("products"));
        products.create(Json{{"name", "a"}});
        // Taken between the two creates, so a lies before the cursor and b after it.
        const QString cursor = tenant().serverTime();
        products.create(Json{{"name", "b"}});
        // Row a is older than the cursor but its removal is newer, so it must come as a deletion.
        products.remove(1000);
        tenant().store(QStringLiteral("brands")).create(Json{{"name", "Acme"}});

        // A null cursor asks for everything: brands sends Acme, while units has nothing to send
        // and is left out of data altogether.
        const Json request{{"timestamps", {{"products", cursor.toStdString()}, {"brands", nullptr}, {"units", nullptr}}},
                           {"page_size", 200}};
        const Json body = bodyOf(send(HttpRequest::post(QStringLiteral("/sync/unified-pull"), request)));
        QCOMPARE(namesOf(body["data"]["products"]["items"]), QStringList{"b"});
        QCOMPARE(namesOf(body["data"]["brands"]["items"]), QStringList{"Acme"});
        QVERIFY(!body["data"].contains("units"));
        QCOMPARE(toJsonText(body["deletions"]), toJsonText(Json::parse(R"([{"entity_type":"products","entity_id":1000}])")));
        QVERIFY(body["server_time"].is_string());
    }

    void theLocalTablesAreComparedWithTheStore()
    {
        TestEnvironment env;
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        auto &products = tenant().store(QStringLiteral("products"));
        products.create(Json{{"name", "Tea"}, {"selling_price", 2.5}});
        products.create(Json{{"name", "Coffee"}, {"selling_price", 4}});
        // Coffee is 4.001 here and 4 on the server, and the third row has no server id. The first
        // comparison must accept both: a tiny difference in a number and a row not pushed yet are
        // not reported.
        QCoro::waitFor(db->into(db->products()).insertAll({
            ProductsCompanion::insert(QStringLiteral("l1"), QStringLiteral("Tea"), 2.5, {.serverId = QStringLiteral("1000")}),
            ProductsCompanion::insert(QStringLiteral("l2"), QStringLiteral("Coffee"), 4.001, {.serverId = QStringLiteral("1001")}),
            ProductsCompanion::insert(QStringLiteral("l3"), QStringLiteral("Unpushed"), 1.0),
        }));
        const std::vector<FieldMapping> fields{{QStringLiteral("name"), QStringLiteral("name"), {}},
                                               {QStringLiteral("selling_price"), QStringLiteral("selling_price"), {}}};
        auto same = outcome(tenant().compareWithLocal(db, QStringLiteral("products"), QStringLiteral("products"), fields));
        // If the comparison itself fails, value is empty and its message takes the place of the
        // list, so the test output shows the reason.
        QCOMPARE(same.value.value_or(QStringList{same.message}), QStringList{});

        // Three kinds of difference, one of each: a changed field, a server row removed under a
        // local one, and a server row unknown locally.
        products.update(1000, Json{{"name", "Green tea"}});
        products.remove(1001);
        products.create(Json{{"name", "Juice"}, {"selling_price", 3}});
        auto apart = outcome(tenant().compareWithLocal(db, QStringLiteral("products"), QStringLiteral("products"), fields));
        QCOMPARE(apart.value.value_or(QStringList{apart.message}),
                 (QStringList{"products/1000: name is \"Green tea\" on the server, products.name holds 'Tea'",
                              "products/1002: no local row in products",
                              "products row with server_id 1001: not on the server"}));
        // Waits for the close to finish before scope and env are destroyed at the end of the
        // function.
        QCoro::waitFor(db->close());
    }
};

VELMORA_TEST_GUILESS_MAIN(FakeTenantTest)
#include "tst_fake_tenant.moc"
