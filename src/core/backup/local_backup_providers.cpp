#include "core/backup/local_backup_providers.h"

#include "core/db/app_database.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"
#include "core/platform/task_future.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

namespace {
const QString kComponent = QStringLiteral("LocalBackup");
}

const Provider<ResolvedBackupStorage> localBackupStorageProvider{
    "localBackupStorageProvider", [](Ref &) { return LocalBackupStorage::resolve(); }};

const StateNotifierProvider<BackupProgressNotifier> backupProgressProvider{
    "backupProgressProvider", [](Ref &) { return std::make_shared<BackupProgressNotifier>(); }};

const Provider<std::shared_ptr<LocalBackupService>> localBackupServiceProvider{
    "localBackupServiceProvider", [](Ref &ref) {
        auto db = ref.watch(appDatabaseProvider);
        const ResolvedBackupStorage storage = ref.read(localBackupStorageProvider);
        auto service =
            std::make_shared<LocalBackupService>(db, storage.folder, LocalBackupStorage::mainDbPath(), kBackupAppVersion);
        std::weak_ptr<BackupProgressNotifier> progress = ref.readNotifier(backupProgressProvider);
        service->setProgressSink([progress](const BackupProgress &p) {
            if (auto n = progress.lock())
                n->report(p);
        });
        return service;
    }};

LocalBackupEnabledNotifier::LocalBackupEnabledNotifier()
    : StateNotifier<bool>(PreferenceStore::instance().boolean(preferenceKey).value_or(true))
{
}

const StateNotifierProvider<LocalBackupEnabledNotifier> localBackupEnabledProvider{
    "localBackupEnabledProvider", [](Ref &) { return std::make_shared<LocalBackupEnabledNotifier>(); }};

namespace {
QCoro::Task<std::optional<BackupManifest>> latestOf(std::shared_ptr<LocalBackupService> service)
{
    co_return service->readLatestManifest();
}
} // namespace

const Provider<QFuture<std::optional<BackupManifest>>> lastBackupProvider{
    "lastBackupProvider", [](Ref &ref) { return toFuture(latestOf(ref.watch(localBackupServiceProvider))); }};

QCoro::Task<RestoreCheck> restoreInSession(ProviderScope *scope, QString backupFile)
{
    auto service = scope->read(localBackupServiceProvider);
    auto checking = service->checkRestore(backupFile);
    const RestoreCheck check = co_await checking;
    if (!check.ok)
        co_return check;

    // Stored on disk before the live file is touched, so a crash from here on is completed at the
    // next start.
    auto marking = PreferenceStore::instance().setString(kPendingRestoreKey, QFileInfo(backupFile).fileName());
    if (!co_await marking)
        debugLog(kComponent, QStringLiteral("the pending restore could not be noted"));

    // The pull cursors describe the file being replaced: kept, they would skip every server record
    // changed since the backup was taken. Cleared first, so a crash from here on leaves them
    // cleared (the restore is then completed at the next start); a restore that then fails costs
    // one full pull.
    auto clearing = scope->read(syncTimestampsProvider)->clearAll();
    co_await clearing;

    auto db = scope->read(appDatabaseProvider);
    try {
        auto closing = db->close();
        co_await closing;
    } catch (...) {
        // A close that fails leaves nothing to wait for.
    }
    try {
        auto overwriting = service->overwriteMainDb(backupFile);
        co_await overwriting;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("restore failed: ") + exceptionText(std::current_exception()));
        // The live file was not replaced: the next reader opens it again, whole.
        scope->invalidate(appDatabaseProvider);
        throw;
    }
    auto unmarking = PreferenceStore::instance().remove(kPendingRestoreKey);
    co_await unmarking;
    scope->invalidate(appDatabaseProvider);
    co_return check;
}

namespace {

// The pending backup, when it may replace the database file; off the UI thread, since the check
// reads the whole file.
std::optional<QString> restorableBackup(QString marker)
{
    const std::optional<QString> path =
        LocalBackupStorage::confinedBackupPath(LocalBackupStorage::backupFolderPath(), marker);
    if (!path) {
        debugLog(kComponent, QStringLiteral("the pending restore names no backup of the backup folder; dropped"));
        return std::nullopt;
    }
    if (!LocalBackupService::_looksLikeSqlite(*path))
        return std::nullopt;
    // A missing or unreadable sidecar does not stop the restore; a newer schema does.
    const std::optional<BackupManifest> manifest = LocalBackupService::readSidecarManifest(*path);
    if (manifest && manifest->schemaVersion > LocalBackupService::kRestorableSchemaUpTo)
        return std::nullopt;
    if (LocalBackupService::_checkDatabaseFile(*path) != QLatin1String("ok")) {
        debugLog(kComponent, QStringLiteral("the pending restore's backup does not pass its check; dropped"));
        return std::nullopt;
    }
    return path;
}

bool replaceWithBackup(QString backup)
{
    QString error;
    if (!LocalBackupService::_replaceDatabaseFile(backup, LocalBackupStorage::mainDbPath(), nullptr, &error)) {
        debugLog(kComponent, QStringLiteral("the pending restore failed: ") + error);
        return false;
    }
    return true;
}

} // namespace

QCoro::Task<void> applyPendingLocalRestoreIfAny()
{
    try {
        // What a killed copy, or a restore stopped before it removed the file it replaced, left
        // beside the database file.
        QFile::remove(LocalBackupService::_restoreTempPath(LocalBackupStorage::mainDbPath()));
        QFile::remove(LocalBackupService::_replacedPath(LocalBackupStorage::mainDbPath()));
        const std::optional<QString> marker = PreferenceStore::instance().string(kPendingRestoreKey);
        if (marker && !marker->isEmpty()) {
            auto checking = QtConcurrent::run(&restorableBackup, *marker);
            const std::optional<QString> backup = co_await checking;
            if (backup) {
                // As in a restore while the program runs: the cursors go with the file they describe.
                auto clearing = SyncTimestamps(nullptr).clearAll();
                co_await clearing;
                auto replacing = QtConcurrent::run(&replaceWithBackup, *backup);
                if (co_await replacing)
                    debugLog(kComponent, QStringLiteral("pending restore applied"));
            }
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("the pending restore failed: ") + exceptionText(std::current_exception()));
    }
    if (PreferenceStore::instance().contains(kPendingRestoreKey)) {
        auto removing = PreferenceStore::instance().remove(kPendingRestoreKey);
        co_await removing;
    }
}

} // namespace velmora
