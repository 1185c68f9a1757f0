/*
 * Keeps the staff users and roles in one observable state and turns each change into server work.
 * Role writes go to the table and the outbound queue in one transaction, after which the table is
 * read back into the state. User edits change the state first and are queued in the background,
 * while a new user is posted directly and queued only if no answer comes or its role has no server
 * id. Whether an id parses as an integer decides throughout if it belongs to the server or to this
 * device.
 */
#include "features/users/data/user_repository.h"

#include "core/api/api_providers.h"
#include "core/db/ledger_values.h"
#include "core/db/queued_entity.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/queued_user_password.h"
#include "core/utils/server_time.h"

#include <QRegularExpression>

#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("UserRepo");
const QString kEmployeeStore = QStringLiteral("/employee/store");
// Counted in characters after trimming; `_enqueueUserUpdate` holds back a user whose phone is
// shorter.
constexpr int kMinPhoneLength = 9;

QString errorText(const std::exception &e)
{
    if (const auto *mutation = dynamic_cast<const UserMutationException *>(&e))
        return mutation->toString();
    // what() is a byte string, read here as UTF-8 to match the messages this code builds with
    // toStdString().
    return QString::fromUtf8(e.what());
}

// A whole number in text form, as the server's ids are written: an optional sign and digits.
std::optional<qint64> parseInteger(const QString &text)
{
    // A version-4 UUID has hyphens between its digits, so it fails this pattern. That is what
    // keeps ids made on this device apart from the server's ids.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    // Digits alone are not enough: a number outside the range of qint64 passes the pattern but
    // clears `ok`, and the text then counts as no integer.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A number when the text is one, else the text: how ids go to the server.
Json idValue(const QString &text)
{
    // "12" goes out as the number 12, while a local UUID stays a string.
    if (const std::optional<qint64> n = parseInteger(text))
        return *n;
    return toJson(text);
}

// Compared as a double, so 1 and 1.0 both pass, while true and the text "1" do not.
bool isNumberOne(const Json &value)
{
    return value.is_number() && value.get<double>() == 1.0;
}

// Accepts the status as 1, true or "1". When the status is absent or has another value, a numeric
// is_active of 1 still makes the employee active; with neither, the employee is inactive.
bool isActiveEmployee(const Json &object)
{
    const auto status = object.find("status");
    if (status != object.end()
        && (isNumberOne(*status) || (status->is_boolean() && status->get<bool>())
            || (status->is_string() && status->get<std::string>() == "1")))
        return true;
    const auto active = object.find("is_active");
    return active != object.end() && isNumberOne(*active);
}

// What a refused create says, field by field.
std::optional<Json> answerErrors(const Json &body)
{
    // Gives nothing when the body carries no usable errors, so the exception's errors() stays
    // empty instead of holding an empty object.
    if (!body.is_object())
        return std::nullopt;
    const auto it = body.find("errors");
    if (it == body.end())
        return std::nullopt;
    if (it->is_object())
        return *it;
    // A list of {code, message} entries is turned into the same shape as the object form, so
    // callers handle one shape. For example, [{"code":"email","message":"taken"}] becomes
    // {"email":"taken"}.
    if (it->is_array() && !it->empty() && it->front().is_object()) {
        Json map = Json::object();
        for (const Json &element : *it) {
            const Json none = Json::object();
            // An element that is not an object is read as an empty one and ends up under "unknown"
            // with an empty message.
            const Json &entry = element.is_object() ? element : none;
            const std::string code = jsonTextAt(entry, "code").value_or(QStringLiteral("unknown")).toStdString();
            // When a code occurs twice, the later message replaces the earlier one.
            map[code] = jsonTextAt(entry, "message").value_or(QString()).toStdString();
        }
        return map;
    }
    return std::nullopt;
}

// Falls back to a fixed English text when the body is no object or its message is no string.
QString answerMessage(const Json &body)
{
    if (body.is_object()) {
        const auto it = body.find("message");
        if (it != body.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return QStringLiteral("Failed to create user");
}

// Both the status and the body must agree: a 200 whose "success" is false, missing or not a
// boolean counts as a refusal, and `addUser` then reports it with status 200.
bool answerSucceeded(const HttpResponse &response)
{
    if (response.statusCode < 200 || response.statusCode > 299 || !response.data.is_object())
        return false;
    const auto it = response.data.find("success");
    return it != response.data.end() && it->is_boolean() && it->get<bool>();
}

Json permissionKeys(const QList<ModulePermission> &permissions)
{
    // Starts as an array so that a role without permissions is stored and sent as [] and not as
    // null.
    Json keys = Json::array();
    for (const ModulePermission p : permissions)
        keys.push_back(toJson(modulePermissionKey(p)));
    return keys;
}

// The modules of a stored row as a list (an empty one when the text is not a list).
Json storedModules(const QString &text)
{
    const std::optional<Json> parsed = parseJson(text);
    return parsed && parsed->is_array() ? *parsed : Json::array();
}

// A new user is queued as an employee of its own (see addUser); its changes and deletes as a user.
const QueuedEntity kUser{QStringLiteral("user"), {}, {QStringLiteral("/employee/update")},
                        {QStringLiteral("/employee/delete")}};
// Unlike `kUser`, this one has a create path, because `addRole` queues its create through it,
// while a user's create is queued by `_queueCreate`.
const QueuedEntity kRole{QStringLiteral("role"),
                        {QStringLiteral("/role/store")},
                        {QStringLiteral("/role/update")},
                        {QStringLiteral("/role/delete"), kQueuedGet}};

// Takes any executor, so the role writes can pass their transaction and read the row as that
// transaction sees it.
QCoro::Task<std::optional<AdminRole>> roleRow(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<AdminRolesTable>(), std::move(id));
}

// Runs inside the transaction opened by `updateRole`, so the changed row and its queue entry are
// stored together. The way it is queued depends on whether the server already knows the role: a
// create still waiting is rewritten, otherwise an update is added.
QCoro::Task<void> updateRoleIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                               QString modules)
{
    const auto &t = tableOf<AdminRolesTable>();
    auto update = tx.update(t);
    update.where(t.id.equals(id));
    // Clearing `synced` marks the row as holding values the server has not confirmed.
    const AdminRolesCompanion change{.name = name, .modules = modules, .synced = false};
    auto write = update.write(change);
    co_await write;

    // Read after the write, so the payload carries the stored values and the row's current server
    // id. If the row is gone, the update changed nothing and nothing is queued.
    auto reading = roleRow(tx, id);
    const std::optional<AdminRole> row = co_await reading;
    if (!row)
        co_return;
    const Json list = storedModules(row->modules);
    Json payload = Json::object();
    if (!row->serverId) {
        // Its create has not gone yet: it goes with the new values, and no update follows it.
        const Json createPayload = {{"name", toJson(row->name)}, {"modules", list}};
        auto fold = queue->updatePendingPayload(tx, id, QStringLiteral("role"), toJsonText(createPayload),
                                                QStringLiteral("create"));
        // co_await binds tighter than the comparison: the number of rewritten entries is compared
        // with 0. With none rewritten, no create is waiting any more, so the code goes on to queue
        // an update under the local id.
        if (co_await fold > 0)
            co_return;
        payload["id"] = toJson(id);
    } else {
        payload["id"] = idValue(*row->serverId);
    }
    payload["name"] = toJson(row->name);
    payload["modules"] = list;
    auto enqueue = kRole.queueUpdate(tx, std::move(queue), id, std::move(payload));
    co_await enqueue;
}

// Runs inside the transaction opened by `removeRole`, so the row's deletion and the queued removal
// are stored together.
QCoro::Task<void> removeRoleIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    // The row has to be read before the delete, since its server id is needed for the payload
    // afterwards.
    auto reading = roleRow(tx, id);
    const std::optional<AdminRole> row = co_await reading;
    const auto &t = tableOf<AdminRolesTable>();
    auto remove = tx.deleteFrom(t);
    remove.where(t.id.equals(id));
    auto removed = remove.go();
    co_await removed;
    // A role the server never had goes locally only; its queued create, if any, stays.
    if (!row || !row->serverId)
        co_return;
    const Json payload = {{"id", idValue(*row->serverId)}};
    auto enqueue = kRole.queueRemove(tx, std::move(queue), id, payload);
    co_await enqueue;
}

