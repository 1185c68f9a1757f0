/*
 * Keeps the pull cursors as plain strings in the shared PreferenceStore, so separate
 * SyncTimestamps objects see the same values and the object itself holds only a clock.
 */
#include "core/sync/pull/service/sync_timestamps.h"

#include "core/platform/preference_store.h"

namespace velmora {

// A null clock becomes the system's, so touch can use _clock unchecked.
SyncTimestamps::SyncTimestamps(std::shared_ptr<Clock> clock)
    : _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

QString SyncTimestamps::cursorText(const QDateTime &time)
{
    // The Z is appended by hand, hence toUTC first: 14:30 at +02:00 becomes 12:30:00.000Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QCoro::Task<std::optional<QString>> SyncTimestamps::get(QString entity) const
{
    co_return PreferenceStore::instance().string(keyFor(entity));
}

QCoro::Task<void> SyncTimestamps::touch(QString entity, std::optional<QString> serverTime) const
{
    // Only an absent time falls back to the clock; an empty text counts as given and is stored.
    const QString value = serverTime ? *serverTime : cursorText(_clock->now());
    auto write = PreferenceStore::instance().setString(keyFor(entity), value);
    co_await write;
}

QCoro::Task<void> SyncTimestamps::clear(QString entity) const
{
    auto remove = PreferenceStore::instance().remove(keyFor(entity));
    co_await remove;
}

QCoro::Task<int> SyncTimestamps::clearAll() const
{
    PreferenceStore &store = PreferenceStore::instance();
    int removed = 0;
    // The loop walks its own list of keys while it removes them from the store.
    const QStringList keys = store.keys();
    for (const QString &key : keys) {
        if (!key.startsWith(kPrefix) && !key.startsWith(QLatin1String("ws_last_sequence_")) && key != kHeldDeletionsKey)
            continue;
        auto remove = store.remove(key);
        co_await remove;
        ++removed;
    }
    co_return removed;
}

} // namespace velmora
