// The user and role store against a real database file and the tenant client talking to a fake
// server on 127.0.0.1: the direct create and its answers, the offline create that is queued with its
// password kept aside (and sent again by the push), the users of an employee pull with their role
// names and counts, the rules that decide which user changes are queued, and the role writes.
#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/db/database_test_support.h"
#include "core/platform/debug_log.h"
#include "core/sync/queue/queued_user_password.h"
#include "features/users/data/user_repository.h"
#include "features/users/providers/user_providers.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;


namespace {

// Built on the configured base domain, so the stored tenant domain has the form of a shop's own
// subdomain.
const QString kDomain = QStringLiteral("shop.") + Endpoints::baseDomain();
// A text distinctive enough to be searched for in whole payloads and log lines without a chance
// match.
const QString kPassword = QStringLiteral("Secr3t!pass");
// The path as the server receives it. Queue entries store only /employee/store, and the client
// puts the prefix before it.
const QString kStore = QStringLiteral("/api/v1/employee/store");

// What one addUser came to.
struct AddOutcome {
    // tryAdd sets exactly one of the four fields, so a test checks the one it expects and thereby
    // rules out the others. This one is the new user's local id.
    std::optional<QString> id;
    // A create turned down by the server, or one that got no answer; the latter has status code 0.
    std::optional<UserMutationException> refused;
    // An answer of 500 or more, which is reported as an HTTP error and not as a refusal.
    std::optional<HttpException> httpFailure;
    std::optional<QString> otherFailure;
};

// The arguments are taken by value because a coroutine can outlive the expression that called it:
// references to temporary strings could dangle after the first suspension. The copied shared
// pointer keeps the repository alive in the same way.
QCoro::Task<AddOutcome> tryAdd(std::shared_ptr<UserRepository> repository, QString name, QString email, QString phone,
                               QString roleId)
{
    AddOutcome out;
    try {
        auto adding = repository->addUser(name, email, kPassword, phone, roleId);
        out.id = co_await adding;
    } catch (const UserMutationException &e) {
        out.refused = e;
    } catch (const HttpException &e) {
        out.httpFailure = e;
    } catch (const std::exception &e) {
        // The widest handler comes last. Placed first, it would catch the exceptions above
        // wherever they derive from std::exception, and their status codes would be lost.
        out.otherFailure = QString::fromUtf8(e.what());
    }
    co_return out;
}

// A signed-in scope whose tenant client talks to the fake server, with its own database.
struct Fixture {
    // Declared first and so destroyed last, after everything that may still use its storage.
    TestEnvironment env;
    FakeTenantServer server;
    // A pointer, because the scope can only be built once the server runs and the sign-in data is
    // stored.
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<UserRepository> repository;
    std::shared_ptr<SyncQueueDao> queue;

    // The steps depend on each other: the server must listen before its address goes into the
    // settings, the database file must be in place before a provider opens it, and the token must
    // be stored before the scope loads its sign-in state.
    Fixture()
    {
        // A constructor has no result to report a failure with, so a broken setup ends the whole
        // run.
        if (!server.start())
            qFatal("fake server did not start");
        if (!copyMigratedDatabase())
            qFatal("the migrated database could not be copied");
        // With token and domain stored beforehand, the scope starts out signed in and no login
        // request is needed.
        QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
        QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), kDomain));
        // Replacing the API settings alone sends the tenant client to the fake server; the rest of
        // the client is the real code.
        scope = std::make_unique<ProviderScope>(
            std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(server.apiSettings())});
        // The sign-in state loads in the background. The macro runs the event loop for up to 2000
        // ms until that is done, and only then are the other providers read.
        QTRY_VERIFY_WITH_TIMEOUT(!scope->read(authStateProvider).isLoading, 2000);
        db = scope->read(appDatabaseProvider);
        queue = scope->read(syncQueueDaoProvider);
        repository = scope->notifier(userRepositoryProvider);
    }
    ~Fixture()
    {
        // The fixture lets go of the repository before the providers are disposed, so it does not
        // keep it alive past its scope.
        repository.reset();
        scope->disposeAll();
    }

    // Reads the provider on each call, so a test sees the state after its latest change. The
    // returned value is a copy and does not follow later changes.
    UserManagementState state() { return scope->read(userRepositoryProvider); }
    // Newest entry first, so front() is the latest write. This is the opposite of the catalogue
    // fixture's queue().
    std::vector<SyncQueueData> entries() { return result(queue->getAll()); }
    AddOutcome add(const QString &name = QStringLiteral("Sara Ali"), const QString &roleId = QString())
    {
        // The blanks around e-mail and phone are there on purpose: the request and the stored user
        // must hold them trimmed.
        return QCoro::waitFor(tryAdd(repository, name, QStringLiteral(" sara@shop.test "), QStringLiteral(" 0501234567 "),
                                     roleId));
    }
    // serverId is empty for a role the server does not know yet; modules is the JSON text as the
    // table stores it.
    void insertRole(const QString &id, const QString &name, std::optional<QString> serverId, bool system = false,
                    const QString &modules = QStringLiteral("[]"))
    {
        result(db->into(db->adminRoles())
                   .insert(AdminRolesCompanion::insert(id, name, {.serverId = serverId, .modules = modules, .isSystem = system})));
        // Reloading at once makes the role usable in the next line, without waiting for the
        // repository to notice the table change.
        finish(repository->_loadRolesFromDb());
    }
    // Waits until the background queueing of the user changes so far has ended.
    void settleQueue(size_t expected)
    {
        // User changes return before their entry is written. Only after this wait does the count
        // mean anything, above all when zero entries are expected.
        QCoro::waitFor(repository->queueingSettled());
        QCOMPARE(entries().size(), expected);
    }
};

