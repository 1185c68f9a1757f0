/*
 * Checks navigation at two levels: redirectLocation as a decision table over sign-in state, role
 * and permissions, and AppRouter as a stack of pages whose pushes can be awaited. A router built
 * directly in these tests redirects nothing, so the stack tests reach /dashboard without signing
 * in, while the one read from routerProvider does redirect. Pushes run in small coroutines that
 * start at once, suspend while their page is open and then write their result. The tests can
 * therefore check the page straight after the call, but must wait on the event loop for the
 * result.
 */
#include "core/router/app_router.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

using Permissions = QList<ModulePermission>;
// QTest::addColumn and QFETCH handle cell values through their metatype, so the list type is
// declared before the data table uses it.
Q_DECLARE_METATYPE(Permissions)

namespace {

enum class Sign { out, loading, in };

// Turns the short label of a table row into a full AuthState. The return after the switch is
// reached just for a value outside the three enumerators.
AuthState authOf(Sign s)
{
    switch (s) {
    case Sign::out:
        return AuthState::signedOut();
    case Sign::loading:
        return AuthState::initial();
    case Sign::in:
        return AuthState{QStringLiteral("tok"), QStringLiteral("shop.velmora.example"), false};
    }
    return {};
}

CurrentUserProfile profileOf(std::optional<qint64> roleId, Permissions permissions)
{
    CurrentUserProfile p;
    p.roleId = roleId;
    p.permissions = std::move(permissions);
    return p;
}

// Runs a push to the end in the background and keeps what it resolved with.
struct PushResult {
    // Tells a finished push from a pending one, which value cannot do: it is also empty after a
    // page closed without a result.
    bool done = false;
    std::optional<QVariant> value;
};

// The push happens before the first suspension, so the new page is current as soon as this call
// returns. Nothing touches the router after co_await, because it may be destroyed by then. The
// coroutine holds its own shared pointer, so the result outlives a test that drops or reassigns
// its copy.
QCoro::Task<void> awaitPush(AppRouter *router, QString location, std::shared_ptr<PushResult> out)
{
    auto task = router->push(std::move(location));
    out->value = co_await task;
    out->done = true;
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Sign)

class AppRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void redirect_data()
    {
        using P = ModulePermission;
        const std::optional<qint64> noRole;
        QTest::addColumn<QString>("location");
        QTest::addColumn<Sign>("sign");
        QTest::addColumn<std::optional<qint64>>("roleId");
        QTest::addColumn<Permissions>("permissions");
        QTest::addColumn<QString>("expected"); // empty: passes
        // Signed in, profile loaded.
        QTest::newRow("lacking order right") << "/orders/5" << Sign::in << std::optional<qint64>(7) << Permissions{P::pos} << "/dashboard";
        QTest::newRow("holding order right") << "/orders/5" << Sign::in << std::optional<qint64>(7) << Permissions{P::order} << "";
        // Role id 1 passes with an empty permission list, where role 7 needs the right to be
        // listed.
        QTest::newRow("role 1 holds all") << "/orders/5" << Sign::in << std::optional<qint64>(1) << Permissions{} << "";
        // Judged as plain /currency: the query plays no part in finding the required right.
        QTest::newRow("query ignored") << "/currency?focus=USD" << Sign::in << std::optional<qint64>(7) << Permissions{} << "/dashboard";
        QTest::newRow("trailing slash") << "/orders/" << Sign::in << std::optional<qint64>(7) << Permissions{} << "/dashboard";
        // Rights go by path prefix, not by the route table: /orders/1/2/3 matches no route and
        // still needs the order right. With that right, the next row lets it through.
        QTest::newRow("unmatched guarded path, no right") << "/orders/1/2/3" << Sign::in << std::optional<qint64>(7) << Permissions{} << "/dashboard";
        QTest::newRow("unmatched guarded path, right") << "/orders/1/2/3" << Sign::in << std::optional<qint64>(7) << Permissions{P::order} << "";
        QTest::newRow("service items open to all") << "/service-items/edit/4" << Sign::in << std::optional<qint64>(7) << Permissions{} << "";
        QTest::newRow("settings never guarded") << "/settings/print" << Sign::in << std::optional<qint64>(7) << Permissions{} << "";
        // A refused user is sent to /dashboard, so it has to pass without rights, or the redirect
        // would point back at itself.
        QTest::newRow("dashboard exempt") << "/dashboard" << Sign::in << std::optional<qint64>(7) << Permissions{} << "";
        QTest::newRow("more exempt") << "/more" << Sign::in << std::optional<qint64>(7) << Permissions{} << "";
        QTest::newRow("tax is an account right") << "/tax" << Sign::in << std::optional<qint64>(7) << Permissions{P::product} << "/dashboard";
        // Signed in before the profile has loaded: no module rights yet.
        QTest::newRow("profile not loaded, guarded") << "/products" << Sign::in << noRole << Permissions{} << "/dashboard";
        QTest::newRow("profile not loaded, open") << "/service-items" << Sign::in << noRole << Permissions{} << "";
        QTest::newRow("profile not loaded, dashboard") << "/dashboard" << Sign::in << noRole << Permissions{} << "";
        // Nobody signed in: the shell is closed, the rest passes.
        QTest::newRow("signed out, shell route") << "/orders/5" << Sign::out << noRole << Permissions{} << "/login";
        QTest::newRow("signed out, exempt shell route") << "/dashboard" << Sign::out << noRole << Permissions{} << "/login";
        QTest::newRow("signed out, settings") << "/settings" << Sign::out << noRole << Permissions{} << "/login";
        QTest::newRow("signed out, open shell route") << "/service-items" << Sign::out << noRole << Permissions{} << "/login";
        // A sign-in state that is still loading is treated like signed out.
        QTest::newRow("sign-in still being read") << "/pos" << Sign::loading << noRole << Permissions{} << "/login";
        // Sign-in is decided before the role: role id 1 would open /orders if the profile were
        // looked at first.
        QTest::newRow("a stale profile grants nothing signed out") << "/orders" << Sign::out << std::optional<qint64>(1) << Permissions{} << "/login";
        QTest::newRow("signed out, splash") << "/" << Sign::out << noRole << Permissions{} << "";
        QTest::newRow("signed out, login") << "/login" << Sign::out << noRole << Permissions{} << "";
        QTest::newRow("signed out, scanner") << "/scanner?mode=pos" << Sign::out << noRole << Permissions{} << "";
        // Passes, unlike the signed-in row for the same path: login is demanded for routes matched
        // inside the shell, and this path matches none.
        QTest::newRow("signed out, unmatched") << "/orders/1/2/3" << Sign::out << noRole << Permissions{} << "";
        QTest::newRow("signed out, no route") << "/profile" << Sign::out << noRole << Permissions{} << "";
    }

