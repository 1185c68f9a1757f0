/*
 * Checks how a server's user answer is turned into a profile, how that profile answers permission
 * questions, and how a notifier publishes it and keeps a copy in secure storage. The tests on
 * parsing, permissions and the cache form work on plain values. The later ones create a
 * TestEnvironment before their ProviderScope and drive the notifier with QCoro::waitFor. Those
 * share one storage entry, "current_user_profile", which is read when the notifier is created, so
 * a test that needs a cached profile writes it first. The last test replaces the storage by one
 * with slow reads on a manual clock, to fix the order of a cache read and a server answer.
 */
#include "core/auth/current_user_profile.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

// The test tables carry these types as column values through Qt's meta-type system. The macro has
// to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(QList<velmora::ModulePermission>)
Q_DECLARE_METATYPE(velmora::ModulePermission)

namespace {

// Gives the braces a type: QTest expects a streamed value to have exactly the type of its column,
// and a bare {} has none. perms({}) is an empty list of permissions.
QList<ModulePermission> perms(std::initializer_list<ModulePermission> list)
{
    return QList<ModulePermission>(list);
}

// A complete answer for role 3, with `modules` placed at role.modules in whatever shape the caller
// passes: list, text, number or object. Role 3 is not the all-powerful role 1, so what the profile
// may do depends on the modules alone.
Json answerWithModules(Json modules)
{
    return Json{{"id", 9}, {"f_name", "Sara"}, {"l_name", "Ali"}, {"role_id", 3}, {"role", {{"id", 3}, {"modules", modules}}}};
}

// Secure storage whose reads deliver, after a while, the value held when they were asked: a server
// answer can arrive during the start-up read.
class SlowReadStorage : public MemorySecureStorage {
public:
    explicit SlowReadStorage(std::shared_ptr<ManualClock> clock) : _clock(std::move(clock)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The clock is copied into the coroutine's frame, so nothing after the first co_await
        // reaches for a member of the storage object.
        std::shared_ptr<ManualClock> clock = _clock;
        auto inner = MemorySecureStorage::read(key);
        // The value is fetched before the wait. A write during the 100 ms therefore does not
        // change what this read delivers, which is what makes the result stale.
        const std::optional<QString> value = co_await inner;
        auto wait = clock->sleep(100ms);
        co_await wait;
        co_return value;
    }

private:
    std::shared_ptr<ManualClock> _clock;
};

// Turns a refusal into a value the test can check: the message of the ProfileTypeError, or an
// empty string if the answer was accepted. Other exceptions pass through to the caller. Both
// parameters are taken by value, so the coroutine's frame owns them while it is suspended.
QCoro::Task<QString> errorOf(std::shared_ptr<CurrentUserProfileNotifier> n, Json answer)
{
    try {
        // The call itself is inside the try as well, so an exception is caught whether it comes
        // from making the task or from awaiting it.
        auto task = n->setFromApiResponse(answer);
        co_await task;
    } catch (const ProfileTypeError &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class CurrentUserProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moduleKeysAreTheServersNames()
    {
        const auto &all = allModulePermissions();
        // The size together with the first and last entry pins the list; a new module means
        // changing these numbers too.
        QCOMPARE(all.size(), 30);
        QCOMPARE(all.first(), ModulePermission::dashboard);
        QCOMPARE(all.last(), ModulePermission::counter);
        // The key is not always the enumerator's name in snake case: `returns` has the singular
        // "return_section".
        QCOMPARE(modulePermissionKey(ModulePermission::returns), QStringLiteral("return_section"));
        QCOMPARE(modulePermissionKey(ModulePermission::stockTake), QStringLiteral("stock_take_section"));
        QCOMPARE(modulePermissionKey(ModulePermission::employeeRole), QStringLiteral("employee_role_section"));
        QCOMPARE(modulePermissionText(ModulePermission::stockTake), QStringLiteral("ModulePermission.stockTake"));
        // Each key must lead back to its own enumerator, and no two enumerators may share a key: a
        // duplicate would leave fewer than 30 after removeDuplicates.
        QStringList keys;
        for (auto p : all) {
            QCOMPARE(modulePermissionFromKey(modulePermissionKey(p)), std::optional<ModulePermission>(p));
            keys.append(modulePermissionKey(p));
        }
        keys.removeDuplicates();
        QCOMPARE(keys.size(), 30);
    }

    void permissionsComeFromTheRolesModules_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QList<ModulePermission>>("expected");
        using P = ModulePermission;
        QTest::newRow("list") << answerWithModules({"pos_section", "order_section"}) << perms({P::pos, P::order});
        // The list may also arrive as a string that holds JSON; it is parsed and then gives the
        // same result as a real list.
        QTest::newRow("list as JSON text") << answerWithModules("[\"pos_section\",\"order_section\"]")
                                           << perms({P::pos, P::order});
        // Text that parses to null counts as no modules. Text that parses to an object is refused
        // instead, see wrongTypesAreRefused_data.
        QTest::newRow("text null") << answerWithModules("null") << perms({});
        QTest::newRow("singular return key") << answerWithModules({"return_section"}) << perms({P::returns});
        QTest::newRow("plural return key grants nothing") << answerWithModules({"returns_section"}) << perms({});
        QTest::newRow("case and spaces must match") << answerWithModules({"POS_SECTION", " pos_section", "pos_section "})
                                                    << perms({});
        // Lists are compared with their order, so hr, pos, hr has to give exactly hr, pos.
        QTest::newRow("duplicates collapse") << answerWithModules({"hr_section", "pos_section", "hr_section"})
                                             << perms({P::hr, P::pos});
        // An entry that is no known key is dropped by itself and does not spoil the rest: of 5,
        // null, "nope" and "counter_section" only the last one counts.
        QTest::newRow("numbers and unknown keys skipped") << answerWithModules({5, nullptr, "nope", "counter_section"})
                                                          << perms({P::counter});
        // A number or a real object in place of the list grants nothing but does not throw, unlike
        // text with the wrong content.
        QTest::newRow("modules a number") << answerWithModules(5) << perms({});
        QTest::newRow("modules an object") << answerWithModules(Json{{"pos_section", true}}) << perms({});
        QTest::newRow("no role") << Json{{"id", 1}, {"role_id", 4}} << perms({});
        QTest::newRow("null role") << Json{{"role", nullptr}} << perms({});
        // The modules decide; role_id matters only for the all-powerful role.
        QTest::newRow("role_id alone grants nothing") << Json{{"role_id", 2}, {"modules", {"pos_section"}}} << perms({});
    }

    void permissionsComeFromTheRolesModules()
    {
        QFETCH(Json, answer);
        QFETCH(QList<ModulePermission>, expected);
        QCOMPARE(CurrentUserProfile::fromApiResponse(answer).permissions, expected);
    }

    void readsTheProfileFields()
    {
        // There is no "l_name" here, and "  Sara" has leading spaces: the joined name has to come
        // out trimmed at both ends.
        const auto p = CurrentUserProfile::fromApiResponse(Json{{"id", 12},
                                                                {"f_name", "  Sara"},
                                                                {"email", "s@example.org"},
                                                                {"phone", "0911"},
                                                                {"image", nullptr},
                                                                {"role_id", 1}});
        QCOMPARE(p.serverId, std::optional<qint64>(12));
        // No trailing space for a missing last name.
        QCOMPARE(p.name, QStringLiteral("Sara"));
        QCOMPARE(p.email, QStringLiteral("s@example.org"));
        QCOMPARE(p.phone, std::optional<QString>(QStringLiteral("0911")));
        QCOMPARE(p.image, std::nullopt);
        QCOMPARE(p.roleId, std::optional<qint64>(1));
        // Missing fields are no error. Name and email fall back to empty strings, and the whole
        // result equals a default-made profile.
        const auto empty = CurrentUserProfile::fromApiResponse(Json::object());
        QCOMPARE(empty.name, QString());
        QCOMPARE(empty.email, QString());
        QVERIFY(empty == CurrentUserProfile{});
    }

    // Apart from the field the row names, the answers hold nothing that is refused, so the
    // exception must come from that field. A missing field is accepted; one that is present with
    // the wrong type is not.
    void wrongTypesAreRefused_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::newRow("id as text") << Json{{"id", "12"}};
        QTest::newRow("role_id as decimal") << Json{{"role_id", 1.5}};
        QTest::newRow("email as number") << Json{{"email", 5}};
        QTest::newRow("phone as number") << Json{{"phone", 911}};
        QTest::newRow("image as object") << Json{{"image", Json::object()}};
        QTest::newRow("role as list") << Json{{"role", Json::array()}};
        // A string has to hold valid JSON: here the entry lacks its quotes and the list its
        // closing bracket.
        QTest::newRow("modules text not JSON") << answerWithModules("[pos_section");
        QTest::newRow("modules text not a list") << answerWithModules("{\"a\":1}");
    }

