/*
 * Answers the callers of local backup with fixed results, so that they go on as if no backup
 * existed. Only the on/off preference and the sign-in state are really read.
 */
#include "core/backup/backup_providers.h"

#include "core/auth/auth_state.h"
#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

namespace velmora {

namespace {
const QString kComponent = QStringLiteral("LocalBackup");
}

QCoro::Task<void> applyPendingLocalRestoreIfAny()
{
    debugLog(kComponent, QStringLiteral("not built yet: no pending restore is applied"));
    co_return;
}

QCoro::Task<QList<BackupEntry>> LocalBackupService::listBackups()
{
    debugLog(kComponent, QStringLiteral("not built yet: no backups are listed"));
    co_return QList<BackupEntry>{};
}

// False means "not known to be empty", the same answer the header gives for a failed look.
QCoro::Task<bool> LocalBackupService::looksLikeFreshInstall()
{
    debugLog(kComponent, QStringLiteral("not built yet: cannot tell whether the database is empty"));
    co_return false;
}

// The preference is read once, at construction; an absent one counts as on.
LocalBackupEnabledNotifier::LocalBackupEnabledNotifier()
    : StateNotifier<bool>(PreferenceStore::instance().boolean(preferenceKey).value_or(true))
{
}

// The caller gets a failed check, not an exception, as for a backup file that is not there.
QCoro::Task<RestoreCheck> restoreInSession(ProviderScope *, QString backupFile)
{
    debugLog(kComponent, QStringLiteral("not built yet: nothing restored from ") + backupFile);
    co_return RestoreCheck{false, QStringLiteral("missing")};
}

void BackupScheduler::start(ProviderScope *)
{
    debugLog(QStringLiteral("BackupScheduler"), QStringLiteral("not built yet: no automatic backups are made"));
}

void BackupScheduler::onAppPaused(ProviderScope *scope)
{
    // The null test comes first because the sign-in state is read through the scope.
    if (!scope || !scope->read(authStateProvider).isSignedIn())
        return;
    debugLog(QStringLiteral("BackupScheduler"), QStringLiteral("not built yet: the forced backup check is skipped"));
}

// Nothing to release: start opens no subscription and sets no timer.
void BackupScheduler::dispose() {}

} // namespace velmora
