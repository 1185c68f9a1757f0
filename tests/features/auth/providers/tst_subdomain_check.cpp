// The registration screen's sub-domain check against a central server on 127.0.0.1: one request
// once typing has paused, none for a text that cannot be a sub-domain, and no answer applied to a
// text that has changed since it was asked for.
#include "core/api/api_providers.h"
#include "features/auth/providers/subdomain_check.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;

namespace {

const QString kCheckPath = QStringLiteral("/api/central/check-subdomain");

struct Fixture {
    test::TestEnvironment env;
    test::FakeTenantServer central;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<SubdomainCheck> check;

    Fixture()
    {
        if (!central.start())
            qFatal("fake server did not start");
        scope = std::make_unique<ProviderScope>(
            std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(central.apiSettings())});
        check = std::make_unique<SubdomainCheck>(scope.get());
    }
    QStringList subdomainsAsked() const
    {
        QStringList out;
        for (const auto &r : central.requestsTo(kCheckPath))
            out << jsonString(r.json().value_or(Json()).value("subdomain", Json()));
        return out;
    }
    // Types the text one character more at a time, `gapMs` apart.
    void type(const QString &text, int gapMs)
    {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            check->textChanged(text.left(i));
            QTest::qWait(gapMs);
        }
    }
};

} // namespace

class SubdomainCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRequestOnceTypingPauses()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));

        f.type(QStringLiteral("my-store"), 100);
        QVERIFY(f.check->checking());
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        QVERIFY(f.central.requestsTo(kCheckPath).isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(f.check->availability(), SubdomainAvailability(true), 3000);
        QVERIFY(!f.check->checking());
        QTest::qWait(700);
        QCOMPARE(f.subdomainsAsked(), QStringList{QStringLiteral("my-store")});
    }

    void waitsTheWholePauseAfterTheLastChange()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));
        f.check->textChanged(QStringLiteral("shop"));
        QTest::qWait(400);
        f.check->textChanged(QStringLiteral("shops"));
        QTest::qWait(400); // 800 ms after the first change, 400 after the last
        QVERIFY(f.central.requestsTo(kCheckPath).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.subdomainsAsked(), QStringList{QStringLiteral("shops")}, 3000);
    }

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
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));
        f.check->textChanged(text);
        QVERIFY(!f.check->checking());
        QTest::qWait(900);
        QVERIFY(f.central.requestsTo(kCheckPath).isEmpty());
        QCOMPARE(f.check->availability(), SubdomainAvailability());
    }

    void sentTrimmed()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"taken", true}}));
        f.check->textChanged(QStringLiteral("  shop  "));
        QTRY_COMPARE_WITH_TIMEOUT(f.check->availability(), SubdomainAvailability(false), 3000);
        QCOMPARE(f.subdomainsAsked(), QStringList{QStringLiteral("shop")});
    }

    void lateAnswerForAChangedTextIsDropped()
    {
        Fixture f;
        // The first check answers slowly; by then the text has changed to one that is never sent.
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", false}}, 800));
        f.check->textChanged(QStringLiteral("shop"));
        QTRY_COMPARE_WITH_TIMEOUT(f.central.requestsTo(kCheckPath).size(), 1, 3000);
        f.check->textChanged(QStringLiteral("sh"));
        QTest::qWait(1200);
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        QVERIFY(!f.check->checking());
    }

    void undecidedAnswerEndsTheCheck()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(500, Json{{"available", true}}));
        QSignalSpy changed(f.check.get(), &SubdomainCheck::changed);
        f.check->textChanged(QStringLiteral("shop"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.check->checking(), 3000);
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        QCOMPARE(changed.size(), 2); // started, ended
    }

    void takenStaysUntilTheTextChanges()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}));
        f.check->textChanged(QStringLiteral("ab"));
        f.check->markTaken();
        QCOMPARE(f.check->availability(), SubdomainAvailability(false));
        f.check->textChanged(QStringLiteral("abc"));
        QCOMPARE(f.check->availability(), SubdomainAvailability());
        QTRY_COMPARE_WITH_TIMEOUT(f.check->availability(), SubdomainAvailability(true), 3000);
    }

    void answerAfterTheCheckIsGoneIsDropped()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, test::ScriptedResponse::json(200, Json{{"available", true}}, 300));
        f.check->textChanged(QStringLiteral("shop"));
        QTRY_COMPARE_WITH_TIMEOUT(f.central.requestsTo(kCheckPath).size(), 1, 3000);
        f.check.reset();
        QTest::qWait(600); // the answer arrives for an object that no longer exists
    }
};

QTEST_GUILESS_MAIN(SubdomainCheckTest)
#include "tst_subdomain_check.moc"
