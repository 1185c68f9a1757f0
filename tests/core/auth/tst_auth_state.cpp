/*
 * Checks that the sign-in held in memory and the one in secure storage agree through loading,
 * signing in, refreshing and signing out. Most tests fill the storage first, create a
 * ProviderScope, wait for the asynchronous load and then call the notifier; a further scope over
 * the same storage stands for a restart of the app. TestStorage supplies refused and slow changes.
 * Token and domain count as one unit: after a failure both are gone, and a half-stored pair is no
 * sign-in.
 */
#include "core/auth/auth_state.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;


namespace {

// These are the storage keys, not values; tokens appear in the tests as "tok-..." texts.
const QString kToken = QStringLiteral("auth_token");
const QString kDomain = QStringLiteral("tenant_domain");
const QString kProfile = QStringLiteral("current_user_profile");

// Secure storage that refuses writes of one key and takes a while over every change.
class TestStorage : public MemorySecureStorage {
public:
    // While empty, ordinary writes are accepted.
    QString refuseKey;
    bool refuseRemoves = false;
    // Applies to writes and removals but not to reads. A delay makes each change suspend, so that
    // two operations can overlap.
    std::chrono::milliseconds delay{0};

    QCoro::Task<bool> write(QString key, QString value) override
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        // Decided after the delay, so a refusal takes as long as a success and leaves the old
        // value in place.
        if (key == refuseKey)
            co_return false;
        auto inner = MemorySecureStorage::write(key, value);
        co_return co_await inner;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        // Reports failure and keeps the value, as a locked keyring would.
        if (refuseRemoves)
            co_return false;
        auto inner = MemorySecureStorage::remove(key);
        co_return co_await inner;
    }
};

// Installs a TestStorage in place of the environment's.
TestStorage &installStorage()
{
    auto storage = std::make_unique<TestStorage>();
    // Taken before the pointer is moved away. Moving it does not move the object, so the reference
    // holds until another storage is installed.
    auto &ref = *storage;
    SecureStorage::setInstance(std::move(storage));
    return ref;
}

std::optional<QString> stored(const QString &key)
{
    return QCoro::waitFor(SecureStorage::instance().read(key));
}

// Turns the expected storage error into true, so a test can compare the outcome. Any other
// exception passes through and is not mistaken for a refusal.
QCoro::Task<bool> threw(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (const AuthStorageError &) {
        co_return true;
    }
    co_return false;
}

} // namespace