    void redirect()
    {
        QFETCH(QString, location);
        QFETCH(Sign, sign);
        QFETCH(std::optional<qint64>, roleId);
        QFETCH(Permissions, permissions);
        QFETCH(QString, expected);
        const auto next = redirectLocation(location, authOf(sign), profileOf(roleId, permissions));
        // A missing redirect becomes a null QString, which compares equal to the empty expected
        // cell; that is how "passes" is written in the table.
        QCOMPARE(next.value_or(QString()), expected);
    }

    void goReplacesTheStackAndPushAwaitsThePoppedValue()
    {
        AppRouter router;
        // Attached before start() so that the opening page is counted in the total checked at the
        // end.
        QSignalSpy changed(&router, &AppRouter::pagesChanged);
        router.start();
        QCOMPARE(router.currentLocation(), QStringLiteral("/"));
        router.go(QStringLiteral("/dashboard/"));
        QCOMPARE(router.pages().size(), 1);
        QCOMPARE(router.currentPath(), QStringLiteral("/dashboard"));
        QVERIFY(router.currentPage()->insideShell());
        // With a single page there is nothing to go back to, so pop returns false and the page
        // stays.
        QVERIFY(!router.canPop());
        QVERIFY(!router.pop(QStringLiteral("ignored")));

        auto result = std::make_shared<PushResult>();
        awaitPush(&router, QStringLiteral("/scanner?mode=stockTake"), result);
        QCOMPARE(router.currentPath(), QStringLiteral("/scanner"));
        QCOMPARE(router.currentPage()->match->queryParameter(QStringLiteral("mode")),
                 std::optional<QString>(QStringLiteral("stockTake")));
        QVERIFY(!router.currentPage()->insideShell());
        // The page is still open, so the coroutine is suspended at its co_await.
        QVERIFY(!result->done);
        QVERIFY(router.pop(QStringLiteral("6281000000017")));
        // The awaiting caller resumes from the event loop, after the page has gone.
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::optional<QVariant>(QStringLiteral("6281000000017")));
        QCOMPARE(router.currentPath(), QStringLiteral("/dashboard"));