    void wrongTypesAreRefused()
    {
        QFETCH(Json, answer);
        QVERIFY_THROWS_EXCEPTION(ProfileTypeError, CurrentUserProfile::fromApiResponse(answer));
    }

    void hasPermission_data()
    {
        QTest::addColumn<std::optional<qint64>>("roleId");
        QTest::addColumn<QList<ModulePermission>>("granted");
        QTest::addColumn<ModulePermission>("asked");
        QTest::addColumn<bool>("allowed");
        using P = ModulePermission;
        // Role 1 is allowed everything, even with an empty list. For another role, or none, the
        // list decides.
        QTest::newRow("role 1 without modules, pos") << std::optional<qint64>(1) << perms({}) << P::pos << true;
        QTest::newRow("role 1 without modules, counter") << std::optional<qint64>(1) << perms({}) << P::counter << true;
        QTest::newRow("role 2 without modules") << std::optional<qint64>(2) << perms({}) << P::dashboard << false;
        QTest::newRow("granted") << std::optional<qint64>(2) << perms({P::voucher, P::hr}) << P::hr << true;
        QTest::newRow("not granted") << std::optional<qint64>(2) << perms({P::voucher, P::hr}) << P::account << false;
        QTest::newRow("no role id, granted") << std::optional<qint64>() << perms({P::pos}) << P::pos << true;
        QTest::newRow("no role id, not granted") << std::optional<qint64>() << perms({P::pos}) << P::order << false;
        // An id of 0 is a value like any other: it is neither "no role" nor the super role.
        QTest::newRow("role 0 is no super role") << std::optional<qint64>(0) << perms({}) << P::pos << false;
    }

