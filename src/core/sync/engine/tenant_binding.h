#pragma once

// The tenant the database file belongs to. The file and its outbound queue hold one tenant's
// data; the binding (a one-row table in the file itself, so a copied or restored file brings its
// owner along) keeps it from ever reaching another. A file that belongs to no tenant yet is
// claimed by the first tenant that syncs with it. A sign-in to another tenant gets no push and no
// pull until the user has agreed to set the old tenant's file aside: it is moved, whole, to a file
// beside it whose name tells the tenant and the time, and a new empty file is started.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

enum class TenantMatch {
    Same,    // the file belongs to this tenant
    Claimed, // it belonged to none and now belongs to this one
    Other,   // it belongs to another tenant
};

struct TenantCheck {
    TenantMatch match = TenantMatch::Same;
    std::optional<QString> boundTenant; // the owner of the file after the check
};

class TenantBinding {
public:
    using DatabaseSource = std::function<std::shared_ptr<AppDatabase>()>;

    static inline const QString kTable = QStringLiteral("sync_tenant");

    TenantBinding(DatabaseSource database, std::shared_ptr<Clock> clock);

    QCoro::Task<std::optional<QString>> boundTenant();
    // Claims a file of no tenant for this one. Domains compare without regard to case.
    QCoro::Task<TenantCheck> check(QString tenantDomain);
    // The check as the sync engine asks it before every push and pull: true for Same or Claimed.
    // Answered from memory while the database object and the tenant stay the same.
    QCoro::Task<bool> allows(QString tenantDomain);

    // After the user agreed: closes the database, moves its file (and journal files) aside, clears
    // the pull cursors, and binds the new empty file to `newTenant`. Yields the set-aside file's
    // path. On a failure to move the file nothing is lost: the old file stays in place, bound to its
    // tenant, and the failure reaches the caller.
    static QCoro::Task<QString> setAside(ProviderScope *scope, QString newTenant);
    // The name of the set-aside file for a tenant and a time (local), beside the database file.
    static QString setAsidePath(const QString &databasePath, const QString &tenant, const QDateTime &when);

private:
    static QCoro::Task<void> _ensureTable(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<std::optional<QString>> _boundTenant(std::shared_ptr<AppDatabase> db);
    static QCoro::Task<TenantCheck> _check(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock, QString wanted);
    void _forget();

    DatabaseSource _database;
    std::shared_ptr<Clock> _clock;
    std::weak_ptr<AppDatabase> _checkedDatabase;
    std::optional<QString> _allowedTenant;
};

inline const Provider<std::shared_ptr<TenantBinding>> tenantBindingProvider{
    "tenantBindingProvider", [](Ref &ref) {
        ProviderScope *scope = &ref.scope();
        return std::make_shared<TenantBinding>([scope] { return scope->read(appDatabaseProvider); },
                                               ref.read(clockProvider));
    }};

} // namespace velmora
