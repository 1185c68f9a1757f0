/*
 * Thin functions that hand each action to the queue or the sync engine and keep no state of their
 * own. The engine may be null, which skips its part; the queue and the switch may not.
 */
#include "features/settings/providers/settings_actions.h"

namespace velmora::SettingsActions {

void syncNow(const std::shared_ptr<SyncEngine> &engine)
{
    if (engine)
        engine->startSessionTask(QStringLiteral("settings sync cycle"), [engine] { return engine->fullSync(); });
}

void pushNow(const std::shared_ptr<SyncEngine> &engine)
{
    if (engine)
        engine->startSessionTask(QStringLiteral("sync log push"), [engine] { return engine->pushPending(); });
}

QCoro::Task<int> retryAllFailed(std::shared_ptr<SyncQueueDao> queue)
{
    auto resetting = queue->retryAllFailed();
    co_return co_await resetting;
}

QCoro::Task<int> clearAllFailed(std::shared_ptr<SyncQueueDao> queue)
{
    auto clearing = queue->clearAllFailed();
    co_return co_await clearing;
}

QCoro::Task<> toggleAutoSync(std::shared_ptr<AutoSyncNotifier> autoSync, std::shared_ptr<SyncEngine> engine)
{
    // Read before toggle() is called: a QCoro task starts at once, so the state is already flipped
    // by the time the engine is stopped or started.
    const bool wasOn = autoSync->state();
    auto toggling = autoSync->toggle();
    if (engine) {
        if (wasOn)
            engine->stopPeriodicSync();
        else
            engine->startPeriodicSync(AutoSyncNotifier::kPollSeconds);
    }
    co_await toggling;
}

} // namespace velmora::SettingsActions
