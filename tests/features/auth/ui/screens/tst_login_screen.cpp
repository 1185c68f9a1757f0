// The sign-in screen driven like a user would, against a tenant server on 127.0.0.1: a sign-in
// that succeeds opens the dashboard and starts the first sync, every refusal shows its text, the
// fields are checked before anything is sent, and the language toggle switches the screen.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/api/endpoints.h"
#include "core/auth/auth_repository.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/engine/tenant_binding.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "core/theme/ui/app_appearance.h"
#include "features/auth/ui/screens/login_screen.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>


// Waits on work of the database thread and the local server; generous for a loaded machine
// under the sanitizers.
constexpr int kSlowMs = 30000;

using namespace velmora;


namespace {

// Both the scripted answer and the request count use this one path, so a test counts the very
// requests it has scripted an answer for.
const QString kLoginPath = QStringLiteral("/api/v1/login");

// Takes the body as literal bytes, so a test can also answer with text that is no JSON at all. The
// content type has to match by hand: the rows with a body of x characters pass text/plain, the
// others keep the default.
test::ScriptedResponse raw(int status, const QByteArray &body, const char *contentType = "application/json")
{
    return test::ScriptedResponse::text(status, body).withHeader("Content-Type", contentType);
}

// One signed-out app for one test: a local server, the provider scope pointing at it, and the
// screen on top. Tests act through the widgets and read the outcome from the screen, the providers
// or the requests the server has recorded.
struct Fixture {
    test::TestEnvironment env;
    test::FakeTenantServer tenant;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<AppAppearance> appearance;
    std::unique_ptr<LoginScreen> screen;
    std::unique_ptr<QSignalSpy> navigations;

    // language: "en", "ar", or empty for none stored.
    explicit Fixture(const QString &language = QStringLiteral("en"), bool tenantUnreachable = false)
    {
        // No test can run without the server, so the whole process ends here instead of reporting
        // one failure after another.
        if (!tenant.start())
            qFatal("fake server did not start");
        ApiSettings settings = tenant.apiSettings();
        if (tenantUnreachable) {
            // Whatever tenant is typed, every request goes to a local port with no server on it,
            // so the connection fails without leaving the machine. The server started above keeps
            // running and is simply not reached.
            const QString nowhere = QStringLiteral("http://127.0.0.1:") + QString::number(test::unusedLocalPort());
            settings.tenantBase = [nowhere](const QString &) -> QString { return nowhere + QStringLiteral("/api/v1"); };
        }
        // The settings go in when the scope is created, so nothing can read the real server
        // addresses before they are replaced.
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(settings)});
        appearance = std::make_unique<AppAppearance>(*scope);
        // The stored session and the stored language are loaded in the background. Both must be
        // there before the screen is built, or a late load could change the state in the middle of
        // a test.
        QTRY_VERIFY_WITH_TIMEOUT(!scope->read(authStateProvider).isLoading, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(scope->notifier(localeProvider)->isLoaded(), 2000);
        // Waits until the choice has been applied, so the screen is built in the wanted language.
        // An empty name skips this and leaves the app as on its first start, which the language
        // toggle test needs.
        if (!language.isEmpty())
            QCoro::waitFor(scope->notifier(localeProvider)->setLocale(Locale(language)));
        screen = std::make_unique<LoginScreen>();
        // The width matters: the toggle test tells left from right by comparing a position with
        // half of it, here 500.
        screen->resize(1000, 760);
        screen->show();
        // The spy listens to this one screen object. A test that puts another screen in its place,
        // as errorOutlivesTheScreen does, gets no routes from the new one.
        navigations = std::make_unique<QSignalSpy>(screen.get(), &LoginScreen::navigateRequested);
    }
    // Takes things down from the user to the used: the screen first, then the appearance, which
    // was built on the scope, then the scope. The server and the environment are declared before
    // them and so are destroyed after this body has run.
    ~Fixture()
    {
        screen.reset();
        appearance.reset();
        scope.reset();
    }

