#pragma once

// The sync diagnostics behind the sync-debug screen: the trace switch, the trace and snapshot files
// on disk, snapshots on demand, purges, and the export of every file through the share sheet. One
// busy flag keeps a second snapshot or export from starting while one runs.

#include "core/auth/auth_state.h"
#include "core/platform/provider_scope.h"
#include "core/sync/debug/sync_snapshot_service.h"
#include "core/sync/debug/sync_trace.h"
#include "features/settings/data/debug_files_share_sheet.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct SyncDebugState {
    bool loading = true;
    bool traceEnabled = false;
    bool busy = false;
    std::optional<QString> status; // the outcome of the last action
    QStringList traceFiles;        // newest first
    QStringList snapshotFiles;
    // "name · size" of the first three of each list.
    QStringList traceLabels;
    QStringList snapshotLabels;

    bool operator==(const SyncDebugState &) const = default;
};

class SyncDebugController : public StateNotifier<SyncDebugState>,
                            public std::enable_shared_from_this<SyncDebugController> {
public:
    static constexpr int kListedFiles = 3;
    static inline const QString deviceNameKey = QStringLiteral("debug.sync_trace_device_id");

    struct Services {
        SyncTrace *trace = nullptr;
        Reader<std::shared_ptr<SyncSnapshotService>> snapshots;
        Reader<AuthState> auth;
        Reader<std::shared_ptr<DebugFilesShareSheet>> shareSheet;
        std::function<std::optional<QString>()> marker;
    };

    explicit SyncDebugController(Services services);

    // Reads the trace switch and both file lists, then ends loading.
    QCoro::Task<> load();
    // Stores the switch and has the trace take it at once.
    QCoro::Task<> setTraceEnabled(bool enabled);
    QCoro::Task<> purgeTrace();
    QCoro::Task<> purgeSnapshots();
    // Nothing while busy.
    QCoro::Task<> generate(bool includeServer);
    QCoro::Task<> exportAll();

    // "1023B", "1.0KB", "1024.0KB", "1.0MB".
    static QString sizeLabel(qint64 bytes);
    // The file's name, " · " and its size label (0 bytes when it cannot be read).
    static QString fileLabel(const QString &path);
    // The device name of snapshot files: made once from the operating system's name and the time,
    // then stored and reused.
    static QCoro::Task<QString> snapshotDeviceName(std::shared_ptr<Clock> clock = {});

private:
    QCoro::Task<> _refreshTrace(std::optional<QString> status);
    QCoro::Task<> _refreshSnapshots(std::optional<QString> status);
    // Lists the files and their labels off the UI thread into the two fields of the state.
    QCoro::Task<> _refreshFiles(QCoro::Task<QStringList> listing, QStringList SyncDebugState::*files,
                                QStringList SyncDebugState::*labels, std::optional<QString> status);
    void _update(const std::function<void(SyncDebugState &)> &change);

    Services _services;
};

std::shared_ptr<SyncDebugController> makeSyncDebugController(Ref &ref);

// Made afresh for every opening of the screen (the screen invalidates it when it goes).
inline const StateNotifierProvider<SyncDebugController> syncDebugControllerProvider{"syncDebugControllerProvider",
                                                                                    &makeSyncDebugController};

} // namespace velmora