// Two parts at the first space: what comes before it, and the trimmed rest.
std::pair<QString, QString> splitAtFirstSpace(const QString &trimmedName)
{
    // Expects a trimmed name, as a leading space would give an empty first part. "A B C" gives "A"
    // and "B C"; "A" gives "A" and an empty rest.
    const qsizetype space = trimmedName.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {trimmedName, QString()};
    return {trimmedName.left(space), trimmedName.mid(space + 1).trimmed()};
}

} // namespace

// ---- values ----

bool AppUser::hasServerId() const
{
    return parseInteger(id).has_value();
}

// Keeps both ids of the row: the local one for role edits and removals, the server's for matching
// users to their role.
UserRole UserRole::fromDbRow(const AdminRole &row)
{
    UserRole role;
    role.id = row.id;
    role.name = row.name;
    role.permissions = roleModulesFromText(row.modules);
    role.isSystem = row.isSystem;
    role.serverId = row.serverId;
    return role;
}

UserManagementState UserManagementState::copyWith(std::optional<std::vector<AppUser>> newUsers,
                                                  std::optional<std::vector<UserRole>> newRoles) const
{
    // An absent argument keeps the current list, whereas an empty vector replaces it, so a list
    // can be cleared this way.
    UserManagementState next = *this;
    if (newUsers)
        next.users = std::move(*newUsers);
    if (newRoles)
        next.roles = std::move(*newRoles);
    return next;
}

