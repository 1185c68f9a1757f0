#pragma once

// What the start-up, the root object and the splash screen use of local backup. The backup
// subsystem is not built yet: the stand-ins here back nothing up, find no backup and restore
// nothing, and say so in a debug line. The setting "local_backup_enabled" is read for real.

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// Completes a restore that was started but not finished, before the database is opened. Never
// fails.
QCoro::Task<void> applyPendingLocalRestoreIfAny();

struct BackupManifest {
    QDateTime createdAt;
    int pendingSyncCount = 0; // unsynced outbound entries when the backup was made
};

struct BackupEntry {
    QString file;
    std::optional<BackupManifest> manifest; // none: the backup has no manifest
};

struct RestoreCheck {
    bool ok = false;
    QString reason; // when not ok: "missing", "corrupt" or "schemaTooNew"
};

class LocalBackupService {
public:
    virtual ~LocalBackupService() = default;
    // Newest first. The stand-in knows no backup.
    virtual QCoro::Task<QList<BackupEntry>> listBackups();
    // True when products, contacts, orders and the outbound queue hold no row; false on any
    // failure. The stand-in cannot look and answers false.
    virtual QCoro::Task<bool> looksLikeFreshInstall();
};

inline const Provider<std::shared_ptr<LocalBackupService>> localBackupServiceProvider{
    "localBackupServiceProvider", [](Ref &) { return std::make_shared<LocalBackupService>(); }};

// Whether automatic local backups are on (preference "local_backup_enabled", on when absent).
class LocalBackupEnabledNotifier : public StateNotifier<bool> {
public:
    static inline const QString preferenceKey = QStringLiteral("local_backup_enabled");
    LocalBackupEnabledNotifier();
};

inline const StateNotifierProvider<LocalBackupEnabledNotifier> localBackupEnabledProvider{
    "localBackupEnabledProvider", [](Ref &) { return std::make_shared<LocalBackupEnabledNotifier>(); }};

// Checks the backup and, when it passes, puts it in place of the database file and reopens the
// database. The stand-in restores nothing and answers "missing".
QCoro::Task<RestoreCheck> restoreInSession(ProviderScope *scope, QString backupFile);

// Arms the automatic backups while a user is signed in; made by the root object, not armed.
class BackupScheduler {
public:
    virtual ~BackupScheduler() = default;
    virtual void start(ProviderScope *scope);
    // A forced backup check, run only while a token and a tenant domain are stored.
    virtual void onAppPaused(ProviderScope *scope);
    virtual void dispose();
};

} // namespace velmora
