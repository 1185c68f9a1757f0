#pragma once

// The tenant's staff users and their roles. Users live in memory only: the list the last employee
// pull brought, followed by the users created on this device that the server does not list yet.
// Roles live in admin_roles and are mirrored here.
//
// A new user goes to the server at once and is queued only when the request gets no answer; every
// other write (user changes, activation, removal, and every role create, change and removal) goes
// through the outbound queue.
//
// A user's role id is the role's server id whenever the role has one: the server's role_id for a
// pulled user, and the chosen role's server id for a user made or edited here. Only a role that has
// no server id yet is named by its local id, which the push turns into the server's before sending.

#include "core/api/http_client.h"
#include "core/auth/current_user_profile.h"
#include "core/db/app_database.h"
#include "core/db/tables/admin_roles_table.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct AppUser {
    // The server's id in text form for a user from the server; the version-4 UUID made at creation
    // for a user created on this device. A user has a server id exactly when this parses as an
    // integer (hasServerId).
    QString id;
    QString name;
    QString email; // empty when the server sends none
    QString roleId; // empty when the server sends none
    bool isActive = false;
    std::optional<QString> phone;
    QDateTime createdAt; // local time

    bool hasServerId() const;
    bool operator==(const AppUser &) const = default;
};

struct UserRole {
    QString id; // the admin_roles row's local id
    QString name;
    QList<ModulePermission> permissions; // each once, in the order of the row's modules
    bool isSystem = false;
    // The row's server_id: how users, which carry the server's role ids, find their role.
    std::optional<QString> serverId;

    // The modules text decoded; elements that name no permission are dropped, and a text that is
    // not a JSON list gives no permissions.
    static UserRole fromDbRow(const AdminRole &row);
    // The id a user's roleId holds for this role: the server's id when it has one, else the local id.
    QString userRoleId() const { return serverId.value_or(id); }
    bool operator==(const UserRole &) const = default;
};

struct UserManagementState {
    std::vector<AppUser> users; // display order
    std::vector<UserRole> roles; // the table's own row order

    UserManagementState copyWith(std::optional<std::vector<AppUser>> users = std::nullopt,
                                 std::optional<std::vector<UserRole>> roles = std::nullopt) const;
    bool operator==(const UserManagementState &) const = default;
};

// Thrown by a user create that did not reach the server's acceptance.
class UserMutationException : public std::exception {
public:
    UserMutationException(QString message, int statusCode, std::optional<Json> errors = std::nullopt);

    const QString &message() const { return _message; }
    // The answer's status; 0 when the request got no answer and the user was queued.
    int statusCode() const { return _statusCode; }
    // Per-field errors of the answer: a JSON object from field (or code) to its value.
    const std::optional<Json> &errors() const { return _errors; }
    // "UserMutationException(" + status + "): " + message.
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    int _statusCode;
    std::optional<Json> _errors;
    std::string _what;
};

class UserRepository : public StateNotifier<UserManagementState>, public std::enable_shared_from_this<UserRepository> {
public:
    using DatabaseSource = std::function<std::shared_ptr<AppDatabase>()>;
    using ClientSource = std::function<std::shared_ptr<HttpClient>()>;
    // The language of the texts a create reports itself (true: English).
    using EnglishSource = std::function<bool()>;

    // Makes the repository with the empty state and starts reading the roles.
    static std::shared_ptr<UserRepository> create(DatabaseSource database, ClientSource client,
                                                  std::shared_ptr<SyncQueueDao> queue, std::shared_ptr<Clock> clock,
                                                  EnglishSource english = {});
    UserRepository(DatabaseSource database, ClientSource client, std::shared_ptr<SyncQueueDao> queue,
                   std::shared_ptr<Clock> clock, EnglishSource english);

    // Reads every admin_roles row into `roles`. Also called by the pull after every profile pull.
    QCoro::Task<void> _loadRolesFromDb();
    // Hands over the list of "/employee/list" (a JSON array of employee objects; other elements are
    // passed over): the pulled users replace `users`, followed by the users made here whose e-mail
    // the pull does not list.
    void loadEmployeesFromServer(const Json &employees);

    // The direct create. Yields the new user's local id; throws UserMutationException when the
    // server refuses or cannot be reached (then the user is queued, with statusCode 0). `roleId` is
    // the chosen role's UserRole::id (or a server role id).
    QCoro::Task<QString> addUser(QString name, QString email, QString password, QString phone, QString roleId);
    // Change in memory at once; the update is queued in the background when the user has a server
    // id and a phone of at least 9 characters.
    void updateUser(const QString &id, const QString &name, const QString &email, const QString &phone,
                    const QString &roleId);
    void toggleUserActive(const QString &id);
    void removeUser(const QString &id);

    QCoro::Task<QString> addRole(QString name, QList<ModulePermission> permissions);
    // System roles are left alone.
    QCoro::Task<void> updateRole(QString id, QString name, QList<ModulePermission> permissions);
    QCoro::Task<void> removeRole(QString id);

    // The role a user's role id names: by server id for an id that parses as an integer, else by
    // local id. A local id never matches a server id or the other way round.
    std::optional<UserRole> getRoleById(const QString &roleId) const;
    // The same rule over any list of roles.
    static std::optional<UserRole> findRole(const std::vector<UserRole> &roles, const QString &roleId);
    // That role's name, or empty when no role has that id: a screen words the missing role in its
    // own language.
    QString getRoleName(const QString &roleId) const;

    // The Arabic text of a create queued for want of an answer, shown in both languages.
    static QString offlineMessage();

    // Completes once every change queued in the background so far has reached the queue.
    QCoro::Task<void> queueingSettled() const { return _queueing.drained(); }

private:
    QCoro::Task<void> _enqueueUserUpdate(AppUser user, QString failureLine);
    QCoro::Task<void> _enqueueUserRemoval(QString id);
    QCoro::Task<QString> _queueCreate(QString localId, QString idempotencyKey, Json body, QString password,
                                      AppUser user);
    void _replaceUser(const QString &id, const std::function<void(AppUser &)> &change, const QString &failureLine);
    // The role id a user made or edited here keeps: the named role's server id when it has one.
    QString _userRoleIdFor(const QString &chosen) const;
    std::shared_ptr<AppDatabase> _db() const;

    DatabaseSource _database;
    ClientSource _client;
    std::shared_ptr<SyncQueueDao> _queue;
    // The background enqueues of edits, toggles and removals, so they can be awaited.
    TaskGroup _queueing{QStringLiteral("UserRepository")};
    // The roles follow their table: the pull that brings them runs after the repository is made.
    WatchSubscription _rolesWatch;
    void _takeRoles(const std::vector<AdminRole> &rows);
    std::shared_ptr<Clock> _clock;
    EnglishSource _english;
};

// The one repository of the scope; its state is the users and roles.
std::shared_ptr<UserRepository> makeUserRepository(Ref &ref);

inline const StateNotifierProvider<UserRepository> userRepositoryProvider{"userRepositoryProvider",
                                                                         &makeUserRepository};

} // namespace velmora
