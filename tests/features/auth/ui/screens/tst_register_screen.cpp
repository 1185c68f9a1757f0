// The registration screen driven like a user would, against a central server (and a would-be
// tenant) on 127.0.0.1: the sub-domain is suggested and checked once typing stops, every answer
// shape of the check shows its mark, both steps check their fields, and a refused registration
// shows the server's first message and, when it is about the sub-domain, brings it back. The
// pause before a check runs on a manual clock.
#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/l10n/locale_provider.h"
#include "core/theme/ui/app_appearance.h"
#include "features/auth/providers/subdomain_check.h"
#include "features/auth/ui/screens/register_screen.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;


namespace {

const QString kCheckPath = QStringLiteral("/api/central/check-subdomain");
const QString kRegisterPath = QStringLiteral("/api/central/register");
// The same sentence appears after a failed check and after a refused registration, so both are
// compared with this one text.
const QString kTaken = QStringLiteral("This subdomain is already taken");

// Like a plain scripted answer, but with a delay, so a test can look at the screen while a request
// is still open.
test::ScriptedResponse raw(int status, const char *body, const char *contentType = "application/json", int delayMs = 0)
{
    auto r = test::ScriptedResponse::text(status, QByteArray(body)).withHeader("Content-Type", contentType);
    r.delayMs = delayMs;
    return r;
}

// One app for one test, with two local servers: the central one, which checks and registers
// sub-domains, and a tenant, which is asked only when the central server does not know the check.
// Time for the typing pause stands still until a test moves it.
struct Fixture {
    test::TestEnvironment env;
    test::FakeTenantServer central;
    test::FakeTenantServer tenant;
    // Shared, because the scope reads the same clock that the tests advance.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<AppAppearance> appearance;
    std::unique_ptr<RegisterScreen> screen;
    std::unique_ptr<QSignalSpy> navigations;