// `_what` is built by calling toString(), which reads the message and the status. It therefore has
// to stay declared after both members in the class, because members are initialised in declaration
// order.
UserMutationException::UserMutationException(QString message, int statusCode, std::optional<Json> errors)
    : _message(std::move(message)), _statusCode(statusCode), _errors(std::move(errors)), _what(toString().toStdString())
{
}

QString UserMutationException::toString() const
{
    return QStringLiteral("UserMutationException(") + QString::number(_statusCode) + QStringLiteral("): ") + _message;
}

// ---- the repository ----

std::shared_ptr<UserRepository> UserRepository::create(DatabaseSource database, ClientSource client,
                                                       std::shared_ptr<SyncQueueDao> queue,
                                                       std::shared_ptr<Clock> clock, EnglishSource english)
{
    // The load and the watch start here and not in the constructor, because shared_from_this()
    // works only once a shared_ptr owns the object.
    auto repository = std::make_shared<UserRepository>(std::move(database), std::move(client), std::move(queue),
                                                       std::move(clock), std::move(english));
    // Runs on by itself; a failure leaves the roles empty until the next reload.
    [](std::shared_ptr<UserRepository> self) -> QCoro::Task<void> {
        // The lambda captures nothing and takes the repository as a parameter, which lives in the
        // coroutine's frame. A capture would belong to the temporary lambda object and be gone
        // when the coroutine resumes.
        try {
            auto load = self->_loadRolesFromDb();
            co_await load;
        } catch (const std::exception &e) {
            debugLog(kComponent, QStringLiteral("loading roles failed: ") + QString::fromUtf8(e.what()));
        }
    }(repository);
    // A new device reads no role here: the pull that brings them comes after, and so do the roles
    // made or changed on this device and pulled again.
    if (std::shared_ptr<AppDatabase> db = repository->_database ? repository->_database() : nullptr) {
        auto query = db->select(tableOf<AdminRolesTable>());
        // The repository owns the subscription, so a strong pointer in its callback would form a
        // cycle and keep the repository alive for good.
        std::weak_ptr<UserRepository> weak = repository;
        repository->_rolesWatch = query.watch(
            [weak](std::vector<AdminRole> rows) {
                if (std::shared_ptr<UserRepository> self = weak.lock())
                    self->_takeRoles(rows);
            },
            [](std::exception_ptr error) { debugLog(kComponent, QStringLiteral("following the roles failed: ") + exceptionText(error)); });
    }
    return repository;
}