        // Back without a value: the caller gets none.
        result = std::make_shared<PushResult>();
        awaitPush(&router, QStringLiteral("/scanner"), result);
        router.pop();
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value);

        // A go that replaces a pushed page closes it without a value.
        result = std::make_shared<PushResult>();
        awaitPush(&router, QStringLiteral("/scanner"), result);
        router.go(QStringLiteral("/login"));
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value);
        QCOMPARE(router.pages().size(), 1);
        // One change for start, two for go, three for push and two for the pops that succeed: 1 +
        // 2 + 3 + 2 = 8. The refused pop adds none.
        QCOMPARE(changed.count(), 8);
    }

    // pushFor hands the popped QVariant to the caller as the requested type, here an optional
    // QString.
    void pushForTypesTheResult()
    {
        AppRouter router;
        router.go(QStringLiteral("/dashboard"));
        std::optional<QString> code = QStringLiteral("unset");
        // Router and target come in as parameters because a coroutine copies its parameters into
        // its own frame, while captures would stay in the closure object. The target is a local of
        // the test, so the coroutine has to finish before the test returns.
        auto run = [](AppRouter *r, std::optional<QString> *out) -> QCoro::Task<void> {
            auto task = r->pushFor<QString>(QStringLiteral("/scanner"));
            *out = co_await task;
        };
        run(&router, &code);
        router.pop(QStringLiteral("ABC"));
        QTRY_COMPARE(code, std::optional<QString>(QStringLiteral("ABC")));
    }

    // A push still waiting when its router is destroyed must end without a value, or its coroutine
    // would stay suspended for good. The inner block ends the router's life while the shared
    // result lives on to be checked.
    void destroyingTheRouterReleasesWaitingPushes()
    {
        auto result = std::make_shared<PushResult>();
        {
            AppRouter router;
            router.go(QStringLiteral("/dashboard"));
            awaitPush(&router, QStringLiteral("/scanner"), result);
            QVERIFY(!result->done);
        }
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value);
    }

    void unknownLocationGivesThePageNotFoundError()
    {
        AppRouter router;
        router.go(QStringLiteral("/profile"));
        // An unknown location still gets a page of its own, with no match and an error text to
        // show instead.
        QVERIFY(!router.currentPage()->match);
        QCOMPARE(router.currentPage()->error, QStringLiteral("no routes for location: /profile"));
    }

    void namedNavigation()
    {
        AppRouter router;
        QVERIFY(router.goNamed(QStringLiteral("order-details"), {{QStringLiteral("id"), QStringLiteral("9")}}));
        QCOMPARE(router.currentLocation(), QStringLiteral("/orders/9"));
        QCOMPARE(router.currentPage()->match->pathParameter(QStringLiteral("id")), QStringLiteral("9"));
        // Without the id no location can be built, so goNamed returns false and the router stays
        // on /orders/9.
        QVERIFY(!router.goNamed(QStringLiteral("order-details")));
        QCOMPARE(router.currentLocation(), QStringLiteral("/orders/9"));

        auto run = [](AppRouter *r, std::shared_ptr<PushResult> out) -> QCoro::Task<void> {
            auto task = r->pushNamed(QStringLiteral("scanner"), {}, {{QStringLiteral("mode"), QStringLiteral("pos")}});
            out->value = co_await task;
            out->done = true;
        };
        auto result = std::make_shared<PushResult>();
        run(&router, result);
        QCOMPARE(router.currentLocation(), QStringLiteral("/scanner?mode=pos"));
        router.pop(42);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::optional<QVariant>(42));
    }

    // The provided router reads the scope's sign-in state and profile at every navigation.
    void providedRouterFollowsTheCurrentRights()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto router = scope.read(routerProvider);
        auto auth = scope.notifier(authStateProvider);
        // Waits for the stored sign-in to be read, so that the /login below comes from being
        // signed out and not from the loading state.
        QTRY_VERIFY(!scope.read(authStateProvider).isLoading);

        router->go(QStringLiteral("/orders"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));

        QCoro::waitFor(auth->setAuth(QStringLiteral("shop.velmora.example"), QStringLiteral("tok")));
        router->go(QStringLiteral("/orders"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/dashboard")); // no profile yet

        auto profile = scope.notifier(currentUserProfileProvider);
        // Role id 1 holds every right, so the same go that ended on /dashboard now reaches
        // /orders.
        QCoro::waitFor(profile->setFromApiResponse(
            Json{{"id", 3}, {"f_name", "A"}, {"email", "a@b.c"}, {"role_id", 1}}));
        QCOMPARE(scope.read(currentUserProfileProvider).roleId, std::optional<qint64>(1));
        router->go(QStringLiteral("/orders"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/orders"));
        scope.disposeAll();
    }
};

VELMORA_TEST_GUILESS_MAIN(AppRouterTest)
#include "tst_app_router.moc"