// Each test has its own environment. Where a test needs refusals or delays it installs a
// TestStorage before creating the scope, so the load already reads from it.
class AuthStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savedSignInIsLoaded_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("domain");
        QTest::addColumn<bool>("signedIn");
        const std::optional<QString> none;
        const std::optional<QString> t(QStringLiteral("tok-1"));
        const std::optional<QString> d(QStringLiteral("shop.example.org"));
        QTest::newRow("both") << t << d << true;
        QTest::newRow("token only") << t << none << false;
        QTest::newRow("domain only") << none << d << false;
        QTest::newRow("neither") << none << none << false;
    }

    // Half a sign-in is loaded as it is found, with the one value visible in the state, but
    // isSignedIn() needs both.
    void savedSignInIsLoaded()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, domain);
        QFETCH(bool, signedIn);
        test::TestEnvironment env;
        if (token)
            QVERIFY(QCoro::waitFor(env.secureStorage().write(kToken, *token)));
        if (domain)
            QVERIFY(QCoro::waitFor(env.secureStorage().write(kDomain, *domain)));
        // Created only after the writes, because the load reads what is stored at that time.
        ProviderScope scope;
        QTRY_VERIFY(!scope.read(authStateProvider).isLoading);
        const AuthState state = scope.read(authStateProvider);
        QCOMPARE(state.isSignedIn(), signedIn);
        QCOMPARE(state.token, token);
        QCOMPARE(state.tenantDomain, domain);
    }

    void setAuthStoresBothOrNeither_data()
    {
        QTest::addColumn<QString>("refusedKey");
        QTest::newRow("both kept") << QString();
        QTest::newRow("token refused") << kToken;
        QTest::newRow("domain refused") << kDomain;
    }

    // Replaces an existing sign-in while one of the two writes is refused. The old values matter:
    // they are what could end up paired with the new ones.
    void setAuthStoresBothOrNeither()
    {
        QFETCH(QString, refusedKey);
        test::TestEnvironment env;
        auto &storage = installStorage();
        // A previous sign-in is on the device.
        QVERIFY(QCoro::waitFor(storage.write(kToken, QStringLiteral("tok-OLD"))));
        QVERIFY(QCoro::waitFor(storage.write(kDomain, QStringLiteral("old.example.org"))));
        // Set only now, as the two writes above have to succeed.
        storage.refuseKey = refusedKey;
        ProviderScope scope;
        QTRY_VERIFY(scope.read(authStateProvider).isSignedIn());

        const bool failed = QCoro::waitFor(
            threw(scope.notifier(authStateProvider)->setAuth(QStringLiteral("new.example.org"), QStringLiteral("tok-NEW"))));
        // setAuth() must throw exactly when a key is refused.
        QCOMPARE(failed, !refusedKey.isEmpty());
        const AuthState state = scope.read(authStateProvider);
        if (refusedKey.isEmpty()) {
            QCOMPARE(state, (AuthState{QStringLiteral("tok-NEW"), QStringLiteral("new.example.org"), false}));
            QCOMPARE(stored(kToken), std::optional<QString>(QStringLiteral("tok-NEW")));
            QCOMPARE(stored(kDomain), std::optional<QString>(QStringLiteral("new.example.org")));
        } else {
            // Never the new token with the old tenant, nor a half sign-in at the next start.
            QCOMPARE(state, AuthState::signedOut());
            // The old values go as well: with the domain refused, keeping the old one would leave
            // it beside "tok-NEW".
            QCOMPARE(stored(kToken), std::nullopt);
            QCOMPARE(stored(kDomain), std::nullopt);
        }
    }

    void logoutRemovesTheSignInAndTheProfile()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.secureStorage().write(kToken, QStringLiteral("tok-1"))));
        QVERIFY(QCoro::waitFor(env.secureStorage().write(kDomain, QStringLiteral("shop.example.org"))));
        QVERIFY(QCoro::waitFor(env.secureStorage().write(kProfile, QStringLiteral("{\"role_id\":1}"))));
        ProviderScope scope;
        QTRY_VERIFY(scope.read(authStateProvider).isSignedIn());
        // Role 1 has the setting right without a permission list, which gives the sign-out
        // something to take away.
        QTRY_VERIFY(scope.read(currentUserProfileProvider).hasPermission(ModulePermission::setting));
        int published = 0;
        // Subscribed after the load, so only changes made by the sign-out are counted.
        auto sub = scope.listen(authStateProvider, [&](const auto &, const AuthState &) { ++published; });

        QCoro::waitFor(scope.notifier(authStateProvider)->logout());
        QCOMPARE(scope.read(authStateProvider), AuthState::signedOut());
        // One change straight to signed out; listeners must not see a state in between.
        QCOMPARE(published, 1);
        QCOMPARE(stored(kToken), std::nullopt);
        QCOMPARE(stored(kDomain), std::nullopt);
        QCOMPARE(stored(kProfile), std::nullopt);
        QVERIFY(!scope.read(currentUserProfileProvider).hasPermission(ModulePermission::setting));
    }

    // A keyring that will not delete: the sign-out says so, nobody stays signed in, and the next
    // start does not bring the ended sign-in back. Once the keyring works again the values go.
    void aSignOutTheKeyringRefusesIsNotUndoneByARestart()
    {
        test::TestEnvironment env;
        auto &storage = installStorage();
        QVERIFY(QCoro::waitFor(storage.write(kToken, QStringLiteral("tok-1"))));
        QVERIFY(QCoro::waitFor(storage.write(kDomain, QStringLiteral("shop.example.org"))));
        {
            // The block ends the scope, as closing the app would; the storage lives on.
            ProviderScope scope;
            QTRY_VERIFY(scope.read(authStateProvider).isSignedIn());
            storage.refuseRemoves = true;
            // The error reaches the caller, yet the state is signed out all the same.
            QVERIFY(QCoro::waitFor(threw(scope.notifier(authStateProvider)->logout())));
            QCOMPARE(scope.read(authStateProvider), AuthState::signedOut());
        }
        // Confirms that the token is still stored, so the next start really has something it must
        // ignore.
        QCOMPARE(stored(kToken), std::optional<QString>(QStringLiteral("tok-1")));
        {
            ProviderScope restarted;
            QTRY_VERIFY(!restarted.read(authStateProvider).isLoading);
            QCOMPARE(restarted.read(authStateProvider), AuthState::signedOut());
        }
        // With removals working again, the next start has to clear what was left behind.
        storage.refuseRemoves = false;
        {
            ProviderScope restarted;
            QTRY_VERIFY(!restarted.read(authStateProvider).isLoading);
            QCOMPARE(restarted.read(authStateProvider), AuthState::signedOut());
        }
        QCOMPARE(stored(kToken), std::nullopt);
        QCOMPARE(stored(kDomain), std::nullopt);
        // A sign-in afterwards is kept across a start again.
        {
            // Signing in again must lift the earlier sign-out; otherwise the last start below
            // would ignore the new values too.
            ProviderScope scope;
            QTRY_VERIFY(!scope.read(authStateProvider).isLoading);
            QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(QStringLiteral("shop.example.org"), QStringLiteral("tok-2")));
        }
        ProviderScope restarted;
        QTRY_VERIFY(restarted.read(authStateProvider).isSignedIn());
    }

    void overlappingOperationsRunInCallOrder_data()
    {
        QTest::addColumn<bool>("refreshFirst");
        QTest::newRow("refresh, then sign-out") << true;
        QTest::newRow("sign-out, then refresh") << false;
    }

    // Starts a token refresh and a sign-out without waiting in between. Each must finish before
    // the next begins, in the order of the calls.
    void overlappingOperationsRunInCallOrder()
    {
        QFETCH(bool, refreshFirst);
        test::TestEnvironment env;
        auto &storage = installStorage();
        QVERIFY(QCoro::waitFor(storage.write(kToken, QStringLiteral("tok-1"))));
        QVERIFY(QCoro::waitFor(storage.write(kDomain, QStringLiteral("shop.example.org"))));
        ProviderScope scope;
        QTRY_VERIFY(scope.read(authStateProvider).isSignedIn());
        // Set after the preparation, so that only the two operations under test are slow.
        storage.delay = 30ms;
        auto auth = scope.notifier(authStateProvider);

        // Optionals hold the tasks, since the branches create them in different orders and both
        // must live until they are awaited.
        std::optional<QCoro::Task<bool>> refresh;
        std::optional<QCoro::Task<void>> signOut;
        if (refreshFirst) {
            // The second argument is the token being replaced. After a sign-out it is no longer
            // the current one, so in the other order the refresh returns false and stores nothing.
            refresh.emplace(auth->updateToken(QStringLiteral("tok-2"), QStringLiteral("tok-1")));
            signOut.emplace(auth->logout());
        } else {
            signOut.emplace(auth->logout());
            refresh.emplace(auth->updateToken(QStringLiteral("tok-2"), QStringLiteral("tok-1")));
        }
        // Only a refresh that comes first is kept (and then removed by the sign-out).
        QCOMPARE(QCoro::waitFor(*refresh), refreshFirst);
        QCoro::waitFor(*signOut);
        // Whatever the order, the sign-out wins and storage agrees with the state.
        QCOMPARE(scope.read(authStateProvider), AuthState::signedOut());
        // A refresh that wrote late would leave "tok-2" here after the sign-out.
        QCOMPARE(stored(kToken), std::nullopt);
        QCOMPARE(stored(kDomain), std::nullopt);
    }
};

VELMORA_TEST_GUILESS_MAIN(AuthStateTest)
#include "tst_auth_state.moc"