UserRepository::UserRepository(DatabaseSource database, ClientSource client, std::shared_ptr<SyncQueueDao> queue,
                               std::shared_ptr<Clock> clock, EnglishSource english)
    : StateNotifier<UserManagementState>(UserManagementState{})
    , _database(std::move(database))
    , _client(std::move(client))
    , _queue(std::move(queue))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , _english(std::move(english))
{
}

// Asks the source at each call and throws when there is no database, so callers can use the result
// without a null check. The background enqueues catch and log that exception.
std::shared_ptr<AppDatabase> UserRepository::_db() const
{
    std::shared_ptr<AppDatabase> db = _database ? _database() : nullptr;
    if (!db)
        throw std::runtime_error("UserRepository: no database");
    return db;
}

QString UserRepository::offlineMessage()
{
    return QStringLiteral("لا يوجد اتصال — سيتم الحفظ عند عودة الإنترنت");
}

QCoro::Task<void> UserRepository::_loadRolesFromDb()
{
    // Holds the repository until the coroutine ends, even if the last outside owner lets go during
    // the read.
    auto self = shared_from_this();
    std::shared_ptr<AppDatabase> db = _db();
    auto query = db->select(tableOf<AdminRolesTable>());
    auto read = query.get();
    const std::vector<AdminRole> rows = co_await read;
    _takeRoles(rows);
}

// Both the explicit reload and the table watch end here. The whole role list is replaced and the
// users are kept, so running it twice with the same rows gives the same state.
void UserRepository::_takeRoles(const std::vector<AdminRole> &rows)
{
    std::vector<UserRole> roles;
    roles.reserve(rows.size());
    for (const AdminRole &row : rows)
        roles.push_back(UserRole::fromDbRow(row));
    setState(state().copyWith(std::nullopt, std::move(roles)));
}

// Rebuilds the user list from a pull. A pulled user missing from the new list disappears, while
// users with a local id are carried over until their e-mail is listed. An argument that is no
// array counts as an empty pull, which leaves just the users made here.
void UserRepository::loadEmployeesFromServer(const Json &employees)
{
    std::vector<AppUser> pulled;
    QSet<QString> pulledEmails;
    if (employees.is_array()) {
        for (const Json &object : employees) {
            if (!object.is_object())
                continue;
            // An entry without an id is skipped, since edits, removals and the test for a server
            // id all depend on it.
            const std::optional<QString> id = jsonTextAt(object, "id");
            if (!id || id->isEmpty())
                continue;
            AppUser user;
            user.id = *id;
            QStringList parts;
            for (const char *key : {"f_name", "l_name"}) {
                const QString part = jsonTextAt(object, key).value_or(QString());
                if (!part.isEmpty())
                    parts << part;
            }
            user.name = parts.join(QLatin1Char(' '));
            const std::optional<QString> email = jsonTextAt(object, "email");
            // The name falls back to the e-mail and then to the id, so a listed user has something
            // to show.
            if (user.name.isEmpty())
                user.name = email.value_or(*id);
            user.email = email.value_or(QString());
            user.phone = jsonTextAt(object, "phone");
            user.roleId = jsonTextAt(object, "role_id").value_or(QString());
            user.isActive = isActiveEmployee(object);
            const std::optional<QString> created = jsonTextAt(object, "created_at");
            const std::optional<QDateTime> at = created ? parseServerTime(*created) : std::nullopt;
            // A missing or unreadable creation time becomes the current time, so the field holds a
            // local time in either case.
            user.createdAt = at ? at->toLocalTime() : _clock->now().toLocalTime();
            // Lower-cased here and in the lookup below, so "A@x" from the server replaces a user
            // entered as "a@x".
            pulledEmails.insert(user.email.toLower());
            pulled.push_back(std::move(user));
        }
    }
    // A user made here stays until the server lists its e-mail, in any letter case.
    for (const AppUser &user : state().users) {
        if (!user.hasServerId() && !pulledEmails.contains(user.email.toLower()))
            pulled.push_back(user);
    }
    // Just the users are passed, so the roles in the state stay as they are.
    setState(state().copyWith(std::move(pulled)));
}

