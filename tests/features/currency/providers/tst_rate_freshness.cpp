// The question whether the exchange rates are stale: what of the server's answer counts, and the
// owner's reminder, once a day on this device, across restarts, and never for other roles.
#include "core/api/api_providers.h"
#include "core/auth/current_user_profile.h"
#include "core/auth/session_tasks.h"
#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "features/currency/providers/rate_freshness_provider.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using OptionalFreshness = std::optional<RateFreshness>;
// Lets the optional type travel through the test's data columns. The macro has to stand outside
// every namespace.
Q_DECLARE_METATYPE(OptionalFreshness)

namespace {

// The full answer, nested under "data", with the flag as a number. The tests that need a stale
// answer share it.
const char *const kStale = R"({"data":{"threshold":24,"stale":1,"hours_since_last":49.6,"foreign_currencies":["USD","EUR"]}})";

// One run of the program against the tenant: its own scope, the environment's preferences.
struct Run {
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    // Filled through a pointer held by the scope's override. The scope is declared after it and so
    // destroyed before it, which keeps the pointer good for as long as the scope can use it.
    QStringList reminders;
    std::unique_ptr<ProviderScope> scope;

    Run(FakeTenant &tenant, QDateTime now, std::optional<qint64> roleId, bool online = true)
        : clock(std::make_shared<ManualClock>(now.toUTC()))
    {
        monitor->setOnline(online);
        // The address stays valid because a Run cannot be copied or moved: it owns a unique_ptr
        // and declares its own destructor.
        QStringList *sink = &reminders;
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(tenant.apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            connectivityMonitorProvider.overrideWithValue(monitor),
            rateReminderProvider.overrideWithValue([sink](QString message) -> QCoro::Task<void> {
                sink->append(message);
                // Makes the lambda a coroutine that ends at once, so the reminder counts as shown
                // without a real message.
                co_return;
            }),
        });
        // The session is set once the stored one has been read, and the profile after the session,
        // so the probe finds both in place.
        QTRY_VERIFY(!scope->read(authStateProvider).isLoading);
        finish(scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok")));
        Json profile{{"id", 3}, {"f_name", "Sam"}, {"email", "sam@shop.test"}};
        // Without a role the key is missing altogether, not sent as null.
        if (roleId)
            profile["role_id"] = *roleId;
        finish(scope->notifier(currentUserProfileProvider)->setFromApiResponse(profile));
    }
    ~Run() { scope->disposeAll(); }

    // Gives no value both when the probe found none and when it did not finish in time, so a test
    // about missing answers has to count the requests as well. The wait keeps the event loop
    // running, which the reply needs; result() alone would block it.
    OptionalFreshness probe()
    {
        QFuture<OptionalFreshness> future = scope->read(rateFreshnessProvider);
        if (!QTest::qWaitFor([&future] { return future.isFinished(); }))
            return std::nullopt;
        return future.result();
    }
};

// A local hour on a day of March 2026. The reminder's day is a local date, so the expected dates
// hold in whatever time zone the test runs.
QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::LocalTime);
}

} // namespace

