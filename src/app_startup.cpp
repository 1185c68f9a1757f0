/*
 * Runs the start-up steps in a fixed order and words the messages shown when the program can't
 * start. prepareStartup awaits each step before it begins the next, and its text tells the caller
 * whether to go on. Both refusal messages, the failed move and the second copy, pass through
 * startupText, which picks the language from the stored preference.
 */
#include "app_startup.h"

#include "core/backup/local_backup_providers.h"
#include "core/db/database_location.h"
#include "core/l10n/locale_provider.h"
#include "core/notifications/firebase_init.h"
#include "core/notifications/notification_service.h"
#include "core/platform/preference_store.h"
#include "core/platform/private_files.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"

namespace velmora {

QString startupText(const QString &english, const QString &arabic)
{
    const std::optional<QString> language = PreferenceStore::instance().string(LocaleNotifier::preferenceKey);
    if (language == QLatin1String("ar"))
        return arabic;
    if (language == QLatin1String("en"))
        return english;
    // Reached when nothing is stored and also for a stored value other than "ar" or "en"; English
    // comes first, then a blank line.
    return english + QStringLiteral("\n\n") + arabic;
}

QString secondCopyText()
{
    return startupText(QStringLiteral("Velmora is already running. Use its window: two copies would write to the same "
                                      "data at once."),
                       QStringLiteral("فيلمورا يعمل بالفعل. استخدم نافذته المفتوحة: نسختان معاً تكتبان في البيانات "
                                      "نفسها في الوقت ذاته."));
}

QCoro::Task<QString> prepareStartup()
{
    // The shop's files are the user's alone, those an earlier version made too.
    PrivateFiles::restrictNewFiles();
    PrivateFiles::makeProgramFilesPrivate();
    // Before anything opens the database file: first where it lives, then what a restore left.
    auto moving = moveLegacyDatabaseIfAny();
    const DatabaseMoveResult move = co_await moving;
    // Leaving here keeps the restore and every later step from running after a move that forbids
    // starting.
    if (!move.mayStart())
        co_return startupText(
            QStringLiteral("Velmora could not move its data to its own folder, so it did not start; nothing was "
                           "changed.\n\n") + move.error +
                QStringLiteral("\n\nClose any program that has the file open (an older copy of Velmora, a database "
                               "tool) and start Velmora again."),
            QStringLiteral("تعذّر على فيلمورا نقل بياناته إلى مجلده الخاص، فلم يبدأ ولم يتغيّر شيء.\n\n") + move.error +
                QStringLiteral("\n\nأغلق أي برنامج يفتح الملف (نسخة أقدم من فيلمورا أو أداة قواعد بيانات) ثم شغّل "
                               "فيلمورا من جديد."));
    auto restore = applyPendingLocalRestoreIfAny();
    co_await restore;
    auto device = DeviceInfo::init();
    co_await device;
    // Comes after DeviceInfo::init() because it passes the device identifier on. The domain stays
    // empty here; _syncTraceAuthListener runs init again once a tenant is known.
    auto trace = syncTrace.init(DeviceInfo::deviceId(), std::nullopt);
    co_await trace;
    auto firebase = initializeFirebase();
    co_await firebase;
    auto notifications = NotificationService::instance().initialize();
    co_await notifications;
    co_return QString();
}

} // namespace velmora
