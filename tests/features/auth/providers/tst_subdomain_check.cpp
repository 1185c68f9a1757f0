// The registration screen's sub-domain check against a central server on 127.0.0.1: one request
// once typing has paused, none for a text that cannot be a sub-domain, and no answer applied to a
// text that has changed since it was asked for. The pause runs on a manual clock.
#include "core/api/api_providers.h"
#include "core/platform/debug_log.h"
#include "features/auth/providers/subdomain_check.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Used both for scripting answers and for counting requests, so the two cannot drift apart.
const QString kCheckPath = QStringLiteral("/api/central/check-subdomain");

// The check gets a raw pointer to the scope, so it is declared after it and therefore destroyed
// before it.
struct Fixture {
    test::TestEnvironment env;
    test::FakeTenantServer central;
    // Shared between the test and the scope: advancing it here moves the time that the code under
    // test sees.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<SubdomainCheck> check;

    Fixture()
    {
        if (!central.start())
            qFatal("fake server did not start");
        scope = std::make_unique<ProviderScope>(
            std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(central.apiSettings()),
                                          clockProvider.overrideWithValue(clock)});
        check = std::make_unique<SubdomainCheck>(scope.get());
    }
    // One entry for each request, so comparing the whole list checks the number of requests as
    // well as their content.
    QStringList subdomainsAsked() const
    {
        QStringList out;
        for (const auto &r : central.requestsTo(kCheckPath))
            out << jsonString(r.json().value_or(Json()).value("subdomain", Json()));
        return out;
    }
    // Types the text one character more at a time, `gap` apart.
    void type(const QString &text, std::chrono::milliseconds gap)
    {
        // Starts at one character, so the empty text is never reported. The clock also advances
        // after the last character, which means that one gap of the pause has already passed on
        // return.
        for (qsizetype i = 1; i <= text.size(); ++i) {
            check->textChanged(text.left(i));
            clock->advance(gap);
        }
    }
    // No check was started: the timer firing starts one at once, before its request is sent.
    bool noCheckStarted() const { return check->idle() && central.requestsTo(kCheckPath).isEmpty(); }
};

} // namespace

class SubdomainCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRequestOnceTypingPauses()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));

        f.type(QStringLiteral("my-store"), 100ms);
        // Already true during the pause, before anything has been sent.
        QVERIFY(f.check->checking());
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        // type() has used up 100 ms of the pause. Adding the pause less 101 ms leaves exactly one
        // millisecond to go, and the next step supplies it.
        f.clock->advance(SubdomainCheck::debounce - 100ms - 1ms);
        QVERIFY(f.noCheckStarted());

        f.clock->advance(1ms);
        QVERIFY(!f.check->idle());
        // The manual clock drives only the pause. The request runs in real time, so its answer
        // needs a real wait.
        QTRY_COMPARE_WITH_TIMEOUT(f.check->availability(), SubdomainAvailability(true), 3000);
        QVERIFY(!f.check->checking());
        QTRY_VERIFY(f.check->idle());
        // A timer left over from an earlier letter would fire within this hour and show up as a
        // second request in the list below.
        f.clock->advance(1h);
        QVERIFY(f.check->idle());
        QCOMPARE(f.subdomainsAsked(), QStringList{QStringLiteral("my-store")});
    }

    void waitsTheWholePauseAfterTheLastChange()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));
        f.check->textChanged(QStringLiteral("shop"));
        f.clock->advance(400ms);
        f.check->textChanged(QStringLiteral("shops"));
        f.clock->advance(400ms); // 800 ms after the first change, 400 after the last
        QVERIFY(f.noCheckStarted());
        // Now 600 ms after the last change. Only "shops" is asked for, so the first change's timer
        // was replaced and not merely delayed.
        f.clock->advance(200ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.subdomainsAsked(), QStringList{QStringLiteral("shops")}, 3000);
    }

    // "ab" passes the field check of RegisterForm and is still not sent: the request has a
    // stricter minimum length.
    void textsThatAreNeverSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("two characters") << QStringLiteral("ab");
        QTest::newRow("capital") << QStringLiteral("Shop");
        QTest::newRow("leading hyphen") << QStringLiteral("-shop");
        QTest::newRow("trailing hyphen") << QStringLiteral("shop-");
        QTest::newRow("blank") << QStringLiteral("   ");
    }

    void textsThatAreNeverSent()
    {
        QFETCH(QString, text);
        Fixture f;
        // The server would answer available, so an availability that stays undecided confirms that
        // nothing was asked.
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));
        f.check->textChanged(text);
        QVERIFY(!f.check->checking());
        f.clock->advance(1h);
        QVERIFY(f.noCheckStarted());
        QCOMPARE(f.check->availability(), SubdomainAvailability());
    }

    void sentTrimmed()
    {
        Fixture f;
        // "taken" true is read as not available, hence the false expected below.
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"taken", true}}));
        f.check->textChanged(QStringLiteral("  shop  "));
        f.clock->advance(SubdomainCheck::debounce);
        QTRY_COMPARE_WITH_TIMEOUT(f.check->availability(), SubdomainAvailability(false), 3000);
        QCOMPARE(f.subdomainsAsked(), QStringList{QStringLiteral("shop")});
    }

    void lateAnswerForAChangedTextIsDropped()
    {
        Fixture f;
        // The first check answers slowly; by then the text has changed to one that is never sent.
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", false}}, 300));
        f.check->textChanged(QStringLiteral("shop"));
        f.clock->advance(SubdomainCheck::debounce);
        // Waits until the request has reached the server. If the text changed earlier, there might
        // be no answer on its way to drop.
        QTRY_COMPARE_WITH_TIMEOUT(f.central.requestsTo(kCheckPath).size(), 1, 3000);
        // Too short to be sent, so no second check can start and hide what happens to the first
        // answer.
        f.check->textChanged(QStringLiteral("sh"));
        QTRY_VERIFY_WITH_TIMEOUT(f.check->idle(), 3000); // the answer has come and been looked at
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        QVERIFY(!f.check->checking());
    }

    void undecidedAnswerEndsTheCheck()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(500, Json{{"available", true}}));
        // Connected before the first change of text, so that the signal for the start is counted
        // too.
        QSignalSpy changed(f.check.get(), &SubdomainCheck::changed);
        f.check->textChanged(QStringLiteral("shop"));
        f.clock->advance(SubdomainCheck::debounce);
        // An undecided answer leaves the availability as it was, so the end of checking is the
        // only visible change and must still be announced.
        QTRY_VERIFY_WITH_TIMEOUT(!f.check->checking(), 3000);
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        QCOMPARE(changed.size(), 2); // started, ended
    }

    void takenStaysUntilTheTextChanges()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));
        // Never sent, so no check is running and the false below can come only from markTaken().
        f.check->textChanged(QStringLiteral("ab"));
        f.check->markTaken();
        QCOMPARE(f.check->availability(), SubdomainAvailability(false));
        f.check->textChanged(QStringLiteral("abc"));
        // The mark is cleared as soon as the text changes, before the pause has run, because it
        // applied to the old text.
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        f.clock->advance(SubdomainCheck::debounce);
        QTRY_COMPARE_WITH_TIMEOUT(f.check->availability(), SubdomainAvailability(true), 3000);
    }

    // Only the check is destroyed. The scope and its repository live on, so the request completes
    // and its answer has to find its way past the missing object.
    void answerAfterTheCheckIsGoneIsDropped()
    {
        Fixture f;
        DebugLogCapture log;
        // A failing answer, so that its arrival shows in the log.
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(500, Json::object(), 300));
        f.check->textChanged(QStringLiteral("shop"));
        f.clock->advance(SubdomainCheck::debounce);
        QTRY_COMPARE_WITH_TIMEOUT(f.central.requestsTo(kCheckPath).size(), 1, 3000);
        // From here on idle() can no longer be asked, which is why the log has to show that the
        // answer came.
        f.check.reset();
        // The answer arrives for an object that no longer exists.
        const auto arrived = [&log] {
            // The prefix has to match the repository's own log text; if that is reworded, this
            // test times out.
            for (const QString &line : log.lines())
                if (line.startsWith(QStringLiteral("RegisterRepository: sub-domain check failed")))
                    return true;
            return false;
        };
        // Called again and again while events are processed, so it reads the log afresh each time.
        QTRY_VERIFY_WITH_TIMEOUT(arrived(), 3000);
    }
};

VELMORA_TEST_GUILESS_MAIN(SubdomainCheckTest)
#include "tst_subdomain_check.moc"
