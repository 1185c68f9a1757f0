#pragma once

// The progress of synchronisation that the shell's sync pill, the settings screen and the root's
// listener show: a value replaced whole on every change. The pull writes it while it runs, the
// engine's change-driven pull and the cycle around the pull too.

#include "core/platform/provider_scope.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

struct SyncState {
    bool isSyncing = false;
    std::optional<QString> phase; // the label of the current phase or entity, shown as it is
    int progress = 0;             // 0 to 100
    std::optional<QString> error; // why the last run stopped early
    std::optional<QDateTime> lastSyncAt;

    bool operator==(const SyncState &) const = default;
};

class SyncStateNotifier : public StateNotifier<SyncState> {
public:
    SyncStateNotifier() : StateNotifier<SyncState>(SyncState{}) {}
    // Replaces the whole value: fields not given are absent.
    void set(SyncState next) { setState(std::move(next)); }
};

inline const StateNotifierProvider<SyncStateNotifier> syncStateProvider{
    "syncStateProvider", [](Ref &) { return std::make_shared<SyncStateNotifier>(); }};

} // namespace velmora