    void hasPermission()
    {
        QFETCH(std::optional<qint64>, roleId);
        QFETCH(QList<ModulePermission>, granted);
        QFETCH(ModulePermission, asked);
        QFETCH(bool, allowed);
        // The fields are set directly, so the rule is tested apart from the parsing.
        CurrentUserProfile p;
        p.roleId = roleId;
        p.permissions = granted;
        QCOMPARE(p.hasPermission(asked), allowed);
    }

    void cacheFormRoundTrips()
    {
        const auto p = CurrentUserProfile::fromApiResponse(
            Json{{"id", 4}, {"f_name", "A"}, {"l_name", "B"}, {"phone", "1"}, {"role_id", 7},
                 {"role", {{"modules", {"voucher_section", "pos_section"}}}}});
        const Json cached = p.toJson();
        // Comparing bytes fixes the key order and the cache's own names: "server_id" for the
        // server's "id", and one "name" joined from "A" and "B". A missing email is written as "",
        // a missing image as null.
        QCOMPARE(toJsonBytes(cached), QByteArray("{\"server_id\":4,\"name\":\"A B\",\"email\":\"\",\"phone\":\"1\","
                                                 "\"image\":null,\"role_id\":7,\"permissions\":[\"voucher_section\",\"pos_section\"]}"));
        QVERIFY(CurrentUserProfile::fromJson(cached) == p);
        // The cache form is stricter than the server's: "permissions" must be a list, and text in
        // its place is refused.
        QVERIFY_THROWS_EXCEPTION(ProfileTypeError, CurrentUserProfile::fromJson(Json{{"permissions", "pos_section"}}));
    }

    void answerIsPublishedThenCached()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto holder = scope.notifier(currentUserProfileProvider);
        // The capture begins before the call whose log lines are checked.
        DebugLogCapture log;
        QCoro::waitFor(holder->setFromApiResponse(answerWithModules({"pos_section"})));
        QCOMPARE(scope.read(currentUserProfileProvider).permissions, perms({ModulePermission::pos}));
        // Read straight from the storage, without waiting further: setFromApiResponse must have
        // finished the cache write by the time its task ends.
        const auto cached = QCoro::waitFor(env.secureStorage().read(QStringLiteral("current_user_profile")));
        QVERIFY(cached);
        QVERIFY(CurrentUserProfile::fromJson(*parseJson(*cached)) == scope.read(currentUserProfileProvider));
        QVERIFY(log.contains(QStringLiteral("CurrentUserProfile: set from API (role_id=3, permissions=1)")));

        QCoro::waitFor(holder->setFromApiResponse(Json{{"role_id", 1}}));
        QVERIFY(log.contains(QStringLiteral("CurrentUserProfile: set from API (role_id=1, SUPER ADMIN)")));