// Tries server ids first, then local ids, and tries those only for an id that is no integer. With
// "7", a role whose server id is "7" matches; if there is none, the result is empty even when a
// row has the local id "7".
std::optional<UserRole> UserRepository::findRole(const std::vector<UserRole> &roles, const QString &roleId)
{
    if (roleId.isEmpty())
        return std::nullopt;
    for (const UserRole &role : roles)
        if (role.serverId && *role.serverId == roleId)
            return role;
    // A server's id never names a role by its local id.
    if (parseInteger(roleId))
        return std::nullopt;
    for (const UserRole &role : roles)
        if (role.id == roleId)
            return role;
    return std::nullopt;
}

std::optional<UserRole> UserRepository::getRoleById(const QString &roleId) const
{
    return findRole(state().roles, roleId);
}

QString UserRepository::getRoleName(const QString &roleId) const
{
    const std::optional<UserRole> role = getRoleById(roleId);
    return role ? role->name : QString();
}

// An id that matches no loaded role is passed through unchanged, so editing a user before the
// roles have arrived does not lose the role id.
QString UserRepository::_userRoleIdFor(const QString &chosen) const
{
    const std::optional<UserRole> role = getRoleById(chosen);
    return role ? role->userRoleId() : chosen;
}

// Creates the user at the server and returns the local id only when the server accepts. A user
// that was queued instead is reported by an exception with status 0, so a caller must not take
// every exception to mean that the user was lost.
QCoro::Task<QString> UserRepository::addUser(QString name, QString email, QString password, QString phone,
                                             QString roleId)
{
    auto self = shared_from_this();
    // Read once at the start, so the messages of one create stay in one language even if the
    // setting changes during the request. Without a source they are English.
    const bool english = _english ? _english() : true;
    auto say = [english](const QString &en, const QString &ar) -> QString { return english ? en : ar; };

    const QString localId = newUuidV4();
    // The same key goes into the header, the body and any queue entry. If the server handled the
    // request but its answer was lost, the queued repeat can be recognised as the same create.
    const QString idempotencyKey = newUuidV4();
    const QString trimmedName = name.trimmed();
    const auto [firstName, lastName] = splitAtFirstSpace(trimmedName);

    // The server knows roles by its own ids only.
    const std::optional<UserRole> role = getRoleById(roleId);
    // Stops when the chosen role was removed in the meantime. An empty id and a numeric one go on:
    // the numeric one may name a server role that is not loaded here.
    if (!role && !roleId.isEmpty() && !parseInteger(roleId))
        throw std::runtime_error(say(QStringLiteral("The chosen role no longer exists"),
                                     QStringLiteral("الدور المختار لم يعد موجوداً"))
                                     .toStdString());
    const QString userRoleId = role ? role->userRoleId() : roleId;

    Json body = Json::object();
    body["f_name"] = toJson(firstName);
    // A one-word name is sent without l_name instead of with an empty one.
    if (!lastName.isEmpty())
        body["l_name"] = toJson(lastName);
    body["email"] = toJson(email.trimmed());
    body["phone"] = toJson(phone.trimmed());
    body["role_id"] = idValue(userRoleId);
    body["password"] = toJson(password);
    body["idempotency_key"] = toJson(idempotencyKey);

    // Filled by position, so the order must follow the members of AppUser: id, name, email, role
    // id, active, phone, creation time.
    AppUser user{localId, trimmedName, email.trimmed(), userRoleId, true, phone.trimmed(), _clock->now().toLocalTime()};

    if (role && !role->serverId) {
        // A role made here that the server does not know yet: the create waits in the queue, where
        // the push gives it the role's server id once there is one.
        auto queued = _queueCreate(localId, idempotencyKey, body, password, user);
        co_await queued;
        throw UserMutationException(say(QStringLiteral("The role is not synced yet — the user will be created once it is"),
                                        QStringLiteral("الدور لم تتم مزامنته بعد — سيتم إنشاء المستخدم بعد مزامنته")),
                                    0);
    }

    std::shared_ptr<HttpClient> client = _client ? _client() : nullptr;
    if (!client)
        throw std::runtime_error("UserRepository: no tenant client");
    HttpRequest request = HttpRequest::post(kEmployeeStore, body);
    // Answers below 500 come back as a normal response, so a refusal such as 422 reaches the check
    // of the body below and can report its field errors.
    request.withHeader("Idempotency-Key", idempotencyKey.toUtf8()).withAnswersBelow(500);

    std::optional<HttpResponse> response;
    // co_await is not allowed inside a catch block, so the handler just sets this flag and the
    // queueing happens after it.
    bool unanswered = false;
    try {
        auto sending = client->send(request);
        response = co_await sending;
    } catch (const HttpException &e) {
        // An answer here is 500 or more: reported as it came, nothing queued.
        if (e.hasResponse())
            throw;
        unanswered = true;
    }

    if (unanswered) {
        auto queued = _queueCreate(localId, idempotencyKey, body, password, user);
        co_await queued;
        throw UserMutationException(offlineMessage(), 0);
    }

    // A refusal is not queued: the server has answered, and the caller gets its message, status
    // and field errors.
    if (!answerSucceeded(*response))
        throw UserMutationException(answerMessage(response->data), response->statusCode, answerErrors(response->data));

    // Replaced by the server's copy at the next employee pull that lists its e-mail.
    std::vector<AppUser> users = state().users;
    // The list is read from the state after the request, so changes made while it was under way
    // are kept.
    users.push_back(user);
    setState(state().copyWith(std::move(users)));
    // The user keeps this local id until a pull brings the server's copy, and until then
    // `_enqueueUserUpdate` sends no edits for it.
    co_return localId;
}

