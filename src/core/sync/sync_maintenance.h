#pragma once

// The sync engine's start-up work that the root object starts: the trace, the one-time repairs
// and the queue clean-up. Not built yet: the stand-ins here run nothing and say so in a debug line.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class ProviderScope;

// The process-wide sync trace. init() may be called at any time; each call replaces the device
// identifier and tenant that trace lines carry.
class SyncTrace {
public:
    // The stand-in keeps both values and records nothing.
    QCoro::Task<void> init(QString deviceId, std::optional<QString> tenantDomain);

    QString deviceId() const { return _deviceId; }
    std::optional<QString> tenantDomain() const { return _tenantDomain; }

private:
    QString _deviceId;
    std::optional<QString> _tenantDomain;
};

extern SyncTrace syncTrace;

class RepairMigration {
public:
    RepairMigration() = delete;
    // The pending one-time repairs, then a full sync cycle 2 seconds later. Never fails.
    static QCoro::Task<void> runIfNeeded(ProviderScope *scope);
};

class AutoReconciler {
public:
    AutoReconciler() = delete;
    // The outbound-queue clean-up, at most once in 6 hours. Never fails.
    static QCoro::Task<void> runIfNeeded(ProviderScope *scope);
};

} // namespace velmora
