#pragma once

// What the settings hub and the sync log do to the queue and the sync engine. The pushes and
// cycles they start run in the session's task group, so a sign-out cancels them.

#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/settings/providers/settings_providers.h"

#include <QCoroTask>

#include <memory>

namespace velmora::SettingsActions {

// A cycle, not awaited; the engine skips it by itself when one runs or it is held back.
void syncNow(const std::shared_ptr<SyncEngine> &engine);
// A push, not awaited.
void pushNow(const std::shared_ptr<SyncEngine> &engine);
// Every failed entry back at pending. Yields how many.
QCoro::Task<int> retryAllFailed(std::shared_ptr<SyncQueueDao> queue);
// Deletes every failed entry. Yields how many.
QCoro::Task<int> clearAllFailed(std::shared_ptr<SyncQueueDao> queue);
// Flips the switch; from on it stops change polling, from off it starts it with a first wait of 60
// seconds.
QCoro::Task<> toggleAutoSync(std::shared_ptr<AutoSyncNotifier> autoSync, std::shared_ptr<SyncEngine> engine);

} // namespace velmora::SettingsActions
