#pragma once

// How the rest of the program reaches local backup: the providers of the folder, the service, the
// switch and the running operation's progress; the restore while the program runs, and the
// completion at start-up of a restore that a crash interrupted.

#include "core/backup/local_backup_service.h"
#include "core/backup/local_backup_storage.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// The backup's file name while its copy over the database file is under way: written before the
// live file is touched, removed once the new file has its name. Only a file name is kept, so the
// value can name nothing outside the backup folder.
inline const QString kPendingRestoreKey = QStringLiteral("local_backup_pending_restore_path");
inline const QString kBackupAppVersion = QStringLiteral("1.0.0+1");

extern const Provider<ResolvedBackupStorage> localBackupStorageProvider;
// Rebuilt over every new database object (after a restore).
extern const Provider<std::shared_ptr<LocalBackupService>> localBackupServiceProvider;

// Whether automatic local backups are on (preference "local_backup_enabled", on when absent).
class LocalBackupEnabledNotifier : public StateNotifier<bool> {
public:
    static inline const QString preferenceKey = QStringLiteral("local_backup_enabled");
    LocalBackupEnabledNotifier();
};
extern const StateNotifierProvider<LocalBackupEnabledNotifier> localBackupEnabledProvider;

// The newest manifest (velmora_backup_latest.json), read again after every automatic backup.
extern const Provider<QFuture<std::optional<BackupManifest>>> lastBackupProvider;

// The backup or restore running now, or the last one's end.
class BackupProgressNotifier : public StateNotifier<BackupProgress> {
public:
    BackupProgressNotifier() : StateNotifier<BackupProgress>(BackupProgress{}) {}
    void report(BackupProgress progress) { setState(std::move(progress)); }
};
extern const StateNotifierProvider<BackupProgressNotifier> backupProgressProvider;

// Checks the backup and, when it passes, clears the pull cursors (they describe the file it
// replaces), closes the database, puts the backup in place of its file and invalidates the database
// provider, so every reader gets the restored file. A failed check changes nothing. When the copy fails the old file stays whole and is opened again, the error
// reaches the caller, and the pending marker stays for the next start.
QCoro::Task<RestoreCheck> restoreInSession(ProviderScope *scope, QString backupFile);

// Completes a restore that was started but not finished (clearing the pull cursors with it),
// before the database is opened. Never fails.
QCoro::Task<void> applyPendingLocalRestoreIfAny();

} // namespace velmora