        // A bad answer changes nothing, neither the held profile nor the cache.
        const auto before = scope.read(currentUserProfileProvider);
        // "x" is no integer, so the answer is refused. The profile held at this point is the one
        // with role 1 from the step before.
        QVERIFY(!QCoro::waitFor(errorOf(holder, Json{{"id", "x"}})).isEmpty());
        QVERIFY(scope.read(currentUserProfileProvider) == before);
        QCOMPARE(QCoro::waitFor(env.secureStorage().read(QStringLiteral("current_user_profile"))),
                 std::optional<QString>(toJsonText(before.toJson())));

        // The profile being cleared has role 1, which passes each check without any modules. The
        // loop therefore fails if clear() empties the list but leaves the role id.
        QCoro::waitFor(holder->clear());
        for (auto p : allModulePermissions())
            QVERIFY(!scope.read(currentUserProfileProvider).hasPermission(p));
        QVERIFY(!env.secureStorage().containsKey(QStringLiteral("current_user_profile")));
    }

    // `roleId` is the role expected after loading, empty when the cached text is unusable. `line`
    // is the log line that must appear.
    void cacheIsLoadedAtCreation_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<std::optional<qint64>>("roleId");
        QTest::addColumn<QString>("line");
        // Email, phone and image are left out: a cached text without them still loads.
        QTest::newRow("valid") << QStringLiteral("{\"server_id\":3,\"name\":\"N\",\"role_id\":5,\"permissions\":[\"hr_section\"]}")
                               << std::optional<qint64>(5)
                               << QStringLiteral("CurrentUserProfile: loaded from cache (role_id=5, permissions=1)");
        QTest::newRow("not JSON") << QStringLiteral("{oops") << std::optional<qint64>()
                                  << QStringLiteral("CurrentUserProfile: failed to load cached profile: the cached profile is not JSON");
        QTest::newRow("wrong type") << QStringLiteral("{\"role_id\":\"5\"}") << std::optional<qint64>()
                                    << QStringLiteral("CurrentUserProfile: failed to load cached profile: \"role_id\" is not an integer");
    }

    void cacheIsLoadedAtCreation()
    {
        QFETCH(QString, cached);
        QFETCH(std::optional<qint64>, roleId);
        QFETCH(QString, line);
        test::TestEnvironment env;
        // Written before the scope exists, because creating the notifier starts the cache read.
        QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("current_user_profile"), cached)));
        DebugLogCapture log;
        ProviderScope scope;
        QTRY_COMPARE(scope.read(currentUserProfileProvider).roleId, roleId);
        // For the broken texts the role id is empty from the start, so the comparison above passes
        // at once. Only the log line shows that the read has really ended.
        QTRY_VERIFY2(log.contains(line), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void serverAnswerBeatsTheOlderCache()
    {
        test::TestEnvironment env;
        auto clock = std::make_shared<ManualClock>();
        auto slow = std::make_unique<SlowReadStorage>(clock);
        // The cached profile has role 1, which would allow everything; the server's answer has
        // role 3 with "pos_section" only. Whichever wins is plain to see. Only reads are slowed,
        // so this write needs no clock.
        QVERIFY(QCoro::waitFor(slow->write(QStringLiteral("current_user_profile"),
                                           QStringLiteral("{\"role_id\":1,\"permissions\":[]}"))));
        // Must come before the notifier is created, which reads from the storage installed at that
        // moment.
        SecureStorage::setInstance(std::move(slow));
        ProviderScope scope;
        auto holder = scope.notifier(currentUserProfileProvider); // starts the slow cache read
        QTRY_COMPARE(clock->pendingCount(), 1); // the cache read is under way
        // The clock stands still here, so this returns only if the update does not wait for the
        // pending cache read.
        QCoro::waitFor(holder->setFromApiResponse(answerWithModules({"pos_section"})));
        clock->advance(100ms); // and ends now, after the server's answer
        QCOMPARE(clock->pendingCount(), 0);
        const auto held = scope.read(currentUserProfileProvider);
        QCOMPARE(held.roleId, std::optional<qint64>(3));
        // `account` is not among the server's modules; it would be allowed only if the late cache
        // read had put role 1 back.
        QVERIFY(!held.hasPermission(ModulePermission::account));
    }
};

// The class with Q_OBJECT lives in a .cpp, so the .moc with its meta-object code has to be
// included after it.
VELMORA_TEST_GUILESS_MAIN(CurrentUserProfileTest)
#include "tst_current_user_profile.moc"
