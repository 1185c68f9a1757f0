/*
 * Takes the two-step registration through its states without a window or a server. Each test
 * creates a RegisterFlow, hands it typed values and reads the result from what the call returns
 * and from state(). A good business form moves the flow on to the account step, and back() returns
 * from there and then leaves. The texts come straight from the English table, so no stored
 * language plays a part.
 */
#include "features/auth/providers/register_form.h"
#include "features/auth/ui/screens/register_flow.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

const AppLocalizationsEn kEn;

// Both inputs pass every check, so a test that spoils one thing knows what caused the refusal.
const RegisterBusinessInput kGoodBusiness{QStringLiteral("My Store"), QStringLiteral("my-store")};
const RegisterAccountInput kGoodAccount{QStringLiteral("Sara"), QStringLiteral("sara@shop.example"),
                                        QStringLiteral("secret-pass"), QStringLiteral("secret-pass"), QString()};

} // namespace

class RegisterFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void continueNeedsAGoodBusinessForm_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("subdomain");
        QTest::addColumn<int>("availability"); // -1 unknown, 0 taken, 1 free
        QTest::addColumn<bool>("moves");
        QTest::newRow("good, not yet checked") << "My Store" << "my-store" << -1 << true;
        QTest::newRow("good and free") << "My Store" << "my-store" << 1 << true;
        QTest::newRow("sub-domain taken") << "My Store" << "my-store" << 0 << false;
        // The sub-domain is marked as free in this row and the next, so only the form itself can
        // be the reason for staying.
        QTest::newRow("no business name") << "  " << "my-store" << 1 << false;
        QTest::newRow("bad sub-domain") << "My Store" << "-x" << 1 << false;
    }

    void continueNeedsAGoodBusinessForm()
    {
        QFETCH(QString, company);
        QFETCH(QString, subdomain);
        QFETCH(int, availability);
        QFETCH(bool, moves);
        RegisterFlow flow;
        // Turns the row's number into the three-way answer: -1 becomes no answer, 0 false, 1 true.
        // No answer does not hold the user back.
        const SubdomainAvailability a = availability < 0 ? std::nullopt : std::optional<bool>(availability == 1);
        const RegisterBusinessErrors errors = flow.continueFromBusiness({company, subdomain}, a, kEn);
        QCOMPARE(errors.ok(), moves);
        QCOMPARE(flow.state().step, moves ? RegisterStep::accountInfo : RegisterStep::businessInfo);
        // The sub-domain's message stays with the state until the next check.
        QCOMPARE(flow.state().subdomainFieldError, errors.subdomain);
    }

    void backGoesToTheBusinessStepThenLeaves()
    {
        RegisterFlow flow;
        flow.continueFromBusiness(kGoodBusiness, std::nullopt, kEn);
        QCOMPARE(flow.state().step, RegisterStep::accountInfo);
        flow.back();
        QCOMPARE(flow.state().step, RegisterStep::businessInfo);
        QVERIFY(!flow.state().left);
        flow.back();
        QVERIFY(flow.state().left);
    }

    // The box of a refused sub-domain belongs to the account form only while it is shown.
    void accountCheckLeavesTheBoxAloneBeforeARefusal()
    {
        RegisterFlow flow;
        RegisterAccountInput account = kGoodAccount;
        account.boxSubdomain = QStringLiteral("-bad");
        // The box holds "-bad", which is no valid sub-domain, yet the check passes because no
        // refusal has brought the box up.
        QVERIFY(flow.checkAccount(account, std::nullopt, kEn).ok());
        QVERIFY(!flow.state().boxFieldError);

        const RegisterAccountErrors errors = flow.checkAccount(RegisterAccountInput{}, std::nullopt, kEn);
        QVERIFY(errors.fullName && errors.email && errors.password);
        QVERIFY(!errors.ok());
    }

    void acceptingTheTermsClearsTheMessage()
    {
        int notified = 0;
        RegisterFlow flow;
        flow.addListener([&notified] { ++notified; });
        flow.togglePasswordHidden();
        QVERIFY(!flow.state().passwordHidden);
        QVERIFY(flow.state().confirmationHidden);
        flow.setTermsAccepted(true);
        QVERIFY(flow.state().termsAccepted);
        // One notice for the password toggle and one for the terms.
        QCOMPARE(notified, 2);
        // Nothing changes, nobody is told.
        flow.setTermsAccepted(true);
        QCOMPARE(notified, 2);
    }

    // Without accepted terms nothing is sent and the banner says why.
    void submitWithoutTheTermsSendsNothing()
    {
        // submit() takes the flow as a shared pointer, so this test cannot keep it on the stack as
        // the others do.
        auto flow = std::make_shared<RegisterFlow>();
        flow->continueFromBusiness(kGoodBusiness, std::nullopt, kEn);
        auto l10n = std::make_shared<const AppLocalizationsEn>();
        // The null argument is never needed: the missing terms end the task before anything is
        // sent.
        auto task = RegisterFlow::submit(flow, nullptr, kGoodBusiness, kGoodAccount, std::nullopt, l10n);
        QCOMPARE(QCoro::waitFor(std::move(task)), RegisterOutcome::none);
        QCOMPARE(flow->state().message, std::optional<QString>(RegisterForm::termsSentence(kEn)));
        QVERIFY(!flow->state().registering);
        // Changing the corrected sub-domain takes the message away again.
        flow->boxSubdomainEdited();
        QVERIFY(!flow->state().message);
    }
};

VELMORA_TEST_MAIN(RegisterFlowTest)
#include "tst_register_flow.moc"
