#pragma once

// Device settings the settings screen shows beside the print settings: the printing path, the
// automatic print after a sale, automatic sync, and the count of queue entries still to send. Like
// every print setting, each holder takes the stored value when it is made (the preference store
// answers from memory, so no reader ever sees a default that a stored value would have replaced)
// and writes every change back at once.

#include "core/auth/current_user_profile.h"
#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/settings/data/print_settings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class PrinterTypeNotifier : public StateNotifier<PrinterType> {
public:
    PrinterTypeNotifier();
    // The type at once; completes once it is stored (a failed write is not reported).
    QCoro::Task<> setType(PrinterType type);
};

class AutoPrintNotifier : public StateNotifier<bool> {
public:
    AutoPrintNotifier();
    // Stores the opposite of the current value.
    QCoro::Task<> toggle();
};

inline const StateNotifierProvider<PrinterTypeNotifier> printerTypeProvider{
    "printerTypeProvider", [](Ref &) { return std::make_shared<PrinterTypeNotifier>(); }};
inline const StateNotifierProvider<AutoPrintNotifier> autoPrintProvider{
    "autoPrintProvider", [](Ref &) { return std::make_shared<AutoPrintNotifier>(); }};

// The settings screen's automatic-sync switch, on unless turned off. Only that screen consults it:
// start-up and sign-in start change polling whatever it holds.
class AutoSyncNotifier : public StateNotifier<bool> {
public:
    static inline const QString preferenceKey = QStringLiteral("auto_sync_enabled");
    // The first wait of the change poll when the switch turns it back on.
    static constexpr int kPollSeconds = 60;

    AutoSyncNotifier();
    QCoro::Task<> toggle();
};

inline const StateNotifierProvider<AutoSyncNotifier> autoSyncProvider{
    "autoSyncProvider", [](Ref &) { return std::make_shared<AutoSyncNotifier>(); }};

// Queue entries still to send: pending, or failed with attempts left.
inline const StateNotifierProvider<StreamNotifier<int>> pendingSyncCountProvider{
    "pendingSyncCountProvider", [](Ref &ref) {
        auto queue = ref.watch(syncQueueDaoProvider);
        return StreamNotifier<int>::create(
            [queue](std::function<void(int)> onData, WatchErrorHandler) { return queue->watchPendingCount(onData); });
    }};

// The device setting that marks the tenants on which the sync diagnostics are offered. It has no
// built-in value: a device shows the entry only once someone has stored a marker under this key.
namespace settingsKeys {
inline const QString syncDebugMarker = QStringLiteral("debug.sync_debug_marker");
}

// The stored marker, none while it is unset or empty.
std::optional<QString> syncDebugMarker();

// Whether the settings screen offers the sync diagnostics: a marker is set, the tenant domain
// contains it in any letter case, and the user may manage users (the diagnostics read every table
// and can hand the files on, which is the same reach as managing the tenant's users).
bool offersSyncDebug(const std::optional<QString> &marker, const std::optional<QString> &tenantDomain,
                     const CurrentUserProfile &profile);

// The last sync as the settings screen writes it: "2026-03-07 09:05" and "09:05:03", in local time.
QString lastSyncDateTimeText(const QDateTime &at);
QString lastSyncClockText(const QDateTime &at);

} // namespace velmora
