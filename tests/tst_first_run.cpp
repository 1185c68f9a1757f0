/*
 * Drives the whole program through its start-up paths on a clock that the test moves by hand, and
 * checks where the router ends. Each test first writes what an earlier run would have stored and
 * only then builds the ProviderScope and the VelmoraApp, so the program meets those values as its
 * own saved state. No stored language leads through the picker and the onboarding to sign-in, a
 * language alone leads to sign-in, and a language with a token and a tenant leads to the
 * dashboard. The window lives in an inner block, so it is destroyed before its scope is disposed.
 */
#include "core/auth/auth_state.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/router/ui/placeholder_screen.h"
#include "core/router/ui/router_view.h"
#include "features/auth/ui/screens/login_screen.h"
#include "features/onboarding/ui/language_picker_screen.h"
#include "features/onboarding/ui/onboarding_screen.h"
#include "features/splash/ui/splash_screen.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "shared/widgets/v_button.h"
#include "velmora_app.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {
using test::settle;
// A tenant on this machine that refuses every connection: the signed-in program's sync requests
// end at once instead of leaving the machine.
QString refusedTenant()
{
    return QStringLiteral("127.0.0.1:") + QString::number(test::unusedLocalPort());
}
// Moves the splash past its minimum time once the saved values are read.
void passTheSplash(ProviderScope &scope, ManualClock &clock)
{
    // Both values are loaded asynchronously in real time, which the manual clock does not affect.
    // On a timeout the macro returns from this helper alone, and the caller carries on to its own
    // route check.
    QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading && scope.notifier(localeProvider)->isLoaded(), 30000);
    clock.advance(2s);
}
// Lets an animation end before a picture is taken, when pictures are wanted at all.
void settleForPicture(int ms)
{
    // The wait is in real time, since animations do not run on the ManualClock. An unset and an
    // empty variable count alike, so ordinary runs lose no time here.
    if (!qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
        QTest::qWait(ms);
}
} // namespace