    explicit Fixture(const QString &language = QStringLiteral("en"))
    {
        if (!central.start() || !tenant.start())
            qFatal("fake servers did not start");
        // Starts from the tenant server's settings and replaces just the central address, so the
        // two kinds of request land on separate servers and can be counted apart.
        ApiSettings settings = tenant.apiSettings();
        settings.centralBase = central.apiSettings().centralBase;
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(settings),
                                                                              clockProvider.overrideWithValue(clock)});
        appearance = std::make_unique<AppAppearance>(*scope);
        // The stored language must be loaded before another is set, or the late load could
        // interfere with the choice.
        QTRY_VERIFY_WITH_TIMEOUT(scope->notifier(localeProvider)->isLoaded(), 2000);
        if (!language.isEmpty())
            QCoro::waitFor(scope->notifier(localeProvider)->setLocale(Locale(language)));
        screen = std::make_unique<RegisterScreen>();
        screen->resize(1000, 900);
        screen->show();
        // Attached after the screen is shown, so the routes hold only what a test has caused.
        navigations = std::make_unique<QSignalSpy>(screen.get(), &RegisterScreen::navigateRequested);
    }
    // The screen goes before the appearance and the scope it works with; the servers are declared
    // earlier and outlive all three.
    ~Fixture()
    {
        screen.reset();
        appearance.reset();
        scope.reset();
    }

    // A misspelt name ends the run with that name in the message, instead of a crash on a null
    // pointer somewhere in a test.
    QLineEdit *edit(const char *name) const
    {
        auto *e = screen->findChild<QLineEdit *>(QLatin1String(name));
        if (!e)
            qFatal("no field %s", name);
        return e;
    }
    QAbstractButton *button(const char *name) const
    {
        auto *b = screen->findChild<QAbstractButton *>(QLatin1String(name));
        if (!b)
            qFatal("no button %s", name);
        return b;
    }
    void click(const char *name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    // The message under a field, empty when none is shown.
    QString fieldError(const char *name) const
    {
        // isHidden() looks at the label alone and not at its parents. So a message can still be
        // read while its page is not the one on view, which the refusal test does with the
        // business step's field.
        auto *label = screen->findChild<QLabel *>(QLatin1String(name) + QStringLiteral("Error"));
        return label && !label->isHidden() ? label->text() : QString();
    }
    QString banner(const char *name) const
    {
        // Unlike fieldError(), this needs the banner to be really on view: on a page that is not
        // shown it counts as empty.
        auto *box = screen->findChild<QWidget *>(QLatin1String(name));
        return box && box->isVisible() ? box->findChild<QLabel *>(QStringLiteral("authErrorText"))->text() : QString();
    }
    // "checking", "available", "taken" or empty: the mark at the end of a sub-domain field.
    QString status(const char *field = "regSubdomain") const
    {
        // The mark is an action inside the line edit, told apart from other actions by its
        // "status" property. A hidden mark reads as empty.
        for (QAction *a : edit(field)->actions()) {
            if (a->property("status").isValid())
                return a->isVisible() ? a->property("status").toString() : QString();
        }
        // A text no test expects, so a field that has lost its mark cannot pass for one whose mark
        // is hidden.
        return QStringLiteral("<no mark>");
    }
    // Replaces the whole text the way a user would, so the screen sees real edits. A delay of -1
    // leaves the speed to Qt Test.
    void type(const char *name, const QString &text, int delayMs = -1) const
    {
        QLineEdit *e = edit(name);
        e->setFocus();
        e->selectAll();
        // The first key typed would replace the selection, but an empty text has no keys, so
        // Backspace removes it.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        for (const QChar c : text) {
            // Plain ASCII has key codes and goes through keyClick(). Arabic letters have none that
            // fit and are sent as an event carrying the text.
            if (c.unicode() < 0x80)
                QTest::keyClick(e, c.toLatin1(), Qt::NoModifier, delayMs);
            else // letters no key code names, as a keyboard layout would send them
                QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier, delayMs);
        }
    }
    // Typing has paused long enough for the check to start.
    void pause() const { clock->advance(SubdomainCheck::debounce); }
    // No check request is under way.
    bool checkIdle() const { return screen->findChild<SubdomainCheck *>()->idle(); }
    // Reads the sub-domain out of each recorded check, in order of arrival, so a test sees both
    // how many checks were sent and for what.
    QStringList subdomainsChecked() const
    {
        QStringList out;
        for (const auto &r : central.requestsTo(kCheckPath))
            out << jsonString(r.json().value_or(Json()).value("subdomain", Json()));
        return out;
    }
    QStringList routes() const
    {
        QStringList out;
        for (const auto &args : *navigations)
            out << args.at(0).toString();
        return out;
    }
    // The step changes at once, but the pages slide and are both visible meanwhile. This is true
    // only when the slide has ended, so a click after it lands on the right page.
    bool onAccountStep() const
    {
        return screen->currentStep() == RegisterScreen::accountInfo &&
               screen->findChild<QWidget *>(QStringLiteral("regAccountPage"))->isVisible() &&
               !screen->findChild<QWidget *>(QStringLiteral("regBusinessPage"))->isVisible();
    }
    // Fills the business step with an available sub-domain and moves on.
    void passBusinessStep()
    {
        // Replaces any answer scripted for the check before. The name "My Store" suggests
        // "my-store", which the tests rely on later, and the mark must say available before
        // Continue is pressed.
        central.on("POST", kCheckPath, raw(200, R"({"available": true})"));
        type("regCompanyName", QStringLiteral("My Store"));
        pause();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("available"), 3000);
        click("regContinue");
        QTRY_VERIFY_WITH_TIMEOUT(onAccountStep(), 2000);
    }
    // Spaces surround every value: the name and the e-mail should lose them on the way to the
    // server, the password should not. The two passwords have to stay identical.
    void fillAccount()
    {
        type("regFullName", QStringLiteral(" Sara Ali "));
        type("regEmail", QStringLiteral(" sara@example.org "));
        type("regPassword", QStringLiteral(" pw-1234 "));
        type("regConfirmation", QStringLiteral(" pw-1234 "));
    }
};

} // namespace

