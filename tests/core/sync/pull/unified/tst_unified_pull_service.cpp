// The unified pull against the fake tenant on 127.0.0.1: the cursors it sends, the changed
// entities and deletions it reads back, the answers it refuses, and the endpoint switched off
// for the run after 404 or 405 only.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/unified/unified_pull_service.h"
#include "support/fake_tenant.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

// Tests run the service through a provider scope whose API settings point at a fake tenant, both
// built anew by init() before each test and each data row. A test prepares the tenant's stores,
// failures or a scripted route, runs pull(), then compares the returned result with the requests
// the tenant recorded and the lines in the debug log. The preview test makes no request and calls
// a static function directly. Each _data() slot supplies the rows for the slot of the same name.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace velmora::test;

namespace {

// Full path as the tenant records it, used to count requests and aim failures. route() is given
// the same endpoint without the /api/v1 prefix.
const QString kPath = QStringLiteral("/api/v1/sync/unified-pull");

} // namespace

class UnifiedPullServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<ProviderScope> _scope;

    // Read from the scope on each call; the switch-off test relies on successive reads seeing the
    // same service state.
    std::shared_ptr<UnifiedPullService> service() { return _scope->read(unifiedPullServiceProvider); }
    // Blocks by running an event loop until the coroutine ends, so tests can treat the pull as a
    // plain call. An empty optional means the pull gave no usable result.
    std::optional<UnifiedPullResult> pull() { return QCoro::waitFor(service()->pull()); }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // The only store registered here, so a pull that asks for 31 entities still gets just
        // "products" back from the tenant.
        _tenant->addEntity({.store = "products", .path = "/products", .listKey = "products", .entityTypes = {"product"}});
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>())),
        });
        // The auth state loads asynchronously, so signing in waits until loading is over. The
        // timeout is an upper limit: the wait ends as soon as the condition holds.
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), QStringLiteral("tok")));
    }

    void cleanup()
    {
        // Reverse of the order in init(): the scope goes first because its services are set up to
        // talk to the tenant.
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    void aFreshDeviceAsksForEverything()
    {
        _tenant->store("products").create({{"name", "Tea"}});
        _tenant->store("products").create({{"name", "Rice"}});

        DebugLogCapture capture;
        const std::optional<UnifiedPullResult> result = pull();
        QVERIFY(result);
        QCOMPARE(result->entityNames(), QStringList{"products"});
        QCOMPARE(result->entity(QStringLiteral("products"))->items.size(), size_t(2));
        QVERIFY(result->deletions.empty());

        const auto requests = _tenant->requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        const Json body = requests.first().json().value_or(Json());
        QCOMPARE(body.value("page_size", 0), 200);
        QStringList sent;
        // A null timestamp asks for an entity in full. The comparison after the loop is sensitive
        // to order, so the keys must come out in the same sequence as entities().
        for (auto it = body["timestamps"].begin(); it != body["timestamps"].end(); ++it) {
            sent << QString::fromStdString(it.key());
            QVERIFY2(it->is_null(), it.key().c_str());
        }
        QCOMPARE(sent, UnifiedPullService::entities());
        QCOMPARE(sent.size(), 31);
        QVERIFY(capture.contains(QStringLiteral("UnifiedPull: POST /sync/unified-pull (0 with delta, 31 full)")));
        QVERIFY(capture.contains(
            QStringLiteral("UnifiedPull: SUCCESS — 1 entities, 2 records, 0 deletions, 1 per-entity timestamps")));
    }

    void cursorsAskForWhatChangedSince()
    {
        // The cursor is the first product's own updated_at, so the second product is the only item
        // expected back. The first, removed after that moment, must arrive as a deletion instead.
        const Json first = _tenant->store("products").create({{"name", "Tea"}});
        const Json second = _tenant->store("products").create({{"name", "Rice"}});
        _tenant->store("products").remove(first["id"].get<qint64>());
        const QString cursor = QString::fromStdString(first["updated_at"].get<std::string>());
        // Must be stored before the pull, which takes the cursor for "products" from this
        // preference key.
        QVERIFY(QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_products"), cursor)));

        DebugLogCapture capture;
        const std::optional<UnifiedPullResult> result = pull();
        QVERIFY(result);
        const Json sent = _tenant->requestsTo(kPath).first().json().value_or(Json())["timestamps"];
        QCOMPARE(jsonString(sent["products"]), cursor);
        // An entity without a stored cursor is still sent, as null: 1 with delta plus 30 full
        // makes the 31.
        QVERIFY(sent["orders"].is_null());
        QVERIFY(capture.contains(QStringLiteral("UnifiedPull: POST /sync/unified-pull (1 with delta, 30 full)")));
        const Json items = result->entity(QStringLiteral("products"))->items;
        QCOMPARE(items.size(), size_t(1));
        QVERIFY(items[0]["id"] == second["id"]);
        QCOMPARE(result->deletions.size(), size_t(1));
        QVERIFY2(result->deletions[0] == (Json{{"entity_type", "products"}, {"entity_id", first["id"]}}),
                 result->deletions[0].dump().c_str());
    }

    // Only an answer that says the endpoint does not exist switches it off for the run.
    void onlyA404Or405SwitchesItOff_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection breaks without an answer
        QTest::addColumn<bool>("switchedOff");

        QTest::newRow("404") << 404 << true;
        QTest::newRow("405") << 405 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("422") << 422 << false;
        QTest::newRow("no answer") << 0 << false;
    }

    void onlyA404Or405SwitchesItOff()
    {
        QFETCH(int, status);
        QFETCH(bool, switchedOff);

        // Status 0 counts as false and so selects the dropped connection. The failure hits one
        // request only, which lets the second pull succeed in the rows that stay switched on.
        _tenant->failNext(status ? InjectedFailure::withStatus(status) : InjectedFailure::dropAfterHandling(), kPath);
        QVERIFY(!pull());
        QCOMPARE(service()->supported(), !switchedOff);

        DebugLogCapture capture;
        const std::optional<UnifiedPullResult> next = pull();
        QCOMPARE(bool(next), !switchedOff);
        // After 404 or 405 the second pull returns without contacting the tenant, so the count
        // stays at 1; in the other rows it sends again and reaches 2.
        QCOMPARE(_tenant->requestsTo(kPath).size(), switchedOff ? 1 : 2);
        QCOMPARE(capture.contains(QStringLiteral("UnifiedPull: skipped — server does not support it")), switchedOff);
    }

    void unusableAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("entities"); // with "!" first: no result
        QTest::addColumn<QString>("line");

        QTest::newRow("a server time that is a number") << R"({"server_time":5})" << QStringList{"!"} << "UnifiedPull: unexpected error: ";
        QTest::newRow("data that is a list") << R"({"data":[]})" << QStringList{"!"} << "UnifiedPull: unexpected error: ";
        QTest::newRow("items that are an object")
            << R"({"data":{"products":{"items":{}}}})" << QStringList{"!"} << "UnifiedPull: unexpected error: ";
        // A wrong type at the top level has its own log line, unlike the wrong types inside an
        // object above.
        QTest::newRow("a body that is a list") << R"([1,2])" << QStringList{"!"} << "UnifiedPull: unexpected response type";
        // "orders" is dropped without failing the pull, while "products" counts as an entity even
        // with no items: 1 entity, 0 records.
        QTest::newRow("an entity that is a text is skipped")
            << R"({"server_time":"t","data":{"products":{"items":[],"total":0},"orders":"x"}})" << QStringList{"products"}
            << "UnifiedPull: SUCCESS — 1 entities, 0 records, 0 deletions, 0 per-entity timestamps";
        // Missing keys are no error: an empty object is a successful pull with nothing in it.
        QTest::newRow("nothing changed") << R"({})" << QStringList{}
                                         << "UnifiedPull: SUCCESS — 0 entities, 0 records, 0 deletions, 0 per-entity timestamps";
    }

    void unusableAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, entities);
        QFETCH(QString, line);
        // The scripted answer takes the place of the tenant's own. The body is captured by value,
        // so the handler holds its own copy.
        _tenant->route("POST", QStringLiteral("/sync/unified-pull"), [body](const RecordedRequest &) {
            return ScriptedResponse::json(200, parseJson(body).value_or(Json()));
        });

        DebugLogCapture capture;
        const std::optional<UnifiedPullResult> result = pull();
        // An empty list can't stand for failure, since it is the expected outcome of the "nothing
        // changed" row.
        if (entities == QStringList{"!"}) {
            QVERIFY(!result);
        } else {
            QVERIFY(result);
            QCOMPARE(result->entityNames(), entities);
        }
        // Matches by substring, so the error rows fix only the start of the line and not the
        // exception text after it.
        QVERIFY2(!capture.lines().filter(line).isEmpty(), qPrintable(capture.lines().join(u'\n')));
        // A malformed 200 answer must not switch the endpoint off, even when the pull gives no
        // result.
        QVERIFY(service()->supported());
    }

    void aDeletionThatIsNoObjectBecomesAnEmptyOne()
    {
        _tenant->route("POST", QStringLiteral("/sync/unified-pull"), [](const RecordedRequest &) {
            // The 7 is kept as an empty object, so the list still has two entries and later code
            // can treat each one as an object.
            return ScriptedResponse::json(200, Json{{"deletions", Json::array({Json{{"entity_type", "orders"}, {"entity_id", 3}}, 7})}});
        });
        const std::optional<UnifiedPullResult> result = pull();
        QVERIFY(result);
        QCOMPARE(result->deletions.size(), size_t(2));
        QVERIFY(result->deletions[1] == Json::object());
    }

    void previewIsCutAt800Characters_data()
    {
        QTest::addColumn<QString>("body"); // JSON text
        QTest::addColumn<QString>("preview"); // "<none>" for none

        QTest::newRow("no body") << "null" << "<none>";
        // The quotes only make the body valid JSON and don't count towards the limit: 800
        // characters pass whole, while 801 become the first 800 plus the marker, which makes that
        // preview longer than 800.
        QTest::newRow("800 characters") << QString(QLatin1Char('"') + QString(800, u'a') + QLatin1Char('"')) << QString(800, u'a');
        QTest::newRow("801 characters") << QString(QLatin1Char('"') + QString(801, u'a') + QLatin1Char('"'))
                                        << QString(QString(800, u'a') + QStringLiteral("…[truncated]"));
        QTest::newRow("an object is encoded") << R"({"a":[1,2]})" << R"({"a":[1,2]})";
    }

    void previewIsCutAt800Characters()
    {
        QFETCH(QString, body);
        QFETCH(QString, preview);
        QCOMPARE(UnifiedPullService::_preview(parseJson(body).value_or(Json())).value_or(QStringLiteral("<none>")), preview);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
VELMORA_TEST_GUILESS_MAIN(UnifiedPullServiceTest)
#include "tst_unified_pull_service.moc"