// A first start of the real program: the splash, the language picker, the onboarding pages and
// then sign-in. With VELMORA_SCREENSHOT_DIR set it leaves a picture of each step there.
class FirstRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStart_data()
    {
        // Two rows cover both text directions and both ways out of the onboarding, without running
        // all four combinations.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("skip");
        QTest::newRow("English, every page") << "en" << false;
        QTest::newRow("Arabic, skipped") << "ar" << true;
    }

    void firstStart()
    {
        QFETCH(QString, language);
        QFETCH(bool, skip);
        const bool english = language == QLatin1String("en");
        const QString tag = english ? QStringLiteral("en") : QStringLiteral("ar");
        test::TestEnvironment env;
        auto clock = std::make_shared<ManualClock>();
        // Time moves only through advance(), so however long the loading takes on a slow machine,
        // none of it counts towards the splash.
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        {
            VelmoraApp app(scope);
            app.resize(1000, 720);
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            auto router = scope.read(routerProvider);

            QCOMPARE(router->currentLocation(), QStringLiteral("/"));
            QVERIFY(qobject_cast<SplashScreen *>(app.routerView()->currentScreen()));
            settleForPicture(800);
            test::saveScreenshot(&app, QStringLiteral("first-run-%1-1-splash").arg(tag));
            // At least 2 seconds of splash, then the picker: no language is stored yet.
            QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading && scope.notifier(localeProvider)->isLoaded(), 30000);
            // One millisecond short of the minimum must still show the splash, and the next
            // millisecond must release it. The saved values are waited for first, so that only the
            // clock can be holding the splash here.
            clock->advance(2s - 1ms);
            QCOMPARE(router->currentLocation(), QStringLiteral("/"));
            clock->advance(1ms);
            QTRY_COMPARE_WITH_TIMEOUT(router->currentLocation(), QStringLiteral("/language-picker"), 30000);
            // The cast gives null when another screen is current, so the check after it must come
            // before the cards are used.
            auto *picker = qobject_cast<LanguagePickerScreen *>(app.routerView()->currentScreen());
            QVERIFY(picker);
            settle();
            test::saveScreenshot(&app, QStringLiteral("first-run-%1-2-language-picker").arg(tag));

            // A click on the card is the whole choice: there is no confirm step before the route
            // changes to the onboarding.
            QTest::mouseClick(english ? picker->englishCard() : picker->arabicCard(), Qt::LeftButton);
            settle();
            QCOMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
            QCOMPARE(scope.read(localeProvider), std::optional<Locale>(Locale(language)));
            // The direction is checked twice, for the application here and for the onboarding
            // screen below, because a widget can carry a direction of its own.
            QCOMPARE(QGuiApplication::layoutDirection(), english ? Qt::LeftToRight : Qt::RightToLeft);
            auto *onboarding = qobject_cast<OnboardingScreen *>(app.routerView()->currentScreen());
            QVERIFY(onboarding);
            QCOMPARE(onboarding->layoutDirection(), english ? Qt::LeftToRight : Qt::RightToLeft);
            QCOMPARE(onboarding->nextButton()->label(), english ? QStringLiteral("Next") : QStringLiteral("التالي"));
            // "Skip" stands at the top end: the right in English, the left in Arabic.
            const int skipX = onboarding->skipButton()->mapTo(onboarding, QPoint(0, 0)).x();
            // Widget coordinates run from the left in both directions, so the button's left edge
            // can be compared with the middle of the screen in either language.
            QVERIFY(english ? skipX > onboarding->width() / 2 : skipX < onboarding->width() / 2);
            settle();
            test::saveScreenshot(&app, QStringLiteral("first-run-%1-3-onboarding-1").arg(tag));

            if (skip) {
                onboarding->skipButton()->click();
            } else {
                // Pages count from 0, so three clicks lead from page 0 to page 3, the last. The
                // picture names count from 1: page 1 is saved as onboarding-2.
                for (int page = 1; page < 4; ++page) {
                    onboarding->nextButton()->click();
                    // Compared without settling first: the page number must change with the click
                    // itself, while the slide may still be moving.
                    QCOMPARE(onboarding->currentPage(), page);
                    settleForPicture(400); // the slide
                    test::saveScreenshot(&app, QStringLiteral("first-run-%1-3-onboarding-%2").arg(tag).arg(page + 1));
                }
                QCOMPARE(onboarding->nextButton()->label(), QStringLiteral("Get Started"));
                onboarding->nextButton()->click();
            }
            settle();
            QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
            QVERIFY(qobject_cast<LoginScreen *>(app.routerView()->currentScreen()));
            settle();
            test::saveScreenshot(&app, QStringLiteral("first-run-%1-4-sign-in").arg(tag));
        }
        settle();
        scope.disposeAll();
        // The choice is what ends the first start.
        QCOMPARE(env.preferences().string(QStringLiteral("locale")), std::optional<QString>(language));
    }

    void aLaterStartGoesStraightToSignIn()
    {
        test::TestEnvironment env;
        // Stored before the scope exists, so the program finds a language at its first read and
        // passes over the picker and the onboarding. With no token stored, sign-in is where it
        // ends.
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), QStringLiteral("en"))));
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        {
            VelmoraApp app(scope);
            app.show();
            auto router = scope.read(routerProvider);
            passTheSplash(scope, *clock);
            QTRY_COMPARE_WITH_TIMEOUT(router->currentLocation(), QStringLiteral("/login"), 30000);
        }
        settle();
        scope.disposeAll();
    }

    void aStoredSignInOpensTheDashboard()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), QStringLiteral("ar"))));
        // The token and the tenant are both written before the program is built, so that it starts
        // with a complete sign-in.
        QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("t"))));
        QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), refusedTenant())));
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        {
            VelmoraApp app(scope);
            app.resize(1000, 720);
            app.show();
            auto router = scope.read(routerProvider);
            passTheSplash(scope, *clock);
            QTRY_COMPARE_WITH_TIMEOUT(router->currentLocation(), QStringLiteral("/dashboard"), 30000);
            // The dashboard is expected inside the router view's shell, so the route alone is not
            // enough.
            QVERIFY(app.routerView()->shell());
            settle();
            test::saveScreenshot(&app, QStringLiteral("start-signed-in-ar-dashboard"));
        }
        settle();
        scope.disposeAll();
    }
};

VELMORA_TEST_MAIN(FirstRunTest)
#include "tst_first_run.moc"