// Stores a create for a later push and shows the user as inactive. The order is password, queue
// entry, state: if either of the first two fails, the password is forgotten, the state stays
// untouched and the failure goes to the caller.
QCoro::Task<QString> UserRepository::_queueCreate(QString localId, QString idempotencyKey, Json body,
                                                  QString password, AppUser user)
{
    auto self = shared_from_this();
    const bool english = _english ? _english() : true;
    // The queue entry is stored as text, so the password is taken out of it and kept apart under
    // the idempotency key.
    body.erase("password");
    // Kept before the entry exists, so no push can find the entry without its password.
    auto keeping = QueuedUserPassword::keep(idempotencyKey, password);
    if (!co_await keeping) {
        // Also run after a failed keep, so that nothing stays behind under a key that no entry
        // will use.
        auto undo = QueuedUserPassword::forget(idempotencyKey);
        co_await undo;
        throw std::runtime_error((english ? QStringLiteral("The password could not be kept securely; the user was not saved")
                                          : QStringLiteral("تعذر حفظ كلمة المرور بأمان؛ لم يتم حفظ المستخدم"))
                                     .toStdString());
    }
    // Carries the exception out of the catch block, where co_await is not allowed, so the password
    // can be forgotten before it is thrown again.
    std::exception_ptr failure;
    try {
        std::shared_ptr<AppDatabase> db = _db();
        // The entry has to carry the key under which the password was kept, since that key is the
        // link between the two.
        auto enqueue = _queue->enqueue(*db, QStringLiteral("employee"), localId, QStringLiteral("create"),
                                       toJsonText(body), kEmployeeStore, QStringLiteral("POST"),
                                       SyncEnqueueOptions{.idempotencyKey = idempotencyKey});
        co_await enqueue;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto undo = QueuedUserPassword::forget(idempotencyKey);
        co_await undo;
        std::rethrow_exception(failure);
    }
    // Inactive until the server lists it.
    user.isActive = false;
    std::vector<AppUser> users = state().users;
    users.push_back(std::move(user));
    setState(state().copyWith(std::move(users)));
    co_return localId;
}

// Shared by edits and toggles: changes the first user with this id, publishes the list and then
// queues the result. An unknown id queues nothing.
void UserRepository::_replaceUser(const QString &id, const std::function<void(AppUser &)> &change,
                                  const QString &failureLine)
{
    std::vector<AppUser> users = state().users;
    std::optional<AppUser> changed;
    for (AppUser &user : users) {
        if (user.id == id) {
            change(user);
            changed = user;
            break;
        }
    }
    setState(state().copyWith(std::move(users)));
    // The task gets its own copy of the user, so a later edit cannot alter this payload. Two quick
    // toggles therefore start two updates, each with the status of its moment. The captured
    // pointer keeps the repository alive until the task has run.
    if (changed)
        _queueing.start(QStringLiteral("update"), [self = shared_from_this(), user = *changed, failureLine]() {
            return self->_enqueueUserUpdate(user, failureLine);
        });
}