// Each test sets the tenant's answer, then starts one or more Runs against it and reads the probe.
// What lasts between Runs is the environment's preferences, where the day of the last reminder is
// kept, so Runs one after another stand for restarts on one device.
class RateFreshnessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;

    void answer(const QByteArray &body, int status = 200)
    {
        // The body is sent as raw text under a JSON content type, so that a row can also deliver
        // something that is not JSON.
        _tenant->route("GET", QStringLiteral("/currency/rate-freshness"), [body, status](const RecordedRequest &) {
            ScriptedResponse r = ScriptedResponse::text(status, body);
            r.withHeader("Content-Type", "application/json");
            return r;
        });
    }
    // Counted under the full path, while the route above is named without its /api/v1 prefix.
    int asked() const { return int(_tenant->requestsTo(QStringLiteral("/api/v1/currency/rate-freshness")).size()); }
    std::optional<QString> lastDay() const
    {
        return _env->preferences().string(RateFreshnessProbe::reminderPreferenceKey);
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
    }
    void cleanup()
    {
        // The Runs are local to the tests and have ended by now, so nothing still talks to the
        // tenant.
        _tenant.reset();
        _env.reset();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<OptionalFreshness>("expected");
        const RateFreshness stale{true, 49.6, {"USD", "EUR"}};
        QTest::newRow("under data") << kStale << OptionalFreshness(stale);
        QTest::newRow("at the top level")
            << R"({"threshold":24,"stale":true,"hours_since_last":49.6,"foreign_currencies":["USD","EUR"]})"
            << OptionalFreshness(stale);
        QTest::newRow("numeric texts") << R"({"threshold":"24","stale":1,"hours_since_last":"49.6","foreign_currencies":["USD","EUR"]})"
                                       << OptionalFreshness(stale);
        // Without a usable threshold above 0 the whole answer is dropped, even where it says
        // stale.
        QTest::newRow("no threshold: ignored") << R"({"data":{"stale":1,"hours_since_last":49.6}})" << OptionalFreshness();
        QTest::newRow("threshold 0: ignored") << R"({"threshold":0,"stale":1})" << OptionalFreshness();
        QTest::newRow("unreadable threshold: ignored") << R"({"threshold":"soon","stale":1})" << OptionalFreshness();
        // The number 1 and the JSON value true count as stale; the text "true" does not, though
        // numbers in text form are read.
        QTest::newRow("stale as the text true is not stale")
            << R"({"threshold":24,"stale":"true","hours_since_last":3})" << OptionalFreshness(RateFreshness{false, 3, {}});
        // Fields that are missing or of the wrong kind fall back one by one: no hours read as 0,
        // and a plain text gives no codes.
        QTest::newRow("codes that are no list give none")
            << R"({"threshold":24,"stale":1,"foreign_currencies":"USD"})" << OptionalFreshness(RateFreshness{true, 0, {}});
        // A numeric code is kept as its text, so 840 becomes "840".
        QTest::newRow("codes in text form") << R"({"threshold":24,"stale":0,"foreign_currencies":[840,"EUR"]})"
                                            << OptionalFreshness(RateFreshness{false, 0, {"840", "EUR"}});
        QTest::newRow("not an object") << R"(["stale"])" << OptionalFreshness();
    }
    void parse()
    {
        QFETCH(QString, body);
        QFETCH(OptionalFreshness, expected);
        const OptionalFreshness got = RateFreshnessProbe::parse(*parseJson(body));
        // A mismatch ends the test here, so the checks below do not read from an empty result.
        QCOMPARE(got.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(got->stale, expected->stale);
            QCOMPARE(got->hoursSinceLast, expected->hoursSinceLast);
            QCOMPARE(got->foreignCurrencies, expected->foreignCurrencies);
        }
    }

    void textsRoundTheHours()
    {
        // The hours are rounded to the nearest whole: 49.6 reads 50 and 49.4 reads 49.
        QCOMPARE(RateFreshnessProbe::bannerText(49.6),
                 QStringLiteral("أسعار الصرف لم تُحدَّث منذ 50 ساعة — يُنصح بتحديثها لضمان دقة التسعير"));
        QCOMPARE(RateFreshnessProbe::reminderText(49.4),
                 QStringLiteral("مرّ 49 ساعة منذ آخر تحديث لأسعار الصرف — يُنصح بتحديثها الآن."));
    }

    void ownerIsRemindedOnceADayAcrossRestarts()
    {
        answer(kStale);
        {
            // Role id 1 is the one that gets the reminder; the tests below use another role and
            // none.
            Run first(*_tenant, at(10, 9), 1);
            QVERIFY(first.probe()->stale);
            // Read again in the same run: the first answer stands, nothing is asked again.
            QVERIFY(first.probe()->stale);
            QCOMPARE(first.reminders, QStringList{RateFreshnessProbe::reminderText(49.6)});
            QCOMPARE(asked(), 1);
        }
        // Read from the preferences after the Run has ended, so the day was stored and not merely
        // held in memory.
        QCOMPARE(lastDay(), std::optional<QString>(QStringLiteral("2026-03-10")));
        {
            // Nine hours later on the same date, the fresh Run still reports stale rates but adds
            // no reminder.
            Run later(*_tenant, at(10, 18), 1);
            QVERIFY(later.probe()->stale);
            QVERIFY(later.reminders.isEmpty());
        }
        {
            // Just 23 hours after the first reminder, yet it is due again: the date decides, not
            // the time passed.
            Run nextDay(*_tenant, at(11, 8), 1);
            QVERIFY(nextDay.probe()->stale);
            QCOMPARE(nextDay.reminders.size(), 1);
        }
        QCOMPARE(lastDay(), std::optional<QString>(QStringLiteral("2026-03-11")));
    }

    void othersAreNeverReminded_data()
    {
        QTest::addColumn<std::optional<qint64>>("roleId");
        QTest::newRow("a cashier") << std::optional<qint64>(4);
        QTest::newRow("no role") << std::optional<qint64>();
    }
    void othersAreNeverReminded()
    {
        QFETCH(std::optional<qint64>, roleId);
        answer(kStale);
        Run run(*_tenant, at(10, 9), roleId);
        // The answer itself is for everyone; what depends on the role is the reminder.
        QVERIFY(run.probe()->stale);
        QVERIFY(run.reminders.isEmpty());
        // No day is stored either, so a cashier's run does not use up the owner's reminder for
        // that day.
        QVERIFY(!lastDay());
    }

    void noValueWithoutAnAnswer_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("requests");
        // The body is a good one on purpose: the missing value then comes from not asking and not
        // from the answer.
        QTest::newRow("offline: nothing is asked") << false << 200 << QByteArray(kStale) << 0;
        QTest::newRow("server error") << true << 500 << QByteArray(R"({"message":"down"})") << 1;
        QTest::newRow("not JSON") << true << 200 << QByteArray("<html>") << 1;
    }
    void noValueWithoutAnAnswer()
    {
        QFETCH(bool, online);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, requests);
        answer(body, status);
        Run run(*_tenant, at(10, 9), 1, online);
        // Run as the reminded role, so that the absence of a reminder below is due to the missing
        // answer and not to the role.
        QVERIFY(!run.probe());
        QCOMPARE(asked(), requests);
        QVERIFY(run.reminders.isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(RateFreshnessTest)
#include "tst_rate_freshness.moc"
