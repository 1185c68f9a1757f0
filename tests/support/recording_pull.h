#pragma once

// A pull that brings nothing down and records what it was asked, in order: "all:<tenant>",
// "entity:<name>", "deletions", "delete:<type>/<server id>". An entity pull can be made to take a
// while on a clock, and a full pull can show the progress a real one reports first.

#include "core/platform/clock.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/engine/sync_state.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace velmora::test {

class RecordingPull final : public PullService {
public:
    QStringList calls;
    // With a clock and a time above zero, each entity pull sleeps that long (ending early when
    // cancelled).
    std::shared_ptr<Clock> clock;
    std::chrono::milliseconds entityTime{0};
    // A full pull sets the sync state a real one shows while it runs.
    bool showsProgress = false;

    int fullPulls() const
    {
        int n = 0;
        for (const QString &call : calls)
            n += call.startsWith(QLatin1String("all:")) ? 1 : 0;
        return n;
    }

    QCoro::Task<bool> syncAll(std::optional<QString>, std::shared_ptr<SyncStateNotifier> state, QString tenant,
                              std::shared_ptr<CancelToken>) override
    {
        calls << QStringLiteral("all:") + tenant;
        if (showsProgress && state) {
            SyncState s;
            s.isSyncing = true;
            s.phase = QStringLiteral("unified_pull");
            s.progress = 5;
            state->set(s);
        }
        co_return true;
    }
    QCoro::Task<void> syncEntityByName(QString entity, std::shared_ptr<CancelToken> cancel) override
    {
        calls << QStringLiteral("entity:") + entity;
        if (clock && entityTime > std::chrono::milliseconds(0)) {
            auto wait = clock->sleep(entityTime, cancel);
            co_await wait;
        }
    }
    QCoro::Task<void> syncDeletions(std::shared_ptr<CancelToken>) override
    {
        calls << QStringLiteral("deletions");
        co_return;
    }
    QCoro::Task<void> deleteLocalByServerId(QString type, QString id, std::shared_ptr<CancelToken>) override
    {
        calls << QStringLiteral("delete:") + type + QLatin1Char('/') + id;
        co_return;
    }
};

} // namespace velmora::test