// As each test builds its own Fixture, the clock, the servers and their recorded requests start
// fresh every time.
class RegisterScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void businessNameSuggestsTheSubdomainAndChecksItOnce()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, raw(200, R"({"available": true})"));
        // Capitals become small letters, and the space and the # together give a single hyphen:
        // "My Store #1" turns into "my-store-1". The mark says checking from the first keys on,
        // before any request is sent.
        f.type("regCompanyName", QStringLiteral("My Store #1"));
        QCOMPARE(f.edit("regSubdomain")->text(), QStringLiteral("my-store-1"));
        QCOMPARE(f.status(), QStringLiteral("checking"));
        // One millisecond short of the pause nothing may have started; the next millisecond starts
        // the check.
        f.clock->advance(SubdomainCheck::debounce - 1ms);
        QVERIFY(f.checkIdle());
        f.clock->advance(1ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("available"), 3000);
        QTRY_VERIFY(f.checkIdle());
        // Another hour brings no second check, so the timer fires once for each pause in typing.
        f.clock->advance(1h);
        QVERIFY(f.checkIdle());
        QCOMPARE(f.subdomainsChecked(), QStringList{QStringLiteral("my-store-1")});
        QCOMPARE(f.screen->findChild<QLabel *>(QStringLiteral("regSubdomainLine"))->text(),
                 QStringLiteral("Your store URL: my-store-1.") + Endpoints::baseDomain());
        QCOMPARE(f.fieldError("regSubdomain"), QString());
    }

    void handTypedSubdomainIsOverwrittenByTheBusinessName()
    {
        Fixture f;
        f.central.on("POST", kCheckPath, raw(200, R"({"available": true})"));
        // The clock is not moved after this, so "mine" is still waiting for its check when the
        // business name replaces it. Only "blue-shop" is ever sent.
        f.type("regSubdomain", QStringLiteral("mine"));
        f.type("regCompanyName", QStringLiteral("Blue Shop"));
        QCOMPARE(f.edit("regSubdomain")->text(), QStringLiteral("blue-shop"));
        f.pause();
        QTRY_COMPARE_WITH_TIMEOUT(f.subdomainsChecked(), QStringList{QStringLiteral("blue-shop")}, 3000);
    }

    // The first answer comes from the central server. The probe is the tenant's answer, which
    // matters only in the two 404 rows.
    void everyAnswerShapeShowsItsMark_data()
    {
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<test::ScriptedResponse>("probe");
        QTest::addColumn<QString>("status");
        // A probe of 500 fills the column where the central answer alone should decide.
        const auto none = raw(500, "{}");
        QTest::newRow("available") << raw(200, R"({"available": true})") << none << "available";
        // When both keys are present, "available" wins: false there means taken, although "taken"
        // says false too.
        QTest::newRow("available false, taken false") << raw(200, R"({"available": false, "taken": false})") << none << "taken";
        QTest::newRow("data available false") << raw(200, R"({"data": {"available": false}})") << none << "taken";
        QTest::newRow("taken true") << raw(200, R"({"taken": true})") << none << "taken";
        QTest::newRow("exists false") << raw(200, R"({"exists": false})") << none << "available";
        // Only a real true or false counts. The text "yes" leaves the answer unknown, and no mark
        // is shown.
        QTest::newRow("available as text") << raw(200, R"({"available": "yes"})") << none << "";
        // The status outweighs the body: a 422 means taken even with "available": true in it.
        QTest::newRow("422") << raw(422, R"({"available": true})") << none << "taken";
        QTest::newRow("500") << raw(500, "{}") << none << "";
        // On a 404 the tenant itself is asked for its configuration. If it answers 200 the name is
        // in use; if it answers 404 too, the name is free.
        QTest::newRow("404, tenant there") << raw(404, "{}") << raw(200, "{}") << "taken";
        QTest::newRow("404, no tenant") << raw(404, "{}") << raw(404, "{}") << "available";
    }

    void everyAnswerShapeShowsItsMark()
    {
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(test::ScriptedResponse, probe);
        QFETCH(QString, status);
        Fixture f;
        f.central.on("POST", kCheckPath, answer);
        f.tenant.on("GET", QStringLiteral("/api/v1/config"), probe);
        f.type("regSubdomain", QStringLiteral("shop"));
        f.pause();
        // Both conditions are needed: the requests must be over, including the probe after a 404,
        // and the mark must have left checking. Waiting for one particular mark would not do, as
        // some rows end without any.
        QTRY_VERIFY_WITH_TIMEOUT(f.checkIdle() && f.status() != QLatin1String("checking"), 4000);
        QCOMPARE(f.status(), status);
        QCOMPARE(f.fieldError("regSubdomain"), status == QLatin1String("taken") ? kTaken : QString());

        // Continue: a taken sub-domain keeps the user here, any other answer lets them on.
        f.type("regCompanyName", QString());
        // setText() does not send the signal that typing sends, so the name arrives without new
        // key presses and the sub-domain just checked should stand.
        f.edit("regCompanyName")->setText(QStringLiteral("Shop"));
        f.click("regContinue");
        if (status == QLatin1String("taken")) {
            QCOMPARE(f.screen->currentStep(), RegisterScreen::businessInfo); // decided on the press
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(f.onAccountStep(), 2000);
        }
    }

    void businessStepChecksItsFields_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("subdomain"); // typed after the company name; "-" keeps the suggestion
        QTest::addColumn<QString>("companyError");
        QTest::addColumn<QString>("subdomainError");
        const QString required = QStringLiteral("This field is required");
        const QString pattern = QStringLiteral("Only lowercase letters, numbers and hyphens allowed");
        // Both fields stay untouched, and each has to report that it is required.
        QTest::newRow("both empty") << "en" << QString() << QString() << required << required;
        // None of these letters can be part of a sub-domain, so the suggestion is empty and the
        // sub-domain counts as missing although the name is good.
        QTest::newRow("Arabic name gives no sub-domain") << "en" << QStringLiteral("متجر الأمل") << "-" << QString() << required;
        QTest::newRow("Arabic texts") << "ar" << QString() << QStringLiteral("Shop") << QStringLiteral("هذا الحقل مطلوب")
                                      << QStringLiteral("يُسمح فقط بالأحرف الصغيرة والأرقام والشرطات");
        // A sub-domain typed by hand is not put into small letters as a suggestion is; the capital
        // is refused.
        QTest::newRow("capital") << "en" << QStringLiteral("Shop") << QStringLiteral("Shop") << QString() << pattern;
        QTest::newRow("leading hyphen") << "en" << QStringLiteral("Shop") << QStringLiteral("-shop") << QString() << pattern;
        // Two characters are enough to go on but too few for a check, so this row moves to the
        // next step without a request.
        QTest::newRow("two characters pass") << "en" << QStringLiteral("Shop") << QStringLiteral("ab") << QString() << QString();
        QTest::newRow("inner hyphens pass") << "en" << QStringLiteral("Shop") << QStringLiteral("my--shop") << QString() << QString();
    }

    void businessStepChecksItsFields()
    {
        QFETCH(QString, language);
        QFETCH(QString, company);
        QFETCH(QString, subdomain);
        QFETCH(QString, companyError);
        QFETCH(QString, subdomainError);
        Fixture f(language);
        // The check fails on purpose: the availability stays unknown and the form's own rules
        // alone decide.
        f.central.on("POST", kCheckPath, raw(500, "{}"));
        if (!company.isEmpty())
            f.type("regCompanyName", company);
        if (subdomain != QLatin1String("-"))
            f.type("regSubdomain", subdomain);
        // Continue is pressed before the typing pause ends, so no answer can be there yet. The
        // check that is due still runs afterwards, even when the user has moved on.
        f.click("regContinue");
        f.pause();

        QCOMPARE(f.fieldError("regCompanyName"), companyError);
        QCOMPARE(f.fieldError("regSubdomain"), subdomainError);
        const bool passes = companyError.isEmpty() && subdomainError.isEmpty();
        QCOMPARE(f.screen->currentStep(), passes ? RegisterScreen::accountInfo : RegisterScreen::businessInfo);
        // Only a text that can be a sub-domain of three characters or more is ever sent.
        const QString sent = f.edit("regSubdomain")->text().trimmed();
        // For example "my--shop" is sent once, "ab" is too short, and "-shop" already has an
        // error, so neither of those is sent.
        const bool checkable = sent.size() >= 3 && subdomainError.isEmpty() && !sent.isEmpty();
        // The request has to arrive before the screen is asked whether it is idle, or the count
        // below could be taken too early.
        if (checkable)
            QTRY_COMPARE(f.central.requestsTo(kCheckPath).size(), 1);
        QTRY_VERIFY(f.checkIdle());
        QCOMPARE(f.central.requestsTo(kCheckPath).size(), checkable ? 1 : 0);
    }

    void continueWhileACheckRunsMovesOn()
    {
        Fixture f;
        // The answer takes 1.5 seconds, so Continue is pressed while the check is open. An open
        // check is treated like an unknown answer and does not stop the user.
        f.central.on("POST", kCheckPath, raw(200, R"({"available": true})", "application/json", 1500));
        f.type("regCompanyName", QStringLiteral("Shop"));
        f.pause();
        QTRY_VERIFY(!f.checkIdle());
        QCOMPARE(f.status(), QStringLiteral("checking"));
        f.click("regContinue");
        QTRY_VERIFY_WITH_TIMEOUT(f.onAccountStep(), 2000);
    }

    void accountStepChecksItsFields_data()
    {
        QTest::addColumn<QStringList>("typed"); // full name, e-mail, password, confirmation
        QTest::addColumn<QStringList>("errors");
        const QString required = QStringLiteral("This field is required");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << QStringList{required, required, required, required};
        // "sara@shop" has no dot after the @, and seven characters are one short of the minimum.
        // The confirmation matches, so it has no error of its own.
        QTest::newRow("bad e-mail, seven characters")
            << QStringList{"Sara", "sara@shop", "1234567", "1234567"} << QStringList{"", "Email", "Password (min 8)", ""};
        // The passwords are compared as typed: the space at the end of the second makes them
        // different.
        QTest::newRow("confirmation with a trailing space")
            << QStringList{"Sara", "sara@shop.org", "12345678", "12345678 "} << QStringList{"", "", "", "Passwords do not match"};
    }

    void accountStepChecksItsFields()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, errors);
        Fixture f;
        f.passBusinessStep();
        // In the same order as the columns of the rows, since both lists are walked with one
        // index.
        const char *names[] = {"regFullName", "regEmail", "regPassword", "regConfirmation"};
        for (int i = 0; i < 4; ++i)
            if (!typed.at(i).isEmpty())
                f.type(names[i], typed.at(i));
        f.click("regCreate"); // the fields are checked on the press
        QStringList shown;
        for (const char *n : names)
            shown << f.fieldError(n);
        QCOMPARE(shown, errors);
        QVERIFY(f.button("regCreate")->isEnabled()); // no registration under way
        QVERIFY(f.central.requestsTo(kRegisterPath).isEmpty());
    }

    void termsMustBeAccepted()
    {
        Fixture f;
        f.passBusinessStep();
        // Everything else is filled in correctly, so the terms are the one thing that stops the
        // press.
        f.fillAccount();
        f.click("regCreate");
        QCOMPARE(f.banner("regAccountBanner"), QStringLiteral("I agree to the Terms of Service"));
        QVERIFY(f.central.requestsTo(kRegisterPath).isEmpty());
        // Tapping the sentence ticks the box and clears the message.
        QTest::mouseClick(f.screen->findChild<QLabel *>(QStringLiteral("regTermsText")), Qt::LeftButton);
        // The box is ticked by a click on the text beside it, without touching the box itself.
        QVERIFY(f.screen->findChild<QCheckBox *>(QStringLiteral("regTerms"))->isChecked());
        QCOMPARE(f.banner("regAccountBanner"), QString());
    }

    void successfulRegistrationReturnsToSignIn()
    {
        Fixture f;
        // The answer waits 400 ms, long enough to look at the buttons while the registration is
        // open.
        f.central.on("POST", kRegisterPath, raw(201, "{}", "application/json", 400));
        f.passBusinessStep();
        f.fillAccount();
        f.click("regTerms");
        f.click("regCreate");
        // While registering neither Back nor Create takes a press.
        QVERIFY(!f.button("regBack")->isEnabled());
        QVERIFY(!f.button("regCreate")->isEnabled());
        // The label disappears for as long as the button is busy.
        QCOMPARE(f.button("regCreate")->text(), QString());

        QTRY_COMPARE_WITH_TIMEOUT(f.routes(), QStringList{QStringLiteral("login")}, 3000);
        const auto sent = f.central.requestsTo(kRegisterPath);
        QCOMPARE(sent.size(), 1);
        // The name and the e-mail arrive trimmed and the password with its spaces. The
        // confirmation is for the form only and is not sent.
        QCOMPARE(sent.first().body, QByteArray(R"({"company_name":"My Store","subdomain":"my-store","name":"Sara Ali",)"
                                               R"("email":"sara@example.org","password":" pw-1234 "})"));
        // The toast belongs to the window and not to the screen that asked for it, so it is
        // searched for from the window down. Exactly one may be there.
        QStringList toasts;
        for (auto *toast : f.screen->window()->findChildren<VToast *>())
            toasts << toast->message();
        QCOMPARE(toasts, QStringList{QStringLiteral("Registration successful!")});
    }

    // Whether a refusal is about the sub-domain is read from the words of the message and not from
    // the field it is listed under: "a" under "subdomain" does not count, while "already been
    // taken" under "email" does.
    void refusedRegistrationShowsTheServersMessage_data()
    {
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("aboutSubdomain");
        // The entries under "errors" go before the general message, and of two texts for a field
        // the first is shown.
        QTest::newRow("first of the first field")
            << raw(422, R"({"message": "The given data was invalid.", "errors": {"subdomain": ["a", "b"]}})") << "a" << false;
        QTest::newRow("taken, about the e-mail")
            << raw(422, R"({"errors": {"email": ["The email has already been taken."]}})") << "The email has already been taken."
            << true;
        QTest::newRow("message only") << raw(400, R"({"message": "Subdomain is reserved"})") << "Subdomain is reserved" << true;
        // A body that is not JSON is never shown to the user; a fixed sentence takes its place.
        QTest::newRow("html page") << raw(502, "<html>bad gateway</html>", "text/html") << "Registration failed" << false;
    }

    void refusedRegistrationShowsTheServersMessage()
    {
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(QString, message);
        QFETCH(bool, aboutSubdomain);
        Fixture f;
        f.central.on("POST", kRegisterPath, answer);
        f.passBusinessStep();
        f.fillAccount();
        f.click("regTerms");
        f.click("regCreate");

        QTRY_COMPARE_WITH_TIMEOUT(f.banner("regAccountBanner"), message, 3000);
        QVERIFY(f.onAccountStep());
        QVERIFY(f.routes().isEmpty());
        QVERIFY(f.button("regCreate")->isEnabled());
        // The text stays as typed, spaces included, because trimming is done on what is sent and
        // not in the field.
        QCOMPARE(f.edit("regEmail")->text(), QStringLiteral(" sara@example.org "));
        auto *box = f.screen->findChild<QWidget *>(QStringLiteral("regSubdomainBox"));
        QCOMPARE(box->isVisible(), aboutSubdomain);
        // This field is on the business page, out of view. The check before had marked it
        // available, and a refusal about the sub-domain has to overrule that.
        QCOMPARE(f.status(), aboutSubdomain ? QStringLiteral("taken") : QStringLiteral("available"));
        QCOMPARE(f.fieldError("regSubdomain"), aboutSubdomain ? kTaken : QString());
        if (aboutSubdomain) {
            QCOMPARE(f.edit("regBoxSubdomain")->text(), QStringLiteral("my-store"));
            // The refused sub-domain stops a second attempt until it is changed.
            f.central.clearRequests();
            // The terms are still ticked and the fields are good, so only the unchanged sub-domain
            // can stop this press.
            f.click("regCreate");
            QCOMPARE(f.fieldError("regBoxSubdomain"), kTaken);
            QVERIFY(f.central.requestsTo(kRegisterPath).isEmpty());
        }
    }

    void editingTheBoxHidesItAndChecksAgain()
    {
        Fixture f;
        f.central.on("POST", kRegisterPath, raw(422, R"({"errors": {"subdomain": ["The subdomain has already been taken."]}})"));
        f.passBusinessStep();
        f.fillAccount();
        f.click("regTerms");
        f.click("regCreate");
        auto *box = f.screen->findChild<QWidget *>(QStringLiteral("regSubdomainBox"));
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 3000);
        // Forgets the check made on the business step, so that only the one caused by the edit is
        // counted below.
        f.central.clearRequests();

        // A single key, because the box hides on the first change. It is added at the end of the
        // refused name: "my-store" becomes "my-store2".
        QTest::keyClicks(f.edit("regBoxSubdomain"), QStringLiteral("2"));
        QVERIFY(!box->isVisible());
        QCOMPARE(f.banner("regAccountBanner"), QString());
        // The box edits the same sub-domain as the first step, so the change must appear there,
        // and the check runs on it.
        QCOMPARE(f.edit("regSubdomain")->text(), QStringLiteral("my-store2"));
        f.pause();
        QTRY_COMPARE_WITH_TIMEOUT(f.subdomainsChecked(), QStringList{QStringLiteral("my-store2")}, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("available"), 3000);
    }

    void backAndLoginLinks()
    {
        Fixture f;
        f.passBusinessStep();
        f.type("regFullName", QStringLiteral("Sara"));
        f.click("regBack");
        // Waits until the slide is over, because the link pressed below is on the business page.
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->findChild<QWidget *>(QStringLiteral("regBusinessPage"))->isVisible() &&
                                     !f.screen->findChild<QWidget *>(QStringLiteral("regAccountPage"))->isVisible(),
                                 2000);
        // Moving between steps keeps the inputs.
        QCOMPARE(f.edit("regFullName")->text(), QStringLiteral("Sara"));
        QCOMPARE(f.edit("regCompanyName")->text(), QStringLiteral("My Store"));
        QVERIFY(f.routes().isEmpty());
        f.click("regLoginLink");
        QCOMPARE(f.routes(), QStringList{QStringLiteral("login")});
    }

    void languageToggle()
    {
        // Braces again, as round brackets would turn this into a function declaration. The empty
        // name leaves no language stored.
        Fixture f{QString()};
        QCOMPARE(f.button("regLanguageToggle")->text(), QStringLiteral("AR"));
        f.click("regLanguageToggle");
        QTRY_COMPARE(f.scope->read(localeProvider), std::optional<Locale>(Locale(QStringLiteral("ar"))));
        QTRY_COMPARE(f.button("regLanguageToggle")->text(), QStringLiteral("EN"));
        QCOMPARE(f.button("regContinue")->text(), QStringLiteral("متابعة"));
        f.click("regLanguageToggle");
        // The second press must bring the English texts back on the same screen, without building
        // a new one.
        QTRY_COMPARE(f.button("regContinue")->text(), QStringLiteral("Continue"));
    }

    // Writes both steps in both languages as PNG files into the folder named by
    // VELMORA_SCREENSHOT_DIR (nothing is written without it).
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QTest::newRow("en") << "en" << QSize(1000, 900);
        QTest::newRow("ar") << "ar" << QSize(1000, 900);
        // The narrow width is tried in Arabic, where the layout is mirrored as well.
        QTest::newRow("ar-phone") << "ar" << QSize(420, 900);
    }

    // One pass through the form gives three pictures: the business step, the account step with a
    // field error, and the account step after a refusal. The order matters, because each picture
    // builds on the inputs left by the one before.
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        Fixture f(language);
        f.screen->resize(size);
        f.central.on("POST", kRegisterPath, raw(422, R"({"errors": {"subdomain": ["The subdomain has already been taken."]}})"));
        f.passBusinessStep();
        // The counterpart of onAccountStep(): true only when the business page alone is visible,
        // so no picture catches the pages halfway.
        const auto onBusinessStep = [&f] {
            return f.screen->findChild<QWidget *>(QStringLiteral("regBusinessPage"))->isVisible() &&
                   !f.screen->findChild<QWidget *>(QStringLiteral("regAccountPage"))->isVisible();
        };
        f.click("regBack");
        QTRY_VERIFY2(onBusinessStep(), "the slide back has ended");
        const QImage business = f.screen->grab().toImage();
        f.click("regContinue");
        QTRY_VERIFY(f.onAccountStep());
        f.type("regFullName", QStringLiteral("Sara Ali"));
        // No dot after the @, so the next press on Create stops at this field and sends nothing.
        // The picture can then be taken at once.
        f.type("regEmail", QStringLiteral("sara@example"));
        f.type("regPassword", QStringLiteral("pw-12345678"));
        f.type("regConfirmation", QStringLiteral("pw-12345678"));
        f.click("regTerms");
        f.click("regCreate");
        const QImage accountInvalid = f.screen->grab().toImage();
        f.type("regEmail", QStringLiteral("sara@example.org"));
        // With the e-mail corrected and the terms still ticked the request goes out, and the
        // scripted 422 brings up the box with the refused sub-domain.
        f.click("regCreate");
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->findChild<QWidget *>(QStringLiteral("regSubdomainBox"))->isVisible(), 3000);
        const QImage accountRefused = f.screen->grab().toImage();
        QCOMPARE(business.size(), size);
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        // Without a folder the test ends here, having shown that both steps can be walked through
        // at this size.
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // The row's name keeps the files of the three rows apart, as in
        // register-refused-ar-phone.png.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(business.save(QDir(dir).filePath(QStringLiteral("register-business-") + tag + QStringLiteral(".png"))));
        QVERIFY(accountInvalid.save(QDir(dir).filePath(QStringLiteral("register-account-") + tag + QStringLiteral(".png"))));
        QVERIFY(accountRefused.save(QDir(dir).filePath(QStringLiteral("register-refused-") + tag + QStringLiteral(".png"))));
    }
};

VELMORA_TEST_MAIN(RegisterScreenTest)
#include "tst_register_screen.moc"