    // Widgets are looked up by object name, so the names in the tests have to match those the
    // screen sets. An unknown name gives null.
    QLineEdit *edit(const char *name) const { return screen->findChild<QLineEdit *>(QLatin1String(name)); }
    QAbstractButton *button(const char *name) const { return screen->findChild<QAbstractButton *>(QLatin1String(name)); }
    // The line edit and the field around it have related names: "loginDomain" is the edit,
    // "loginDomainField" the widget that carries its label and error.
    VTextField *field(const char *name) const
    {
        return screen->findChild<VTextField *>(QLatin1String(name) + QStringLiteral("Field"));
    }
    // No error and an empty error both come out as an empty string, so a test row can expect
    // QString() for a field that passes.
    QString fieldError(const char *name) const { return field(name)->errorText().value_or(QString()); }
    // Asks the button's own canPress() and not isEnabled(), because that is the state the busy
    // sign-in is judged by.
    bool canSignIn() const { return qobject_cast<VButton *>(button("loginSignIn"))->canPress(); }
    // Gives the text only while the banner can be seen, so a text left in a hidden banner counts
    // as no error. isVisible() is also false while the window itself is not shown, so a screen
    // must be shown before this is asked.
    QString errorBox() const
    {
        auto *box = screen->findChild<QWidget *>(QStringLiteral("authErrorBanner"));
        auto *text = screen->findChild<QLabel *>(QStringLiteral("authErrorText"));
        return box && box->isVisible() ? text->text() : QString();
    }
    // Types key by key, so the fields see the same edits as from a user, spaces included. Each
    // field is cleared first, so a second call replaces the text and does not append to it.
    void fill(const QString &domain, const QString &email, const QString &password)
    {
        for (auto [name, text] : {std::pair{"loginDomain", domain}, {"loginEmail", email}, {"loginPassword", password}}) {
            edit(name)->clear();
            QTest::keyClicks(edit(name), text);
        }
    }
    // Returns as soon as the click has been handled. The field checks are done by then, but a
    // server answer is not, so tests have to wait for anything that depends on one.
    void signIn() { QTest::mouseClick(button("loginSignIn"), Qt::LeftButton); }
    // The first argument of each navigation signal, oldest first. Nobody acts on the signal here,
    // so the screen stays open after it has asked to leave.
    QStringList routes() const
    {
        QStringList out;
        for (const auto &args : *navigations)
            out << args.at(0).toString();
        return out;
    }
    bool loading() const { return scope->read(loginLoadingProvider); }
};