// Builds an employee as the pull delivers it, with numbers for id and role. std::stoi throws on
// text that does not start with a number, so callers must pass digits. Status 1 makes the user
// active.
Json employee(const char *id, const char *first, const char *last, const char *email, const char *roleId)
{
    Json e = {{"id", std::stoi(id)}, {"f_name", first}, {"l_name", last}, {"email", email}, {"role_id", std::stoi(roleId)},
              {"status", 1}, {"phone", "0500000000"}};
    return e;
}

} // namespace

// Tests that add a user script the fake server first, since addUser sends its request directly and
// uses the queue only when no answer comes. Changes and removals of existing users never wait for
// the server: they alter the state in memory and queue their entry in the background.
class UserRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No answer at all: the create goes to the queue without its password, which waits in secure
    // storage; the push puts it back, so the server receives the same request; once the entry has
    // left the queue (or nobody is signed in) the password is gone.
    void offlineCreateIsQueuedWithoutItsPassword_data()
    {
        // The way the entry leaves the queue. Everything before that step is the same for all four
        // rows, and afterwards the password must be gone in each.
        QTest::addColumn<QString>("leaves");
        QTest::newRow("completed") << QStringLiteral("completed");
        QTest::newRow("archived") << QStringLiteral("archived");
        QTest::newRow("cleared from the sync log") << QStringLiteral("cleared");
        QTest::newRow("sign-out") << QStringLiteral("signOut");
    }

    void offlineCreateIsQueuedWithoutItsPassword()
    {
        QFETCH(QString, leaves);
        Fixture f;
        // The local and the server id of the role differ, so a payload with the wrong one is
        // noticed.
        f.insertRole(QStringLiteral("r-local"), QStringLiteral("Cashier"), QStringLiteral("4"));
        // The handler holds this by reference: setting it to true later makes the same route
        // answer without being scripted again.
        bool online = false;
        f.server.onHandler("POST", kStore, [&online](const RecordedRequest &) {
            ScriptedResponse answer = ScriptedResponse::json(200, {{"success", true}});
            // A dropped request gets no answer but is still recorded, which is how its header can
            // be compared with the queued entry below.
            answer.drop = !online;
            return answer;
        });
        // Capturing starts before the first request and is examined at the very end, so it covers
        // the create, the push and the entry's removal.
        const DebugLogCapture log;

        const AddOutcome added = f.add(QStringLiteral("Sara Ali"), QStringLiteral("r-local"));
        QVERIFY(added.refused);
        // Zero stands for "no answer came"; a refusal by the server carries its HTTP status.
        QCOMPARE(added.refused->statusCode(), 0);
        QCOMPARE(added.refused->message(), QStringLiteral("لا يوجد اتصال — سيتم الحفظ عند عودة الإنترنت"));
        QVERIFY(!added.refused->errors());

        const std::vector<SyncQueueData> queued = f.entries();
        QCOMPARE(queued.size(), size_t(1));
        const SyncQueueData entry = queued.front();
        QCOMPARE(entry.endpoint, QStringLiteral("/employee/store"));
        QCOMPARE(entry.entityType, QStringLiteral("employee"));
        QCOMPARE(entry.operation, QStringLiteral("create"));
        QCOMPARE(entry.method, QStringLiteral("POST"));
        // The whole text is searched first, so the password would be found under any key; the
        // missing field is checked separately.
        QVERIFY2(!entry.payload.contains(kPassword), qPrintable(entry.payload));
        const Json payload = *parseJson(entry.payload);
        QVERIFY(!payload.contains("password"));
        // The same request as the direct one, role by its server id, with the entry's own key.
        QCOMPARE(jsonStringAt(payload, "idempotency_key").value_or(QString()), entry.idempotencyKey);
        QCOMPARE(toJsonText(payload.at("role_id")), toJsonText(Json(4)));
        // The attempt that got no answer and the queued entry share one key. If the server did
        // process the first request, it can recognise the push as a repeat and need not create the
        // user twice.
        QCOMPARE(f.server.requestsTo(kStore).first().header("idempotency-key"), entry.idempotencyKey.toUtf8());

        // The storage key is derived from the entry's idempotency key, so whoever holds the entry
        // can find its password and the entry needs no extra field for it.
        const QString key = QueuedUserPassword::storageKey(entry.idempotencyKey);
        QCOMPARE(key, QStringLiteral("queued_user_password_") + entry.idempotencyKey);
        QCOMPARE(QCoro::waitFor(f.env.secureStorage().read(key)), std::optional<QString>(kPassword));

        // Shown as inactive until a pull lists its e-mail.
        QCOMPARE(f.state().users.size(), size_t(1));
        const AppUser user = f.state().users.front();
        // The user shown has the entity id of the queued entry, which ties the two together.
        QCOMPARE(user.id, entry.entityId);
        QVERIFY(!user.isActive);
        QCOMPARE(user.email, QStringLiteral("sara@shop.test"));

        // The push's body carries the password again, in the place the direct create had it.
        const QString sending = QCoro::waitFor(QueuedUserPassword::payloadForSending(entry));
        const Json sent = *parseJson(sending);
        QStringList keys;
        for (auto it = sent.begin(); it != sent.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The order counts here: the password belongs between role_id and idempotency_key, exactly
        // as in the direct request that directCreateAnswers checks.
        QCOMPARE(keys, (QStringList{"f_name", "l_name", "email", "phone", "role_id", "password", "idempotency_key"}));
        online = true;
        const HttpOutcome pushed = sendAndWait(f.scope->read(tenantClientProvider),
                                               HttpRequest::post(QStringLiteral("/employee/store"), sent));
        QCOMPARE(pushed.status(), 200);
        // The first recorded request is the dropped one, so the push is the last.
        const RecordedRequest push = f.server.requestsTo(kStore).last();
        QVERIFY2(jsonStringAt(*push.json(), "password") == std::optional<QString>(kPassword), push.body.constData());

        if (leaves == QLatin1String("completed")) {
            // The entry is claimed first, as a push would do, and only then reported as sent.
            const std::vector<SyncQueueData> claimed = result(f.queue->claimPending());
            QCOMPARE(claimed.size(), size_t(1));
            // completeSent gets the payload as stored, without the password, and not the text that
            // went to the server.
            QCOMPARE(result(f.queue->completeSent(entry.id, entry.payload)), SyncSendOutcome::Completed);
        } else if (leaves == QLatin1String("archived")) {
            finish(f.queue->archiveStuck(entry.id));
        } else if (leaves == QLatin1String("cleared")) {
            // clearAllFailed takes failed entries only, so the entry is marked as failed first;
            // the result of 1 shows that it was the one removed.
            finish(f.queue->setRetryState(entry.id, QStringLiteral("HTTP 422"), 1, SyncQueueStatus::Failed));
            QCOMPARE(result(f.queue->clearAllFailed()), 1);
        } else {
            // Signing out is enough by itself, without any step here that touches the entry.
            finish(f.scope->notifier(authStateProvider)->logout());
        }
        QVERIFY(!f.env.secureStorage().containsKey(key));
        // No other key may be left either, such as one stored under a different name.
        QVERIFY(result(QueuedUserPassword::keptKeys()).isEmpty());
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
    }

    // An entry of another kind leaving the queue leaves a kept password alone.
    void otherEntriesLeaveThePasswordAlone()
    {
        Fixture f;
        ScriptedResponse dropped;
        // Without an answer the create is queued, which is what puts a password into storage here.
        dropped.drop = true;
        f.server.on("POST", kStore, dropped);
        QVERIFY(f.add().refused);
        // The key is taken while the user's entry is the only one; after the next call front() is
        // the brand.
        const QString key = QueuedUserPassword::storageKey(f.entries().front().idempotencyKey);
        finish(f.queue->enqueue(*f.db, QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"),
                                QStringLiteral("{}"), QStringLiteral("/brand/store"), QStringLiteral("POST")));
        const SyncQueueData brand = f.entries().front();
        QCOMPARE(brand.entityType, QStringLiteral("brand"));
        // The brand leaves by archiving, one of the ways that does delete the password when the
        // entry is a user's own.
        finish(f.queue->archiveStuck(brand.id));
        QVERIFY(f.env.secureStorage().containsKey(key));
    }

    void directCreateAnswers_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("status");      // -1: the create succeeded
        QTest::addColumn<QString>("message");
        QTest::addColumn<Json>("errors");     // null: none
        QTest::newRow("accepted") << ScriptedResponse::json(201, {{"success", true}}) << -1 << QString() << Json();
        // Status 200 is not enough: with success false the create counts as refused and the
        // server's message is passed on.
        QTest::newRow("2xx without success") << ScriptedResponse::json(200, {{"success", false}, {"message", "Quota reached"}})
                                             << 200 << QStringLiteral("Quota reached") << Json();
        // The message is the number 5 and not text, so the general wording takes its place, while
        // the errors object is kept as it came.
        QTest::newRow("422 without a text message")
            << ScriptedResponse::json(422, {{"message", 5}, {"errors", {{"email", {"taken"}}}}}) << 422
            << QStringLiteral("Failed to create user") << Json{{"email", {"taken"}}};
        // A list of code and message pairs becomes an object keyed by code. The second pair has no
        // message, so email maps to empty text and is not dropped.
        QTest::newRow("errors as a list of codes")
            << ScriptedResponse::json(422, {{"message", "Invalid"},
                                            {"errors", Json::array({{{"code", "phone"}, {"message", "short"}}, {{"code", "email"}}})}})
            << 422 << QStringLiteral("Invalid") << Json{{"phone", "short"}, {"email", ""}};
        // An empty object is different from no errors: the exception then holds an object without
        // entries.
        QTest::newRow("empty errors object kept") << ScriptedResponse::json(400, {{"errors", Json::object()}}) << 400
                                                  << QStringLiteral("Failed to create user") << Json::object();
    }

    void directCreateAnswers()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(Json, errors);
        Fixture f;
        f.insertRole(QStringLiteral("r-local"), QStringLiteral("Cashier"), QStringLiteral("4"));
        f.server.on("POST", kStore, answer);

        // The name has blanks at both ends and uneven gaps inside, to show where it is trimmed and
        // where it is split.
        const AddOutcome added = f.add(QStringLiteral("  Sara   Bint  Ali "), QStringLiteral("r-local"));
        const RecordedRequest request = f.server.requestsTo(kStore).first();
        const Json body = *request.json();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"f_name", "l_name", "email", "phone", "role_id", "password", "idempotency_key"}));
        QCOMPARE(toJsonText(body.at("f_name")), toJsonText(Json("Sara")));
        // The split is at the first gap only. The rest keeps its inner blanks, so the two spaces
        // in "Bint  Ali" are sent.
        QCOMPARE(toJsonText(body.at("l_name")), toJsonText(Json("Bint  Ali")));
        QCOMPARE(toJsonText(body.at("email")), toJsonText(Json("sara@shop.test")));
        QCOMPARE(toJsonText(body.at("phone")), toJsonText(Json("0501234567")));
        // The role's server id, never the local one.
        QCOMPARE(toJsonText(body.at("role_id")), toJsonText(Json(4)));
        // Header and body must carry the same key, or the two could identify the request
        // differently.
        QCOMPARE(request.header("idempotency-key"), QByteArray::fromStdString(body["idempotency_key"].get<std::string>()));
        // A refusal is the server's answer: the client's failure handling does not repeat it.
        QCOMPARE(f.server.requestsTo(kStore).size(), 1);
        // Any answer from the server settles the matter; only silence puts a create into the
        // queue.
        QVERIFY(f.entries().empty());

        if (status < 0) {
            QVERIFY(added.id);
            QCOMPARE(f.state().users.size(), size_t(1));
            const AppUser user = f.state().users.front();
            QCOMPARE(user.id, *added.id);
            // The user in memory keeps the name in one piece with its inner gaps; just the ends
            // are trimmed.
            QCOMPARE(user.name, QStringLiteral("Sara   Bint  Ali"));
            QVERIFY(user.isActive);
            // The new user holds the role's server id, as pulled users do, and getRoleName finds
            // the local role through it.
            QCOMPARE(user.roleId, QStringLiteral("4"));
            QCOMPARE(f.repository->getRoleName(user.roleId), QStringLiteral("Cashier"));
            return;
        }
        QVERIFY(added.refused);
        QCOMPARE(added.refused->statusCode(), status);
        QCOMPARE(added.refused->message(), message);
        // For the row with a list of codes this reads UserMutationException(422): Invalid.
        QCOMPARE(added.refused->toString(), QStringLiteral("UserMutationException(") + QString::number(status)
                                                + QStringLiteral("): ") + message);
        // Null marks a row that expects no errors at all. The empty object is not null, so it goes
        // to the comparison.
        if (errors.is_null())
            QVERIFY(!added.refused->errors());
        else
            QCOMPARE(toJsonText(*added.refused->errors()), toJsonText(errors));
        // A refused user must not appear in the list, not even as inactive.
        QVERIFY(f.state().users.empty());
    }

    // An answer of 500 or more is reported as it came; nothing is queued or added.
    void serverErrorQueuesNothing()
    {
        Fixture f;
        f.server.on("POST", kStore, ScriptedResponse::json(503, {{"message", "down"}}));
        const AddOutcome added = f.add();
        QVERIFY(added.httpFailure);
        QCOMPARE(added.httpFailure->statusCode(), 503);
        QVERIFY(f.entries().empty());
        QVERIFY(f.state().users.empty());
        // As nothing waits to be sent, no password may be kept.
        QVERIFY(result(QueuedUserPassword::keptKeys()).isEmpty());
    }

    // Pulled users carry the server's role ids: they find their role through its server id.
    void pulledUsersFindTheirRolesByServerId()
    {
        Fixture f;
        f.insertRole(QStringLiteral("r-admin"), QStringLiteral("Admin"), QStringLiteral("1"), true);
        f.insertRole(QStringLiteral("r-cash"), QStringLiteral("Cashier"), QStringLiteral("4"));
        // A role without a server id can be found by its local id only.
        f.insertRole(QStringLiteral("r-new"), QStringLiteral("Night shift"), std::nullopt);
        // A local id that happens to be a number names no server role.
        f.insertRole(QStringLiteral("9"), QStringLiteral("Odd"), std::nullopt);

        Json list = Json::array({employee("11", "Ann", "Lee", "ann@shop.test", "4"),
                                 employee("12", "Bob", "", "bob@shop.test", "4"),
                                 employee("13", "Cy", "Ng", "cy@shop.test", "1"),
                                 employee("14", "Di", "Ox", "di@shop.test", "9")});
        // The state is replaced within the call, so the users can be read straight afterwards, in
        // the order of the list.
        f.repository->loadEmployeesFromServer(list);

        const std::vector<AppUser> users = f.state().users;
        QCOMPARE(users.size(), size_t(4));
        QCOMPARE(f.repository->getRoleName(users[0].roleId), QStringLiteral("Cashier"));
        QCOMPARE(f.repository->getRoleName(users[2].roleId), QStringLiteral("Admin"));
        // Di's role 9 equals a local id but no server id, so she gets no name instead of the wrong
        // role.
        QCOMPARE(f.repository->getRoleName(users[3].roleId), QString());
        QCOMPARE(f.repository->getRoleName(QStringLiteral("r-new")), QStringLiteral("Night shift"));
        const QHash<QString, int> counts = f.scope->read(userCountByRoleProvider);
        // Counts are keyed by the local role id although users carry server ids: Ann and Bob give
        // r-cash 2, Cy gives r-admin 1. Di is counted nowhere, and roles without users are absent
        // rather than 0.
        QCOMPARE(counts, (QHash<QString, int>{{QStringLiteral("r-cash"), 2}, {QStringLiteral("r-admin"), 1}}));
        QCOMPARE(f.scope->read(rolesProvider).size(), size_t(4));
    }

    // A role the pull stores after the repository was made shows without a reload.
    void rolesFollowTheirTable()
    {
        Fixture f;
        // Written straight to the table, because insertRole would reload the roles itself and hide
        // a missing watch.
        result(f.db->into(f.db->adminRoles()).insert(AdminRolesCompanion::insert(QStringLiteral("r-cash"), QStringLiteral("Cashier"),
                                                                                  {.serverId = QStringLiteral("4"), .modules = QStringLiteral("[]")})));
        QTRY_COMPARE_WITH_TIMEOUT(f.state().roles.size(), size_t(1), 3000);
        QCOMPARE(f.repository->getRoleName(QStringLiteral("4")), QStringLiteral("Cashier"));
    }

    void employeeObjects_data()
    {
        QTest::addColumn<Json>("object");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("roleId");
        QTest::addColumn<bool>("active");
        // The id becomes text, a null last name leaves no trailing blank, and a status of "1" as
        // text counts as active.
        QTest::newRow("number id, null last name, status text 1")
            << Json{{"id", 7}, {"f_name", "Mona"}, {"l_name", nullptr}, {"status", "1"}} << true << "7" << "Mona" << ""
            << "" << true;
        // The name falls back in steps: first and last name, then the e-mail, then the id. Here
        // only the id is left.
        QTest::newRow("no names, no e-mail: named by its id") << Json{{"id", "8"}, {"status", 0}} << true << "8" << "8" << ""
                                                            << "" << false;
        QTest::newRow("no names: named by its e-mail")
            << Json{{"id", 9}, {"email", "x@y.z"}, {"role_id", 3}, {"status", true}} << true << "9" << "x@y.z" << "x@y.z"
            << "3" << true;
        // The boolean true makes a user active under status, as in the row above, but not under
        // is_active.
        QTest::newRow("is_active true does not count") << Json{{"id", 10}, {"f_name", "A"}, {"is_active", true}} << true
                                                       << "10" << "A" << "" << "" << false;
        QTest::newRow("is_active 1 counts") << Json{{"id", 11}, {"l_name", "B"}, {"is_active", 1}} << true << "11" << "B"
                                            << "" << "" << true;
        // Without an id there is nothing to address the user by, so the object is skipped and no
        // error is raised.
        QTest::newRow("empty id skipped") << Json{{"id", ""}, {"f_name", "Z"}} << false << "" << "" << "" << "" << false;
        QTest::newRow("no id skipped") << Json{{"f_name", "Z"}} << false << "" << "" << "" << "" << false;
    }

    void employeeObjects()
    {
        QFETCH(Json, object);
        QFETCH(bool, kept);
        Fixture f;
        f.repository->loadEmployeesFromServer(Json::array({object}));
        const std::vector<AppUser> users = f.state().users;
        QCOMPARE(users.size(), size_t(kept ? 1 : 0));
        if (!kept)
            return;
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH.
        QTEST(users.front().id, "id");
        QTEST(users.front().name, "name");
        QTEST(users.front().email, "email");
        QTEST(users.front().roleId, "roleId");
        QTEST(users.front().isActive, "active");
    }

    // A user made here stays after the pulled ones until a pull lists its e-mail, in any case.
    void localUsersGiveWayToThePull()
    {
        Fixture f;
        f.server.on("POST", kStore, ScriptedResponse::json(200, {{"success", true}}));
        QVERIFY(f.add().id);
        // add() has a fixed e-mail address, so the second user goes through tryAdd directly.
        QVERIFY(QCoro::waitFor(tryAdd(f.repository, QStringLiteral("Kim"), QStringLiteral("kim@shop.test"),
                                      QStringLiteral("0509999999"), QString()))
                    .id);
        // The pull lists Sara in capitals. Her local copy is replaced by user 20, while Kim, who
        // is not listed, stays behind the pulled users.
        f.repository->loadEmployeesFromServer(Json::array({employee("20", "Sara", "Ali", "SARA@Shop.test", "4")}));
        const std::vector<AppUser> users = f.state().users;
        QCOMPARE(users.size(), size_t(2));
        QCOMPARE(users[0].id, QStringLiteral("20"));
        QCOMPARE(users[1].email, QStringLiteral("kim@shop.test"));
        QVERIFY(!users[1].hasServerId());
    }

    void userChangesQueuedWhenAllowed_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        // The first word is the first name; the others are joined with single spaces, so "  Ann
        // Marie  Lee " is sent as Ann and Marie Lee.
        QTest::newRow("words joined by single spaces") << "30" << "  Ann   Marie  Lee " << "0501234567" << true << "Ann"
                                                      << "Marie Lee";
        QTest::newRow("one word: empty last name") << "30" << "Ann" << "0501234567" << true << "Ann" << "";
        // The length counts characters, not digits: the plus, the space and the dash bring this
        // phone to 9, just enough to be queued.
        QTest::newRow("9 characters with signs and spaces") << "30" << "Ann Lee" << "+966 5-12" << true << "Ann" << "Lee";
        QTest::newRow("8 characters: memory only") << "30" << "Ann Lee" << "12345678" << false << "" << "";
        // 11 characters as typed, but 7 once trimmed, and the trimmed length decides.
        QTest::newRow("short after trimming") << "30" << "Ann Lee" << "  1234567  " << false << "" << "";
        QTest::newRow("no server id: memory only") << "local" << "Ann Lee" << "0501234567" << false << "" << "";
    }

    void userChangesQueuedWhenAllowed()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, queued);
        Fixture f;
        f.insertRole(QStringLiteral("r-cash"), QStringLiteral("Cashier"), QStringLiteral("4"));
        QString userId = id;
        // The word local is only a marker for the row; the real id comes from a create that the
        // server accepts, which queues nothing and leaves the count at 0.
        if (id == QLatin1String("local")) {
            f.server.on("POST", kStore, ScriptedResponse::json(200, {{"success", true}}));
            userId = *f.add().id;
        } else {
            f.repository->loadEmployeesFromServer(Json::array({employee("30", "Old", "Name", "old@shop.test", "1")}));
        }
        // The role is given by its local id here; the payload below must carry its server id 4.
        f.repository->updateUser(userId, name, QStringLiteral("new@shop.test"), phone, QStringLiteral("r-cash"));
        // Memory changes at once, whatever is queued.
        const AppUser changed = f.state().users.front();
        // Memory keeps the name as typed, blanks included; the words are split and joined for the
        // payload alone.
        QCOMPARE(changed.name, name);
        QCOMPARE(changed.phone, std::optional<QString>(phone));
        QCOMPARE(f.repository->getRoleName(changed.roleId), QStringLiteral("Cashier"));
        f.settleQueue(queued ? 1 : 0);
        if (!queued)
            return;
        const SyncQueueData entry = f.entries().front();
        QCOMPARE(entry.endpoint, QStringLiteral("/employee/update"));
        QCOMPARE(entry.entityType, QStringLiteral("user"));
        QCOMPARE(entry.operation, QStringLiteral("update"));
        QCOMPARE(entry.method, QStringLiteral("POST"));
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        const Json payload = *parseJson(entry.payload);
        // The ids are sent as numbers although the user holds them as text, and status is 1
        // because the pulled user was active.
        const Json want = {{"id", 30},
                           {"f_name", firstName.toStdString()},
                           {"l_name", lastName.toStdString()},
                           {"email", "new@shop.test"},
                           {"phone", phone.toStdString()},
                           {"role_id", 4},
                           {"status", 1}};
        QCOMPARE(toJsonText(payload), toJsonText(want));

        // Toggling queues the same shape with the new status.
        f.repository->toggleUserActive(userId);
        QVERIFY(!f.state().users.front().isActive);
        // The toggle gets an entry of its own and is not folded into the waiting update, so there
        // are two.
        f.settleQueue(2);
        QCOMPARE(toJsonText((*parseJson(f.entries().front().payload))["status"]), toJsonText(Json(0)));
    }

    void removalQueuedOnlyWithAServerId()
    {
        Fixture f;
        f.server.on("POST", kStore, ScriptedResponse::json(200, {{"success", true}}));
        const QString localId = *f.add().id;
        // The pull does not list the local user's e-mail, so that user remains and both can be
        // removed below.
        f.repository->loadEmployeesFromServer(Json::array({employee("40", "Al", "B", "al@shop.test", "1")}));
        QCOMPARE(f.state().users.size(), size_t(2));
        f.repository->removeUser(localId);
        f.repository->removeUser(QStringLiteral("40"));
        // Both leave the list at once, whether or not the server has to be told.
        QVERIFY(f.state().users.empty());
        // Only user 40 has an id the server knows, so only that removal is queued.
        f.settleQueue(1);
        const SyncQueueData entry = f.entries().front();
        QCOMPARE(entry.endpoint, QStringLiteral("/employee/delete"));
        QCOMPARE(entry.entityType, QStringLiteral("user"));
        QCOMPARE(entry.operation, QStringLiteral("delete"));
        QCOMPARE(toJsonText(*parseJson(entry.payload)), toJsonText((Json{{"id", 40}})));
    }

    // A role made here: its create is queued; a change before it went is folded into it; removing
    // it queues nothing. The system role is never changed or removed.
    void roleWritesGoThroughTheQueue()
    {
        Fixture f;
        // The module nobody knows is skipped while reading, so three stored names give two
        // permissions and the role still loads.
        f.insertRole(QStringLiteral("r-admin"), QStringLiteral("Admin"), QStringLiteral("1"), true,
                     QStringLiteral("[\"dashboard_section\",\"nonsense\",\"pos_section\"]"));
        QCOMPARE(f.state().roles.front().permissions, (QList<ModulePermission>{ModulePermission::dashboard, ModulePermission::pos}));

        // The result is the local id, which the later change and removal use. The payload lists
        // the modules in the order given.
        const QString id = result(f.repository->addRole(QStringLiteral("Night"), {ModulePermission::pos, ModulePermission::order}));
        QCOMPARE(f.state().roles.size(), size_t(2));
        QCOMPARE(f.entries().size(), size_t(1));
        SyncQueueData create = f.entries().front();
        QCOMPARE(create.endpoint, QStringLiteral("/role/store"));
        QCOMPARE(create.entityType, QStringLiteral("role"));
        QCOMPARE(toJsonText(*parseJson(create.payload)), toJsonText((Json{{"name", "Night"}, {"modules", {"pos_section", "order_section"}}})));

        finish(f.repository->updateRole(id, QStringLiteral("Late"), {ModulePermission::stock}));
        QCOMPARE(f.entries().size(), size_t(1));
        // The waiting entry is rewritten in the shape of a create, without an id, since the server
        // has none for this role yet.
        QCOMPARE(toJsonText(*parseJson(f.entries().front().payload)), toJsonText((Json{{"name", "Late"}, {"modules", {"stock_section"}}})));
        QCOMPARE(f.state().roles.back().name, QStringLiteral("Late"));

        // Both calls on the system role end without an error and change nothing, so callers get no
        // sign of a refusal.
        finish(f.repository->updateRole(QStringLiteral("r-admin"), QStringLiteral("Boss"), {}));
        finish(f.repository->removeRole(QStringLiteral("r-admin")));
        QCOMPARE(f.state().roles.front().name, QStringLiteral("Admin"));

        finish(f.repository->removeRole(id));
        QCOMPARE(f.state().roles.size(), size_t(1));
        QCOMPARE(f.entries().size(), size_t(1));
    }

    void pulledRoleChangesAndRemovalsCarryTheServerId()
    {
        Fixture f;
        f.insertRole(QStringLiteral("r-cash"), QStringLiteral("Cashier"), QStringLiteral("4"));
        // This role has a server id and no waiting create to fold into, so the change and the
        // removal each get their own entry.
        finish(f.repository->updateRole(QStringLiteral("r-cash"), QStringLiteral("Till"), {ModulePermission::pos}));
        finish(f.repository->removeRole(QStringLiteral("r-cash")));
        const std::vector<SyncQueueData> queued = f.entries();
        QCOMPARE(queued.size(), size_t(2));
        // Newest first.
        QCOMPARE(queued[1].endpoint, QStringLiteral("/role/update"));
        // The entry is filed under the local id, while the payload names the role by the server's
        // number 4.
        QCOMPARE(queued[1].entityId, QStringLiteral("r-cash"));
        QCOMPARE(toJsonText(*parseJson(queued[1].payload)), toJsonText((Json{{"id", 4}, {"name", "Till"}, {"modules", {"pos_section"}}})));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/role/delete"));
        QCOMPARE(queued[0].method, QStringLiteral("GET"));
        QCOMPARE(toJsonText(*parseJson(queued[0].payload)), toJsonText((Json{{"id", 4}})));
        // The role is gone from the list as soon as its removal is queued, before the server has
        // answered.
        QVERIFY(f.state().roles.empty());
    }
};

// The fake server and the database need an event loop but no widgets, so the main without a GUI is
// enough.
VELMORA_TEST_GUILESS_MAIN(UserRepositoryTest)
#include "tst_user_repository.moc"
