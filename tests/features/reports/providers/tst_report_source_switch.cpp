// The switch between a report's local and server figures, pulling from the fake tenant on
// 127.0.0.1: one request for pulls that overlap, what a failure leaves, and a pull outliving the
// screen that started it.
#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/db/database_test_support.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/providers/report_source_switch.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

using Switch = ReportSourceSwitch<TrialBalanceData>;

const QString kReport = QStringLiteral("trial-balance");

// Debit and credit are equal, so the parsed report is balanced and a single number identifies
// which answer is on show.
Json balance(double debit)
{
    return Json{{"total_debit", debit}, {"total_credit", debit}, {"is_balanced", true}};
}

} // namespace

class ReportSourceSwitchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<FakeReportEndpoints> _reports;
    std::unique_ptr<ProviderScope> _scope;
    int _changes = 0;
    QStringList _failures;

    // Connects the switch's two callbacks to this fixture's counter and failure list, which init()
    // clears before every test. The callbacks capture the fixture, so a switch must not call them
    // after it is gone.
    std::shared_ptr<Switch> makeSwitch()
    {
        auto s = Switch::create();
        s->onChanged = [this] { ++_changes; };
        s->onPullFailed = [this](std::exception_ptr e) {
            try {
                // An exception_ptr gives no access to its message, so it is thrown again here and
                // caught to read what().
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                _failures << QString::fromUtf8(x.what());
            }
        };
        return s;
    }

    // A plain function, not a coroutine: it hands back the switch's own task and uses the
    // reference only during the call. That lets a test drop the switch while the task is still
    // running.
    QCoro::Task<bool> pull(Switch &s)
    {
        std::shared_ptr<ServerReportClient> client = _scope->read(serverReportClientProvider);
        // The client is captured by value, so the request keeps it alive for as long as the fetch
        // function exists.
        return s.pull([client] { return client->trialBalance(std::nullopt, std::nullopt); },
                      [](const Json &data) { return ServerReports::trialBalance(data); });
    }

    // Returns "local" when the switch offers no server figures, so one string comparison covers
    // both which source is shown and its amount.
    static QString shownDebit(const Switch &s)
    {
        const TrialBalanceData *shown = s.shownServerData();
        return shown ? shown->totalDebit.toString() : QStringLiteral("local");
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _reports = std::make_unique<FakeReportEndpoints>(*_tenant);
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(_tenant->apiSettings())});
        // Signing in waits until the initial auth state has loaded, so that the load cannot finish
        // afterwards and interfere with the test's sign-in. The tenant has to be started earlier
        // still, because the scope is built with its API settings.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok")));
        _changes = 0;
        _failures.clear();
    }

    void cleanup()
    {
        // The scope goes before the tenant its client talks to, and the report endpoints go before
        // the tenant they were built on.
        if (_scope)
            _scope->disposeAll();
        _scope.reset();
        _reports.reset();
        _tenant.reset();
        _env.reset();
    }

    void pullsThatOverlapSendOneRequest()
    {
        _reports->setReport(kReport, balance(500), QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
        // Held replies keep the first pull open, so the second one is certain to overlap it.
        _tenant->holdReplies();
        auto s = makeSwitch();
        auto first = pull(*s);
        QVERIFY(s->isPulling());
        // The overlapping pull answers false without sending a request, while the one that did the
        // work answers true below.
        QVERIFY(!result(pull(*s)));
        // The request must have arrived before the replies are released, or the count below would
        // not prove anything about overlap.
        QVERIFY(_tenant->waitForRequests(FakeReportEndpoints::path(kReport)));
        _tenant->releaseAll();
        QVERIFY(result(std::move(first)));
        QCOMPARE(_reports->requestCount(kReport), 1);
        QVERIFY(!s->isPulling());
        QCOMPARE(s->source(), ReportSource::server);
        QCOMPARE(shownDebit(*s), QStringLiteral("500.00"));
        QCOMPARE(s->computedAt(), std::optional<QDateTime>(QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC)));
        QVERIFY(_failures.isEmpty());
    }

    void aFailedPullKeepsWhatWasShown_data()
    {
        QTest::addColumn<bool>("pulledBefore");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the local figures") << false << "local";
        QTest::newRow("the server's earlier figures") << true << "120.00";
    }
    void aFailedPullKeepsWhatWasShown()
    {
        QFETCH(bool, pulledBefore);
        QFETCH(QString, shown);
        auto s = makeSwitch();
        if (pulledBefore) {
            _reports->setReport(kReport, balance(120));
            QVERIFY(result(pull(*s)));
        }
        _reports->setAnswer(kReport, ScriptedResponse::json(500, Json{{"message", "down"}}));
        // The result is true even though the server answered 500: it says that the pull ran, not
        // that it succeeded. The failure itself shows up only through onPullFailed.
        QVERIFY(result(pull(*s)));
        QCOMPARE(_failures.size(), 1);
        QCOMPARE(shownDebit(*s), shown);
        QVERIFY(!s->isPulling());
        // An answer that cannot be read fails the same way.
        _reports->setReport(kReport, Json{{"entries", "none"}});
        // This answer arrives as a normal report but lacks the totals, so it fails in parsing
        // rather than in the request. It adds a second failure and leaves the shown figures as
        // they were.
        QVERIFY(result(pull(*s)));
        QCOMPARE(_failures.size(), 2);
        QCOMPARE(shownDebit(*s), shown);
    }

    void revertingShowsTheLocalFiguresAgain()
    {
        _reports->setReport(kReport, balance(75));
        auto s = makeSwitch();
        QVERIFY(result(pull(*s)));
        // Counted after the pull, so that only what revert() reports is measured. The second
        // revert finds the local figures already showing and must not report a change.
        const int changes = _changes;
        s->revert();
        QCOMPARE(s->source(), ReportSource::local);
        QVERIFY(!s->serverData() && !s->computedAt());
        QCOMPARE(_changes, changes + 1);
        s->revert();
        QCOMPARE(_changes, changes + 1);
    }

    void aPullOutlivingItsSwitchEndsQuietly()
    {
        _reports->setReport(kReport, balance(9));
        _tenant->holdReplies();
        auto s = makeSwitch();
        auto running = pull(*s);
        QVERIFY(_tenant->waitForRequests(FakeReportEndpoints::path(kReport)));
        // Taken once the request is out, so changes reported when the pull started are not held
        // against the switch's end.
        const int changes = _changes;
        // This drops the test's only reference while the reply is still held back.
        s.reset();
        _tenant->releaseAll();
        // The task still completes with true, but neither callback is called for the switch that
        // is gone.
        QVERIFY(result(std::move(running)));
        QCOMPARE(_changes, changes);
        QVERIFY(_failures.isEmpty());
    }
};

VELMORA_TEST_MAIN(ReportSourceSwitchTest)
#include "tst_report_source_switch.moc"
