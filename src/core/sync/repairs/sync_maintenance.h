#pragma once

// The sync engine's start-up work that the root object starts: the trace (core/sync/debug), the
// one-time repairs that force a full re-download of some entities, and the clean-up of queue
// entries that can never succeed.

#include "core/platform/cancel_token.h"
#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class ProviderScope;

class RepairMigration {
public:
    RepairMigration() = delete;

    static inline const QString kPhase8Done = QStringLiteral("repair_migration_v1_phase8_done");
    static inline const QString kVariantStockDone = QStringLiteral("repair_variant_stock_bug_v1_done");

    // The repairs not yet run on this installation (each flag is set only after its cursors were
    // cleared, so an interrupted repair runs again), then, unless they failed, a full sync cycle 2
    // seconds later. Never fails.
    // `stop`, when given, is the owning group's token: once it fires (the scope is going away) the
    // work ends at its next step without reading the scope again.
    static QCoro::Task<void> runIfNeeded(ProviderScope *scope, std::shared_ptr<CancelToken> stop = nullptr);
    static QCoro::Task<void> _triggerBackgroundSync(ProviderScope *scope);
};

struct _CleanupResult {
    int corruptArchived = 0;
    int staleFkArchived = 0;
    int archivePruned = 0;
};

class AutoReconciler {
public:
    AutoReconciler() = delete;

    static inline const QString kLastRunKey = QStringLiteral("auto_reconciler_last_run_ms");
    static constexpr qint64 kThrottleMs = 21'600'000;    // 6 hours
    static constexpr qint64 kStuckAfterSecs = 7'200;     // 2 hours
    static constexpr qint64 kArchiveKeepSecs = 2'592'000; // 30 days

    // The clean-up, at most once in 6 hours. Never fails; a failed run writes no last-run time, so
    // the next start tries again.
    // `stop`, when given, is the owning group's token: once it fires (the scope is going away) the
    // work ends at its next step without reading the scope again.
    static QCoro::Task<void> runIfNeeded(ProviderScope *scope, std::shared_ptr<CancelToken> stop = nullptr);
    // In one transaction: entries whose payload can never be sent, and entries whose reference has
    // stayed unresolved for more than 2 hours, go to the archive; archive rows older than 30 days
    // are deleted.
    static QCoro::Task<_CleanupResult> _runCleanup(std::shared_ptr<AppDatabase> database,
                                                   std::shared_ptr<SyncQueueDao> queue, std::shared_ptr<Clock> clock);
    // The first problem found in a payload, or none when it is sound (or not an object).
    static std::optional<QString> _isPayloadCorrupt(const QString &entityType, const QString &payload);
};

} // namespace velmora
