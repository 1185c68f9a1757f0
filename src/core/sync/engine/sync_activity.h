#pragma once

// The in-memory log of recent pushes and pulls that the sync log screen lists, newest first,
// never longer than 500 entries. It starts empty at every start of the program.

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct SyncLogEntry {
    QString entityType; // a push: the queue entry's type; a pull: the pull's entity label
    QString operation;  // a push: the entry's operation; a pull: "pull"
    QString direction;  // "push" or "pull"
    QString status;     // "completed" or "failed"
    QDateTime timestamp; // local time
    int count = 0;      // records pulled; 0 for a push
    std::optional<QString> errorMessage;
    int retryCount = 0;
    std::optional<QString> localEntityId;

    bool operator==(const SyncLogEntry &) const = default;
};

class SyncActivityNotifier : public StateNotifier<std::vector<SyncLogEntry>> {
public:
    static constexpr int kMaxEntries = 500;

    explicit SyncActivityNotifier(std::shared_ptr<Clock> clock);

    void add(SyncLogEntry entry);
    // One pull of one entity: failed when an error text is given.
    void logPull(QString entityLabel, int count, std::optional<QString> error = std::nullopt);

protected:
    bool updateShouldNotify(const std::vector<SyncLogEntry> &, const std::vector<SyncLogEntry> &) const override
    {
        return true;
    }

private:
    std::shared_ptr<Clock> _clock;
};

inline const StateNotifierProvider<SyncActivityNotifier> syncActivityProvider{
    "syncActivityProvider",
    [](Ref &ref) { return std::make_shared<SyncActivityNotifier>(ref.read(clockProvider)); }};

} // namespace velmora
