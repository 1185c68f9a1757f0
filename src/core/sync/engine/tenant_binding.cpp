/*
 * Ties a database file to one tenant through a single row kept in the file, and tells whether a
 * given tenant may use that file. Both check and allows go through _check, which reads the row,
 * claims it when there is none and reads it again. What allows last accepted is remembered in
 * _checkedDatabase and _allowedTenant, and _forget drops both together. To change tenants,
 * setAside reads the old owner, closes the database, moves the file, invalidates the provider and
 * only then claims the new file through check.
 */
#include "core/sync/engine/tenant_binding.h"

#include "core/platform/debug_log.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace velmora {

TenantBinding::TenantBinding(DatabaseSource database, std::shared_ptr<Clock> clock)
    : _database(std::move(database)), _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

QCoro::Task<void> TenantBinding::_ensureTable(std::shared_ptr<AppDatabase> db)
{
    // The primary key with its check on 1 lets the table hold one row at most, which is what makes
    // a second claim's insert a no-op in _check.
    auto create = db->customStatement(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_tenant (id INTEGER PRIMARY KEY "
                                                     "CHECK (id = 1), tenant_domain TEXT NOT NULL, bound_at INTEGER NOT NULL)"));
    co_await create;
}

QCoro::Task<std::optional<QString>> TenantBinding::_boundTenant(std::shared_ptr<AppDatabase> db)
{
    // Created before each read, so a new file reads as having no owner instead of failing on a
    // missing table.
    auto ensure = _ensureTable(db);
    co_await ensure;
    auto select = db->customSelect(QStringLiteral("SELECT tenant_domain FROM sync_tenant WHERE id = 1"));
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().readNullable<QString>(u"tenant_domain");
}

QCoro::Task<std::optional<QString>> TenantBinding::boundTenant()
{
    auto read = _boundTenant(_database());
    co_return co_await read;
}

QCoro::Task<TenantCheck> TenantBinding::check(QString tenantDomain)
{
    // Trimmed and lower-cased before it is stored or compared: " Acme " binds as "acme".
    auto checking = _check(_database(), _clock, tenantDomain.trimmed().toLower());
    co_return co_await checking;
}

// Everything the check needs is taken before its first wait. The source of the database reads the
// provider scope, which may be gone by the time a wait ends (the program quitting mid sign-in).
QCoro::Task<TenantCheck> TenantBinding::_check(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock, QString wanted)
{
    auto bound = _boundTenant(db);
    std::optional<QString> owner = co_await bound;
    TenantMatch match = TenantMatch::Same;
    if (!owner) {
        // Insert-or-ignore and read again: of two claims at once, the first one wins.
        auto claim = db->customUpdate(QStringLiteral("INSERT OR IGNORE INTO sync_tenant (id, tenant_domain, bound_at) VALUES (1, ?, ?)"),
                                      {wanted, clock->nowMs()});
        co_await claim;
        auto again = _boundTenant(db);
        owner = co_await again;
        // Judged by the row as read back, not by whether the insert took effect. If another claim
        // for "a" got in first, wanted "b" gives Other with owner "a"; a racing claim for "b"
        // itself still gives Claimed.
        match = owner && owner->compare(wanted, Qt::CaseInsensitive) == 0 ? TenantMatch::Claimed : TenantMatch::Other;
        if (match == TenantMatch::Claimed)
            debugLog(QStringLiteral("TenantBinding"), QStringLiteral("this database now belongs to ") + wanted);
    } else if (owner->compare(wanted, Qt::CaseInsensitive) != 0) {
        match = TenantMatch::Other;
    }
    co_return TenantCheck{match, owner};
}

QCoro::Task<bool> TenantBinding::allows(QString tenantDomain)
{
    // Brought to the same form as in check, because the remembered tenant is compared exactly.
    const QString wanted = tenantDomain.trimmed().toLower();
    std::shared_ptr<AppDatabase> db = _database();
    // A database opened anew is another object, so its tenant is read from the file again. The
    // weak pointer keeps no closed database alive.
    if (_allowedTenant && *_allowedTenant == wanted && _checkedDatabase.lock() == db)
        co_return true;
    auto checking = _check(db, _clock, wanted);
    const TenantCheck result = co_await checking;
    if (result.match == TenantMatch::Other) {
        // A refusal also drops an earlier acceptance, so the next question for any tenant goes to
        // the table.
        _forget();
        co_return false;
    }
    _checkedDatabase = db;
    _allowedTenant = wanted;
    co_return true;
}

void TenantBinding::_forget()
{
    _checkedDatabase.reset();
    _allowedTenant.reset();
}

QString TenantBinding::setAsidePath(const QString &databasePath, const QString &tenant, const QDateTime &when)
{
    const QFileInfo info(databasePath);
    QString safeTenant = tenant;
    // A slash in the tenant would lead into another directory, so characters outside this set
    // become underscores. For "/data/app.db" and tenant "a b" the result is
    // "/data/app.set-aside.a_b.", the local time and ".db".
    safeTenant.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (safeTenant.isEmpty())
        safeTenant = QStringLiteral("unknown");
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".set-aside.") + safeTenant
         + QLatin1Char('.') + when.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.')
         + info.suffix();
}

QCoro::Task<QString> TenantBinding::setAside(ProviderScope *scope, QString newTenant)
{
    std::shared_ptr<TenantBinding> binding = scope->read(tenantBindingProvider);
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    auto owner = binding->boundTenant();
    // The owner is stored in the file itself, so it has to be read before the close.
    const std::optional<QString> old = co_await owner;
    auto closing = db->close();
    co_await closing;
    // Our own reference and the remembered answer go before the move, so nothing here still points
    // to the closed database.
    db.reset();
    binding->_forget();

    const QString path = appDatabaseFilePath();
    QString target = setAsidePath(path, old.value_or(QStringLiteral("unknown")), binding->_clock->now());
    // The time in the name is exact to the second only. A name already taken gets ".2", then ".3",
    // until one is free.
    for (int n = 2; QFile::exists(target); ++n)
        target = setAsidePath(path, old.value_or(QStringLiteral("unknown")), binding->_clock->now()) + QLatin1Char('.')
               + QString::number(n);
    // The next read opens the file anew: the old one again when the move fails, a new one otherwise.
    scope->invalidate(appDatabaseProvider);
    // A missing file is no failure, there is just nothing to move. The throw comes before the
    // timestamps are cleared, so a failed move leaves them as they were.
    if (QFile::exists(path) && !QFile::rename(path, target))
        throw std::runtime_error(QString(QStringLiteral("could not move the database file to ") + target).toStdString());
    // The suffix is added to the whole target name, since SQLite looks for a journal under its
    // database file's full name.
    for (const char *journal : {"-wal", "-shm", "-journal"}) {
        const QString from = path + QLatin1String(journal);
        if (QFile::exists(from) && !QFile::rename(from, target + QLatin1String(journal)))
            QFile::remove(from); // a closed database's journal holds nothing the file lacks
    }
    debugLog(QStringLiteral("TenantBinding"), QStringLiteral("the data of ") + old.value_or(QStringLiteral("unknown"))
                                                  + QStringLiteral(" was set aside in ") + target);

    auto clearing = scope->read(syncTimestampsProvider)->clearAll();
    co_await clearing;
    // The binding asks its source for the database again, so this claim is written to the newly
    // opened file.
    auto claim = binding->check(newTenant);
    co_await claim;
    co_return target;
}

} // namespace velmora
