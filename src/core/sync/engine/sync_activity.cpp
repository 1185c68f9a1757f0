/*
 * Keeps the recent synchronisation activity as one newest-first list, which add() replaces as a
 * whole, while logPull() turns the outcome of a pull into an entry and hands it over.
 */
#include "core/sync/engine/sync_activity.h"

namespace velmora {

SyncActivityNotifier::SyncActivityNotifier(std::shared_ptr<Clock> clock)
    : StateNotifier<std::vector<SyncLogEntry>>({}), _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

void SyncActivityNotifier::add(SyncLogEntry entry)
{
    std::vector<SyncLogEntry> next;
    next.reserve(std::min<size_t>(state().size() + 1, kMaxEntries));
    next.push_back(std::move(entry));
    // Copying stops at kMaxEntries: with 500 entries held, the new one and the 499 newest fit, and
    // the oldest is dropped.
    for (const SyncLogEntry &old : state()) {
        if (int(next.size()) >= kMaxEntries)
            break;
        next.push_back(old);
    }
    setState(std::move(next));
}

void SyncActivityNotifier::logPull(QString entityLabel, int count, std::optional<QString> error)
{
    SyncLogEntry entry;
    entry.entityType = std::move(entityLabel);
    entry.operation = QStringLiteral("pull");
    entry.direction = QStringLiteral("pull");
    entry.status = error ? QStringLiteral("failed") : QStringLiteral("completed");
    entry.timestamp = _clock->now().toLocalTime();
    entry.count = count;
    entry.errorMessage = std::move(error);
    add(std::move(entry));
}

} // namespace velmora
