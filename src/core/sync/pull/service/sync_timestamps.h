#pragma once

// The pull cursors: one text per entity name in the preference store under "sync_ts_" + name,
// normally the server's own time or change mark as it sent it. Readers compare cursors as plain
// text, so the marks are expected to sort chronologically as text.

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class SyncTimestamps {
public:
    static inline const QString kPrefix = QStringLiteral("sync_ts_");
    // The server's deletions kept back from rows that still owe the server a change: they describe
    // the database as the cursors do, and go with them.
    static inline const QString kHeldDeletionsKey = QStringLiteral("sync_held_deletions");

    explicit SyncTimestamps(std::shared_ptr<Clock> clock);

    static QString keyFor(const QString &entity) { return kPrefix + entity; }
    // The device's time as a cursor: UTC, ISO 8601, milliseconds and "Z".
    static QString cursorText(const QDateTime &time);

    QCoro::Task<std::optional<QString>> get(QString entity) const;
    // Stores the server's time, or the device's time when none is given; never compares with the
    // stored value (keeping a cursor from moving backwards is the writer's business).
    QCoro::Task<void> touch(QString entity, std::optional<QString> serverTime = std::nullopt) const;
    // The next pull of that entity asks for all of its records.
    QCoro::Task<void> clear(QString entity) const;
    // Every cursor, the live channel's sequence marks and the held deletions: the database they
    // described was set aside. Yields how many keys went.
    QCoro::Task<int> clearAll() const;

private:
    std::shared_ptr<Clock> _clock;
};

inline const Provider<std::shared_ptr<SyncTimestamps>> syncTimestampsProvider{
    "syncTimestampsProvider", [](Ref &ref) { return std::make_shared<SyncTimestamps>(ref.read(clockProvider)); }};

} // namespace velmora
