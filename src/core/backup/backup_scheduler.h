#pragma once

// When local backups are taken: while a user is signed in, every 30 minutes, 120 seconds after the
// outbound queue last grew, and whenever the program is paused or closed (forced). Signed out,
// nothing runs. The service's own rules decide whether a check writes a backup.

#include "core/platform/provider_scope.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace velmora {

class ClockTimer;
class TaskGroup;

class BackupScheduler {
public:
    static constexpr std::chrono::seconds kPeriod{1800};
    static constexpr std::chrono::seconds kAfterRise{120};

    BackupScheduler();
    virtual ~BackupScheduler();
    BackupScheduler(const BackupScheduler &) = delete;
    BackupScheduler &operator=(const BackupScheduler &) = delete;

    // Follows the sign-in state: armed while a token and a tenant domain are stored.
    virtual void start(ProviderScope *scope);
    // A forced check while a user is signed in; completes when the check is done.
    virtual QCoro::Task<void> onAppPaused(ProviderScope *scope);
    virtual void dispose();

    bool isArmed() const { return _armed; }
    bool hasPeriodicTimer() const { return _periodic != nullptr; }
    bool hasRiseTimer() const { return _rise != nullptr; }
    bool followsPendingCount() const { return _pendingSubscription.active(); }

    void _arm(ProviderScope *scope);
    void _disarm();
    // Errors end the check quietly; the next timer tries again.
    QCoro::Task<void> _tick(ProviderScope *scope, bool force = false);

private:
    void _startTick(ProviderScope *scope);

    std::unique_ptr<ClockTimer> _periodic;
    std::unique_ptr<ClockTimer> _rise;
    ProviderSubscription _pendingSubscription;
    ProviderSubscription _authSubscription;
    bool _armed = false;
    std::unique_ptr<TaskGroup> _tasks;
    // Cleared when the scheduler goes, for checks that end after it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace velmora