// Answers a complete sign-in: the token, the profile and an empty first pull. The delay applies to
// the login answer alone, which holds the screen in its busy state for tests that act in the
// meantime.
void scriptSuccess(test::FakeTenantServer &tenant, int delayMs = 0)
{
    tenant.on("POST", kLoginPath, test::ScriptedResponse::json(200, Json{{"token", "tok-1"}}, delayMs));
    tenant.on("GET", QStringLiteral("/api/v1/profile"),
              test::ScriptedResponse::json(200, Json{{"id", 7}, {"f_name", "Sara"}, {"role_id", 1}}));
    // Nothing changed on the server: the first pull ends at once instead of walking every entity
    // with its pauses, which on a slow machine outlasts any wait these tests can afford.
    tenant.on("POST", QStringLiteral("/api/v1/sync/unified-pull"),
              test::ScriptedResponse::json(200, Json{{"data", Json::object()}, {"deletions", Json::array()}}));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one of the same name. Every test builds its own Fixture, so no session, error or scripted answer
// passes from one to the next.
class LoginScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void successfulSignInOpensTheDashboard()
    {
        Fixture f;
        DebugLogCapture log;
        scriptSuccess(f.tenant);
        // Each input has spaces at both ends to show what becomes of them: "  MyShop " is asked
        // for as "myshop" under the base domain, the e-mail loses its spaces, and the password
        // keeps them.
        f.fill(QStringLiteral("  MyShop "), QStringLiteral(" sara@example.org "), QStringLiteral(" pw 123 "));
        f.signIn();

        // The route marks the end of the sign-in, so its other results are compared below without
        // waiting. The sync runs on by itself and needs a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(f.routes(), QStringList{QStringLiteral("dashboard")}, kSlowMs);
        const auto sent = f.tenant.requestsTo(kLoginPath);
        QCOMPARE(sent.size(), 1);
        // The user name trimmed, the password exactly as typed.
        QCOMPARE(sent.first().body, QByteArray(R"({"email":"sara@example.org","password":" pw 123 "})"));
        // One local server answers for every tenant, so the domain the app asked for is checked
        // here and not in the address of the request.
        QCOMPARE(f.tenant.tenantDomainsAsked().first(), QStringLiteral("myshop.") + Endpoints::baseDomain());
        QVERIFY(f.scope->read(authStateProvider).isSignedIn());
        QVERIFY(!f.loading());
        QCOMPARE(f.errorBox(), QString());
        // The first cycle runs to its end (the server's last change is asked for) and polling is on.
        QTRY_COMPARE_WITH_TIMEOUT(f.tenant.requestsTo(QStringLiteral("/api/v1/sync/last-change")).size(), 1, kSlowMs);
        QVERIFY(f.scope->read(syncEngineProvider)->isPolling());
        // The local database now belongs to this tenant, under the full lower-case domain. A later
        // sign-in to a different domain is measured against this value.
        QCOMPARE(test::result(f.scope->read(tenantBindingProvider)->boundTenant()),
                 std::optional<QString>(QStringLiteral("myshop.") + Endpoints::baseDomain()));
    }

    // One row for each button of the dialog; everything up to the press is the same.
    void signInToAnotherBusinessAsksFirst_data()
    {
        QTest::addColumn<bool>("setAside");
        QTest::newRow("signed out again") << false;
        QTest::newRow("data set aside") << true;
    }

    // The database holds another business's data: nothing of it may reach this one. The user
    // either signs out again or has it kept in a file of its own and starts afresh.
    void signInToAnotherBusinessAsksFirst()
    {
        QFETCH(bool, setAside);
        Fixture f;
        const QString other = QStringLiteral("other.") + Endpoints::baseDomain();
        const QString mine = QStringLiteral("myshop.") + Endpoints::baseDomain();
        // Plants one unsent order in the queue. If the new sign-in used this database as it is,
        // the sync would push that order to the wrong business.
        auto db = f.scope->read(appDatabaseProvider);
        test::finish(f.scope->read(syncQueueDaoProvider)
                         ->enqueue(*db, QStringLiteral("order"), QStringLiteral("o-1"), QStringLiteral("create"),
                                   QStringLiteral("{}"), QStringLiteral("/order/store"), QStringLiteral("POST")));
        // The database has no owner yet, so this check binds it to the other business; the cancel
        // branch reads that same owner back at the end.
        test::result(f.scope->read(tenantBindingProvider)->check(other));
        // Lets go of the test's own handle before the sign-in, because the set-aside row moves
        // this database out of the way and an open handle could hinder that.
        db.reset();
        // Taken before the sign-in, to know in which folder to look for the file that was set
        // aside.
        const QString file = appDatabaseFilePath();
        scriptSuccess(f.tenant);
        f.fill(QStringLiteral("myshop"), QStringLiteral("sara@example.org"), QStringLiteral("pw 123"));
        f.signIn();

        // The dialog need not be a child of the screen, so every top-level window is searched.
        // Null means it has not opened yet, and the caller asks again.
        const auto findDialog = []() -> VConfirmDialog * {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *d = top->findChild<VConfirmDialog *>())
                    return d;
            }
            return nullptr;
        };
        VConfirmDialog *dialog = nullptr;
        // The assignment inside the condition keeps the pointer from the round that found the
        // dialog. It opens only after the login has been answered, hence the long wait.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = findDialog()) != nullptr, kSlowMs);
        // The user has to be told whose data is on the device before deciding about it.
        QVERIFY(dialog->bodyText()->text().contains(other));
        QTest::qWait(300); // the dialog fades in
        if (const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            f.screen->grab().save(QDir(dir).filePath(QStringLiteral("login-other-business.png")));
        }
        (setAside ? dialog->confirmButton() : dialog->cancelButton())->click();

        // Confirming keeps the old data in a file of its own and goes on to the dashboard;
        // cancelling signs out and leaves the database as it was.
        if (setAside) {
            QTRY_COMPARE_WITH_TIMEOUT(f.routes(), QStringList{QStringLiteral("dashboard")}, kSlowMs);
            QCOMPARE(test::result(f.scope->read(tenantBindingProvider)->boundTenant()), std::optional<QString>(mine));
            // The old database stays in the same folder with its owner in its name: any start,
            // then ".set-aside.", the other domain and a further ending. Exactly one file may
            // match.
            const QStringList aside = QFileInfo(file).dir().entryList({QStringLiteral("*.set-aside.") + other + QStringLiteral(".*")});
            QCOMPARE(aside.size(), 1);
            // This request closes the first sync cycle. Waiting for it gives the sync its chance
            // to push, so the empty queue and the missing order request below mean something.
            QTRY_COMPARE_WITH_TIMEOUT(f.tenant.requestsTo(QStringLiteral("/api/v1/sync/last-change")).size(), 1, kSlowMs);
            // The provider is read again because the earlier handle belonged to the database that
            // was set aside. The new one must not contain the planted order.
            auto fresh = f.scope->read(appDatabaseProvider);
            QCOMPARE(test::result(fresh->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue")).getSingle())
                         .read<qint64>(u"n"),
                     0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!f.scope->read(authStateProvider).isSignedIn(), kSlowMs);
            // The sign-out lands before the screen shows why.
            QTRY_COMPARE_WITH_TIMEOUT(f.errorBox(), QStringLiteral("This device holds the data of ") + other + QStringLiteral(". You were signed out."),
                                      kSlowMs);
            QVERIFY(f.routes().isEmpty());
            // Cancelling changes neither the owner nor the queue: the order planted above is still
            // the one row in it, ready for the next sign-in to the other business.
            QCOMPARE(test::result(f.scope->read(tenantBindingProvider)->boundTenant()), std::optional<QString>(other));
            auto kept = f.scope->read(appDatabaseProvider);
            QCOMPARE(test::result(kept->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue")).getSingle())
                         .read<qint64>(u"n"),
                     1);
        }
        // Nothing of the other business was sent: no push request ever left.
        QCOMPARE(f.tenant.requestsTo(QStringLiteral("/api/v1/order/store")).size(), 0);
    }

    // Each row gives the server's answer, the domain typed, whether the server can be reached, and
    // the text expected. In the last two rows the scripted 200 decides nothing: one never reaches
    // the server, the other fails on the form of the domain.
    void refusalsShowTheirText_data()
    {
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("message");
        const QString shop = QStringLiteral("shop");
        QTest::newRow("401 with message") << raw(401, R"({"message": "Wrong password"})") << shop << false << QStringLiteral("Wrong password");
        QTest::newRow("401 without message") << raw(401, "{}") << shop << false << QStringLiteral("Invalid credentials");
        // An empty message counts as no message, so the same fallback appears as in the row above.
        QTest::newRow("422 empty message") << raw(422, R"({"message": ""})") << shop << false << QStringLiteral("Invalid credentials");
        QTest::newRow("404") << raw(404, "{}") << shop << false << QStringLiteral("Server not found. Check your tenant domain.");
        // These two rows hold the limit for showing a plain-text body: 99 characters appear as
        // they are, 100 are replaced by a fixed sentence.
        QTest::newRow("500 short text") << raw(500, QByteArray(99, 'x'), "text/plain") << shop << false << QString(99, QLatin1Char('x'));
        QTest::newRow("500 long text") << raw(500, QByteArray(100, 'x'), "text/plain") << shop << false << QStringLiteral("Login failed");
        // A 200 is not enough for a sign-in; without a token in the body it is treated as a
        // failure.
        QTest::newRow("no token") << raw(200, R"({"user": {}})") << shop << false << QStringLiteral("An unexpected error occurred");
        QTest::newRow("unreachable") << raw(200, "{}") << shop << true << QStringLiteral("No internet connection");
        QTest::newRow("not a host name") << raw(200, "{}") << QStringLiteral("shop/x") << false << AuthRepository::invalidDomainMessage();
    }

    void refusalsShowTheirText()
    {
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(QString, domain);
        QFETCH(bool, unreachable);
        QFETCH(QString, message);
        // The server address is fixed when the scope is created, so the fixture must know here
        // whether the server can be reached.
        Fixture f(QStringLiteral("en"), unreachable);
        f.tenant.on("POST", kLoginPath, answer);
        f.fill(domain, QStringLiteral("sara"), QStringLiteral("secret-1"));
        f.signIn();

        QTRY_COMPARE_WITH_TIMEOUT(f.errorBox(), message, kSlowMs);
        QVERIFY(!f.loading());
        // A refusal has to end the busy state, or the user could not try again.
        QVERIFY(f.canSignIn());
        QVERIFY(f.routes().isEmpty());
        // The inputs stay for the next attempt.
        QCOMPARE(f.edit("loginDomain")->text(), domain);
        QCOMPARE(f.edit("loginPassword")->text(), QStringLiteral("secret-1"));
    }

    // The error is kept in a provider and the typed text in the widgets. A second screen in the
    // same scope therefore shows the error at once, while its fields start empty.
    void errorOutlivesTheScreen()
    {
        Fixture f;
        f.tenant.on("POST", kLoginPath, raw(401, "{}"));
        f.fill(QStringLiteral("shop"), QStringLiteral("sara"), QStringLiteral("secret-1"));
        f.signIn();
        QTRY_COMPARE_WITH_TIMEOUT(f.errorBox(), QStringLiteral("Invalid credentials"), kSlowMs);

        // Off to the registration screen and back: a new sign-in screen, empty, with the same error.
        f.screen = std::make_unique<LoginScreen>();
        // errorBox() reports nothing for a window that is not shown, so the new screen is shown
        // before it is asked.
        f.screen->show();
        QCOMPARE(f.errorBox(), QStringLiteral("Invalid credentials"));
        QCOMPARE(f.edit("loginDomain")->text(), QString());
        QCOMPARE(f.edit("loginPassword")->text(), QString());
    }

    // The expected errors are listed in the order domain, e-mail, password, with an empty text for
    // a field that passes. A single space counts as blank.
    void fieldsAreCheckedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("errors"); // domain, e-mail, password
        QTest::newRow("all blank") << "en" << QStringLiteral(" ") << QStringLiteral(" ") << QString()
                                   << QStringList{QStringLiteral("Tenant domain is required"), QStringLiteral("Email or Username"),
                                                  QStringLiteral("Password")};
        QTest::newRow("all blank ar") << "ar" << QString() << QString() << QString()
                                      << QStringList{QStringLiteral("مطلوب اسم النطاق"), QStringLiteral("البريد أو اسم المستخدم"),
                                                     QStringLiteral("كلمة المرور")};
        // Together with the next row this fixes the minimum: "12345" is refused, "123456" passes.
        QTest::newRow("five characters") << "en" << QStringLiteral("shop") << QStringLiteral("sara") << QStringLiteral("12345")
                                         << QStringList{QString(), QString(), QStringLiteral("Password (min 6)")};
        QTest::newRow("blank domain only") << "en" << QStringLiteral("  ") << QStringLiteral("sara") << QStringLiteral("123456")
                                           << QStringList{QStringLiteral("Tenant domain is required"), QString(), QString()};
    }

    void fieldsAreCheckedBeforeAnythingIsSent()
    {
        QFETCH(QString, language);
        QFETCH(QString, domain);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, errors);
        Fixture f(language);
        // An error box from an earlier attempt stays while the form is refused.
        f.scope->notifier(loginErrorProvider)->set(QStringLiteral("Invalid credentials"));
        f.fill(domain, email, password);
        // A sign-in that got past the checks would have cleared the error box and shown the busy
        // button before returning.
        f.signIn();

        // The errors are set while the press is handled, so there is nothing to wait for. The
        // extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE((QStringList{f.fieldError("loginDomain"), f.fieldError("loginEmail"), f.fieldError("loginPassword")}), errors);
        QVERIFY(f.tenant.requests().isEmpty());
        QCOMPARE(f.errorBox(), QStringLiteral("Invalid credentials"));
        QVERIFY(!f.loading());
    }

    void busySignInTakesNoPressesButTheKeyboardStillSubmits()
    {
        Fixture f;
        // The login answer is held back for 600 ms, which leaves time for a second click and the
        // Return key while the first request is still open.
        scriptSuccess(f.tenant, 600);
        f.fill(QStringLiteral("shop"), QStringLiteral("sara"), QStringLiteral("secret-1"));
        f.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(f.loading(), 1000);
        QVERIFY(!f.canSignIn());
        // This click falls on a busy button and must send nothing.
        f.signIn();
        QTRY_COMPARE_WITH_TIMEOUT(f.tenant.requestsTo(kLoginPath).size(), 1, 2000);
        // Return in the password field does not go through the button, so its busy state does not
        // stop it, and a second login request is sent.
        QTest::keyClick(f.edit("loginPassword"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.tenant.requestsTo(kLoginPath).size(), 2, 2000);
    }

    void leavingDuringASignInStopsItsNavigation()
    {
        Fixture f;
        DebugLogCapture log;
        // Half a second in which the sign-in is under way and the user can walk away from it.
        scriptSuccess(f.tenant, 500);
        f.fill(QStringLiteral("shop"), QStringLiteral("sara"), QStringLiteral("secret-1"));
        f.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(f.loading(), 1000);
        // The screen asks for the registration screen but is not destroyed here, so it must drop
        // its later navigation by itself and cannot rely on being gone.
        QTest::mouseClick(f.button("loginCreateAccount"), Qt::LeftButton);
        QCOMPARE(f.routes(), QStringList{QStringLiteral("register")});

        // The sign-in still completes and is stored, but neither the sync nor the dashboard follow.
        QTRY_VERIFY_WITH_TIMEOUT(f.scope->read(authStateProvider).isSignedIn(), kSlowMs);
        // The busy state ends in the same step as the sign-in's last decision.
        QTRY_VERIFY_WITH_TIMEOUT(!f.loading(), 2000);
        // A dashboard request would show up as a second entry.
        QCOMPARE(f.routes(), QStringList{QStringLiteral("register")});
        QVERIFY(!log.contains(QStringLiteral("LoginScreen: no sync engine yet: first sync cycle and change polling not started")));
    }

    void languageToggleFollowsTheStoredLanguage()
    {
        // The braces are needed: with round brackets around QString() this line would declare a
        // function.
        Fixture f{QString()}; // no language stored
        auto *toggle = f.button("loginLanguageToggle");
        // The toggle names the language it switches to, not the one in use.
        QCOMPARE(toggle->text(), QStringLiteral("AR"));
        QVERIFY(toggle->x() > f.screen->width() / 2); // at the right edge
        // The domain's label follows the stored language (none), whatever table is in use.
        QCOMPARE(f.field("loginDomain")->findChild<VText *>()->text(), QStringLiteral("TENANT DOMAIN *"));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.scope->read(localeProvider), std::optional<Locale>(Locale(QStringLiteral("ar"))), kSlowMs);
        // Compared without waiting, so the choice must already be saved when the provider reports
        // it.
        QCOMPARE(f.env.preferences().string(QStringLiteral("locale")), QStringLiteral("ar"));
        QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("EN"), kSlowMs);
        // Arabic runs from right to left, so the whole layout is mirrored and the toggle changes
        // sides.
        QVERIFY(toggle->x() < f.screen->width() / 2); // at the left edge
        QCOMPARE(f.field("loginDomain")->findChild<VText *>()->text(), QStringLiteral("اسم النطاق *"));
        QCOMPARE(f.button("loginSignIn")->text(), QStringLiteral("تسجيل الدخول"));

        // The same button object is pressed again, so a change of language has to update the
        // widgets in place and not rebuild them.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.scope->read(localeProvider), std::optional<Locale>(Locale(QStringLiteral("en"))), kSlowMs);
        QCOMPARE(f.button("loginSignIn")->text(), QStringLiteral("Sign In"));
    }

    // The password starts masked, one press on the eye reveals it and the next masks it again.
    void eyeShowsAndHidesThePassword()
    {
        Fixture f;
        auto *password = f.edit("loginPassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::mouseClick(f.button("loginPasswordEye"), Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(f.button("loginPasswordEye"), Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    // Writes the screen in both languages, with field errors and an error box, as PNG files into
    // the folder named by VELMORA_SCREENSHOT_DIR (nothing is written without it).
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QTest::newRow("en") << "en" << QSize(1000, 860);
        QTest::newRow("ar") << "ar" << QSize(1000, 860);
        QTest::newRow("en-phone") << "en" << QSize(420, 860);
        QTest::newRow("ar-phone") << "ar" << QSize(420, 860);
    }

    // This is a test even without a folder: a layout that needs more than the 420 pixels of the
    // phone rows would make the window wider and fail the size comparison.
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        Fixture f(language);
        f.screen->resize(size);
        f.scope->notifier(loginErrorProvider)->set(QStringLiteral("Invalid credentials"));
        // The empty e-mail and the five-character password make the form refuse the press. That
        // brings up the field errors and leaves the error box set above in place.
        f.fill(QStringLiteral("my-store"), QString(), QStringLiteral("12345"));
        f.signIn();
        // Gives the layout a moment to make room for the new error lines before the picture is
        // taken.
        QTest::qWait(100);
        const QImage image = f.screen->grab().toImage();
        QCOMPARE(image.size(), size);
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // The row's name goes into the file name, as in login-ar-phone.png, so the rows do not
        // overwrite each other.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(image.save(QDir(dir).filePath(QStringLiteral("login-") + tag + QStringLiteral(".png"))));
    }
};

VELMORA_TEST_MAIN(LoginScreenTest)
#include "tst_login_screen.moc"