void UserRepository::updateUser(const QString &id, const QString &name, const QString &email, const QString &phone,
                                const QString &roleId)
{
    const QString userRoleId = _userRoleIdFor(roleId);
    // Capturing by reference works here because `_replaceUser` calls the change before it returns
    // and does not pass it to the background task.
    _replaceUser(
        id,
        [&](AppUser &user) {
            user.name = name;
            user.email = email;
            user.phone = phone;
            user.roleId = userRoleId;
        },
        QStringLiteral("updateUser enqueue failed: "));
}

void UserRepository::toggleUserActive(const QString &id)
{
    _replaceUser(id, [](AppUser &user) { user.isActive = !user.isActive; },
                 QStringLiteral("toggleUserActive enqueue failed: "));
}

// Queues the full user, not just the changed fields, so a toggle also sends name, e-mail, phone
// and role. When a check below stops it, the change stays in memory and is not pushed.
QCoro::Task<void> UserRepository::_enqueueUserUpdate(AppUser user, QString failureLine)
{
    auto self = shared_from_this();
    const std::optional<qint64> serverId = parseInteger(user.id);
    if (!serverId) {
        // Its queued create, if any, goes out with the values it had.
        debugLog(kComponent, QStringLiteral("skip push for unsynced user ") + user.id + QStringLiteral(" (no server id yet)"));
        co_return;
    }
    // A trimmed phone of 8 characters is held back and one of 9 goes on.
    if (!user.phone || user.phone->trimmed().size() < kMinPhoneLength) {
        debugLog(kComponent, QStringLiteral("skip push for user ") + user.id
                                 + QStringLiteral(" — phone missing/short (server requires min 9 digits)"));
        co_return;
    }
    // Splits at runs of white space, so "A  B   C" gives "A" and "B C". For an empty name,
    // value(0) gives an empty string instead of reading past the end.
    const QStringList words = user.name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    Json payload = Json::object();
    payload["id"] = *serverId;
    payload["f_name"] = toJson(words.value(0));
    payload["l_name"] = toJson(words.mid(1).join(QLatin1Char(' ')));
    payload["email"] = toJson(user.email);
    payload["phone"] = toJson(*user.phone);
    payload["role_id"] = idValue(user.roleId);
    // Sent as 1 or 0, a form that `isActiveEmployee` reads back from a pull.
    payload["status"] = user.isActive ? 1 : 0;
    // No caller waits for this result, so a failure is logged here; the change in memory is not
    // undone.
    try {
        std::shared_ptr<AppDatabase> db = _db();
        auto enqueue = kUser.queueUpdate(*db, _queue, user.id, payload);
        co_await enqueue;
    } catch (const std::exception &e) {
        debugLog(kComponent, failureLine + errorText(e));
    }
}

// The user leaves the list at once, and a removal is queued only for an id the server knows.
void UserRepository::removeUser(const QString &id)
{
    std::vector<AppUser> users = state().users;
    std::erase_if(users, [&id](const AppUser &user) { return user.id == id; });
    setState(state().copyWith(std::move(users)));
    if (!parseInteger(id)) {
        // A queued create of this user stays in the queue.
        debugLog(kComponent, QStringLiteral("skip delete push for unsynced user ") + id);
        return;
    }
    _queueing.start(QStringLiteral("removal"),
                    [self = shared_from_this(), id]() { return self->_enqueueUserRemoval(id); });
}

QCoro::Task<void> UserRepository::_enqueueUserRemoval(QString id)
{
    auto self = shared_from_this();
    // Needs an id that parses as an integer; `removeUser` checks that before it starts this task.
    const Json payload = {{"id", *parseInteger(id)}};
    try {
        std::shared_ptr<AppDatabase> db = _db();
        auto enqueue = kUser.queueRemove(*db, _queue, id, payload);
        co_await enqueue;
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("removeUser enqueue failed: ") + errorText(e));
    }
}

