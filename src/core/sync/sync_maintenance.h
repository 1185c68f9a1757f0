#pragma once

// The sync engine's start-up work that the root object starts: the trace (core/sync/debug), the
// one-time repairs and the queue clean-up. The repairs and the clean-up are not built yet: their
// stand-ins here run nothing and say so in a debug line.

#include "core/sync/debug/sync_trace.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class ProviderScope;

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