// Writes the role under a new local id and returns that id. The row has no server id yet, so users
// given this role carry the local id, and `addUser` queues them instead of posting them.
QCoro::Task<QString> UserRepository::addRole(QString name, QList<ModulePermission> permissions)
{
    auto self = shared_from_this();
    const QString id = newUuidV4();
    // The row and the payload use the same keys, so the table and the server receive the same
    // permissions.
    const Json keys = permissionKeys(permissions);
    const AdminRolesCompanion row = AdminRolesCompanion::insert(
        id, name,
        {.modules = toJsonText(keys), .active = true, .isSystem = false, .synced = false, .createdAt = _clock->now()});
    const Json payload = {{"name", toJson(name)}, {"modules", keys}};
    std::shared_ptr<AppDatabase> db = _db();
    const QueryExecutor ex = *db;
    auto write = ex.transaction("UserRepository.addRole", &insertQueued<AdminRolesTable, AdminRolesCompanion>, _queue,
                                kRole, id, row, payload);
    co_await write;
    // Reloaded before returning, so the new role is in the state when the caller resumes and does
    // not depend on when the watch reports.
    auto reload = _loadRolesFromDb();
    co_await reload;
    co_return id;
}

QCoro::Task<void> UserRepository::updateRole(QString id, QString name, QList<ModulePermission> permissions)
{
    auto self = shared_from_this();
    // Looks the role up by its local id alone, in the state and not in the table. An unknown role
    // and a system role both end the call without an error.
    const std::optional<UserRole> role = [&]() -> std::optional<UserRole> {
        for (const UserRole &r : state().roles)
            if (r.id == id)
                return r;
        return std::nullopt;
    }();
    if (!role || role->isSystem)
        co_return;
    std::shared_ptr<AppDatabase> db = _db();
    const QueryExecutor ex = *db;
    // The given permissions replace the stored ones as a whole; they are not merged.
    auto write = ex.transaction("UserRepository.updateRole", &updateRoleIn, _queue, id, name, toJsonText(permissionKeys(permissions)));
    co_await write;
    auto reload = _loadRolesFromDb();
    co_await reload;
}

QCoro::Task<void> UserRepository::removeRole(QString id)
{
    auto self = shared_from_this();
    // Stays false for an unknown id and for a system role, and then neither the table nor the
    // queue is touched.
    bool found = false;
    for (const UserRole &r : state().roles)
        if (r.id == id && !r.isSystem)
            found = true;
    if (!found)
        co_return;
    std::shared_ptr<AppDatabase> db = _db();
    const QueryExecutor ex = *db;
    auto write = ex.transaction("UserRepository.removeRole", &removeRoleIn, _queue, id);
    co_await write;
    // Just the roles are reloaded. Users that had the removed role keep its id, and `getRoleName`
    // gives an empty name for them.
    auto reload = _loadRolesFromDb();
    co_await reload;
}

std::shared_ptr<UserRepository> makeUserRepository(Ref &ref)
{
    ProviderScope *scope = &ref.scope();
    // Background tasks can hold the repository longer than its provider lives. The sources share
    // this flag and stop using the raw scope pointer once it is false: the database and the client
    // become null, and the language becomes English.
    auto alive = std::make_shared<bool>(true);
    ref.onDispose([alive] { *alive = false; });
    UserRepository::DatabaseSource database = [scope, alive]() -> std::shared_ptr<AppDatabase> {
        return *alive ? scope->read(appDatabaseProvider) : nullptr;
    };
    UserRepository::ClientSource client = [scope, alive]() -> std::shared_ptr<HttpClient> {
        return *alive ? scope->read(tenantClientProvider) : nullptr;
    };
    UserRepository::EnglishSource english = [scope, alive] {
        return !*alive || scope->read(appLocalizationsProvider)->isEnglish();
    };
    return UserRepository::create(std::move(database), std::move(client), ref.read(syncQueueDaoProvider),
                                  ref.read(clockProvider), std::move(english));
}

} // namespace velmora
